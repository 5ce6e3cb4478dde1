// plitvane: one output tile, line after line: the inputs' windows are read,
// every pixel is mosaicked, and each layer's line is written with its
// statistics; the footers close the files.
#include "plitvane.h"

#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Output layers

enum Out { oDem, oHem, oCov, oCovMap, oAmpl, oAmpl1, oWam, oCohe, oCount };

// The starting max and min have no default, so whoever builds a Stats supplies them, as setLayers
// does. Background pixels only raise nback and never reach the extremes or sums.
struct Stats {
  double max, min, n = 0, sum = 0, sumsq = 0, nback = 0;
  // Running sums give the footer its mean and deviation without a second pass over the pixels.
  // Samples 2 and 4 leave n = 2, sum = 6 and sumsq = 20, hence mean 3 and deviation sqrt(10 - 9) =
  // 1.
  void take(double v) {
    max = std::max(max, v);
    min = std::min(min, v);
    n += 1;
    sum += v;
    sumsq += v * v;
  }
};

// With on false the other fields keep their defaults and no file is created. createOutputs sets
// fd, the line writers append to it, and it is committed after the footer.
struct OutLayer {
  bool on = false;
  std::string name;
  int depth = 8, type = 101;
  double background = 0;
  Stats stats;
  int fd = -1;
};

struct OutSpec {
  const char* tag;          // in the report of the output files
  const char* openMessage;  // the layer's file cannot be created
  const char* headerMessage;
  const char* word;         // in the message of a failed line write
};

// Indexed by Out, so the rows must stay in the order of the enum; a new layer needs an entry in
// both at the same position.
const OutSpec kOut[oCount] = {
    {"DEM", "can't open file for data output layer", "write of output data file header failed", "dem"},
    {"HEM", "can't open file for quality output layer", "write of output quality file header failed", "HEM"},
    {"COV", "can't open file for coverage output layer", "write of output coverage file header failed", "coverage"},
    {"COVMAP", "can't open file for coverage map output layer", "write of output coverage map file header failed",
     "coverage map"},
    {"AMPL", "can't open file for master amplitude output layer", "write of output master amplitude file header failed",
     "master amplitude"},
    {"AMPL1", "can't open file for slave amplitude output layer", "write of output slave amplitude file header failed",
     "slave amplitude"},
    {"WAM", "can't open file for water mask output layer", "write of output water mask file header failed",
     "water mask"},
    {"COHE", "can't open file for coherence output layer", "write of output coherence file header failed",
     "coherence"},
};

void setLayers(const MosaicParams& p, int tile, OutLayer* o) {
  const size_t t = static_cast<size_t>(tile);
  // The name list is indexed only after the test of on, so the list of a layer that is off may be
  // empty. The max and min passed in are starting values at the wrong ends, such as 0 and 255, so
  // that the first real sample replaces them. A layer of pure background keeps them in its footer.
  auto set = [&](Out k, bool on, const std::vector<std::string>& names, int depth, int type, double back, double max,
                 double min) {
    o[k].on = on;
    if (!on) return;
    o[k].name = names[t];
    o[k].depth = depth;
    o[k].type = type;
    o[k].background = back;
    o[k].stats = Stats{max, min};
  };
  // Any depth other than 8 or 16 becomes 32-bit float. mosaicTile sizes its limit by the same rule
  // and picks its line writer by this depth, so the three places must change together.
  const int demDepth = p.mosdepth == 8 || p.mosdepth == 16 ? static_cast<int>(p.mosdepth) : 32;
  set(oDem, p.dem_flag == 1, p.demtile_names, demDepth, 100, static_cast<double>(p.mosbackval), -32767, 32767);
  set(oHem, p.dem_flag == 1, p.hemtile_names, 8, 101, static_cast<double>(p.hembackval), -32767, 32767);
  set(oCov, p.coverage_flag == 1, p.covtile_names, 8, 101, 0, 0, 255);
  set(oCovMap, p.coveragemap_flag == 1, p.covmaptile_names, 16, 100, 0, 0, 32767);
  set(oAmpl, p.amplitude_flag > 0, p.ampltile_names, 8, 101, static_cast<double>(p.backval), 0, 32767);
  set(oAmpl1, p.ers_slave == 1, p.ampl1tile_names, 8, 101, static_cast<double>(p.backval), 0, 32767);
  set(oWam, p.water_mask_flag == 1, p.wamtile_names, 8, 101, static_cast<double>(p.wambackval), 0, 255);
  set(oCohe, p.coherence_flag == 1, p.cohetile_names, 8, 101, static_cast<double>(p.backval), 0, 32767);
}

