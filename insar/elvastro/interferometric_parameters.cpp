/*
 * Turns spacings, sizes and an area into the integer factors and the map grid of the
 * interferometric steps. The functions share no state. Where floating-point work can fail it runs
 * under TRAPS_HELD, so a bad operation yields a value that IntegerPart or a finite check then
 * refuses with an ALARM and ERROR_PARAMETER. Looks and interferogram subsampling factors come out
 * odd, interferogram and grid sizes even.
 */
#include "insar/elvastro/interferometric_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

namespace {

const double kRadiansPerDegree = 0.017453292519943295;
const double kDegreesPerRadian = 57.29577951308232;

// The integer part of a value the arithmetic made from outside numbers: out
// of the int range (or no number) its conversion would be undefined and
// trap.
int IntegerPart(double value, const char* what) {
  // Conversion truncates toward zero, so 2147483647.9 still fits as 2147483647. The negated test
  // also catches NaN, for which both comparisons are false.
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    global_log.Message(ALARM, "%s %g is beyond the integer range", what, value);
    throw ERROR_PARAMETER();
  }
  return static_cast<int>(value);
}

// The largest int is odd, so the added one cannot overflow; 0 becomes 1.
int Odd(int value) { return value % 2 == 0 ? value + 1 : value; }

std::string TiePoint(int column, int line, double lon, double lat) {
  const char* format = "img{%d,%d}\tgeo{%f,%f}";
  // The first call only measures the text. The buffer then holds one character more for the
  // terminating null, which the resize drops again.
  const int length = std::snprintf(nullptr, 0, format, column, line, lon, lat);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, column, line, lon, lat);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

LOOKS AutomaticLooks(int ml_factor, double os_range, double os_azimuth, float spacing_range,
                     float spacing_azimuth) {
  double across = 0, along = 0;
  {
    // Overflows become infinities here and are refused as integers below.
    TRAPS_HELD held;
    // The two looks multiply to about n, while looks times spacing is about the same length in
    // both directions. With n = 20 and spacings 20 and 4, q is 5: across is 2.5 and ends as 3,
    // along is 10.5 and ends as 11.
    const double n = ml_factor * os_range * os_azimuth;
    const float q = spacing_range / spacing_azimuth;
    across = std::sqrt(n / q) + 0.5;
    along = std::sqrt(n * q) + 0.5;
  }
  LOOKS looks;
  looks.range = Odd(IntegerPart(across, "if_looks_range"));
  looks.azimuth = Odd(IntegerPart(along, "if_looks_azimuth"));
  // Half of odd looks, made odd, cannot exceed the looks: 11 gives 5, 3 gives 1, and 1 gives 0,
  // raised to 1.
  looks.sub_range = Odd(looks.range / 2);
  looks.sub_azimuth = Odd(looks.azimuth / 2);
  return looks;
}

LOOKS CheckedLooks(LOOKS given) {
  // The pointers reach into the by-value copy, in the same order as the messages, so the caller's
  // struct stays unchanged.
  int* values[4] = {&given.range, &given.azimuth, &given.sub_range, &given.sub_azimuth};
  const char* even[4] = {"* The suggested if_looks_range   is even. Changed to %d",
                         "* The suggested if_looks_azimuth is even. Changed to %d",
                         "* The suggested if_sub_range     is even. Changed to %d",
                         "* The suggested if_sub_azimuth   is even. Changed to %d"};
  for (int* v : values) *v = std::max(*v, 1);
  for (int k = 0; k < 4; ++k) {
    if (*values[k] % 2 != 0) continue;
    ++*values[k];  // the largest even int is below INT_MAX
    global_log.Message(WARNING, even[k], *values[k]);
  }
  // The caps must follow the odd step: the looks are odd by now, so a capped factor is odd too. A
  // range of 4 with sub_range 7 ends as 5 and 5.
  if (given.sub_range > given.range) {
    given.sub_range = given.range;
    global_log.Message(WARNING, "* The suggested if_sub_range   is  bigger than if_looks_range.   Changed to %d",
                       given.sub_range);
  }
  if (given.sub_azimuth > given.azimuth) {
    given.sub_azimuth = given.azimuth;
    global_log.Message(WARNING, "* The suggested if_sub_azimuth is  bigger than if_looks_azimuth. Changed to %d",
                       given.sub_azimuth);
  }
  return given;
}

