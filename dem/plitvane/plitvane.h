// plitvane: the second mosaicking step. Per output pixel it forms the mean
// of all inputs' heights weighted by their border-treated height errors
// (written by hebrisk), after dropping heights another input already carries
// and merging heights of one acquisition or mosaic source, and writes the
// DEM, its height error and the coverage, coverage map, amplitude, water mask
// and coherence layers of each output tile.
#pragma once

#include "dem/lib/demtools.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMosMaxInputs = 9999;
constexpr int kMosMaxTiles = 64;
constexpr size_t kMosNameRoom = 256;  // names hold at most 255 characters
// The 16-bit coverage map holds one bit per input for inputs 0 to 14; the
// masks 0 to 32767 each have a histogram entry.
constexpr int kCoverageMapInputs = 15;
constexpr int kCoverageMapMasks = 1 << kCoverageMapInputs;

// ---------------------------------------------------------------------------
// Parameter file contents

struct MosaicParams {
  char task_id[64] = "";
  char task_specifier[64] = "";
  char block_id[64] = "";
  char working_dir_path[260] = "";
  char system_status[17] = "";
  char geocode[17] = "";
  char pixel_unit[3] = "";
  double mos_rea = 0, mos_rno = 0;
  long mosbackval = -32767, mos_offset = 0, mosdepth = 16;
  long hembackval = 0, wambackval = 0, backval = 0;
  std::vector<std::string> orbit_numbers, source_ids;
  int mode = 0;  // weighted means mode, 0 to 4
  long ql_factor = 1, dem_flag = 1;
  long amplitude_flag = 0, water_mask_flag = 0, coherence_flag = 0, coverage_flag = 0;
  int ers_slave = 0, coveragemap_flag = 0;
  std::vector<std::string> geo_dem_names, mos_demu_names;
  std::vector<std::string> geo_hem_names, mos_hemc_names, mos_hemu_names;
  std::vector<std::string> geo_cov_names, mos_amplc_names, mos_ampl1c_names;
  std::vector<long> water_mask_flags;
  std::vector<std::string> geo_wam_names, geo_cohe_names;
  int nr_of_input_files = 0;
  double tilearea[4][kMosMaxTiles] = {};
  std::vector<std::string> demtile_names, hemtile_names, covtile_names, covmaptile_names;
  std::vector<std::string> ampltile_names, ampl1tile_names, wamtile_names, cohetile_names;
  int nr_of_mosaic_tiles = 1;

  // The water mask of input i is used.
  bool hasWaterMask(int i) const {
    return water_mask_flag == 1 && static_cast<size_t>(i) < water_mask_flags.size() &&
           water_mask_flags[static_cast<size_t>(i)] == 1;
  }
  // The coverage of input i is read.
  bool hasCoverage(int i) const {
    return coverage_flag == 1 && geo_cov_names[static_cast<size_t>(i)].find("not available") == std::string::npos;
  }
};

// Reads the parameter file; 0, or -1 when a key failed (each reported).
int mos_ppin(const char* path, MosaicParams* p);
// The weighted means mode of the source identifiers.
int weightedMeansMode(const std::vector<std::string>& source_ids, const char* task_specifier);

// ---------------------------------------------------------------------------
// Input check

enum Layer { kHemOrg, kHem, kDem, kAmpl, kAmpl1, kWam, kCov, kCohe, kLayers };

struct LayerInfo {
  bool used = false;
  int xmax = 0, ymax = 0;
  int bpp = 0;     // bytes per pixel
  int maplen = 0;
  int inv = 0;     // invalid value of the footer, truncated
  int swapin = 0;  // pixel byte order differs from the host's
  int64_t rowBytes() const {
    const int64_t n = static_cast<int64_t>(xmax) * bpp;
    return n + n % 2;
  }
};

struct InputInfo {
  LayerInfo layer[kLayers];
  double filarea[4] = {};  // UL northing, UL easting, LR northing, LR easting of the HEMorg
};

struct CheckedInputs {
  std::vector<InputInfo> inputs;
  RFFOOTER rft;  // last footer read: the template of the output footers
};

// 1 when the spacings agree (arc seconds taken as 1/3600 degree), 0 else.
int plitvaneCheckPixelConsistency(const char* unit, const char* mosUnit, double rea, double mosRea, double rno,
                                  double mosRno);
// 0, -1 for missing or unreadable inputs, -2 for inconsistent ones.
int mos_check(MosaicParams* p, CheckedInputs* c);

// ---------------------------------------------------------------------------
// Output frame, windows and positions

// Where input i's pixels go: the window of its own pixels and its place in
// the output, and the span actually read, kept inside both.
struct Placement {
  double mosarea[4] = {};
  int win[4] = {};  // first column, first row, last column, last row in the input
  int pos[4] = {};  // the same in the output
  int colIn = 0, colOut = 0, cols = 0;   // read span: input column, output column, count
  int rowFirst = 0, rowLast = -1;        // output lines read
  int rowShift = 0;                      // input row = output line + rowShift
  bool covers(int line) const { return cols > 0 && line >= rowFirst && line <= rowLast; }
};

