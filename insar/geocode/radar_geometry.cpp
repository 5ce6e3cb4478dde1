// The zero-Doppler search, the radar geometry of a ground point, the
// quadratic fits and the geometry set-up worker.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "base/frame/logging.h"
#include "base/types/number_text.h"
#include "insar/geocode/geocoder.h"

namespace {

// Turns ground points into radar image coordinates and prepares, for the nodes of a coarse output
// grid, quadratics that stand in for that geometry. A worker converts a node to longitude and
// latitude, places it at three heights and searches the orbit for the moment each point lies
// square to the flight direction; ranges, pixel positions and phase follow from that moment. The
// three samples and the coefficients fitted to them are then stored under the node. One
// POINT_GEOMETRY per worker carries the last times found, so the next search starts near its
// answer; threads must not share one.
const double kPi = 3.14159265358979323846;
const double kSpeedOfLight = 299792458.0;

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Uses work.p as the buffer for the orbit's answer, so a position left there by a search is
// overwritten. t is given without reference_offset, which is added here just as in the search.
void Position(const GENERAL_ORBIT<double, VECTOR<double> >& orbit, double t, POINT_GEOMETRY& work, double out[3]) {
  orbit.orbit->GetPosition(t + orbit.reference_offset, work.p);
  for (int k = 0; k < 3; ++k) out[k] = work.p.data[k];
}

}  // namespace

POINT_GEOMETRY::POINT_GEOMETRY() : p(RANGE<int>(0, 3)), v(RANGE<int>(0, 3)), a(RANGE<int>(0, 3)) {
  // A null data pointer means the vector got no storage. Throwing here lets geometry_setup_thread
  // set the worker's error flag, where the loop below would write through null.
  if (p.data == nullptr || v.data == nullptr || a.data == nullptr) throw std::bad_alloc();
  for (int k = 0; k < 3; ++k) p.data[k] = v.data[k] = a.data[k] = 0;
}

// Newton's method on f(t) = v . (p - x), which is zero when the line from satellite to x is at
// right angles to the velocity. Its derivative, a . (p - x) + v . v, is summed in den. Both
// t_start and the result leave out reference_offset.
double ZeroDopplerSearch(const GENERAL_ORBIT<double, VECTOR<double> >& orbit, const double x[3], double t_start,
                         POINT_GEOMETRY& w) {
  double t = t_start;
  for (int counter = 100;;) {
    const double tau = t + orbit.reference_offset;
    orbit.orbit->GetPosition(tau, w.p);
    orbit.orbit->GetVelocity(tau, w.v);
    orbit.orbit->GetAcceleration(tau, w.a);
    double d[3], f = 0, den = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = w.p.data[k] - x[k];
      f += w.v.data[k] * d[k];
    }
    if (std::fabs(f) <= 1e-9) return t;
    for (int k = 0; k < 3; ++k) den += w.a.data[k] * d[k] + w.v.data[k] * w.v.data[k];
    // A vanishing denominator ends the search like an exhausted one.
    const double dt = WithoutTraps([&] { return -f / den; });
    if (!std::isfinite(dt)) {
      global_log.Message(WARNING, "iterations count exceeded in CalcSlaveTime( ts=%lf, Residuals: x=%lf, f=%lf )", t,
                         0.0, f);
      return t;
    }
    t += dt;
    // A step of 1e-9 s moves a satellite flying at 7 km/s by about 7 micrometres. The step is
    // already added to t here, while w still holds the state at the previous t.
    if (std::fabs(dt) <= 1e-9) return t;
    // After 100 steps the last estimate is returned all the same; the logged warning is the only
    // sign, as callers get no failure value.
    if (--counter == 0) {
      global_log.Message(WARNING, "iterations count exceeded in CalcSlaveTime( ts=%lf, Residuals: x=%lf, f=%lf )", t,
                         dt, f);
      return t;
    }
  }
}

