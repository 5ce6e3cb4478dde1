// brunhalt: terrain products of a DEM raster with footer: illumination,
// slope, aspect, heights within an aspect range, a monotony check of
// unwrapped phase and land statistics of a global grid.
//
//     brunhalt dem.ras -lsl 0 -big -k -g 3 20.0 thumb_DEM.ras
//
// The run streams the DEM through a window of five rows (the flat test of
// slope and aspect looks two rows up and down) and writes each output row
// as it is made: memory follows the width, not the height. One thread.
#pragma once

#include "dem/lib/demtools.h"

#include <vector>

struct ARGS {
  int keep_type;
  int in_inval_given;
  int out_inval_given;
  int lsl;
  int gradient_given;
  int azimuth_inner;
  int azimuth_given;
  int product_type;
  int flat_limit;
  int gradient_method;
  int short_output;
  int float_output;
  double in_inval;
  double out_inval;
  double height_min;
  double height_max;
  double elevation;
  double azimuth;
  double oversize;
  double azimuth_upper;
  double azimuth_lower;
  int big_endian;
  char prog_name[64];
  char revision[64];
  char date[64];
};

void initArgs(ARGS* a);
void brunhaltParseInput(int argc, char** argv, ARGS* a);
// The aspect in degrees of a north-south gradient a and a west-east
// gradient b (table of cases; 90 for a flat pixel).
double calculateAspect(double a, double b);
// The program: 0 after a written output (the stops end it on the way).
int brunhalt(int argc, char** argv);

// atan of a slope s >= 0 in radians, within 2e-16 relative of the exact
// value (a polynomial that vectorises, where libm's atan does not).
double slopeAtan(double s);

// The light and gradient constants of a run.
struct LIGHT {
  double lx, ly, n, offset;  // light vector (east, north) over the vertical, its length, the offset to 150
  double dx, dy;             // gradient spacings
};
// From elevation e and azimuth a in degrees: Lx = sin(a) / tan(e) for every
// azimuth (the sun east of north lights east-facing slopes), Ly = -cos(a) /
// tan(e), N = |(Lx, 1, Ly)|, offset = 150 - 255 / N; dx, dy from the
// spacings in metres by the gradient method and oversize factor.
LIGHT illumination(const ARGS& a, double spacingEast, double spacingNorth);

// Counters of the monotony and statistics passes.
struct COUNTS {
  double nonMonotone = 0, phaseSteps = 0;
  double region[6] = {};  // regions 1 to 5, then region x
  double land = 0, water = 0;
};

// The pixel pass of the product type over the rows of one DEM. line()
// makes output line j from rows[k], the input row j - 2 + k (null outside
// the raster), cols values each. Lines taken from the top in turn reuse
// what was learnt of the rows before (whether they hold invalid pixels);
// scratch rows are kept between lines, so that no line allocates.
class BrunhaltPass {
public:
  BrunhaltPass(const ARGS& a, const LIGHT& l, long cols);
  void line(float* const rows[5], long j, float* out, COUNTS* counts);

private:
  template <int Type>
  void derivatives(float* const rows[5], float* out);
  void rowFlags(float* const rows[5], long j);
  bool flatWindow(float* const rows[5]);

  const ARGS& a_;
  LIGHT l_;
  long cols_;
  int depth_;
  long last_ = -2;
  unsigned char flags_[5] = {};  // of rows j - 2 .. j + 2: 1 invalid or NaN pixels, 2 NaN
  std::vector<float> gx_, gy_, colMax_, colMin_, winMax_, winMin_;
  std::vector<double> tan_;
};
// The statistics report of type 9.
void reportStatistics(const COUNTS& c, long cols, long lines);
