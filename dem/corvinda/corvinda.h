// corvinda: pastes rasters with footer and DTED cells of one map system,
// unit and pixel spacing into one raster, without resampling: each input
// pixel lands on one output pixel, and where inputs overlap the last one on
// the command line with a valid value wins.
//
//     corvindaCalcImageBorders(n, frames, clipped, &W, &N, &E, &S);
//     // round, size, then for every input k:
//     corvindaCalcPixelPositions(k, frames, clipped, windows, positions, W, N, E, S, dE, dN, cols, rows);
//     pasteLines(m, fd, &stats);   // or pasteFast
//
// Line-by-line pasting holds one output row and a band of rows of each
// DTED input; fast pasting holds the whole output and one input at a time.
#pragma once

#include "dem/lib/argsmos.h"
#include "dem/lib/demtools.h"
#include "dem/lib/row_io.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxInputs = 9999;
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxLutBytes = 768;

void initArgs(ARGSMOS* a);

// West, north, east, south.
using Frame = std::array<double, 4>;
enum { kWest, kNorth, kEast, kSouth };
// First column, first row, last column, last row (inclusive, 0-based).
using Window = std::array<int, 4>;
enum { kFirstCol, kFirstRow, kLastCol, kLastRow };

// An accepted input.
struct MosInput {
  std::string name;
  std::string kind;        // " srf ", or the DTED level designator
  bool dted = false;
  double inval = -32767;
  int X = 0;               // row length in pixels (an 8-bit pad pixel included)
  int Y = 0;               // rows
  int width = 0;           // pixels per row without the pad pixel
  bool swap = false;
  int64_t offset = 0;      // raster: colour map length; DTED: first data record
  int bytes = 2;           // per pixel
};

// The inputs read so far, the reference they are checked against and
// whether any of them failed its checks. add reads one input: a Sun raster
// file with footer by its magic, anything else as a DTED cell (a "HDR",
// "UHL" or "DSI" record first). A rejected input is reported on the error
// output and leaves failed set or the list as it was; a DTED file shorter
// than its header records ends the run through perr.
//
//     Inputs in(&args);
//     in.add("n47e011.dt0");
//     if (in.failed || in.list.empty()) ...
class Inputs {
public:
  explicit Inputs(ARGSMOS* a) : a_(a) {}

  void add(const char* name);

  std::vector<MosInput> list;
  std::vector<Frame> frames;
  bool failed = false;
  bool haveReference = false;
  char geocode[13] = "";
  char unit[3] = "";
  double rea = 0, rno = 0;
  int maptype = 0;
  std::vector<unsigned char> lut;
  double firstInval = -32767;

private:
  void record(MosInput in, const Frame& f, int depth);
  void raster(const char* name, int fd, const RFHEADER& h);
  void check(const char* name, const COORD& c);
  // Degrees, minutes and seconds of a DSI field; the hemisphere letter
  // follows the digits.
  double dms(const char* dsi, int pos, int degDigits);
  void dted(const char* name, int fd);

  ARGSMOS* a_;
};

// Brings all input and clipped longitudes into one representation and
// returns the frame around the clipped frames.
void corvindaCalcImageBorders(int n, std::vector<Frame>& frames, std::vector<Frame>& clipped, double* west,
                              double* north, double* east, double* south);
// The frame around all frames (longitudes as they are).
void corvindaFrameAround(const std::vector<Frame>& frames, double* west, double* north, double* east,
                         double* south);
// Clips input k to the output frame and fills its input window and output
// position; an input outside the frame gets an empty window (last < first).
void corvindaCalcPixelPositions(int k, const std::vector<Frame>& frames, std::vector<Frame>& clipped,
                                std::vector<Window>& windows, std::vector<Window>& positions, double west,
                                double north, double east, double south, double dE, double dN,
                                const std::vector<int>& cols, const std::vector<int>& rows);

// Everything the pasting needs.
struct Mosaic {
  std::vector<MosInput> inputs;
  std::vector<Window> windows, positions;
  int cols = 0, rows = 0;
  int depth = 8;
  int type = 100;
  double inval = -32767;
  bool big_endian = false;  // line-by-line: pixels written big-endian
  int lsl = 1;
  int maptype = 0;
  std::vector<unsigned char> lut;
  // Pixels per output row: one more for 8-bit output of odd width.
  int rowLength() const { return cols + (depth == 8 && cols % 2 != 0 ? 1 : 0); }
};

// Header and colour map, for a type other than 0; the type word marks
// little-endian pixels.
void writeMosaicHeader(const Mosaic& m, int fd, bool bigEndianPixels);
void pasteFast(const Mosaic& m, int fd, SampleStats* s);
void pasteLines(const Mosaic& m, int fd, SampleStats* s);
// Mean, standard deviation and rounded extremes.
void finishMosaicStats(const Mosaic& m, SampleStats* s);
// The footer after the pixel data: reference geocode and unit, frame,
// statistics and spacings.
void writeMosaicFooter(int fd, const COORD& out, const SampleStats& s, double inval);

// DTED elevations are sign and magnitude: the top bit marks a negative value.
inline int dtedValue(uint16_t raw) { return raw & 0x8000 ? -static_cast<int>(raw & 0x7fff) : raw; }
