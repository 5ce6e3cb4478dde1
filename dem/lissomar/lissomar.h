// lissomar: cuts a window out of a raster file with footer and writes it,
// optionally converted in depth, type or colour map, as a raster file, as
// headerless rows, as TIFF or GeoTIFF, as an ASCII x y z list or as DTED.
//
//     Cut c;                          // filled by the run from the input
//     SampleStats s;
//     DtedGrid grid;                  // only for DTED output
//     processRows(c, fd, &s, &grid);  // streams the window row by row
//     s.finish();
//     writeDted(c, s, grid, fd);      // or writeFooter(&c, s, fd)
//
// Rows are read one at a time with a seek before each, so memory follows the
// window's width; DTED alone holds the whole window, as its records run by
// column. Every failure ends the program through perr (status 255).
#pragma once

#include "dem/lib/demtools.h"
#include "dem/lib/row_io.h"

#include <cstdint>
#include <string>
#include <vector>

// Output kinds besides raster file types (0: headerless rows).
constexpr int kOutDerive = -1;
constexpr int kOutDted = -998;
constexpr int kOutAscii = -997;
constexpr int kOutTiff = -996;
constexpr int kOutGeoTiff = -995;

// Colour maps this program handles: three planes of 256 entries.
constexpr int kLutBytes = 768;

struct ARGS {
  int out_type = kOutDerive;
  int window_sel = 0, area_sel = 0, subset_sel = 0;
  double sel_v1 = 0, sel_v2 = 0, sel_v3 = 1, sel_v4 = 1;
  std::string sel_text[4];  // the four values as given, for messages
  int map_coords = 0;
  int strip_lut = 0;
  int lut_add = 0, lut_mode = 0;
  int depth_given = 0;
  long out_depth = 0;  // 0 until set: the input depth
  int band_given = 0, band = 1;
  int in_inval_given = 0;
  double in_inval = 0;
  int out_inval_given = 0;
  double out_inval = 0;
  int geoid_given = 0, geoid_undulation = 0;
  int lsl = 1;
  int write_big_endian = 0;
  char name[64], revision[64], date[64];
};

void initArgs(ARGS* a);
// The usage text; formats is its list of output formats.
void usage(const char* formats);
// An older parser of the same options, kept beside the run's own parsing in
// main and not called by it: it refuses the ASCII, LAN and TIFF formats.
void lissomarParseInput(int argc, char** argv, ARGS* a);

// How -f values beginning with a letter are taken.
enum class FormatLetters { Run, Older };
// The options between the input (argv[1]) and the output (argv[argc - 1]).
void parseOptions(int argc, char** argv, ARGS* a, FormatLetters letters);

// The run's input and output state.
struct Cut {
  // Input
  int fd = -1;
  RFHEADER h{};              // host order, 1000 taken off the type
  int base_type = 0;
  bool swap_on_read = false;
  int64_t data_start = 0;    // 32 + colour map length
  int64_t in_row_bytes = 0;
  bool has_footer = false;
  RFFOOTER footer{};
  int footer_len = 0;
  char geocode_text[17] = "not_given_______";
  char unit[3] = "";
  double ul_e = 0, ul_n = 0, spacing_e = 1, spacing_n = -1;
  double in_max = 0, in_min = 0;
  int utm_zone = 0;
  TIFFSYSTEM tiff_system;  // GeoTIFF: the frame's system (checkOutputFrame)
  double in_inval = 0, out_inval = 0;

  // Conversion
  int out_type = kOutDerive;
  int out_depth = 0;
  int out_maptype = 0, out_maplen = 0;
  unsigned char lut[kLutBytes] = {};
  bool cube = false;       // 24-bit input reduced by the colour cube
  int band = 0;            // 24-bit band to 8 bits, 1 to 3; 0 none
  unsigned char level[256] = {};

  // Window and rows
  long first_col = 0, first_row = 0, cols = 0, rows = 0;
  double out_ul_e = 0, out_ul_n = 0, out_lr_e = 0, out_lr_n = 0;
  long prwidth = 0, read_col = 0, buf_col = 0, read_px = 0;
  bool swap_on_write = false;
  int lsl = 1;
  int geoid_given = 0, geoid_undulation = 0;
  std::string start_time;  // ctime text without its line end

  // Samples per output pixel: 3 for a 24-bit copy, else 1.
  int samplesPerPixel() const { return h.bpp == 24 && !cube && band == 0 ? 3 : 1; }
  bool tiff() const { return out_type == kOutTiff || out_type == kOutGeoTiff; }
  // Pixels go out big-endian: the host's order, reversed when swapping.
  bool bigEndianPixels() const { return (isBigEndian() == 1) != swap_on_write; }
};

// The geocode and unit text holds "RAW" or "raw": the corners go out as 0.
bool rawGeocode(const RFFOOTER& f);

// Fills the level table and the 768-byte colour map of the colour cube.
void buildColourCube(unsigned char level[256], unsigned char lut[kLutBytes]);

// The DTED elevations, cols x rows words, each column south to north.
using DtedGrid = std::vector<uint16_t>;

// Byte counts that saturate at the largest value instead of wrapping.
inline uint64_t addSat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}
inline uint64_t mulSat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Bytes of memory the row loop holds for the window: row buffers and, for
// DTED, the grid.
uint64_t rowMemory(const Cut& c);

// The row loop: every output row assembled, tested, counted and written
// (ASCII lines, raster rows or, for DTED, stored in the grid).
void processRows(const Cut& c, int fd, SampleStats* s, DtedGrid* grid);
// The output footer's unit, corners and spacings, as writeFooter writes
// them.
void frameFooter(Cut* c);
// Ends the run through perr, before the output is made, when the output
// cannot hold the frame's spacings: a footer (checkFooterSpacing), a GeoTIFF
// a spacing that is no positive number, an ASCII list one that its seven
// decimals give as 0, DTED one that its tenths of arc seconds give as 0 or
// that moves the posts by more than a post over the cell; and when a
// GeoTIFF finds no coordinate system for the frame (tiffSystem).
void checkOutputFrame(Cut* c, const char* path);
// The input footer rewritten with the output frame and statistics, written
// at the descriptor's position.
void writeFooter(Cut* c, const SampleStats& s, int fd);

// ASCII list: the five header lines.
void writeAsciiHeader(const Cut& c, int fd);
// DTED: the user header, identification and accuracy records and one data
// record per column.
void writeDted(const Cut& c, const SampleStats& s, const DtedGrid& grid, int fd);
// An elevation as a DTED sign and magnitude word, the magnitude held to
// 32767 so that it never reaches the sign bit.
uint16_t dtedWord(double v);
// A DTED interval: tenths of arc seconds of a spacing in degrees; the small
// addend keeps a spacing of k / 36000 degree at k where the product falls a
// rounding error short of it.
long interval(double spacing);

// Buffered writing to a descriptor; a failed write ends with the message.
class FdWriter {
public:
  FdWriter(int fd, const char* failure) : fd_(fd), failure_(failure) {}
  ~FdWriter() = default;
  void put(const char* p, size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  void flush();

private:
  int fd_;
  const char* failure_;
  std::string buf_;
};