void reportOutputs(const OutLayer* o, int W, int H, const MosaicParams& p) {
  for (int k = 0; k < oCount; ++k) {
    if (!o[k].on) continue;
    std::string t;
    if (k == oDem)
      t = textf(" Output DEM tile: %s\n   with size %d*%d*%d and background value %d\n", o[k].name.c_str(), W, H,
                static_cast<int>(p.mosdepth), static_cast<int>(p.mosbackval));
    else
      t = textf(" Output %s tile: %s\n   with size %d*%d*%d and background value %d\n", kOut[k].tag, o[k].name.c_str(),
                W, H, o[k].depth, static_cast<int>(o[k].background));
    logShow(0, t);
  }
}

// The 32 bytes written here put the first line at offset 32, which the footer's position relies
// on. Little-endian output is marked by adding 1000 to the type, so 101 becomes 1101.
void writeHeader(const OutLayer& L, int W, int H, bool little, const char* message) {
  RFHEADER h;
  // The product is formed in 64 bits. Narrowing it to int below loses nothing, because mosaicTile
  // has already refused tiles whose byte count exceeds INT_MAX.
  const int64_t bytes = static_cast<int64_t>(W) * H * (L.depth / 8);
  initSrfHeader(&h, SRF_MAGIC, W, H, L.depth, static_cast<int>(bytes), L.type + (little ? 1000 : 0), 0, 0);
  if (swapWrite(L.fd, reinterpret_cast<char*>(&h), 32, 5, isBigEndian() ? 0 : 1) != 32) perr(message);
}

// In the order of the program's messages: DEM, HEM (opened only), coverage
// map, the HEM header, then coverage, amplitudes, water mask, coherence.
void createOutputs(OutLayer* o, int W, int H, bool little) {
  auto open = [&](Out k) {
    o[k].fd = createOutputFile(o[k].name.c_str());
    if (o[k].fd < 0) perr(kOut[k].openMessage);
  };
  if (o[oDem].on) {
    open(oDem);
    writeHeader(o[oDem], W, H, little, kOut[oDem].headerMessage);
  }
  if (o[oHem].on) open(oHem);
  if (o[oCovMap].on) {
    open(oCovMap);
    writeHeader(o[oCovMap], W, H, little, kOut[oCovMap].headerMessage);
  }
  if (o[oHem].on) writeHeader(o[oHem], W, H, little, kOut[oHem].headerMessage);
  // Every header has to be written before the first line of its layer, since lines simply continue
  // at the current file position.
  for (Out k : {oCov, oAmpl, oAmpl1, oWam, oCohe}) {
    if (!o[k].on) continue;
    open(k);
    writeHeader(o[k], W, H, little, kOut[k].headerMessage);
  }
}

// The progress numbers on stdout have no line end yet, hence the leading newline. The position is
// printed first because perr does not come back, which the noreturn mark depends on. The line
// number counts from 0.
[[noreturn]] void lineFailed(int line, int H, const char* message) {
  printf("\n line %d  total %d\n", line, H);
  perr(message);
}

// The data must already be in the byte order of the output: swapWrite is given single bytes and no
// swapping, and a count short of n ends the run.
void writeAll(int fd, const void* data, size_t n, int line, int H, const char* message) {
  if (swapWrite(fd, static_cast<char*>(const_cast<void*>(data)), static_cast<int>(n), 1, 0) != static_cast<int>(n))
    lineFailed(line, H, message);
}

// Converts, accounts and writes one line of samples of T: value(c) gives
// the sample of column c, background(v) whether it counts as background;
// samples of 2 and 4 bytes are byte-swapped when asked.
template <class T, class Value, class Background>
void writeLine(OutLayer* L, int W, Value value, Background background, bool swap, std::vector<unsigned char>* bytes,
               int line, int H, const char* message) {
  constexpr size_t n = sizeof(T);
  // The buffer is shared by the layers written through this template and resized for each sample
  // size, so nothing in it survives to the next call.
  bytes->resize(n * static_cast<size_t>(W));
  for (int c = 0; c < W; ++c) {
    // Statistics are taken from the converted sample in host byte order, before any swap. The
    // footer therefore describes what is stored: a height of 12.6 in an 8-bit DEM is accounted as
    // 13.
    const T v = value(c);
    if (background(v))
      L->stats.nback += 1;
    else
      L->stats.take(static_cast<double>(v));
    unsigned char b[n];
    std::memcpy(b, &v, n);
    if (swap) std::reverse(b, b + n);
    std::memcpy(bytes->data() + n * static_cast<size_t>(c), b, n);
  }
  writeAll(L->fd, bytes->data(), bytes->size(), line, H, message);
}

