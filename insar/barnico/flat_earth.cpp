/*
 * Samples the viewing geometry of a scene pair on a coarse grid and reduces it to the pair's
 * baseline results. The main loop visits the first and last azimuth line at 11 ranges, storing
 * angles, ranges and factors per point, keeping the phases in phi and adding up sums for the
 * averages. The later steps depend on what that loop leaves behind: the sums, the sample numbers
 * x, and the vectors of its last point, which is far range on the last line. The polynomial fit
 * and the fringe frequencies then work on phi. A closing 3 x 3 grid is computed afresh for the log
 * and changes no result.
 */
#include "insar/barnico/flat_earth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/frame/log_table.h"
#include "base/frame/logging.h"
#include "base/geometry/geolocation.h"
#include "insar/common/least_squares.h"
#include "insar/volfrin/common/bistatic.h"

namespace {

const double kC0 = 299792458.0;
const double kPi = 3.141592653589793;
const double kDegrees = 180 / kPi;
const double kNoBaselineFactor = 999999999999999.0;

typedef GENERAL_ORBIT<double, VECTOR_3D<double> > ORBIT;

double Norm(const VECTOR_3D<double>& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
double Dot(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VECTOR_3D<double> Minus(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  return VECTOR_3D<double>{a.x - b.x, a.y - b.y, a.z - b.z};
}
double Distance(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return Norm(Minus(a, b)); }

// Times in this file are scene times; the orbit is evaluated at that time plus its
// reference_offset. Times returned by CalcSlaveTime are passed in here too, so the offset must not
// be added beforehand.
VECTOR_3D<double> Position(const ORBIT& orbit, double t) {
  VECTOR_3D<double> p;
  orbit.orbit->GetPosition(t + orbit.reference_offset, p);
  return p;
}
VECTOR_3D<double> Velocity(const ORBIT& orbit, double t) {
  VECTOR_3D<double> v;
  orbit.orbit->GetVelocity(t + orbit.reference_offset, v);
  return v;
}
VECTOR_3D<double> Acceleration(const ORBIT& orbit, double t) {
  VECTOR_3D<double> a;
  orbit.orbit->GetAcceleration(t + orbit.reference_offset, a);
  return a;
}

// |B|^2 - dR^2 is never below 0 by the triangle inequality; rounding may
// make it so, which must not reach the square root.
double AcrossLineOfSight(double b, double dr) { return std::sqrt(std::max(0.0, b * b - dr * dr)); }

struct GEOLOCATED {
  VECTOR_3D<double> point;
  double heading = 0, latitude = 0, longitude = 0, incidence = 0;
};

GEOLOCATED Locate(GEOLOCATION_STATE& work, const VECTOR_3D<double>& p, const VECTOR_3D<double>& v, double look,
                  double height, double rpole, double requator, double tau) {
  GEOLOCATED g;
  geolocation_fast(work, p, v, g.point, g.heading, g.latitude, look, height, rpole, requator, tau, 0.0, g.longitude,
                   g.incidence);
  return g;
}

// Coefficients run from the constant term upwards: {1, 2, 3} at x = 2 goes 3, 8, 17. An empty
// vector gives 0.
double Horner(const std::vector<double>& c, double x) {
  double y = 0;
  for (size_t k = c.size(); k-- > 0;) y = y * x + c[k];
  return y;
}

}  // namespace

float AverageLongitude(float l1, float l2, float l3, float l4) {
  float sum = l1;
  for (float l : {l2, l3, l4}) {
    // Shifts a value by a full turn when it lies more than 180 degrees from l1, so that values on
    // both sides of a wrap average correctly: 1, 359, 359, 359 is summed as 1 - 1 - 1 - 1 = -2,
    // the mean is -0.5, and the result 359.5.
    if (l1 - l < -180) sum += l - 360;
    else if (l1 - l > 180) sum += l + 360;
    else sum += l;
  }
  float mean = 0.25f * sum;
  if (mean >= 360) mean -= 360;
  else if (mean < 0) mean += 360;
  return mean;
}

// The end times of the master must be set before the call, as the grid is spread over them. The
// master needs more than one sample, because the range fringe frequency divides by the sample
// span.
void ComputeFlatEarth(SCENE_PAIR& pair, double local_height, int degree) {
  const PAIR_SCENE& m = pair.scene[0];
  const PAIR_SCENE& s = pair.scene[1];
  BASELINE_RESULTS& r = pair.results;
  const double look = r.sensor_look_direction;
  const double rpole = pair.Rpole(), requator = pair.Requator();
  // Code 2 alone takes the repeat-pass formulas; the halving of baselines further down depends on
  // code 1 instead.
  const bool single_pass = pair.observation_mode.code != 2;
  const double lambda_m = kC0 / m.radar_frequency, lambda_s = kC0 / s.radar_frequency;
  const double az_span = m.last_az_time - m.first_az_time;
  const double rg_span = m.last_rg_time - m.first_rg_time;
  BISTATIC_B bistatic;
  bistatic.time_offset = 0.0;
  GEOLOCATION_STATE work;

  // Each line is reset to 11 zeros, so the indexed writes below stay in bounds whatever the
  // results held before.
  LINE_VECTORS* vectors[7] = {&r.height_conversion, &r.master_look,      &r.slave_look,     &r.master_range,
                              &r.slave_range,       &r.master_incidence, &r.slave_incidence};
  for (LINE_VECTORS* v : vectors)
    for (auto& line : v->line) line.assign(11, 0.0);
  std::vector<double> phi[2] = {std::vector<double>(11), std::vector<double>(11)};
  double x[11];
  double sum_bp = 0, sum_dr = 0, sum_factor = 0;
  VECTOR_3D<double> Pm, Vm;
  GEOLOCATED S;

  for (int k = 0; k < 2; ++k) {
    const double t_k = m.first_az_time + k * az_span;
    global_log.Message(INFO, "%s", "");
    global_log.Message(INFO, "Azimuth position : %2.2f [s]", k * az_span);
    Pm = Position(m.orbit, t_k);
    Vm = Velocity(m.orbit, t_k);
    LOG_TABLE table;
    table.AddSeparator();
    table.AddRow("|spl|dtau|baseline|eff. basel.|[m/cycl]|[cycl]|");
    table.AddSeparator();
    double phi_min = 0, phi_max = 0;
    for (int j = 0; j <= 10; ++j) {
      const double tau = m.first_rg_time + rg_span * j / 10;
      // The sample number of the point, the abscissa of the polynomial fit. With 5001 samples the
      // points fall on 0, 500, .. 5000.
      x[j] = j * (rg_span / 10) * m.range_sampling_frequency;
      // The same delay seen 100 m higher; the phase difference between the two points yields the
      // height conversion factor. S is declared outside the loops because the pixel spacings need
      // its last value.
      const GEOLOCATED S100 = Locate(work, Pm, Vm, look, local_height + 100, rpole, requator, tau);
      S = Locate(work, Pm, Vm, look, local_height, rpole, requator, tau);
      if (k == 0 && j == 0) {
        r.heading = static_cast<float>(S.heading);
        r.incidence_near = static_cast<float>(S.incidence);
        r.early_near_lon = static_cast<float>(S.longitude), r.early_near_lat = static_cast<float>(S.latitude);
      }
      if (k == 0 && j == 10) {
        r.incidence_far = static_cast<float>(S.incidence);
        r.early_far_lon = static_cast<float>(S.longitude), r.early_far_lat = static_cast<float>(S.latitude);
      }
      if (k == 1 && j == 0) r.late_near_lon = static_cast<float>(S.longitude), r.late_near_lat = static_cast<float>(S.latitude);
      if (k == 1 && j == 10) r.late_far_lon = static_cast<float>(S.longitude), r.late_far_lat = static_cast<float>(S.latitude);
      // Set on both lines, so the value of the last line is the one that stays.
      if (j == 5) r.incidence_mid = static_cast<float>(S.incidence);
      global_log.Message(DEBUG, "   Earth vector : (%6.2lf %6.2lf %6.2lf)", S.point.x, S.point.y, S.point.z);
      global_log.Message(DEBUG, "   Earth lat = %3.2lf lon = %3.2lf Incid = %lf", S.latitude, S.longitude, S.incidence);

      const double rm = Distance(Pm, S.point), rm100 = Distance(Pm, S100.point);
      VECTOR_3D<double> Ps;
      double p, dphi;
      if (!single_pass) {
        double range = 0;
        const double ts = s.orbit.CalcSlaveTime(S.point, range, s.first_az_time);
        Ps = Position(s.orbit, ts);
        global_log.Message(DEBUG, "corresponding az_time in slave = %f", ts);
        const double rs = Distance(Ps, S.point), rs100 = Distance(Ps, S100.point);
        // Two-way ranges in wavelengths: with both wavelengths 0.05 m and rm 10 m longer than rs,
        // p is 400 cycles.
        p = 2 * (rm / lambda_m - rs / lambda_s);
        dphi = 2 * ((rm100 / lambda_m - rs100 / lambda_s) - (rm / lambda_m - rs / lambda_s));
      } else {
        double r0 = 0;
        const double t0 = s.orbit.CalcSlaveTime(S.point, r0, t_k + bistatic.time_offset);
        const VECTOR_3D<double> P = Position(s.orbit, t0), v = Velocity(s.orbit, t0), a = Acceleration(s.orbit, t0);
        const double tau0 = 2 * r0 / kC0;
        // Half the second time derivative of the squared distance between slave and point: the
        // squared speed plus the acceleration along the line from the point.
        const double kappa0 = Dot(Minus(P, S.point), a) + Dot(v, v);
        const double B = s.az_bandwidth, f = s.radar_frequency;
        // With tau0 = 2 r0 / c this reduces to B c r0 / (2 f kappa0), the azimuth bandwidth
        // divided by the Doppler rate, hence a time in seconds.
        const double w0 = 0.25 * B * kC0 * kC0 * tau0 / (f * kappa0);
        double kappa, ts, travel;
        bistatic.SolveTravelTime(kappa, ts, travel, S.point, s.orbit, t0, w0, 0.0, m.orbit);
        global_log.Message(DEBUG, "corresponding az_time in slave = %f", ts);
        // travel is the delay of the whole path, so the slave term has no factor 2 while the
        // master's range is doubled. Were both sensors in one place with one wavelength, the terms
        // would cancel.
        p = 2 * rm / lambda_m - kC0 * travel / lambda_s;
        double kappa1, t1, tau1, kappa100, t100, travel100;
        // The raised point needs its own start values; the ones above belong to the point at the
        // local height.
        bistatic.StartValues(kappa1, t1, tau1, S100.point, s.orbit, t_k, 0.0);
        bistatic.SolveTravelTime(kappa100, t100, travel100, S100.point, s.orbit, t1,
                                 0.25 * B * kC0 * kC0 * tau1 / (f * kappa1), 0.0, m.orbit);
        dphi = (2 * rm100 / lambda_m - kC0 * travel100 / lambda_s) - p;
        double range = 0;
        // The baseline, ranges and angles below use the CalcSlaveTime position in both branches,
        // not the time ts of the bistatic solution, which serves the phase.
        Ps = Position(s.orbit, s.orbit.CalcSlaveTime(S.point, range, s.first_az_time));
      }
      phi[k][static_cast<size_t>(j)] = p;
      const double rs = Distance(Ps, S.point);
      const size_t jj = static_cast<size_t>(j);
      // The angle at the sensor between the direction to the Earth's centre and the line of sight;
      // both vectors are reversed, which leaves the angle unchanged.
      r.master_look.line[k][jj] = std::acos(Dot(Pm, Minus(Pm, S.point)) / (rm * Norm(Pm))) * kDegrees;
      r.slave_look.line[k][jj] = std::acos(Dot(Ps, Minus(Ps, S.point)) / (rs * Norm(Ps))) * kDegrees;
      r.master_range.line[k][jj] = rm;
      r.slave_range.line[k][jj] = rs;
      r.master_incidence.line[k][jj] = S.incidence;
      const double la = S.latitude / kDegrees, lo = S.longitude / kDegrees;
      // The unit vector of the point's latitude and longitude serves as its vertical. The slave's
      // incidence is measured against it, while the master's comes straight from the geolocation.
      const VECTOR_3D<double> n{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
      r.slave_incidence.line[k][jj] = std::acos(Dot(n, Minus(Ps, S.point)) / rs) * kDegrees;
      const double baseline = Distance(Pm, Ps);
      const double dr = rm - rs;
      // The baseline is the hypotenuse and the range difference one side: 5 m and 3 m leave 4 m
      // across the line of sight. The result carries no sign.
      double bp = AcrossLineOfSight(baseline, dr);
      if (pair.observation_mode.code == 1) bp *= 0.5;
      sum_bp += bp;
      sum_dr += dr;
      double factor;
      // Without a baseline dphi may be 0, so the division is avoided. The sum is replaced, not
      // added to, so several such points do not pile up; the average then comes to about 4.5e13
      // and the predicted baseline practically vanishes.
      if (std::fabs(baseline) < 0.001) {
        factor = kNoBaselineFactor;
        sum_factor = kNoBaselineFactor;
      } else {
        // Metres of height per cycle: a change of 2 cycles over 100 m gives -50.
        factor = -100 / dphi;
        sum_factor += factor;
      }
      r.height_conversion.line[k][jj] = factor;
      if (j == 0) phi_min = phi_max = p;
      phi_min = std::min(phi_min, p);
      phi_max = std::max(phi_max, p);
      table.AddRow("|%5d|%e|%4.2f|%4.2f|%+4.2f|%4.2f|", static_cast<int>(x[j] + 0.5), tau - m.first_rg_time, baseline,
                   bp, factor, p);
    }
    table.AddSeparator();
    table.Print(INFO);
    global_log.Message(INFO, "Phase variation due to geometry     [cycles] : %f", std::fabs(phi_max - phi_min));
  }

  r.center_latitude = 0.25f * (r.early_near_lat + r.early_far_lat + r.late_near_lat + r.late_far_lat);
  // Latitudes can be averaged directly; longitudes may straddle a wrap and need the helper.
  r.center_longitude = AverageLongitude(r.early_near_lon, r.early_far_lon, r.late_near_lon, r.late_far_lon);
  // 22 is 2 lines of 11 points; a change to the grid must change it here as well.
  const double avg_factor = sum_factor / 22, avg_dr = sum_dr / 22;
  double avg_bp = sum_bp / 22;
  // The summed lengths are unsigned, so the sign is taken from the factor, opposite to it as in
  // bpred. That makes the two logged values comparable.
  if (avg_factor > 0) avg_bp = -avg_bp;
  const double tau_m = m.first_rg_time + 0.5 * rg_span;
  // Slant range times half a wavelength times the sine of the incidence, over the factor: 800000
  // m, 0.028 m, 30 degrees and -100 m per cycle give 112 m.
  double bpred = -(kC0 * tau_m / 2) * (lambda_m / 2) * std::sin(r.incidence_mid / kDegrees) / avg_factor;
  if (pair.observation_mode.code == 1) bpred *= 0.5;
  global_log.Message(INFO, "Deviation in effective baseline with respect to theory");
  global_log.Message(INFO, " - simulation : %f ", avg_bp);
  global_log.Message(INFO, " - prediction : %f ", bpred);
  global_log.Message(INFO, "For robustness, the predictions based on the heigt conversion factor");
  global_log.Message(INFO, "will be annotated as effective baseline in pool");
  r.eff_baseline = bpred;
  r.height_conversion_factor = avg_factor;
  r.delta_r = avg_dr;
  // Vm, Pm and S still hold the last line and far range here. The orbital speed is scaled down to
  // the ground by the ratio of the radii: 7500 m/s with radii of 6370 and 7000 km gives 6825 m/s,
  // or 2.275 m per line at a prf of 3000.
  r.pixel_spacing_azimuth = static_cast<float>(Norm(Vm) * Norm(S.point) / Norm(Pm) / m.prf);
  global_log.Message(INFO, "Master azimuth pixel spacing             [m] : %3.2f",
                     static_cast<double>(r.pixel_spacing_azimuth));
  // The slant spacing c / (2 fs) projected to the ground at the far-range incidence: 1.5 m at 30
  // degrees becomes 3 m.
  r.pixel_spacing_ground_range =
      static_cast<float>(kC0 / (2 * m.range_sampling_frequency * std::sin(S.incidence / kDegrees)));
  global_log.Message(INFO, "Master range   pixel spacing             [m] : %3.2f",
                     static_cast<double>(r.pixel_spacing_ground_range));
  global_log.Message(INFO, "Average height conversion factor    [m/cycl] : %3.2f", avg_factor);
  global_log.Message(INFO, "Average Eff. Baseline                    [m] : %3.2f", bpred);
  global_log.Message(INFO, "Average delta R\t                    [m] : %3.2f", avg_dr);
  global_log.Message(INFO, "Incidence angle near range             [deg] : %3.2f", static_cast<double>(r.incidence_near));
  global_log.Message(INFO, "Incidence angle far range              [deg] : %3.2f", static_cast<double>(r.incidence_far));

  const int count = degree + 1;
  double max_error = 0;
  for (int k = 0; k < 2; ++k) {
    global_log.Message(TRACE, "Fitting polynomial over range");
    // lfit counts from 1, so element 0 of these arrays is unused and 11 points take 12 elements.
    // Equal sig values weight the points alike, and an ia of 1 leaves that coefficient free to be
    // fitted.
    std::vector<double> xs(12), ys(12), sig(12, 1.0), a(static_cast<size_t>(count) + 1, 0.0);
    std::vector<int> ia(static_cast<size_t>(count) + 1, 1);
    for (int j = 0; j <= 10; ++j) xs[static_cast<size_t>(j) + 1] = x[j], ys[static_cast<size_t>(j) + 1] = phi[k][static_cast<size_t>(j)];
    MATRIX<double> covar_matrix(POINT<int>(1, 1), POINT<int>(count, count));
    double** covar = covar_matrix.GetNumRecMatrix(1, 1);
    if (covar_matrix.data == nullptr || covar == nullptr) throw ERROR_NO_MEMORY();
    double chisq = 0;
    lfit(xs.data(), ys.data(), sig.data(), 11, a.data(), ia.data(), count, covar, chisq, poly_basis);
    for (int c = 0; c < count; ++c) global_log.Message(PARAMETER, "Poly coefficient : p%d = %lf", c, a[static_cast<size_t>(c) + 1]);
    // Drops the unused element 0, so the stored polynomial starts with the constant term, the
    // order Horner expects.
    r.flat_phase_poly[k].assign(a.begin() + 1, a.end());
    for (int j = 0; j <= 10; ++j)
      max_error = std::max(max_error, std::fabs(Horner(r.flat_phase_poly[k], x[j]) - phi[k][static_cast<size_t>(j)]));
  }

  // The mean slope of the two lines in cycles per sample: rises of 400 and 420 cycles over 5000
  // samples give 820 / 10000 = 0.082.
  r.fringe_frequency_range = ((phi[0][10] + phi[1][10]) - (phi[0][0] + phi[1][0])) / (2 * (x[10] - x[0]));
  // Taken at mid range, point 5 of 11, between the first and the last line.
  r.fringe_frequency_azimuth = (phi[1][5] - phi[0][5]) / pair.n_lines;
  // Decided by the velocity at the last line; a positive z component means moving north.
  r.equator_crossing_direction = Vm.z > 0 ? "ascending" : "descending";
  global_log.Message(INFO, "Maximum error through ellipsoid appr. [cycl] : %5.4f", max_error);
  // Converted with the factor at far range on the last line, not with the average, and therefore
  // carries that factor's sign.
  global_log.Message(INFO, "                                         [m] : %5.4f",
                     max_error * r.height_conversion.line[1][10]);
  global_log.Message(INFO, "Average range fringe frequency    [cycl/spl] : %f", r.fringe_frequency_range);
  global_log.Message(INFO, "Average azimuth fringe frequency  [cycl/spl] : %f", r.fringe_frequency_azimuth);

  const double half = pair.observation_mode.code == 1 ? 0.5 : 1.0;
  LOG_TABLE effective, total;
  const double positions[3] = {0, 0.5 * (pair.n_samples - 1), static_cast<double>(pair.n_samples - 1)};
  for (LOG_TABLE* t : {&effective, &total}) {
    t->AddSeparator();
    t->AddRow("|az line|near rg|mid rg|far rg|");
    t->AddRow("|%s|(%5d)|(%5d)|(%5d)|", " ", static_cast<int>(positions[0]), static_cast<int>(positions[1]),
              static_cast<int>(positions[2]));
    t->AddSeparator();
  }
  for (int i = 0; i < 3; ++i) {
    // The first, middle and last line; with 1001 lines these are 0, 500 and 1000.
    const double line = i * 0.5 * (pair.n_lines - 1);
    const double t = line / m.prf + m.first_az_time;
    const VECTOR_3D<double> P = Position(m.orbit, t), V = Velocity(m.orbit, t);
    double eff[3], full[3];
    for (int q = 0; q < 3; ++q) {
      const GEOLOCATED G = Locate(work, P, V, look, local_height, rpole, requator,
                                  positions[q] / m.range_sampling_frequency + m.first_rg_time);
      double range = 0;
      const VECTOR_3D<double> Ps = Position(s.orbit, s.orbit.CalcSlaveTime(G.point, range, s.first_az_time));
      full[q] = Distance(P, Ps);
      // The same measure as bp in the main loop, with the same halving for code 1, but printed
      // without a sign.
      eff[q] = AcrossLineOfSight(full[q], Distance(P, G.point) - Distance(Ps, G.point)) * half;
    }
    effective.AddRow("|%5d|%4.2f|%4.2f|%4.2f|", static_cast<int>(line), eff[0], eff[1], eff[2]);
    total.AddRow("|%5d|%4.2f|%4.2f|%4.2f|", static_cast<int>(line), full[0], full[1], full[2]);
  }
  effective.AddSeparator();
  global_log.Message(INFO, "Effective Baseline for a 9-point grid .. ");
  effective.Print(INFO);
  total.AddSeparator();
  global_log.Message(INFO, "Baseline for a 9-point grid .. ");
  total.Print(INFO);
}
