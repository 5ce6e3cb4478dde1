#include "insar/volfrin/common/bistatic.h"

#include <cmath>
#include <limits>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

void ThreeElements(VECTOR<double>& v, double*& base) {
  if (v.Resize(RANGE<int>(0, 3)) != 0) throw ERROR_NO_MEMORY();
  for (int k = 0; k < 3; ++k) v.data[k] = 0;
  base = v.GetBase();
}

double Distance(const VECTOR_3D<double>& a, const double* b) {
  const double dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

VECTOR_TRIPLE::VECTOR_TRIPLE() {
  ThreeElements(position, position_base);
  ThreeElements(velocity, velocity_base);
  ThreeElements(acceleration, acceleration_base);
}

VECTOR_TRIPLE::VECTOR_TRIPLE(const VECTOR_TRIPLE& other) : VECTOR_TRIPLE() { *this = other; }

VECTOR_TRIPLE& VECTOR_TRIPLE::operator=(const VECTOR_TRIPLE& other) {
  range = other.range;
  time = other.time;
  for (int k = 0; k < 3; ++k) {
    spare[k] = other.spare[k];
    position_base[k] = other.position_base[k];
    velocity_base[k] = other.velocity_base[k];
    acceleration_base[k] = other.acceleration_base[k];
  }
  return *this;
}

VECTOR_TRIPLE::~VECTOR_TRIPLE() {}

BISTATIC_B::BISTATIC_B() : fit(2) {
  for (std::uint64_t& counter : histogram) counter = 0;
  if (support.Resize(RANGE<int>(0, sample_count)) != 0) throw ERROR_NO_MEMORY();
}

BISTATIC_B::~BISTATIC_B() { LogHistogram(); }

void BISTATIC_B::LogHistogram() const {
  global_log.Message(TRACE, "BISTATIC_B: histogram of iterations:");
  for (int m = 1; m <= 101; ++m)
    if (histogram[m - 1] != 0)
      global_log.Message(TRACE, "%d iterations: %llu occurrences", m,
                         static_cast<unsigned long long>(histogram[m - 1]));
}

void BISTATIC_B::SolveSinglePass(const BISTATIC_GEOMETRY& g, const double point[3], double master_range,
                                 double master_time, VECTOR_TRIPLE& slave, ARRAY<double>& delay_excess) {
  const ORBIT_BASE& master = *g.master_orbit->orbit;
  const ORBIT_BASE& slave_orbit = *g.slave_orbit->orbit;
  const double tc = (slave.time + master_time) * 0.5;
  slave.time = tc;
  const int n = sample_count;
  const double step = g.azimuth_span / (n - 1);
  const double first = -0.5 * g.azimuth_span;
  if (delay_excess.GetSize() != n || delay_excess.data == nullptr) {
    delay_excess.Free();
    if (delay_excess.Create(RANGE<int>(0, n)) != 0) throw ERROR_NO_MEMORY();
    for (int i = 0; i < n; ++i) delay_excess.data[i] = 0;
  } else if (delay_excess.GetFirst() != 0) {
    delay_excess.range.first = 0;
  }
  for (int i = 0; i < n; ++i) {
    const double dt = first + step * i;
    const double ti = tc + dt + time_offset;
    VECTOR_3D<double> ps, pm;
    slave_orbit.GetPosition(ti + g.slave_orbit->reference_offset, ps);
    const double tau = Distance(ps, point) * inverse_speed_of_light;
    double j_delay = delay_excess.data[i] + 2 * tau;
    double k_delay = j_delay;
    int failed = 0;
    for (;;) {
      master.GetPosition(ti - j_delay + g.master_orbit->reference_offset, pm);
      k_delay = tau + Distance(pm, point) * inverse_speed_of_light;
      // A delay of 0 or one that is not a number never passes.
      if (j_delay != 0 && std::isfinite(j_delay) && std::isfinite(k_delay) &&
          std::fabs(k_delay / j_delay - 1) < tolerance)
        break;
      if (++failed == 100) break;
      j_delay = k_delay;
    }
    support.data[i].x = static_cast<long double>(dt);
    support.data[i].y = static_cast<long double>(k_delay * k_delay);
    delay_excess.data[i] = k_delay - 2 * tau;
    ++histogram[failed];
  }
  fit.order = 2;
  fit.Create(support);
  const long double* b = fit.coefficients + 1;
  // The squared delays lie on an upward parabola; anything else (no span,
  // delays that are no numbers) leaves the point without a solution.
  const bool upward = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && b[2] > 0;
  const long double q = upward ? b[0] - b[1] * (0.25L * b[1]) / b[2] : 0;
  if (!upward || !std::isfinite(q) || !(q > 0)) {
    slave.time = slave.range = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const long double t_min = tc + (-0.5L * b[1]) / b[2];
  const double w = static_cast<double>(std::sqrt(q));
  double correction = 0;
  if (g.coefficients != nullptr && g.coefficients->data != nullptr) {
    const double d = w - g.fast_time_reference;
    double power = 1;
    for (int k = 0; k < g.coefficients->GetSize(); ++k, power *= d) correction += g.coefficients->data[k] * power;
  }
  slave.range = w * speed_of_light * 0.5;
  slave.time = static_cast<double>(t_min) - w + master_range / speed_of_light + correction;
}
