#include "carto/proj/pseudoconic.h"

#include <cmath>
#include <iostream>

namespace {
const char* const LATITUDE = "latitude outside -90 to 90 degrees";
const char* const POLE = "the projection is not defined at a pole";
}  // namespace

// ---- Polyconic -------------------------------------------------------------

Polyconic::Polyconic(const Ellipsoid& el, const PolyconicParameters& p)
    : ConeEllipsoidTransformation(el), SEQ3_21(this), EEQ18_17(this), par(p) {
  M_null = EQ3_21(par.phi_null);
  if (valid && !(std::fabs(par.phi_null) <= HALF_PI)) invalidate("latitude outside -90 to 90 degrees");
}

int Polyconic::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi(), a = ell.a;
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  const double dl = in.lambda() - par.lambda_null;
  if (ph == 0.0) return putMap(par.false_easting + a * dl, par.false_northing - M_null, in.height(), out);
  double s, c, sE, cE;
  ::sincos(ph, &s, &c);
  const double N = a / std::sqrt(1.0 - e2 * s * s);
  ::sincos(dl * s, &sE, &cE);
  const double Ncot = N * c / s;
  return putMap(par.false_easting + Ncot * sE, par.false_northing + EQ3_21(ph, s, c) - M_null + Ncot * (1.0 - cE),
                in.height(), out);
}

int Polyconic::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double a = ell.a;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  if (ys == -M_null) return putGeo(par.lambda_null + xs / a, 0.0, in.height(), out);
  const double A = (M_null + ys) / a, B = A * A + xs * xs / (a * a);
  double pn = A, C = 0.0, sp, cp, lastStep = HUGE_VAL;
  ::sincos(pn, &sp, &cp);
  for (int i = 0; i < 100; ++i) {
    // Every term from the sine and cosine of the latitude, which each step
    // turns on (Clenshaw sums for M and dM/dphi).
    const double sc = sp * cp;
    if (sc == 0.0) return refuse("latitude iteration reached the equator or a pole");
    // With s2 = sin 2phi = 2 sin cos and C = sqrt(w) tan phi:
    // 2/s2 = 1/(sin cos) and e2 s2/(4C) = e2 cos^2 / (2 sqrt(w)).
    // One division gives both 1/(sin cos) and 1/sqrt(w).
    const double rw = std::sqrt(1.0 - e2 * sp * sp), x = 1.0 / (sc * rw);
    const double inv_sc = rw * x, inv_rw = sc * x;
    C = rw * sp * sp * inv_sc;
    const double Ma = EQ3_21(pn, sp, cp) / a, Mp = EQ18_17(sp, cp);
    const double num = A * (C * Ma + 1) - Ma - 0.5 * (Ma * Ma + B) * C;
    const double den = 0.5 * e2 * cp * cp * (Ma * Ma + B - 2 * A * Ma) * inv_rw + (A - Ma) * (C * Mp - inv_sc) - Mp;
    const double next = pn - num / den;
    if (!std::isfinite(next)) return refuse("latitude iteration failed");
    // After a step of 1e-12 rad the next would be far below rounding. Near
    // a pole the root is double: the steps only halve, down to the rounding
    // of the terms (about 1e-8 rad there), where they stop shrinking; that
    // is as close as the iteration gets.
    const double step = std::fabs(next - pn);
    const bool rounding = step > 1e-12 && step < 1e-7 && step >= lastStep;
    const bool done = step <= 1e-12 || rounding;
    lastStep = step;
    clenshaw::turn(next - pn, next, &sp, &cp);
    pn = next;
    if (done) {
      // Next to a pole (stopped by the rounding, or ending within 1e-7 rad
      // of it) the latitude is only as good as that rounding and may lie
      // beyond the pole by as much: it is then as far on this side.
      const bool atPole = rounding || std::fabs(HALF_PI - std::fabs(pn)) < 1e-7;
      if (atPole && std::fabs(pn) > HALF_PI) {
        pn = std::copysign(PI, pn) - pn;
        cp = -cp;
      }
      if (!(std::fabs(pn) < HALF_PI)) return refuse(POLE);
      // asin(x C / a) / sin(phi), written so that it stays exact near the
      // equator, where both tend to zero.
      double ratio = xs / a * std::sqrt(1.0 - e2 * sp * sp) / cp;
      double arg = ratio * sp;
      // There the rounding of the latitude, divided by its cosine, may also
      // carry x C / a beyond 1: the point then lies at the arc's end.
      if (atPole && std::fabs(arg) > 1.0) {
        arg = std::copysign(1.0, arg);
        ratio = arg / sp;
      }
      if (!(std::fabs(arg) <= 1.0)) return refuse("point outside the projection's domain");
      const double lam = par.lambda_null + (arg == 0.0 ? ratio : ratio * std::asin(arg) / arg);
      return putGeo(lam, pn, in.height(), out);
    }
  }
  return refuse("latitude iteration did not converge");
}

void Polyconic::printConstants(std::ostream& os, int offset) {
  cartoprint::twoAngles(os, offset, typeName(), "Phi 0          : ", par.phi_null, "Lambda 0       : ", par.lambda_null,
                        par.false_easting, par.false_northing);
}

// ---- Bonne -----------------------------------------------------------------

