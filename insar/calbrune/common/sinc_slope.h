// SincAndSlope: one tap of the sinc kernel of a surface interpolation and b
// times its slope, from one sincos.
//
//     SincAndSlope<SLOPE_EDGES::kPlain>(x, b, kernel, slope);
//
// kernel = sin(pi x) / (pi x), slope = b (cos(pi x) pi x - sin(pi x)) /
// (x pi x), 1 and 0 at x = 0. The two forms differ only where x pi x
// leaves the doubles: kPlain divides as it is (inf or nan where it
// underflows, 0 where it overflows); kGuarded takes the slope as 0 where it
// underflows (it is below 1e-300 there) and, beyond |x| = 1e150, takes the
// same value from (cos(pi x) - sin(pi x) / (pi x)) / x. Each evaluator keeps
// the form its results were defined with, bit for bit.
#pragma once

#include <cmath>

enum class SLOPE_EDGES { kPlain, kGuarded };

template <SLOPE_EDGES kEdges>
inline void SincAndSlope(double x, double b, double& kernel, double& slope) {
  if (x == 0.0) {
    kernel = 1.0;
    slope = b * 0.0;
    return;
  }
  const double t = x * 3.141592653589793;
  double s, c;
  sincos(t, &s, &c);
  kernel = s / t;
  double d;
  if (kEdges == SLOPE_EDGES::kGuarded && std::fabs(x) > 1e150) {
    d = (c - s / t) / x;
  } else {
    const double denominator = x * t;
    d = kEdges == SLOPE_EDGES::kGuarded && denominator == 0.0 ? 0.0 : (t * c - s) / denominator;
  }
  slope = b * d;
}