// Accounts and writes one 8-bit line.
void plitvaneUpdateStatisticsAndWriteLine(int fd, const unsigned char* line, unsigned char background, Stats* s,
                                          int W, int H, int lineNo, const char* word) {
  for (int c = 0; c < W; ++c) {
    if (line[c] == background)
      s->nback += 1;
    else
      s->take(line[c]);
  }
  // Single bytes have no byte order, so the line goes out as it stands, without the copy that
  // writeLine makes.
  if (swapWrite(fd, reinterpret_cast<char*>(const_cast<unsigned char*>(line)), W, 1, 0) != W) {
    printf("\n line %d  total %d\n", lineNo, H);
    perrf("write of 8 bit %s data failed\n", word);
  }
}

// foot comes by value: each layer fills its own statistics into a copy, while the frame set up by
// mosaicTile stays the same for all layers.
void plitvaneWriteFooter(const OutLayer& L, RFFOOTER foot, int W, int H) {
  const Stats& s = L.stats;
  double mean = s.sum, sd = s.sumsq;
  // n is a whole count held in a double, so this asks for at least one sample. Without any, both
  // sums are 0 and serve as mean and deviation, and a division by zero is avoided.
  if (s.n > 0.5) {
    mean = s.sum / s.n;
    // For nearly constant layers rounding can push the variance slightly below zero; the clamp
    // keeps the square root from yielding NaN.
    sd = std::sqrt(std::max(0.0, s.sumsq / s.n - s.sum * s.sum / (s.n * s.n)));
  }
  setFooterField(foot.max, s.max);
  setFooterField(foot.min, s.min);
  setFooterField(foot.mean, mean);
  setFooterField(foot.std, sd);
  setFooterField(foot.inval, L.background);
  setFooterField(foot.inval_no, s.nback);
  // The footer follows the header and all lines. A 16-bit tile of 1000 x 500 pixels has it at 32 +
  // 2 * 1000 * 500 = 1000032. The leading off_t makes the whole product 64 bits wide where off_t
  // is.
  const off_t at = 32 + static_cast<off_t>(L.depth / 8) * W * H;
  if (pwrite(L.fd, &foot, SRF_FOOTER_LENGTH, at) != SRF_FOOTER_LENGTH)
    perrf("Write of %d footer bytes failed", SRF_FOOTER_LENGTH);
}

// ---------------------------------------------------------------------------
// Input windows

struct LayerFile {
  // Null marks a layer this run does not use for the input, and the line loop skips it. The
  // pointers refer to strings and layer records owned by the parameters and inputs, which must
  // stay in place while the tile is made.
  const char* name = nullptr;
  const char* missing = nullptr;  // message when it cannot be opened
  const LayerInfo* info = nullptr;
  int fd = -1;
};

// Descriptors open at once; beyond this each read opens and closes its file.
constexpr int kMaxOpenFiles = 512;

// The line buffers are indexed from the first column of the input's window, not of the tile: tile
// column c is element c - colOut. They hold one line and are overwritten by the next.
struct InputLines {
  LayerFile file[kLayers];
  std::vector<int16_t> hemorg, hem;
  // Per pixel of the window line, made once per line: has data, and the
  // height errors and weight of a pixel with data.
  std::vector<unsigned char> data;
  std::vector<double> sigorg, sigbh, rpk;
  std::vector<float> height;
  std::vector<unsigned char> ampl, ampl1, wam, cov, cohe;
  // Only ever grows, so it can be longer than the current line; users must go by the column count
  // and not by its size.
  std::vector<unsigned char> raw;  // bytes as read
};

