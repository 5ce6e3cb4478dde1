/*
 * Solves for the delay of a signal that one orbit sends and another receives after reflection at a
 * ground point. Both solvers sample reception times around a centre, iterate the delay at each
 * because the transmitter's position depends on it, and fit a parabola to the squared delays whose
 * minimum is the result. They share support, fit and histogram as scratch and counters, so one
 * object cannot serve two calls at once. StartValues gives a one-orbit estimate of the same three
 * quantities SolveTravelTime returns. The remaining functions resize and log the work arrays of
 * GEOMETRY_ARRAYS.
 */
#include "insar/volfrin/common/bistatic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

// Sets v to indexes 0 to 2, zeroed, and hands back the pointer used to index it. That pointer
// refers to v's storage, so a later resize of v would need it fetched again.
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

// Delegating first gives the new object its own storage and pointers; the assignment then copies
// values into them.
VECTOR_TRIPLE::VECTOR_TRIPLE(const VECTOR_TRIPLE& other) : VECTOR_TRIPLE() { *this = other; }

// Copies element by element and leaves the base pointers alone, since taking over other's pointers
// would make both objects use one storage. Assigning an object to itself changes nothing.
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

// support is sized once from sample_count, and both solvers write sample_count elements into it,
// so raising that public field later requires resizing support too.
BISTATIC_B::BISTATIC_B() : fit(2) {
  for (std::uint64_t& counter : histogram) counter = 0;
  if (support.Resize(RANGE<int>(0, sample_count)) != 0) throw ERROR_NO_MEMORY();
}

BISTATIC_B::~BISTATIC_B() { LogHistogram(); }

void BISTATIC_B::LogHistogram() const {
  global_log.Message(TRACE, "BISTATIC_B: histogram of iterations:");
  // Slot m - 1 holds the count for m, so a delay accepted at the first test appears as 1
  // iteration.
  for (int m = 1; m <= 101; ++m)
    if (histogram[m - 1] != 0)
      global_log.Message(TRACE, "%d iterations: %llu occurrences", m,
                         static_cast<unsigned long long>(histogram[m - 1]));
}