// Both time guesses in pg must be set before the first call; each call replaces them with the
// times found. In passive mode only the calc scene is worked out, and the other_*, offset and
// phase members keep their old values.
void CalcRadarGeometry(const GEOCODER& g, const double target[3], POINT_GEOMETRY& pg) {
  const int c = g.calc_scene, o = g.other_scene;
  const double tc = ZeroDopplerSearch(g.Orbit(c), target, pg.calc_time_guess, pg);
  pg.calc_time = pg.calc_time_guess = tc;
  // Seconds become lines through prf, then averaged lines through if_sub_azimuth; the 0.5 puts
  // pixel 0 at the centre of the first averaged cell. With prf 1000, factor 4 and oversampling 1,
  // 0.002 s after the first line gives 0.5 - 0.5 = 0, and 1 s gives 249.5.
  pg.azimuth_pixel =
      ((tc - g.first_az_time[c]) * g.prf[c] / static_cast<double>(g.if_sub_azimuth) - 0.5) * g.oversampling;
  // Evaluated anew at tc, because the search can return a time one step later than the state it
  // left in pg.
  Position(g.Orbit(c), tc, pg, pg.calc_position);
  if (!g.PassiveOnly) {
    const double to = ZeroDopplerSearch(g.Orbit(o), target, pg.other_time_guess, pg);
    pg.other_time = pg.other_time_guess = to;
    Position(g.Orbit(o), to, pg, pg.other_position);
    pg.azimuth_offset = to - tc;
    pg.offset_count += 1;
    pg.offset_sum += pg.azimuth_offset;
    pg.offset_sum_sq += pg.azimuth_offset * pg.azimuth_offset;
  }
  pg.calc_range = Distance(pg.calc_position, target);
  // The echo travels the range twice, hence 2 * range / c; the rest scales as for azimuth.
  pg.range_pixel = ((2 * pg.calc_range / kSpeedOfLight - g.first_rg_time[c]) * g.range_sampling_frequency[c] /
                        static_cast<double>(g.if_sub_range) -
                    0.5) *
                   g.oversampling;
  if (!g.PassiveOnly) {
    pg.other_range = Distance(pg.other_position, target);
    // With mode 2, equal wavelengths of 0.04 m and a calc range longer by 0.01 m, this is 2 * -2
    // pi * 0.25 = -pi before the offset. The value is not wrapped to one cycle, so it has no jumps
    // that would spoil a quadratic fit.
    pg.phase = g.ObservationMode * (-2 * kPi) * (pg.calc_range / g.wavelength[c] - pg.other_range / g.wavelength[o]) -
               g.absolute_phase_offset;
  }
}

// The Lagrange parabola through three samples, multiplied out into powers of x. The x values must
// differ pairwise, or a divisor is zero. Samples (0,1), (1,2), (2,5) give divisors 2, -1, 2 and
// coefficients 1, 0, 1, that is 1 + x * x.
void FitQuadratic(const NODE_SAMPLES& s, NODE_POLY& poly) {
  const double u0 = s.v[0].x, u1 = s.v[1].x, u2 = s.v[2].x;
  const double w0 = s.v[0].y, w1 = s.v[1].y, w2 = s.v[2].y;
  const double d0 = (u0 - u1) * (u0 - u2), d1 = (u1 - u0) * (u1 - u2), d2 = (u2 - u0) * (u2 - u1);
  poly.c[0] = w0 * u1 * u2 / d0 + w1 * u0 * u2 / d1 + w2 * u0 * u1 / d2;
  poly.c[1] = -(w0 * (u1 + u2) / d0 + w1 * (u0 + u2) / d1 + w2 * (u0 + u1) / d2);
  poly.c[2] = w0 / d0 + w1 / d1 + w2 / d2;
}

// Horner's scheme, with c[m] the factor of x to the power m, as FitQuadratic stores it. For {1, 0,
// 1} and x = 3, s runs 1, 3, 10.
double EvalPolynomial(const double* c, int n, double x) {
  double s = 0;
  for (int m = n - 1; m >= 0; --m) s = s * x + c[m];
  return s;
}

namespace {

// The worker's fixed state: projection, ellipsoid, heights.
struct SETUP {
  const GEOCODER& g;
  UTM_PROJECTION utm;
  bool utm_grid;
  double a, e2;
  double h[3];

  // The heights are equal steps up from MinimumHeight, so height_levels must exceed 1. From 100 to
  // 500 with 3 levels they are 100, 300 and 500. The grid name is compared without regard to case.
  explicit SETUP(const GEOCODER& geo)
      : g(geo), utm(GridProjection(geo.utm_zone)), utm_grid(strcasecmp(geo.grid_format.c_str(), "UTM") == 0) {
    a = g.ellipsoid_a;
    e2 = (g.ellipsoid_a * g.ellipsoid_a - g.ellipsoid_b * g.ellipsoid_b) / (g.ellipsoid_a * g.ellipsoid_a);
    for (int k = 0; k < 3; ++k)
      h[k] = k * (g.MaximumHeight - g.MinimumHeight) / (g.height_levels - 1) + g.MinimumHeight;
  }

  // Longitude and latitude (radians) of output line L, column C.
  void Geo(int line, int column, double& lon, double& lat) const {
    const double northing = g.upper_northing - static_cast<double>(line) * g.dem_resolution_lat;
    const double easting = g.left_easting + static_cast<double>(column) * g.dem_resolution_lon;
    if (utm_grid) {
      utm.GridToGeo(lon, lat, easting, northing);
    } else {
      // Without a UTM grid the edges and spacings are in degrees.
      lon = easting * kPi / 180;
      lat = northing * kPi / 180;
    }
  }