// Reads the windows; a file stays open while its input covers the lines,
// unless too many are open already.
class WindowReader {
public:
  // Closed entries are set to -1, so repeated calls do no harm and open_ drops once per kept
  // descriptor. mosaicTile relies on this when it closes all inputs again at the end.
  void close(InputLines* in) {
    for (LayerFile& f : in->file)
      if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
        --open_;
      }
  }

  // Reads cols pixels from input column colIn of input row row into raw.
  void read(InputLines* in, Layer k, int i, int row, int colIn, int cols) {
    LayerFile& f = in->file[k];
    // A descriptor present on entry was left open by an earlier call and is already counted in
    // open_. One opened here is kept or closed after the read, depending on that count.
    const bool kept = f.fd >= 0;
    if (!kept) {
      f.fd = ::open(f.name, O_RDONLY);
      if (f.fd < 0) perrf(f.missing, i, f.name);
    }
    const LayerInfo& L = *f.info;
    const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(L.bpp);
    if (in->raw.size() < n) in->raw.resize(n);
    // Skips the 32-byte header, maplen further bytes, the rows above and the columns to the left.
    // With maplen 768, rows of 2000 bytes, row 3, 2 bytes per pixel and column 10 this gives 32 +
    // 768 + 6000 + 20 = 6820.
    const off_t at = 32 + static_cast<off_t>(L.maplen) + static_cast<off_t>(L.rowBytes()) * row +
                     static_cast<off_t>(L.bpp) * colIn;
    size_t done = 0;
    // pread may deliver less than asked, so the rest is requested again from where it stopped, and
    // an interrupted call is repeated. A result of 0 means the file ended early and is treated as
    // an error, since the loop would otherwise make no progress.
    while (done < n) {
      const ssize_t r = pread(f.fd, in->raw.data() + done, n - done, at + static_cast<off_t>(done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) perrf("read of input file %d failed at row %d: %s", i, row, f.name);
      done += static_cast<size_t>(r);
    }
    if (!kept) {
      // Once the limit is reached, further files are opened and closed for each line: slower, but
      // the process does not run out of descriptors. Places freed by close are taken up by later
      // reads.
      if (open_ < kMaxOpenFiles) {
        ++open_;
      } else {
        ::close(f.fd);
        f.fd = -1;
      }
    }
  }

private:
  int open_ = 0;
};

// The HEMorg decides about data, the HEM gives the weight 1 / E^2 (1 for
// errors below 1).
void weightsOfLine(InputLines* in, int inval, int cols) {
  // Needs hemorg and hem of the same line, so it runs after all layers of the input are read.
  // Errors and weights are also computed where data is 0; the pixel loop skips those pixels.
  const size_t n = static_cast<size_t>(cols);
  in->data.resize(n);
  in->sigorg.resize(n);
  in->sigbh.resize(n);
  in->rpk.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int Z = in->hemorg[k], E = in->hem[k];
    in->data[k] = Z != inval;
    // Raises zero and negative values to 1, so that later arithmetic sees a positive error.
    in->sigorg[k] = std::max(1, Z);
    // The floor of 1 also prevents a division by zero in the weight. An error of 4 gives 1/16 =
    // 0.0625, an error of 0 gives 1.
    in->sigbh[k] = E >= 1 ? E : 1;
    in->rpk[k] = 1.0 / (in->sigbh[k] * in->sigbh[k]);
  }
}

// memcpy copes with any alignment. The swap is done on the unsigned pattern before it is taken as
// signed: bytes 01 02 on a little-endian host load as 0x0201 and swap to 0x0102, which is 258.
int16_t sample16(const unsigned char* p, bool swap) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if (swap) v = __builtin_bswap16(v);
  return static_cast<int16_t>(v);
}

// Bytes are swapped while still an integer; an unswapped pattern held as a float might be a NaN
// and could be altered on the way.
float sample32(const unsigned char* p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if (swap) v = __builtin_bswap32(v);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// One-byte samples are widened as unsigned, giving 0 to 255; any other size is taken as 16-bit
// signed.
void toShorts(const InputLines& in, const LayerInfo& L, int cols, std::vector<int16_t>* out) {
  out->resize(static_cast<size_t>(cols));
  const unsigned char* r = in.raw.data();
  for (int c = 0; c < cols; ++c)
    (*out)[static_cast<size_t>(c)] = L.bpp == 1 ? r[c] : sample16(r + 2 * c, L.swapin != 0);
}

void toBytes(const InputLines& in, int cols, std::vector<unsigned char>* out) {
  out->assign(in.raw.begin(), in.raw.begin() + cols);
}

// A covering input of one line as plain pointers, for the pixel loop.
struct Source {
  // The pointers lead into the InputLines buffers, which the next line's reads may reallocate. The
  // list is therefore rebuilt for every output line and must not be kept longer.
  int id, from, to;  // output columns from..to-1
  const unsigned char* data;
  const double *sigorg, *sigbh, *rpk;
  const float* height;
  float inval;
};

// ---------------------------------------------------------------------------
// Conversion of the DEM line

unsigned char dem8(double v) {
  // Clamping comes before the cast, so the cast stays in range; adding 0.5 rounds to nearest, and
  // 254.6 becomes 255.
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(static_cast<int>(v + 0.5));
}

// The background is recognised first, within a small tolerance because the value passed through a
// float, and is returned unclamped. Other values are limited: 40000 becomes 32766 and -40000
// becomes -32766, which stays apart from a background of -32767.
int16_t dem16(double v, double back) {
  if (std::fabs(v - back) <= 1e-6) return static_cast<int16_t>(back);
  if (v < -32767) return -32766;
  if (v > 32766) return 32766;
  return static_cast<int16_t>(roundHalfAway(v));
}

// Keeps the progress output to a few numbers. A height of 3000 gives steps of 500, printed as 1,
// 501 and so on to 2501, then the closing 3000.
int progressStep(int H) {
  if (H >= 11000) return 2000;
  if (H >= 5500) return 1000;
  if (H >= 2200) return 500;
  if (H >= 1100) return 200;
  return 100;
}

}  // namespace