// The integer divisions run left to right: 1001 by 3 gives 333, then 332. A sub of 0 would divide
// by zero; CheckedLooks returns at least 1.
int InterferogramSize(int size, int sub) { return size / sub / 2 * 2; }

int GeocodingSubsampling(int size, float spacing) {
  float cells = 0;
  {
    TRAPS_HELD held;
    cells = std::ceil(2500.0f / spacing);
  }
  // 20 m spacing gives 125, cut to 100 for a size of 400. The conversion runs before the minimum
  // is taken, so an out-of-range factor is refused even where the quarter would be smaller.
  return std::min(size / 4, IntegerPart(cells + 0.1, "geocoding subsampling"));
}

int PsShiftSearch(double extent, float spacing) {
  float shift = 0;
  {
    TRAPS_HELD held;
    // The added one makes the truncated result cover the whole extent: 100 m at 8 m spacing gives
    // 13.5, hence 13 samples.
    shift = static_cast<float>(extent) / spacing + 1.0f;
  }
  return IntegerPart(shift, "PS-shift search range");
}

GEOCODING_GRID MakeGeocodingGrid(const AREA& area, double r, double h, double a, double b) {
  GEOCODING_GRID g;
  g.upper = area.upper;
  g.left = area.left > 180 ? area.left - 360 : area.left;
  g.right = area.right > 180 ? area.right - 360 : area.right;
  // Left 179 and right -179 become 179 and 181, which keeps the width used below positive.
  if (g.left > g.right) g.right += 360;  // across the date line
  double east = 0, north = 0;
  {
    // A step of no finite number (a pole, a height below the earth's
    // centre) is refused below.
    TRAPS_HELD held;
    const double phi = (area.upper + area.lower) / 2 * kRadiansPerDegree;
    const double e2 = (a * a - b * b) / (a * a);
    const double w2 = 1 - e2 * std::sin(phi) * std::sin(phi);
    const double n = a / std::sqrt(w2);  // prime vertical radius
    const double m = n * (1 - e2) / w2;  // meridian radius
    // A parallel shrinks with the cosine of the latitude, hence the cosine here and not in the
    // latitude step, which follows the meridian radius.
    g.step_lon = r / ((h + n) * std::cos(phi)) * kDegreesPerRadian;
    g.step_lat = r / (m + h) * kDegreesPerRadian;
    east = (g.right - g.left) / g.step_lon + 0.5;
    north = (g.upper - area.lower) / g.step_lat + 0.5;
    // NaN in both steps lets the single check below refuse the grid before east and north are
    // converted.
    if (held.Raised()) g.step_lon = g.step_lat = NAN;
  }
  if (!(std::isfinite(g.step_lon) && g.step_lon > 0 && std::isfinite(g.step_lat) && g.step_lat > 0)) {
    global_log.Message(ALARM,
                       "geocoding grid: no finite grid of positive steps from resolution %g m and local "
                       "height %g m over latitudes %g to %g, longitudes %g to %g",
                       r, h, area.upper, area.lower, area.left, area.right);
    throw ERROR_PARAMETER();
  }
  // The 0.5 added above rounds to the nearest cell, and clearing the lowest bit then rounds down
  // to even: 101.7 cells become 102, 101.2 become 100.
  g.n_east = IntegerPart(east, "n_east") & ~1;
  g.n_north = IntegerPart(north, "n_north") & ~1;
  // An area upside down or below a pair of cells: a grid of negative or no
  // size would go to the geocoding as if it were one.
  if (g.n_east <= 0 || g.n_north <= 0) {
    global_log.Message(ALARM, "geocoding grid: %d cells north and %d east over latitudes %g to %g, longitudes %g to %g",
                       g.n_north, g.n_east, area.upper, area.lower, area.left, area.right);
    throw ERROR_PARAMETER();
  }
  // Recomputed from the final counts, so corners, steps and counts agree exactly; the edge may
  // move by up to about one and a half cells.
  g.right = g.left + g.n_east * g.step_lon;
  g.lower = g.upper - g.n_north * g.step_lat;
  // The indices count cell edges, so the far corner is n_east, one past the last cell's index.
  g.tie_points = {TiePoint(0, 0, g.left, g.upper), TiePoint(0, g.n_north, g.left, g.lower),
                  TiePoint(g.n_east, g.n_north, g.right, g.lower), TiePoint(g.n_east, 0, g.right, g.upper)};
  g.right_easting = g.right > 180 ? g.right - 360 : g.right;
  return g;
}
