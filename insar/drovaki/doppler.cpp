/*
 * Computes the Doppler centroid at one point of a burst from what the annotation reading left in
 * dataRegistry. calcDcFreq first refuses a burst that the lists do not cover, then evaluates the
 * centroid polynomials twice through interpolateDcPolynomial, at the wanted range and at mid
 * swath, both at the burst centre time. The orbit speed and the burst's FM rate give the slope of
 * the steering ramp, and the two polynomial values place its zero. The sum of polynomial and ramp
 * is returned; ks stays behind in the registry.
 */
#include "insar/drovaki/doppler.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/types/number_text.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/text_routines.h"

namespace {

// Coefficients come lowest power first, so the loop starts at the highest: c = {1, 2, 3} at x = 2
// goes 3, 8, 17. With n = 0 the result is 0.
double Horner(const double* c, int n, double x) {
  double value = 0;
  for (int i = n - 1; i >= 0; --i) value = value * x + c[i];
  return value;
}

// One DEBUG line "[swath=<swath>] calcDcFreq : <label><value>".
void Trace(const DATA_REGISTRY& r, const char* label, double value) {
  if (!global_log.Shows(DEBUG)) return;
  global_log << DEBUG << "[swath=" << r.swath.data << "] calcDcFreq : " << label << ValueText(value).data << "\n";
}

// A failure naming the burst; the text lives until the next one.
[[noreturn]] void MissingForBurst(int burst_idx, const std::string& what) {
  // What is thrown is a bare pointer into this string, so it has to outlive the function; a local
  // string would be gone before a handler could read it.
  static std::string text;
  text = "calcDcFreq: burst " + std::to_string(burst_idx + 1) + " (burst_idx " + std::to_string(burst_idx) +
         ") has " + what;
  throw text.c_str();
}

}  // namespace

double interpolateDcPolynomial(const ARRAY<double>& times, const ARRAY<double>& tau0,
                               const MATRIX<double>& coefficients, double t_az, double t_rg) {
  const int n = times.GetSize();
  const int m = coefficients.Width();
  // Row j belongs to estimate j and is used with that estimate's own tau0. The index is widened
  // before the multiplication so that the product is not formed in int.
  auto value = [&](int j) { return Horner(coefficients.data + static_cast<std::size_t>(j) * m, m, t_rg - tau0[j]); };
  // d becomes the first estimate strictly later than t_az: with times 10, 20, 30 and t_az = 20 it
  // is 2, so e = 1, f = 0 and estimate 1 counts alone.
  int d = 0;
  while (d < n && !(times[d] > t_az)) ++d;
  if (d == 0) return value(0);
  if (d == n) return value(n - 1);
  const int e = d - 1;
  // The divisor is above zero, since times[e] is not later than t_az and times[d] is.
  const double f = (t_az - times[e]) / (times[d] - times[e]);
  return (1 - f) * value(e) + f * value(d);
}

