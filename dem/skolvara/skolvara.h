// skolvara: reduces a raster by whole factors with one of twelve block
// methods, or enlarges it with one of three kernels, keeping the footer's
// frame and statistics consistent with the new spacing.
//
//     skolvara in.ras -r 2 2 3 out.ras     // 2 x 2 blocks, exact mean
//     skolvara in.ras -m 3 3 2 out.ras     // 3 x 3 bilinear enlargement
//
// The run streams the image: a reduction holds the factor_y input rows of
// one output line, an enlargement five input rows and the factor_y output
// rows they make, so memory follows the width, not the height. One thread.
#pragma once

#include "dem/skolvara/srfrev.h"

#include <cstdint>
#include <vector>

struct ARGSSCALE {
  int enlarge;
  int out_inval_given;
  int mask_given;
  int in_inval_given;
  int crop;
  int even_columns;
  int cpus;
  double in_inval;
  double out_inval;
  int factor_x;
  int factor_y;
  int method;
  char mask_name[52];
  int lsl;
  int step_x;
  int step_y;
  int big_endian;
  char prog_name[64];
  char revision[64];
  char date[32];
};

void initArgs(ARGSSCALE* a);
void skolvaraParseInput(int argc, char** argv, ARGSSCALE* a);
[[noreturn]] void perrScale(const char* text);
// Factors and method against the input depth (sin->bits), the output size,
// frame, depth and invalid value into c and sout, with the parameter report.
void skolvaraCheckParams(ARGSSCALE* a, COORD* c, STAT* sin, STAT* sout);
// The program: 0 after a written output (the stops end it on the way).
int skolvara(int argc, char** argv);

// Before output line r (from 0): its number r + 1 every step lines.
void reportLine(int lsl, int step, long r);

// Reduction of output lines from their bands of factor_y input rows. Input
// pixels are valid when they differ from inInval by more than 1e-6 (NaN
// never is); blocks without a valid pixel become outInval (truncated for the
// rough and majority methods). Blocks of the column added for an even width
// reach past the input: their missing pixels count as invalid. Depth 24
// reduces each byte of the packed pixels by itself, every pixel valid.
class Reducer {
public:
  Reducer(const ARGSSCALE& a, long inCols, long outCols, double inInval, double outInval, int depth);
  // band[k] is the input row line * factor_y + k; rows that usesRow() does
  // not name may be null.
  void line(float* const* band, float* out);
  bool usesRow(int k) const;

private:
  void plane(float* const* band, float* out);
  long mean2x2(float* const* band, float* out, double none) const;
  int method_, fx_, fy_, stepX_, stepY_, depth_;
  long inCols_, outCols_;
  double inInval_, outInval_;
  std::vector<uint32_t> hist_;           // counters of whole values -31999 .. 65535
  std::vector<double> values_;           // one block, for the median
  std::vector<std::vector<float>> unpacked_;  // depth 24: the band's rows by byte
  std::vector<float*> bandPlane_;
  std::vector<float> outPlane_[3];
};

// Whole-matrix reduction: out (sout->rows lines of sout->columns) from in
// (sin->rows rows of sin->columns), with the progress report.
void skolvaraReduce(ARGSSCALE* a, float** in, float** out, STAT* sin, STAT* sout, int lsl, int step);

// Enlargement of input rows into factor_y output rows each, by the kernel
// of the method (1 nearest neighbour, 2 bilinear, 3 cubic convolution; a
// mask as the kernel's class raster). Invalid input pixels and the column
// added for an even width become outInval.
class Enlarger {
public:
  Enlarger(const ARGSSCALE& a, long inCols, long inLines, long outCols, double inInval, double outInval, int depth);
  // in[k] and classes[k] are input rows by their index; they need hold only
  // the rows row - 2 to row + 2 of the raster. out[0] .. out[factor_y - 1].
  void rows(float** in, float** classes, long row, float** out, int lsl, int step);

private:
  void plane(float** in, float** classes, long row, float** out, int lsl, int step);
  int method_, fx_, fy_, mode_, depth_;
  long inCols_, inLines_, outCols_;
  double inInval_, outInval_;
  std::vector<double> dx_, dy_;
  std::vector<long> ix_, iy_;
  std::vector<std::vector<float>> unpacked_;  // depth 24: rows row - 2 .. row + 2 by byte
  std::vector<float*> planeRows_;
  std::vector<std::vector<float>> planeOut_;
  std::vector<float*> planeOutRows_;
};

// Whole-matrix enlargement: out (sout->rows lines of sout->columns) from in
// (sin->rows rows of sin->columns), mask (of the input's size) the class
// raster when a->mask_given, with the progress report.
void skolvaraEnhance(ARGSSCALE* a, float** in, float** out, float** mask, STAT* sin, STAT* sout, int lsl, int step);
