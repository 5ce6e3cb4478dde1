// Helpers shared by the geolocation functions: the constants, the checks
// that keep every operation real and finite (so that the floating-point
// traps of a program never fire), and the local frame.
#pragma once

#include <cmath>

#include "base/frame/logging.h"
#include "base/types/value_types.h"

namespace geolocation_detail {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegrees = 57.29577951308232;  // per radian
constexpr double kLightSpeed = 299792458.0;

// Inputs beyond this size could overflow in the products of four of them
// (1e240 is still inside the double range); no earth geometry comes near it.
constexpr double kLargestInput = 1e60;

inline bool Usable(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestInput; }

// The arc sine or cosine argument num / den of quantities that are equal
// in size but for rounding. Rounding stays within a few ulps of the larger
// term (1e-15 relative); beyond 1e-10 the excess is real. True with the
// clamped ratio in out; false, without dividing, for a real excess or a
// denominator that is not positive.
inline bool UnitRatio(double num, double den, double& out) {
  if (!std::isgreater(den, 0.0) || std::isgreater(std::fabs(num), den * (1 + 1e-10))) {
    return false;
  }
  double r = num / den;
  out = r > 1 ? 1 : (r < -1 ? -1 : r);
  return true;
}

// The rest s^2 - x^2 - z^2 of a line of sight (x, ?, z) on a sphere of
// radius s. Rounding, with terms of at most s^2, stays within a few ulps
// of s^2 (about 7e-16 s^2): a deficit within 1e-14 s^2 is the tangent
// point and gives 0. False for a real deficit.
inline bool SphereRest(double W, double s, double& rest) {
  if (W < 0 && W < -1e-14 * s * s) {
    return false;
  }
  rest = W < 0 ? 0 : W;
  return true;
}

// The longitude of (x, y) in [0, 2 pi) by quadrant, with its cosine and
// sine; on the y axis the fixed values of the double nearest pi/2 and
// 3 pi/2. An x below 1e-300 |y| counts as 0 (the angle differs by less
// than 1e-300 rad), so that y / x never overflows. False when x or y is
// not a number; all comparisons are quiet.
bool QuadrantLongitude(double x, double y, double& angle, double& cosine, double& sine);

inline double Dot(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR_3D<double> Cross(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const VECTOR_3D<double>& v) { return std::sqrt(Dot(v, v)); }

// The local frame of a satellite position and velocity: n = -P / |P|,
// e_y = (n x V) / |n x V|, e_x = e_y x n. False (nothing written) when the
// velocity is zero or parallel to the nadir, so that e_y has no direction.
bool LocalFrame(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, VECTOR_3D<double>& e_x,
                VECTOR_3D<double>& e_y, VECTOR_3D<double>& n);

struct NAMED_INPUT {
  const char* name;
  double value;
};

// The first input that is not a finite number of usable size, logged at
// ALARM as "<function>: <name> is not a finite number of usable size: "
// and its value; null when all are usable.
const NAMED_INPUT* RefusedInput(const char* function, const NAMED_INPUT* inputs, int count);

// " sat_pos (x,y,z)=|P| sat_vel (x,y,z)=|V|.\n", the end of every call line.
void LogStateVectors(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V);

}  // namespace geolocation_detail
