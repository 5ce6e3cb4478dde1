/*
 * Evaluates I0 by two polynomials that meet at |x| = 3.75, once in float and once in double. The
 * float version computes its polynomials in double but takes the growth factor in float; the
 * double version works in long double and rounds only on return.
 */
#include "insar/calbrune/common/bessel.h"

#include <cmath>

float BesselI0(float x) {
  double a = std::fabs(static_cast<double>(x));
  if (a < 3.75) {
    // Squaring removes the sign of x, and x = 0 gives exactly 1.
    double t = static_cast<double>(x) / 3.75;
    t *= t;
    return static_cast<float>(
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  // Here a is at least 3.75, so t stays at or below 1 and the division is defined; a = 7.5 gives t
  // = 0.5. A NaN also lands in this branch and comes out as NaN.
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

double BesselI0(double x) {
  const long double a = std::fabs(static_cast<long double>(x));
  if (a < 3.75L) {
    long double t = a / 3.75L;
    t *= t;
    return static_cast<double>(
        1.0L + t * (3.5156229L + t * (3.0899424L + t * (1.2067492L + t * (0.2659732L + t * (0.0360768L + t * 0.0045813L))))));
  }
  const long double t = 3.75L / a;
  const long double series =
      0.39894228L +
      t * (0.01328592L +
           t * (0.00225319L +
                t * (-0.00157565L +
                     t * (0.00916281L + t * (-0.02057706L + t * (0.02635537L + t * (-0.01647633L + t * 0.00392377L)))))));
  return static_cast<double>(std::exp(a) / std::sqrt(a) * series);
}