Bonne::Bonne(const Ellipsoid& el, const BonneParameters& p)
    : ConeEllipsoidTransformation(el), SEQ3_21(this), SEQ3_26(this), SEQ7_19(this), par(p) {
  sin_phi_1 = std::sin(par.phi_1);
  cos_phi_1 = std::cos(par.phi_1);
  m_1 = EQ14_15(sin_phi_1, cos_phi_1, e2);
  M_1 = EQ3_21(par.phi_1);
  if (!valid) return;
  if (par.phi_1 == 0.0) {
    invalidate("the standard parallel of the Bonne projection cannot be the equator");
    return;
  }
  if (!(std::fabs(par.phi_1) < HALF_PI)) invalidate("the standard parallel must lie between the poles");
}

int Bonne::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi();
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  const double K = ell.a * m_1 / sin_phi_1;
  double s, c, sE, cE;
  ::sincos(ph, &s, &c);
  const double m = EQ14_15(s, c, e2);
  const double rho = K + M_1 - EQ3_21(ph, s, c);
  if (rho == 0.0) return putMap(par.false_easting, par.false_northing + K, in.height(), out);
  ::sincos(ell.a * m * (in.lambda() - par.lambda_null) / rho, &sE, &cE);
  return putMap(par.false_easting + rho * sE, par.false_northing + K - rho * cE, in.height(), out);
}

int Bonne::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double K = ell.a * m_1 / sin_phi_1;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  const double s = par.phi_1 > 0 ? 1.0 : -1.0;
  const double rho = s * std::hypot(xs, K - ys);
  const double M = K + M_1 - rho;
  double sp, cp;
  const double start = footpoint(EQ7_19(M), &sp, &cp);
  const double ph = latitudeOfM(M, start, &sp, &cp);
  if (!(std::fabs(ph) <= HALF_PI)) return refuse("point beyond a pole");
  const double m = EQ14_15(sp, cp, e2);
  if (!(m > 0.0)) return refuse(POLE);
  // With its quadrant for points beyond 90 degrees on the arc.
  const double lam = par.lambda_null + rho * std::atan2(s * xs, s * (K - ys)) / (ell.a * m);
  return putGeo(lam, ph, in.height(), out);
}

void Bonne::printConstants(std::ostream& os, int offset) {
  cartoprint::twoAngles(os, offset, typeName(), "Phi 1          : ", par.phi_1, "Lambda 0       : ", par.lambda_null,
                        par.false_easting, par.false_northing);
}

// ---- Cylindrical equal-area ------------------------------------------------

CylEqualArea::CylEqualArea(const Ellipsoid& el, const CylEqualAreaParametersN& p)
    : CylinderEllipsoidTransformation(el), EEQ3_12(this), par(p) {
  requireEccentricity();
  const double s = std::sin(par.phi_s);
  k_null = std::cos(par.phi_s) / std::sqrt(1.0 - e2 * s * s);
  q_p = EQ3_12(1.0);
  if (valid && !(std::fabs(par.phi_s) < HALF_PI)) invalidate("the standard parallel must lie between the poles");
}

CylEqualArea::CylEqualArea(const Ellipsoid& el, const CylEqualAreaParametersT&)
    : CylinderEllipsoidTransformation(el), EEQ3_12(this), k_null(0.0), q_p(0.0) {
  std::cerr << "ERROR: CylEqualArea::CylEqualArea() with 'CylEqualAreaParametersT' not implemented \n";
  invalidate("the transverse cylindrical equal-area projection is not provided");
}

CylEqualArea::CylEqualArea(const Ellipsoid& el, const CylEqualAreaParametersO&)
    : CylinderEllipsoidTransformation(el), EEQ3_12(this), k_null(0.0), q_p(0.0) {
  std::cerr << "ERROR: CylEqualArea::CylEqualArea() with 'CylEqualAreaParametersO' not implemented \n";
  invalidate("the oblique cylindrical equal-area projection is not provided");
}

int CylEqualArea::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  const double a = ell.a;
  return putMap(par.false_easting + a * k_null * (in.lambda() - par.lambda_null),
                par.false_northing + a * EQ3_12(std::sin(in.phi())) / (2.0 * k_null), in.height(), out);
}

int CylEqualArea::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double a = ell.a;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  const double arg = 2.0 * ys * k_null / (a * q_p);
  if (!(std::fabs(arg) <= 1.0)) return refuse("point beyond a pole");
  // sin beta is arg and cos beta follows from it: the series needs no
  // trigonometric call, nor does the start of the Newton steps.
  const double beta = std::asin(arg);
  double sp = arg, cp = std::sqrt((1.0 - arg) * (1.0 + arg));
  const double ph = beta + clenshaw::sines3(e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040, 23 * e4 / 360 + 251 * e6 / 3780,
                                            761 * e6 / 45360, sp, cp);
  clenshaw::turn(ph - beta, ph, &sp, &cp);
  return putGeo(par.lambda_null + xs / (a * k_null), latitudeOfQ(arg * q_p, ph, sp, cp), in.height(), out);
}

void CylEqualArea::printConstants(std::ostream& os, int offset) {
  cartoprint::twoAngles(os, offset, typeName(), "Lambda 0       : ", par.lambda_null, "Phi s          : ", par.phi_s,
                        par.false_easting, par.false_northing);
}
