#include "insar/calbrune/common/bessel.h"

#include <cmath>

float BesselI0(float x) {
  double a = std::fabs(static_cast<double>(x));
  if (a < 3.75) {
    double t = static_cast<double>(x) / 3.75;
    t *= t;
    return static_cast<float>(
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  double t = 3.75 / a;
  float factor = expf(static_cast<float>(a)) / sqrtf(static_cast<float>(a));
  double series =
      0.39894228 +
      t * (0.01328592 +
           t * (0.00225319 +
                t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return static_cast<float>(factor * series);
}
