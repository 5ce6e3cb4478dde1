// Helpers of the geometry tests: the reference grid, WGS84, distances and
// the texts of captured log lines.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "base/geometry/geolocation_height.h"
#include "base/types/log_capture.h"
#include "support/fp_traps.h"

// One target of geolocation_reference.inc (see its head).
struct GridCase {
  int raised;  // 1: on the ellipsoid raised by h; 0: at the height h above WGS84
  VECTOR_3D<double> P;
  VECTOR_3D<double> V;
  double look;
  double h;
  double fast_time;
  double doppler;
  VECTOR_3D<double> X;
  double lat, lon;  // on its own surface
  double wgs84_lat, wgs84_lon, wgs84_height;
};

const std::vector<GridCase>& Grid();
std::string Describe(const GridCase& c);

const double kA = 6378137.0;
const double kB = 6356752.315;
const double kLight = 299792458.0;

inline EARTH_ELLIPSOID Wgs84() { return {kA, kB, kA * kA, kB * kB}; }

inline VECTOR_3D<double> Minus(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double DotOf(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Distance(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  VECTOR_3D<double> d = Minus(a, b);
  return std::sqrt(DotOf(d, d));
}
// Angle difference in degrees, folded into [-180, 180).
inline double AngleDifference(double a, double b) { return std::fmod(a - b + 540.0, 360.0) - 180.0; }

// Tolerances of the closed-form checks: slant range [m], Doppler [m/s].
struct TOLERANCE {
  double range, doppler;
};
// geolocation_fast: the iteration stops at 1e-9 m steps, so the range holds
// to 1 um and the Doppler value to 1e-9 m/s (1 nm across 800 km turns
// 7.5 km/s by 1e-11 m/s).
const TOLERANCE kFastTolerance = {1e-6, 1e-9};
// geolocation_new and _test: 10 um (Bowring's latitude at 9 km height and
// the final placement of geolocation_test) along the track across 800 km
// turn 7.5 km/s by 1e-7 m/s.
const TOLERANCE kHeightTolerance = {10e-6, 1e-7};

// The closed-form checks of a geolocated point: slant range, Doppler value
// and side of the ground track.
void ExpectOnSphereConeAndSide(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, const VECTOR_3D<double>& X,
                               double slant_range, double doppler, double look, const TOLERANCE& tolerance);
