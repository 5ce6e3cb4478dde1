// BISTATIC_B: the slave geometry of a single-pass (bistatic) pair, where
// the master transmits and the slave receives. For three slave reception
// times around the point the total delay (master to point to slave) is
// iterated, a parabola is fitted to the squared delays in long double, and
// its minimum gives the slave's azimuth time and its equivalent range, to
// which the azimuth-shift correction polynomial of the slave pool is
// added.
//
//     BISTATIC_B bistatic;
//     VECTOR_TRIPLE slave;       // its zero-Doppler time on the slave orbit
//     bistatic.SolveSinglePass(geometry, point, master_range, master_time, slave, delay_excess);
//     // slave.range: half the bistatic path; slave.time: the bistatic time
//
// The delay of each reception time is warm-started from the delay_excess
// of the previous call, so consecutive points should be neighbours. Each
// iteration ends after at most 100 evaluations; the histogram counts how
// many it needed and is logged at TRACE when the object ends. One object
// belongs to one thread; the orbits are only read.
#pragma once

#include <cstdint>

#include "base/geometry/geolocation_height.h"
#include "base/interpolation/polynom_fit.h"
#include "base/types/array.h"
#include "base/types/matrix.h"
#include "orbit/general_orbit.h"

// The solution of one zero-Doppler or bistatic problem: range (m) and time
// (s, the orbit's user time); the rest is kept for the geometry tools.
struct VECTOR_TRIPLE {
  double range = 0;
  double time = 0;
  double spare[3] = {0, 0, 0};
  VECTOR<double> position, velocity, acceleration;  // three elements each, from 0
  double* position_base = nullptr;
  double* velocity_base = nullptr;
  double* acceleration_base = nullptr;

  VECTOR_TRIPLE();
  VECTOR_TRIPLE(const VECTOR_TRIPLE& other);
  VECTOR_TRIPLE& operator=(const VECTOR_TRIPLE& other);
  ~VECTOR_TRIPLE();
};

// The per-thread geometry work record of the scene geometry tools: the
// geolocation work area, the ellipsoid, the radii handed to
// geolocation_fast, and the work arrays of the geolocation over a DEM and
// of the fast fits, each kept from one call to the next and resized only
// when its length changes. The single-pass solution neither reads nor
// writes it. One record per thread.
//
//     GEOMETRY_ARRAYS g;          // WGS 84, thread -42 (none assigned)
//     g.thread_number = 3;
//     g.Resize(3);                // every array 1 .. 4, covar 4 x 4
struct GEOMETRY_ARRAYS {
  GEOLOCATION_STATE work;
  EARTH_ELLIPSOID ellipsoid = {6378137.0, 6356752.315, 6378137.0 * 6378137.0, 6356752.315 * 6356752.315};
  int thread_number = -42;
  double rpole = 6356752.315;
  double requator = 6378137.0;
  ARRAY<double> ht, xx, yy, zz, X_, Y_, Z_, afuncV, betaM;
  MATRIX<double> covar;
  VECTOR<int> indxc, indxr, ipiv;

  // Every array to first index 1 and n + 1 entries, covar to (n + 1) x
  // (n + 1), values kept up to the shorter length; the changes at TRACE,
  // then "changed Arrays start 1 length <n + 1> for thread <t>".
  void Resize(int n);
};

// Brings the work array to the range, old values kept up to the shorter
// length, after TRACE lines naming what changes (" start change  ",
// " length change ", " in thread "). Out of memory: ERROR_NO_MEMORY.
void log_vector_change(ARRAY<double>& v, const char* name, int first, int length, int thread_number);
void log_vector_change(VECTOR<int>& v, const char* name, int first, int length, int thread_number);
// The same for the matrix: columns and rows from 1 to size.
void log_matrix_change(MATRIX<double>& m, const char* name, int size, int thread_number);

// What the single-pass solution reads of the scene.
struct BISTATIC_GEOMETRY {
  const GENERAL_ORBIT<double, VECTOR_3D<double> >* master_orbit = nullptr;
  const GENERAL_ORBIT<double, VECTOR_3D<double> >* slave_orbit = nullptr;
  const ARRAY<double>* coefficients = nullptr;  // a0, a1, ...; none: no correction
  double fast_time_reference = 0;               // s
  double azimuth_span = 0;                      // s, of the three reception times
};

class BISTATIC_B {
public:
  double speed_of_light = 299792458.0;
  double inverse_speed_of_light = 3.3356409519815204e-9;
  double time_offset = 0;
  int sample_count = 3;
  double tolerance = 1e-15;  // relative, of the delay iteration
  POLYNOM_FIT<long double> fit;
  ARRAY<POINT<long double> > support;  // offset from the centre time (s), squared delay (s^2)
  GEOMETRY_ARRAYS geometry;
  // histogram[j]: iterations that ended after j failed tests (100: at the
  // limit, not converged).
  std::uint64_t histogram[101];

  BISTATIC_B();
  // Logs the histogram: "BISTATIC_B: histogram of iterations:", then
  // "<m> iterations: <n> occurrences" for every m = 1 .. 101 counted.
  ~BISTATIC_B();
  BISTATIC_B(const BISTATIC_B&) = delete;
  BISTATIC_B& operator=(const BISTATIC_B&) = delete;

  // The single-pass solution of the point (x, y, z) whose master range and
  // time are given; slave holds its slave zero-Doppler time on entry and
  // the equivalent range and bistatic time on return. delay_excess keeps
  // the last delays minus twice the slave's one-way time, per reception
  // time, for the next point.
  void SolveSinglePass(const BISTATIC_GEOMETRY& geometry, const double point[3], double master_range,
                       double master_time, VECTOR_TRIPLE& slave, ARRAY<double>& delay_excess);

  // Start values of a point on the receiver orbit: its zero-Doppler time
  // (searched from start_time + time_offset, returned without the offset),
  // the two-way travel time 2 (r / c + factor r |point| / |point . (P -
  // point)|) of the range r there, and the range curvature (P - point) . a
  // + |v|^2 (m^2/s^2).
  void StartValues(double& curvature, double& time, double& travel_time, const VECTOR_3D<double>& point,
                   const GENERAL_ORBIT<double, VECTOR_3D<double> >& receiver, double start_time, double factor);
  // The bistatic travel time of a point, transmitter to point to receiver:
  // at the three receiver times tc - w / 2, tc, tc + w / 2 the delay A = Rt
  // / c + Rr / c (Rt at the transmission time t - A) is iterated from 2 Rr
  // / c until two values differ by less than 1e-15 relative (at most 100
  // times, counted in the histogram); a parabola p0 + p1 x + p2 x^2 through
  // (t - tc, A^2) gives curvature = c^2 p2 / 4, time = tc - p1 / (2 p2) and
  // travel_time = sqrt(p0 - p1^2 / (4 p2)). A factor adds the excess term of
  // StartValues to every receiver range. Samples without a minimum (no
  // window, delays that are no numbers): ALARM and ERROR_ALGORITHM.
  void SolveTravelTime(double& curvature, double& time, double& travel_time, const VECTOR_3D<double>& point,
                       const GENERAL_ORBIT<double, VECTOR_3D<double> >& receiver, double tc, double w,
                       double factor, const GENERAL_ORBIT<double, VECTOR_3D<double> >& transmitter);

  void LogHistogram() const;
};