double calcDcFreq(int burst_idx, double startCenterStop, double nearMidFar) {
  if (dataRegistry == nullptr) throw "missing dataRegistry object";
  DATA_REGISTRY& r = *dataRegistry;
  if (global_log.Shows(DEBUG)) {
    global_log << DEBUG << "[swath=" << r.swath.data << "] calcDcFreq(burst_idx=" << burst_idx
               << ", startCenterStop=" << ValueText(startCenterStop).data
               << ", nearMidFar=" << ValueText(nearMidFar).data << ")\n";
  }
  const MATRIX<double>* polynomials = nullptr;
  if (std::strcmp(r.dcMethod_use.data, "dataDcPolynomial") == 0) {
    polynomials = &r.dataDcPolynomial_coeffs;
  } else if (std::strcmp(r.dcMethod_use.data, "geometryDcPolynomial") == 0) {
    polynomials = &r.geometryDcPolynomial_coeffs;
  } else {
    global_log << WARNING << "Unexpected dReg.dcMethod_use: " << r.dcMethod_use.data << "\n";
    throw "Bad internal dReg.dcMethod_use";
  }
  // burstAzimuthAnxTime is empty outside the TOPS modes, so a call for such a product ends here
  // whatever its burstCount.
  if (burst_idx < 0 || burst_idx >= r.burstCount || burst_idx >= r.burstAzimuthAnxTime.GetSize()) {
    throw "bad burst_idx supplied";
  }
  // Fewer records or estimates than bursts are let through with a warning
  // when the annotation is read; a burst without them stops here.
  const int estimates = r.dcEstimateTime_s.GetSize();
  // The interpolation may pick any estimate, so tau0 and the coefficient rows must cover all of
  // them.
  if (estimates < 1 || r.dcEstimateTau0.GetSize() < estimates || polynomials->Height() < estimates) {
    MissingForBurst(burst_idx, "no Doppler centroid estimate: the dcEstimateList is empty");
  }
  if (r.orbitTime.GetSize() < 1) MissingForBurst(burst_idx, "no orbit state vector: the orbitList is empty");
  // FM rate records are taken by burst index, without interpolation in time, hence a test for this
  // very burst.
  if (burst_idx >= r.azimuthFmRate_tau0.GetSize() || burst_idx >= r.azimuthFmRate_coeffs.Height()) {
    MissingForBurst(burst_idx, "no azimuthFmRate record of its own: the annotation has " +
                                   std::to_string(r.azimuthFmRate_coeffs.Height()) + " records");
  }

  // The annotation's values are each within their ranges when read, but
  // an FM rate next to zero, ks next to ka or a long polynomial over a wide
  // swath can still overflow together: held traps, and a refusal below.
  TRAPS_HELD held;
  const double T = r.focusedBurstLength, W = r.focusedBurstWidth;
  const double t_b = r.burstAzimuthAnxTime[burst_idx], tau_s = r.slantRangeTime;
  const double t_az = T * startCenterStop + t_b;
  const double t_rg = tau_s + nearMidFar * W;
  // Polynomials and speed are taken at the burst centre whatever startCenterStop is; that argument
  // enters the result only through dt, which keeps it linear along the burst.
  const double t_az_mid = T * 0.5 + t_b;
  const double t_rg_mid = tau_s + W * 0.5;
  Trace(r, "t_az     = ", t_az);
  Trace(r, "t_rg     = ", t_rg);
  Trace(r, "t_az_mid = ", t_az_mid);
  Trace(r, "t_rg_mid = ", t_rg_mid);

  const double fdc_att = interpolateDcPolynomial(r.dcEstimateTime_s, r.dcEstimateTau0, *polynomials, t_az_mid, t_rg);
  Trace(r, "fdc_att = ", fdc_att);

  // The speeds are interpolated, not the velocity vectors.
  const int n = r.orbitTime.GetSize();
  auto speed = [&](int i) {
    return std::sqrt(r.orbitVelocityX[i] * r.orbitVelocityX[i] + r.orbitVelocityY[i] * r.orbitVelocityY[i] +
                     r.orbitVelocityZ[i] * r.orbitVelocityZ[i]);
  };
  auto orbit_time = [&](int i) { return UtcDifferenceSeconds(r.orbitTime[i], r.orbit_reference_time_utc); };
  double vs;
  if (t_az_mid < orbit_time(0)) {
    vs = speed(0);
  } else if (t_az_mid >= orbit_time(n - 1)) {
    vs = speed(n - 1);
  } else {
    // Finds the last state vector not later than t_az_mid; the branches above ensure that another
    // follows. With vectors at 90 and 100 and t_az_mid = 97, g is 0.7 and the later speed weighs
    // 0.7.
    int i = 0;
    while (i + 1 < n && !(orbit_time(i + 1) > t_az_mid)) ++i;
    const double g = (t_az_mid - orbit_time(i)) / (orbit_time(i + 1) - orbit_time(i));
    vs = (1 - g) * speed(i) + g * speed(i + 1);
  }
  Trace(r, "vs = ", vs);

  const double tau0 = r.azimuthFmRate_tau0[burst_idx];
  Trace(r, "fmTau0 = ", tau0);
  const int count = r.azimuthFmRate_coeffs.Width();
  const double* c = r.azimuthFmRate_coeffs.data + static_cast<std::size_t>(burst_idx) * count;
  if (global_log.Shows(DEBUG)) {
    global_log << DEBUG << "[swath=" << r.swath.data << "] calcDcFreq : n[azimuthFmRate coefficients] = " << count
               << "\n";
    for (int i = count - 1; i >= 0; --i) {
      global_log << DEBUG << "[swath=" << r.swath.data << "] calcDcFreq : dReg_azimuthFmRate_coeffs[burst_idx][" << i
                 << "] = " << ValueText(c[i]).data << "\n";
    }
  }
  const double ka = Horner(c, count, t_rg - tau0);
  Trace(r, "ka = ", ka);

  const double ks = vs * 2 / r.lambda * r.azimuthSteeringRate_radps;
  // Stored before the checks that follow, so the registry holds the new value even when the call
  // then fails.
  r.ks = ks;
  Trace(r, "ks = ", ks);
  if (ks == ka) throw "ks == ka -> would lead to division by zero";
  // ka = -2000 and ks = 6000 give 2000 * 6000 / 8000 = 1500. The test above catches exact equality
  // only; a near miss that overflows is left to the finite test at the end.
  const double kt = -ka * ks / (ks - ka);
  Trace(r, "kt =", kt);

  const double fdc_att_ref =
      interpolateDcPolynomial(r.dcEstimateTime_s, r.dcEstimateTau0, *polynomials, t_az_mid, t_rg_mid);
  Trace(r, "fdc_att_ref = ", fdc_att_ref);
  const double ka_ref = Horner(c, count, t_rg_mid - tau0);
  // Not a physical FM rate, and a division by zero below.
  if (ka == 0 || ka_ref == 0) throw "ka == 0 -> would lead to division by zero";
  // Time after the burst start at which the ramp is zero. The bracket moves it away from the burst
  // centre: fdc_att = 100, fdc_att_ref = 60 and both rates -2000 give 0.05 - 0.03 = 0.02 s. At mid
  // swath the two terms cancel.
  const double zero_aas_t_az_ref = 0.5 * T + (-fdc_att / ka + fdc_att_ref / ka_ref);
  Trace(r, "zero_aas_t_az_ref =", zero_aas_t_az_ref);
  const double dt = T * startCenterStop - zero_aas_t_az_ref;
  Trace(r, "dt =", dt);
  const double fdc_aas = kt * dt;
  Trace(r, "fdc_aas = ", fdc_aas);
  const double fdc = fdc_att + fdc_aas;
  // An infinite intermediate can vanish again, as in x / inf = 0, so a finite fdc alone does not
  // show that nothing overflowed.
  if (held.Raised() || !std::isfinite(fdc)) {
    MissingForBurst(burst_idx, "no finite Doppler centroid: the annotation's polynomials and rates overflow");
  }
  Trace(r, "fdc (return value) =", fdc);
  return fdc;
}
