/*
 * Picks by the sign of the plain difference, and the other way round once it exceeds 180 degrees,
 * where the shorter way crosses the seam: WesternLongitude(-179, 179) has d = -358 and returns
 * 179.
 */
#include "insar/common/longitudes.h"

double WesternLongitude(double a, double b) {
  const double d = a - b;
  if (d < -180) return b;
  if (d > 180) return a;
  return d > 0 ? b : a;
}

double EasternLongitude(double a, double b) {
  const double d = b - a;
  if (d < -180) return b;
  if (d > 180) return a;
  return d > 0 ? b : a;
}