  // Ellipsoid to earth-centred coordinates. n is the radius of curvature across the meridian at
  // this latitude; the factor 1 - e2 on the third axis accounts for the flattening. At the equator
  // and height 0 the point lies at distance a from the centre.
  void Target(double lon, double lat, double height, double target[3]) const {
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    target[0] = (height + n) * std::cos(lat) * std::cos(lon);
    target[1] = (height + n) * std::cos(lat) * std::sin(lon);
    target[2] = ((1 - e2) * n + height) * std::sin(lat);
  }
};

// Compares the polynomials at index 0 with the exact geometry at steps of a hundredth of the
// height span, so those polynomials must be stored before the call. It only logs, but it moves the
// time guesses in pg.
void ApproximationCheck(const SETUP& s, POINT_GEOMETRY& pg, double lon, double lat) {
  const GEOCODER& g = s.g;
  global_log.Message(DEBUG, "Polynomial approximation error for geometry update spacing=%d", g.CoarseGrid);
  double max1 = 0, max2 = 0;
  if (g.MaximumHeight > g.MinimumHeight) {
    const double step = (g.MaximumHeight - g.MinimumHeight) / 100;
    for (double h = g.MinimumHeight; h < g.MaximumHeight; h += step) {
      double target[3];
      s.Target(lon, lat, h, target);
      CalcRadarGeometry(g, target, pg);
      if (g.PassiveOnly) {
        const double range_err = pg.range_pixel - EvalPolynomial(g.range_poly[0], h);
        const double azimuth_err = pg.azimuth_pixel - EvalPolynomial(g.azimuth_poly[0], h);
        global_log.Message(DEBUG, "height= %lg [pix], range_err= %lg [pix], azimuth_err=%lg [pix]", h, range_err,
                           azimuth_err);
        max1 = std::max(max1, std::fabs(range_err)), max2 = std::max(max2, std::fabs(azimuth_err));
      } else {
        // In two-scene mode phase and height are functions of the range pixel, so the exact pixel
        // is the argument, not h.
        const double phase_err = pg.phase - EvalPolynomial(g.phase_poly[0], pg.range_pixel);
        const double height_err = h - EvalPolynomial(g.height_poly[0], pg.range_pixel);
        global_log.Message(DEBUG, "height= %lf, height_err= %lf, phase_err= %lf", h, height_err, phase_err);
        max1 = std::max(max1, std::fabs(height_err)), max2 = std::max(max2, std::fabs(phase_err));
      }
    }
  }
  if (g.PassiveOnly) {
    global_log.Message(INFO, "Polynomial approximation max_range_err= %lg [pix], max_azimuth_err=%lg [pix]", max1, max2);
  } else {
    global_log.Message(INFO, "Polynomial approximation max_height_err= %lg [m], max_phase_err= %lg [rad]", max1, max2);
  }
}

// A node's samples and their fit, built in place: the grids come unwritten
// (see UNFILLED_ALLOCATOR), and this worker's write is their first.
void PutNode(NODE_SAMPLES_GRID& samples, NODE_POLY_GRID& polys, size_t node, const NODE_SAMPLES& value) {
  NODE_POLY fit;
  FitQuadratic(value, fit);
  ::new (static_cast<void*>(&samples[node])) NODE_SAMPLES(value);
  ::new (static_cast<void*>(&polys[node])) NODE_POLY(fit);
}

void SetUpRows(GEO_THREAD_ARGUMENT* arg) {
  GEOCODER& g = *arg->geocoder;
  const int first = static_cast<int>(arg->range.first), count = static_cast<int>(arg->range.size);
  global_log.Message(DEBUG, "working from %d to %d", first, first + count - 1);
  const SETUP s(g);
  POINT_GEOMETRY pg;
  // At most ten progress steps: 25 rows give a step of 3, reported at 0, 3 and so on up to 24.
  const int progress_step = (count - 1) / 10 + 1;
  bool warned = false;
  auto row = [&](int i) {
    // Without this reset a row's searches would start from whatever row the thread did before, and
    // the last digits could depend on the scheduling.
    pg.calc_time_guess = g.first_az_time[g.calc_scene];
    pg.other_time_guess = g.first_az_time[g.other_scene];
    for (int j = 0; j < g.coarse_cols; ++j) {
      const size_t node = g.Node(i, j);
      double lon, lat;
      s.Geo(i * g.CoarseGrid, j * g.CoarseGrid, lon, lat);
      double az[3];
      NODE_SAMPLES azimuth, range, phase, height;
      for (int k = 0; k < 3; ++k) {
        double target[3];
        s.Target(lon, lat, s.h[k], target);
        CalcRadarGeometry(g, target, pg);
        az[k] = pg.azimuth_pixel;
        // Passive mode fits the range pixel over height; two-scene mode fits phase and height over
        // the range pixel. The azimuth fit is over height in both.
        if (g.PassiveOnly) {
          range.v[k] = POINT<double>(s.h[k], pg.range_pixel);
        } else {
          phase.v[k] = POINT<double>(pg.range_pixel, pg.phase);
          height.v[k] = POINT<double>(pg.range_pixel, s.h[k]);
        }
        azimuth.v[k] = POINT<double>(s.h[k], pg.azimuth_pixel);
      }
      PutNode(g.azimuth_samples, g.azimuth_poly, node, azimuth);
      if (g.PassiveOnly) {
        PutNode(g.range_samples, g.range_poly, node, range);
      } else {
        PutNode(g.phase_samples, g.phase_poly, node, phase);
        PutNode(g.height_samples, g.height_poly, node, height);
      }
      if (i * g.CoarseGrid == 0 && j * g.CoarseGrid == 0) ApproximationCheck(s, pg, lon, lat);
      if (!g.PassiveOnly && !warned) {
        const double hi = std::max(az[0], std::max(az[1], az[2])), lo = std::min(az[0], std::min(az[1], az[2]));
        // Heights at one node should land on nearly the same azimuth line; more than half a pixel
        // of spread is reported once per worker.
        if (hi - lo > 0.5) {
          global_log.Message(WARNING, "elevation dependent azimuth sample difference is %lf,  max = %lf, min = %lf",
                             hi - lo, hi, lo);
          global_log.Message(WARNING, "... suppressing further warnings in thread %d", arg->thread_number);
          warned = true;
        }
      }
    }
  };
  auto progress = [&](int k) {
    global_log.Message(INFO, "%2d %c done ", static_cast<int>(static_cast<float>(k) * 100 / static_cast<float>(count)),
                       '%');
  };
  // Passive mode takes rows from the shared counter (each row starts its
  // searches afresh, so the nodes do not depend on who computes them);
  // thread 0 reports the steps of its own part, in order, as the rows
  // taken pass the same share of the grid. Thread 0 keeps row 0, so that
  // the approximation check comes before its first step as in its part.
  // Two-scene mode keeps its part, whose spread warning is the first of
  // that part.
  if (arg->next_line != nullptr && g.PassiveOnly) {
    int next_step = 0;
    auto report = [&](int taken) {
      // With 100 grid rows, a part of 25 and a step of 3, step 3 is due once 3 * 100 <= taken *
      // 25, at row 12.
      for (; next_step < count && static_cast<long>(next_step) * g.coarse_rows <= static_cast<long>(taken) * count;
           next_step += progress_step)
        if (arg->thread_number == 0) progress(next_step);
    };
    if (arg->thread_number == 0) {
      row(0);
      report(0);
    }
    for (;;) {
      // The atomic increment alone gives each row to a single thread. The 1 added skips row 0,
      // which thread 0 has done.
      const int i = arg->next_line->fetch_add(1, std::memory_order_relaxed) + 1;
      if (i >= g.coarse_rows) break;
      row(i);
      report(i);
    }
    // Here the condition holds for every step below count, so thread 0 logs what is still
    // outstanding.
    report(g.coarse_rows);
  } else {
    for (int i = first; i < first + count; ++i) {
      row(i);
      if (arg->thread_number == 0 && (i - first) % progress_step == 0) progress(i - first);
    }
  }
  global_log.Message(DEBUG, "Thread #%d azimuth statistics", arg->thread_number);
  if (g.ObservationMode == 2 && !g.PassiveOnly && pg.offset_count > 0) {
    const double mean = pg.offset_sum / pg.offset_count;
    const double variance = pg.offset_sum_sq / pg.offset_count - mean * mean;
    global_log.Message(DEBUG, "Number of azimuth offsets: %d", static_cast<int>(pg.offset_count));
    global_log.Message(DEBUG, "average value: %lf", mean);
    // Rounding can push the variance slightly below zero when the offsets are nearly equal, so it
    // is cut at 0 before the root.
    global_log.Message(DEBUG, "std. deviation: %lf", std::sqrt(variance > 0 ? variance : 0.0));
  }
}

}  // namespace

// Private state that cannot be had (memory) fails the worker through its
// error flag; the pool then reports "error in thread execution".
void geometry_setup_thread(GEO_THREAD_ARGUMENT* arg) {
  try {
    SetUpRows(arg);
  } catch (const std::bad_alloc&) {
    global_log.Message(ALARM, "not enough memory in thread %d", arg->thread_number);
    arg->error = 1;
  }
}