// Works in a fixed order: frame and size check, footer check, creation of the outputs, the line
// loop, then footers and commit. Only one line per input is in memory. The flag first affects
// nothing but the report of outputs. The outlier counts start anew for each tile, whereas the
// histogram is added to without being reset here.
void mosaicTile(TileRun* run, int tile, bool first) {
  const MosaicParams& p = *run->p;
  std::vector<InputInfo>& inputs = run->checked->inputs;
  const int n = p.nr_of_input_files;
  const Frame f = mosaicFrame(p, &inputs, tile);
  const int W = f.W, H = f.H;
  const int demBytes = p.mosdepth == 8 ? 1 : p.mosdepth == 16 ? 2 : 4;
  // Two bytes is the least assumed because the coverage map may be written beside an 8-bit DEM. A
  // tile of 30000 x 20000 pixels passes with 16 bits (1.2e9 bytes) but is refused with 32 bits
  // (2.4e9).
  if (static_cast<int64_t>(W) * H * std::max(2, demBytes) > INT_MAX)
    perrf("output tile of %d x %d pixels is too large for a raster file", W, H);

  OutLayer o[oCount];
  setLayers(p, tile, o);
  if (first) reportOutputs(o, W, H, p);
  logShow(0, textf(" Output frame tile %d  %f %f %f %f\n", tile, f.ulea, f.ulno, f.lrea, f.lrno));
  const bool little = run->bigendian == 0;
  const bool swapOut = run->bigendian != isBigEndian();
  // The footers' frame, written at the end: refused now if the footer
  // cannot hold it.
  const RFFOOTER foot = [&] {
    RFFOOTER t = run->checked->rft;
    double west = f.ulea, east = f.lrea;
    normLongitudes(&west, &east);
    setFooterField(t.ul_n, f.ulno);
    setFooterField(t.ul_e, west);
    setFooterField(t.lr_n, f.lrno);
    setFooterField(t.lr_e, east);
    return t;
  }();
  // Comes before createOutputs, so a refusal happens before any output file of this tile is
  // created.
  for (int k = 0; k < oCount; ++k)
    if (o[k].on) checkFooterSpacing(&foot, W, H, o[k].name.c_str());
  createOutputs(o, W, H, little);

  logShow(0, textf(" >>> performing mosaicking for tile %d   size %dx%d\n", tile, W, H));
  logShow(0, textf("     weighted means mode applied: %d\n", p.mode));
  std::fill(run->outliers.begin(), run->outliers.end(), 0);

  // The inputs' layer files and line buffers, one window line each.
  std::vector<InputLines> lines(static_cast<size_t>(n));
  // Indexed by Layer, as is the names array below; both lists must follow the order of that enum.
  static const char* const kMissing[kLayers] = {
      " input HEMorg file %d not found: %s\n", " input HEM file %d not found: %s\n",
      " input DEM file %d not found: %s\n",    " input AMPL file %d not found: %s\n",
      " input AMPL1 file %d not found: %s\n",  " input WAM file %d not found: %s\n",
      " input COV file %d not found: %s\n",    " input COHE file %d not found: %s\n"};
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    // HEMorg and HEM are always read, since they decide which pixels have data and how much they
    // weigh. The others are null unless their product is wanted or the input has such a file.
    const std::string* names[kLayers] = {
        &p.mos_hemc_names[k],
        &p.geo_hem_names[k],
        p.dem_flag == 1 ? &p.geo_dem_names[k] : nullptr,
        p.amplitude_flag > 0 ? &p.mos_amplc_names[k] : nullptr,
        p.ers_slave == 1 ? &p.mos_ampl1c_names[k] : nullptr,
        p.hasWaterMask(i) ? &p.geo_wam_names[k] : nullptr,
        p.hasCoverage(i) ? &p.geo_cov_names[k] : nullptr,
        p.coherence_flag == 1 ? &p.geo_cohe_names[k] : nullptr,
    };
    for (int L = 0; L < kLayers; ++L) {
      if (!names[L]) continue;
      lines[k].file[L].name = names[L]->c_str();
      lines[k].file[L].missing = kMissing[L];
      lines[k].file[L].info = &inputs[k].layer[L];
    }
  }
  WindowReader reader;

  std::vector<float> demLine(static_cast<size_t>(W));
  std::vector<unsigned char> bytes(static_cast<size_t>(W) * 4);
  std::vector<unsigned char> hemL(static_cast<size_t>(W)), covL(static_cast<size_t>(W)), amplL(static_cast<size_t>(W)),
      ampl1L(static_cast<size_t>(W)), wamL(static_cast<size_t>(W)), coheL(static_cast<size_t>(W));
  std::vector<int16_t> covmapL(static_cast<size_t>(W));
  PixelInputs px;
  // An input adds at most one entry per pixel, so n places suffice. The pixel loop writes by index
  // without checking, in px and in heightIn alike.
  px.reserve(static_cast<size_t>(n));
  std::vector<float> heightIn(static_cast<size_t>(n));
  std::vector<int> active;
  std::vector<Source> sources;

  const int step = progressStep(H);
  printf("   ");
  for (int N = 0; N < H; ++N) {
    if (N % step == 0) {
      printf(" %d", N + 1);
      fflush(stdout);
    }
    active.clear();
    for (int i = 0; i < n; ++i) {
      const Placement& q = f.place[static_cast<size_t>(i)];
      InputLines& in = lines[static_cast<size_t>(i)];
      if (!q.covers(N)) {
        // The first line below the window gives the descriptors back. Windows that reach the
        // tile's last line never get here and are closed after the loop.
        if (N == q.rowLast + 1) reader.close(&in);
        continue;
      }
      active.push_back(i);
      const int row = N + q.rowShift;
      for (int L = 0; L < kLayers; ++L) {
        if (!in.file[L].name) continue;
        const LayerInfo& info = inputs[static_cast<size_t>(i)].layer[L];
        reader.read(&in, static_cast<Layer>(L), i, row, q.colIn, q.cols);
        switch (L) {
          case kHemOrg: toShorts(in, info, q.cols, &in.hemorg); break;
          case kHem: toShorts(in, info, q.cols, &in.hem); break;
          case kDem: {
            in.height.resize(static_cast<size_t>(q.cols));
            const unsigned char* r = in.raw.data();
            for (int c = 0; c < q.cols; ++c)
              in.height[static_cast<size_t>(c)] = info.bpp == 1   ? static_cast<float>(r[c])
                                                  : info.bpp == 2 ? static_cast<float>(sample16(r + 2 * c, info.swapin != 0))
                                                                  : sample32(r + 4 * c, info.swapin != 0);
            break;
          }
          case kAmpl: toBytes(in, q.cols, &in.ampl); break;
          case kAmpl1: toBytes(in, q.cols, &in.ampl1); break;
          case kWam: toBytes(in, q.cols, &in.wam); break;
          case kCov: toBytes(in, q.cols, &in.cov); break;
          case kCohe: {
            in.cohe.resize(static_cast<size_t>(q.cols));
            const unsigned char* r = in.raw.data();
            // Two-byte coherence is scaled to a byte by 0.0255: 10000 becomes 255 and 4000 becomes
            // 102. One-byte coherence is taken as it is.
            for (int c = 0; c < q.cols; ++c)
              in.cohe[static_cast<size_t>(c)] =
                  info.bpp == 1 ? r[c]
                                : static_cast<unsigned char>(
                                      static_cast<int>(sample16(r + 2 * c, info.swapin != 0) * 0.0255 + 0.5));
            break;
          }
          default: break;
        }
      }
      weightsOfLine(&in, inputs[static_cast<size_t>(i)].layer[kHemOrg].inv, q.cols);
    }

    sources.clear();
    // active is in ascending input order, and so are the entries of each pixel in px.
    for (int i : active) {
      const Placement& q = f.place[static_cast<size_t>(i)];
      const InputLines& in = lines[static_cast<size_t>(i)];
      sources.push_back({i, q.colOut, q.colOut + q.cols, in.data.data(), in.sigorg.data(), in.sigbh.data(),
                         in.rpk.data(), p.dem_flag == 1 ? in.height.data() : nullptr,
                         static_cast<float>(inputs[static_cast<size_t>(i)].layer[kDem].inv)});
    }
    for (int c = 0; c < W; ++c) {
      px.v = 0;
      bool lastHasData = false;
      int lastCol = 0;
      for (const Source& src : sources) {
        if (c < src.from || c >= src.to) continue;
        const size_t k = static_cast<size_t>(c - src.from);
        if (!src.data[k]) continue;
        const size_t a = static_cast<size_t>(px.v++);
        // Entries are packed: a is the position among the inputs with data at this pixel, and
        // px.id leads back to the input number.
        px.id[a] = src.id;
        px.sigorg[a] = src.sigorg[k];
        px.sigbh[a] = src.sigbh[k];
        px.rpk[a] = src.rpk[k];
        px.inval[a] = src.inval;
        px.height[a] = src.height ? src.height[k] : src.inval;
        // mos_weighted_means receives px for writing. This copy lets the loop below recognise a
        // height that it changed, which is counted as an outlier of that input.
        heightIn[a] = px.height[a];
        // Only the last input's coverage layer enters the count, so its window column is
        // remembered for the lookup that follows.
        if (src.id == n - 1) {
          lastHasData = true;
          lastCol = static_cast<int>(k);
        }
      }
      const int L = lastHasData && p.hasCoverage(n - 1) ? lines[static_cast<size_t>(n - 1)].cov[static_cast<size_t>(lastCol)] : 0;

      MeanResult m;
      if (p.dem_flag == 1) {
        m = mos_weighted_means(p.mode, &px, run->rel, static_cast<double>(p.hembackval), static_cast<double>(p.mosbackval));
      } else {
        // Without heights the inputs with data make coverage and mask.
        m.mean = static_cast<double>(p.mosbackval);
        m.sigma = static_cast<double>(p.hembackval);
        m.count = px.v;
        // Bit i stands for input i, so inputs 0 and 2 give mask 5. Inputs from kCoverageMapInputs
        // on have no bit, yet they still count in m.count.
        for (int a = 0; a < px.v; ++a)
          if (px.id[static_cast<size_t>(a)] < kCoverageMapInputs) m.mask |= 1u << px.id[static_cast<size_t>(a)];
      }
      double sums[3] = {0, 0, 0}, weights[3] = {0, 0, 0};
      int counts[3] = {0, 0, 0};
      int masked = 0, others = 0;
      for (int a = 0; a < px.v; ++a) {
        const size_t ua = static_cast<size_t>(a);
        const int i = px.id[ua];
        if (px.height[ua] != heightIn[ua]) ++run->outliers[static_cast<size_t>(i)];
        const InputLines& in = lines[static_cast<size_t>(i)];
        // px keeps no columns, so the position in the input's own line is worked out again from
        // its placement.
        const size_t k = static_cast<size_t>(c - f.place[static_cast<size_t>(i)].colOut);
        const double w = px.rpk[ua];
        const std::vector<unsigned char>* layer[3] = {p.amplitude_flag > 0 ? &in.ampl : nullptr,
                                                      p.ers_slave == 1 ? &in.ampl1 : nullptr,
                                                      p.coherence_flag == 1 ? &in.cohe : nullptr};
        for (int s = 0; s < 3; ++s) {
          if (!layer[s]) continue;
          // Amplitudes and coherence are averaged with the weights found in px after the height
          // mean. Values 100 with weight 1 and 200 with weight 0.25 give 150 / 1.25 = 120. A
          // changed height does not by itself leave the input out here.
          sums[s] += (*layer[s])[k] * w;
          weights[s] += w;
          counts[s] += 1;
        }
        if (p.water_mask_flag == 1) {
          // An input votes for the mask where its water mask holds that layer's inv value. Inputs
          // without a water mask vote with the others.
          if (p.hasWaterMask(i) && in.wam[k] == inputs[static_cast<size_t>(i)].layer[kWam].inv)
            ++masked;
          else
            ++others;
        }
      }
      // The last input already counts once, so only the rest of its own coverage is added: a count
      // of 3 with a coverage of 4 becomes 6.
      if (L > 1) m.count += L - 1;
      const size_t uc = static_cast<size_t>(c);
      // The offset is added to real means only; a pixel without any input keeps the exact
      // background, which the line writers then recognise.
      demLine[uc] = m.count == 0 ? static_cast<float>(p.mosbackval) : static_cast<float>(p.mos_offset + m.mean);
      hemL[uc] = static_cast<unsigned char>(static_cast<int>(m.sigma + 0.5));
      covL[uc] = static_cast<unsigned char>(m.count);
      covmapL[uc] = static_cast<int16_t>(m.mask);
      if (p.coveragemap_flag == 1) ++run->histogram[m.mask];
      // The order must match the layer array above, as both share the index of sums, weights and
      // counts. Switched-off layers are filled with background here and not written.
      unsigned char* outs[3] = {amplL.data(), ampl1L.data(), coheL.data()};
      for (int s = 0; s < 3; ++s)
        outs[s][uc] = static_cast<unsigned char>(counts[s] == 0 ? static_cast<int>(p.backval)
                                                                : static_cast<int>(sums[s] / weights[s] + 0.5));
      // No input at all gives the background. Otherwise the majority decides, and a tie goes to
      // the mask: 2 masked against 2 others gives 1, while 1 against 2 gives 127.
      wamL[uc] = static_cast<unsigned char>(masked == 0 && others == 0 ? static_cast<int>(p.wambackval)
                                            : masked < 1 || masked < others ? 127
                                                                            : 1);
    }

    // The lines, in the layers' order.
    if (o[oDem].on) {
      OutLayer& D = o[oDem];
      const double back = D.background;
      auto dem = [&](int c) { return demLine[static_cast<size_t>(c)]; };
      if (D.depth == 8)
        writeLine<unsigned char>(&D, W, [&](int c) { return dem8(dem(c)); }, [&](unsigned char v) { return v == back; },
                                 swapOut, &bytes, N, H, "write of 8 bit data failed");
      else if (D.depth == 16)
        writeLine<int16_t>(&D, W, [&](int c) { return dem16(dem(c), back); }, [&](int16_t v) { return v == back; },
                           swapOut, &bytes, N, H, "write of 16 bit dem data failed");
      else
        writeLine<float>(&D, W, dem, [&](float v) { return std::fabs(v - back) <= 1e-6; }, swapOut, &bytes, N, H,
                         "write of 32 bit dem data failed");
    }
    // Tests the switch itself, so the calls below need no condition.
    auto line8 = [&](Out k, const std::vector<unsigned char>& line) {
      if (!o[k].on) return;
      plitvaneUpdateStatisticsAndWriteLine(o[k].fd, line.data(),
                                           static_cast<unsigned char>(static_cast<int>(o[k].background)), &o[k].stats,
                                           W, H, N, kOut[k].word);
    };
    line8(oHem, hemL);
    line8(oCov, covL);
    if (o[oCovMap].on)
      writeLine<int16_t>(&o[oCovMap], W, [&](int c) { return covmapL[static_cast<size_t>(c)]; },
                         [](int16_t v) { return v < 1; }, swapOut, &bytes, N, H,
                         "write of 16 bit coverage map data failed");
    line8(oAmpl, amplL);
    line8(oAmpl1, ampl1L);
    line8(oWam, wamL);
    line8(oCohe, coheL);
  }
  printf(" %d\n", H);
  fflush(stdout);
  for (InputLines& in : lines) reader.close(&in);

  const std::string head = " Number of identified outlier pixels per scene (incl. same orbit cases)\n";
  flog(head.c_str(), 0);
  slog(head.c_str(), 1);
  for (int i = 0; i < n; ++i) {
    const std::string t = textf(" File %3d) %8d\n", i, static_cast<int>(run->outliers[static_cast<size_t>(i)]));
    flog(t.c_str(), 0);
    slog(t.c_str(), 1);
  }

  // Footers come last because the statistics are complete only after the final line. Each file is
  // committed after its footer, and a failed commit is reported with the file's name.
  for (int k = 0; k < oCount; ++k) {
    if (!o[k].on) continue;
    plitvaneWriteFooter(o[k], foot, W, H);
    if (!commitOutputFile(o[k].fd)) perrf("write of output file %s failed", o[k].name.c_str());
  }
}