struct Frame {
  double ulea = 0, ulno = 0, lrea = 0, lrno = 0;
  int W = 0, H = 0;
  std::vector<Placement> place;
};

// The bounding frame of the inputs' areas; all eastings end on one scale
// without a jump: [-180, 180), or [0, 360) when the frame crosses the date
// line (then also those of filarea and mosarea).
void plitvaneCalcImageBorders(int n, std::vector<InputInfo>* inputs, std::vector<Placement>* place, double* ulea,
                              double* ulno, double* lrea, double* lrno);
// Frame, size, windows and positions of one tile.
Frame mosaicFrame(const MosaicParams& p, std::vector<InputInfo>* inputs, int tile);

// ---------------------------------------------------------------------------
// Weighted means

// Which inputs one input's height eliminates and which join its group:
// fixed by the mode and the inputs' texts, so made once per run.
class InputRelations {
public:
  InputRelations() = default;
  InputRelations(int mode, const std::vector<std::string>& orbit_numbers, const std::vector<std::string>& source_ids);
  bool grouped(int i, int j) const { return bit(group_, i, j); }
  // Some input joins i's group: else its group is i alone.
  bool groups(int i) const { return groups_[static_cast<size_t>(i)] != 0; }
  bool eliminates(int i, int j) const { return bit(elim_, i, j); }
  bool mosaic(int i) const { return mos_[static_cast<size_t>(i)] != 0; }

private:
  bool bit(const std::vector<uint64_t>& m, int i, int j) const {
    const size_t k = static_cast<size_t>(i) * words_ + static_cast<size_t>(j) / 64;
    return (m[k] >> (static_cast<unsigned>(j) % 64)) & 1u;
  }
  size_t words_ = 0;
  std::vector<uint64_t> group_, elim_;
  std::vector<char> mos_, groups_;
};

// The inputs with data at one pixel, in list order.
struct PixelInputs {
  int v = 0;
  std::vector<int> id;         // input index
  std::vector<float> height;   // height, changed by elimination and grouping
  std::vector<float> inval;    // the input's DEM invalid value
  std::vector<double> rpk;     // weight
  std::vector<double> sigorg;  // height error of the HEMorg
  std::vector<double> sigbh;   // border-treated height error
  void reserve(size_t n);
  bool valid(int k) const { return height[static_cast<size_t>(k)] != inval[static_cast<size_t>(k)]; }
};

struct MeanResult {
  double mean = 0, sigma = 0;
  uint32_t mask = 0;  // bit i for input i below kCoverageMapInputs
  int count = 0;
};

void eliminateIdenticalValues(int mode, PixelInputs* px, const InputRelations& rel);
void calcWeightedMean(PixelInputs* px, const InputRelations& rel, double* S, double* G, uint32_t* mask, int* count);
MeanResult mos_weighted_means(int mode, PixelInputs* px, const InputRelations& rel, double hembackval,
                              double mosbackval);

// Mean with outlier removal (not used by the run): inputs whose normalised
// deviation exceeds critical[count - 1] are dropped one by one while three or
// more remain; k joins j's group when source_ids[j] contains source_ids[k].
void mos_outlier_test(double* mean, double* sigma, int* count, int* heights, int hembackval, int mosbackval,
                      const int* invals, int n, const std::vector<std::string>& source_ids, double* weights,
                      const double* critical, const double* sigorg, const double* sigbh);

// Rounds half away from zero, as the raster writer does.
inline double roundHalfAway(double v) { return v >= 0 ? static_cast<double>(static_cast<long long>(v + 0.5))
                                                     : -static_cast<double>(static_cast<long long>(0.5 - v)); }

// ---------------------------------------------------------------------------
// Tiles and output files

// The histogram of coverage map masks over the processed tiles.
using MaskHistogram = std::vector<uint64_t>;

struct TileRun {
  const MosaicParams* p;
  CheckedInputs* checked;
  InputRelations rel;
  int bigendian;  // pixels written big-endian
  MaskHistogram histogram;
  std::vector<long> outliers;  // per input, per tile
};

// Mosaics one tile into its output files; first tells whether it is the
// first tile of the run (the output files are reported).
void mosaicTile(TileRun* run, int tile, bool first);
// Removes the output files of tiles first to end - 1.
void mos_clear_tiles(const MosaicParams& p, int first, int end);
// Writes the coverage map legend beside entry 0 of covmaptile_names.
void writeCoverageLegend(const MosaicParams& p, const MaskHistogram& h);
// Adds the masks of a written coverage map tile to the histogram; false when
// it cannot be read.
bool countCoverageMap(const std::string& path, MaskHistogram* h);
