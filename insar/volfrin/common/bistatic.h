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

// The geometry work record of the scene geometry tools; the single-pass
// solution neither reads nor writes it.
struct GEOMETRY_ARRAYS {
  int count = 0;
  double scale = 0;
  ARRAY<int> indices;
  ARRAY<double> times, ranges, dopplers, x, y, z, heights, weights;
  MATRIX<double> design;
  VECTOR<double> parameters, residuals;
  VECTOR<int> first, last, flags;
};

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

  void LogHistogram() const;
};