// Samples the delay around the centre time, fits the squares and converts the minimum to range and
// time. A point without a solution is reported by NaN in slave.range and slave.time, not by an
// exception, so callers must test for it.
void BISTATIC_B::SolveSinglePass(const BISTATIC_GEOMETRY& g, const double point[3], double master_range,
                                 double master_time, VECTOR_TRIPLE& slave, ARRAY<double>& delay_excess) {
  const ORBIT_BASE& master = *g.master_orbit->orbit;
  const ORBIT_BASE& slave_orbit = *g.slave_orbit->orbit;
  // The centre is the mean of the two zero-Doppler times: 10.0 s and 10.2 s give 10.1 s.
  const double tc = (slave.time + master_time) * 0.5;
  slave.time = tc;
  const int n = sample_count;
  // With three samples and a span of 0.02 s the offsets are -0.01, 0 and 0.01 s. sample_count must
  // exceed 1 for this division.
  const double step = g.azimuth_span / (n - 1);
  const double first = -0.5 * g.azimuth_span;
  // An array of another size holds nothing usable for these samples. It restarts at 0, which makes
  // the first guess twice the slave's one-way time.
  if (delay_excess.GetSize() != n || delay_excess.data == nullptr) {
    delay_excess.Free();
    if (delay_excess.Create(RANGE<int>(0, n)) != 0) throw ERROR_NO_MEMORY();
    for (int i = 0; i < n; ++i) delay_excess.data[i] = 0;
  } else if (delay_excess.GetFirst() != 0) {
    // Only the index origin differs; the stored delays stay and are still read through data[0]
    // onwards.
    delay_excess.range.first = 0;
  }
  for (int i = 0; i < n; ++i) {
    const double dt = first + step * i;
    const double ti = tc + dt + time_offset;
    VECTOR_3D<double> ps, pm;
    // The slave position is fixed by the reception time, so it is looked up once per sample; only
    // the master moves during the iteration.
    slave_orbit.GetPosition(ti + g.slave_orbit->reference_offset, ps);
    const double tau = Distance(ps, point) * inverse_speed_of_light;
    // Warm start: the excess left by the previous point is added to this point's own 2 tau, so the
    // difference in range between neighbours is already accounted for.
    double j_delay = delay_excess.data[i] + 2 * tau;
    double k_delay = j_delay;
    int failed = 0;
    for (;;) {
      // The master is taken where it was when it transmitted, one delay before reception. An
      // orbiting satellite moves far slower than light, so a delay error shrinks strongly with
      // each pass.
      master.GetPosition(ti - j_delay + g.master_orbit->reference_offset, pm);
      k_delay = tau + Distance(pm, point) * inverse_speed_of_light;
      // A delay of 0 or one that is not a number never passes.
      if (j_delay != 0 && std::isfinite(j_delay) && std::isfinite(k_delay) &&
          std::fabs(k_delay / j_delay - 1) < tolerance)
        break;
      // At the limit the last k_delay is used as it stands and counted in histogram[100].
      if (++failed == 100) break;
      j_delay = k_delay;
    }
    // Offsets from tc instead of absolute times keep the abscissae small, so the fit loses little
    // precision.
    support.data[i].x = static_cast<long double>(dt);
    support.data[i].y = static_cast<long double>(k_delay * k_delay);
    delay_excess.data[i] = k_delay - 2 * tau;
    ++histogram[failed];
  }
  fit.order = 2;
  fit.Create(support);
  // The coefficients are numbered from 1, so b[0], b[1] and b[2] belong to x^0, x^1 and x^2.
  const long double* b = fit.coefficients + 1;
  // The squared delays lie on an upward parabola; anything else (no span,
  // delays that are no numbers) leaves the point without a solution.
  const bool upward = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && b[2] > 0;
  // Value of the parabola at its minimum: for b = (5, 4, 2) it is 5 - 4 * 1 / 2 = 3, reached at x
  // = -4 / (2 * 2) = -1.
  const long double q = upward ? b[0] - b[1] * (0.25L * b[1]) / b[2] : 0;
  if (!upward || !std::isfinite(q) || !(q > 0)) {
    slave.time = slave.range = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const long double t_min = tc + (-0.5L * b[1]) / b[2];
  const double w = static_cast<double>(std::sqrt(q));
  double correction = 0;
  // Evaluates a0 + a1 d + a2 d^2 and so on, with d the delay less the reference; without
  // coefficients the correction stays 0.
  if (g.coefficients != nullptr && g.coefficients->data != nullptr) {
    const double d = w - g.fast_time_reference;
    double power = 1;
    for (int k = 0; k < g.coefficients->GetSize(); ++k, power *= d) correction += g.coefficients->data[k] * power;
  }
  // w covers both legs, so half of it times c is the equivalent range: 0.004 s gives 599584.916 m.
  slave.range = w * speed_of_light * 0.5;
  // Reception time less the delay is the transmission time; master_range / c then advances it by
  // the master's one-way time.
  slave.time = static_cast<double>(t_min) - w + master_range / speed_of_light + correction;
}

namespace {

double Norm(const VECTOR_3D<double>& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
double Dot(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VECTOR_3D<double> Minus(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  return VECTOR_3D<double>{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The excess of a range r seen from P over the point, scaled by factor.
double Excess(double factor, double r, const VECTOR_3D<double>& point, const VECTOR_3D<double>& P) {
  // Returning early keeps a factor of 0 from reaching the division, whose divisor is 0 when the
  // line of sight is perpendicular to the point's vector.
  if (factor == 0) return 0;
  // When r is the length of P - point, this is factor over the cosine of the angle between the
  // line of sight and the point's vector: 2 * factor at 60 degrees.
  return factor * r * Norm(point) / std::fabs(Dot(point, Minus(P, point)));
}

}  // namespace

// CalcSlaveTime works with time_offset included, so it is added to the start and taken off the
// result; t restores it for the state vectors.
void BISTATIC_B::StartValues(double& curvature, double& time, double& travel_time, const VECTOR_3D<double>& point,
                             const GENERAL_ORBIT<double, VECTOR_3D<double> >& receiver, double start_time,
                             double factor) {
  double r = 0;
  time = receiver.CalcSlaveTime(point, r, start_time + time_offset) - time_offset;
  VECTOR_3D<double> P, v, a;
  const double t = time + time_offset + receiver.reference_offset;
  receiver.orbit->GetPosition(t, P);
  receiver.orbit->GetVelocity(t, v);
  receiver.orbit->GetAcceleration(t, a);
  travel_time = 2 * (r / speed_of_light + Excess(factor, r, point, P));
  // Half the second time derivative of the squared range, the same quantity SolveTravelTime
  // derives from its parabola.
  curvature = Dot(Minus(P, point), a) + Dot(v, v);
}

void BISTATIC_B::SolveTravelTime(double& curvature, double& time, double& travel_time,
                                 const VECTOR_3D<double>& point,
                                 const GENERAL_ORBIT<double, VECTOR_3D<double> >& receiver, double tc, double w,
                                 double factor, const GENERAL_ORBIT<double, VECTOR_3D<double> >& transmitter) {
  const double c0 = speed_of_light;
  for (int i = 0; i < sample_count; ++i) {
    // The spacing w / 2 centres the samples on tc for a sample_count of 3: w = 0.2 gives -0.1, 0
    // and 0.1 s.
    const double ti = tc - w / 2 + i * w / 2;
    VECTOR_3D<double> Pr, Pt;
    receiver.orbit->GetPosition(ti + time_offset + receiver.reference_offset, Pr);
    // Excess is in seconds here, as in StartValues, so c0 turns it into metres before it joins the
    // range.
    const double rr = Norm(Minus(Pr, point)) + Excess(factor, Norm(Minus(Pr, point)), point, Pr) * c0;
    double a_old = 2 * rr / c0;
    double a_new = a_old;
    int count = 0;
    for (;;) {
      transmitter.orbit->GetPosition(ti - a_old + time_offset + transmitter.reference_offset, Pt);
      a_new = Norm(Minus(Pt, point)) / c0 + rr / c0;
      ++count;
      // A start of 0 cannot be divided by and a non-finite delay cannot converge, so both end the
      // loop at once.
      if (!(a_old != 0 && std::isfinite(a_new)) || std::fabs(a_new / a_old - 1) < tolerance || count == 100) break;
      a_old = a_new;
    }
    // count ends between 1 and 100, so reaching the limit lands in slot 99, not in slot 100 as in
    // SolveSinglePass.
    ++histogram[count - 1];
    support.data[i].x = static_cast<long double>(ti - tc);
    support.data[i].y = static_cast<long double>(a_new) * a_new;
  }
  fit.order = 2;
  fit.Create(support);
  const long double* p = fit.coefficients + 1;
  const long double q = p[2] != 0 ? p[0] - p[1] * p[1] / (4 * p[2]) : 0;
  // The negated comparisons also catch NaN. The throw comes before the three results are assigned,
  // so the caller's values stay unchanged.
  if (!(p[2] > 0) || !std::isfinite(q) || !(q > 0)) {
    global_log.Message(ALARM, "BISTATIC_B: the travel times of window %g s around %.9f s have no minimum", w, tc);
    throw ERROR_ALGORITHM();
  }
  // The squared delay is about 4 r^2 / c^2, so c^2 / 4 scales p2 back to the curvature of r^2.
  curvature = static_cast<double>(static_cast<long double>(c0) * c0 * p[2] / 4);
  time = static_cast<double>(tc - p[1] / (2 * p[2]));
  travel_time = static_cast<double>(std::sqrt(q));
}

namespace {

// The comparisons serve the log alone; Resize is called even when start and length already fit.
template <class T>
void BringTo(ARRAY<T>& v, const char* name, int first, int length, int thread_number) {
  if (v.GetFirst() != first)
    global_log << TRACE << name << " start change  " << v.GetFirst() << " to " << first << " in thread "
               << thread_number << "\n";
  if (v.GetSize() != length)
    global_log << TRACE << name << " length change " << v.GetSize() << " to " << length << " in thread "
               << thread_number << "\n";
  if (v.Resize(RANGE<int>(first, length)) != 0) throw ERROR_NO_MEMORY();
}

}  // namespace

void log_vector_change(ARRAY<double>& v, const char* name, int first, int length, int thread_number) {
  BringTo(v, name, first, length, thread_number);
}

void log_vector_change(VECTOR<int>& v, const char* name, int first, int length, int thread_number) {
  BringTo(v, name, first, length, thread_number);
}

void log_matrix_change(MATRIX<double>& m, const char* name, int size, int thread_number) {
  const int x0 = m.column_range.first, w = m.column_range.size, y0 = m.row_range.first, h = m.row_range.size;
  // A matrix already in shape returns without a log line and keeps its values.
  if (m.data != nullptr && x0 == 1 && w == size && y0 == 1 && h == size) return;
  if (x0 != 1)
    global_log << TRACE << name << " xstart change " << x0 << " to " << 1 << " in thread " << thread_number << "\n";
  if (w != size)
    global_log << TRACE << name << " width  change " << w << " to " << size << " in thread " << thread_number
               << "\n";
  if (y0 != 1)
    global_log << TRACE << name << " ystart change " << y0 << " to " << 1 << " in thread " << thread_number << "\n";
  if (h != size)
    global_log << TRACE << name << " height change " << h << " to " << size << " in thread " << thread_number
               << "\n";
  // The kept values: the leading min(old, new) rows and columns.
  MATRIX<double> old;
  const int keep = std::min(std::min(w, h), size);
  // The old values are set aside before Resize because the row stride changes: from 3 x 3 to 4 x
  // 4, row 1, column 2 moves from index 5 to 6.
  if (keep > 0 && m.data != nullptr) old = m;
  if (m.Resize(POINT<int>(1, 1), POINT<int>(size, size)) != 0) throw ERROR_NO_MEMORY();
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      m.data[r * size + c] = (r < keep && c < keep && old.data != nullptr) ? old.data[r * w + c] : 0.0;
}

// The names only label the log lines. If memory runs out midway, the arrays already handled keep
// their new length and the rest their old one.
void GEOMETRY_ARRAYS::Resize(int n) {
  const int length = n + 1;
  log_vector_change(ht, "ht", 1, length, thread_number);
  log_vector_change(xx, "xx", 1, length, thread_number);
  log_vector_change(yy, "yy", 1, length, thread_number);
  log_vector_change(zz, "zz", 1, length, thread_number);
  log_vector_change(X_, "X_", 1, length, thread_number);
  log_vector_change(Y_, "Y_", 1, length, thread_number);
  log_vector_change(Z_, "Z_", 1, length, thread_number);
  log_vector_change(afuncV, "afuncV", 1, length, thread_number);
  log_vector_change(betaM, "betaM", 1, length, thread_number);
  log_matrix_change(covar, "covar", length, thread_number);
  log_vector_change(indxc, "indxc", 1, length, thread_number);
  log_vector_change(indxr, "indxr", 1, length, thread_number);
  log_vector_change(ipiv, "ipiv", 1, length, thread_number);
  // Logged on each completed call, even when no array changed.
  global_log << TRACE << "changed Arrays start 1 length " << length << " for thread " << thread_number << "\n";
}
