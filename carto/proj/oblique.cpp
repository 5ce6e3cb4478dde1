/*
 * Converts coordinates for three oblique cylindrical projections. ObliqueMercator goes through a
 * sphere fitted at the origin and rotates it, HotineObliqueMercator works with a central line that
 * is given by two points or by an azimuth, and SwissObliqueMercator evaluates polynomials. The
 * first two derive their constants in the constructor and become invalid when these are unusable,
 * so the conversions test valid before they use them. Results go out through putMap and putGeo,
 * and points without an image through refuse.
 */
#include "carto/proj/oblique.h"

#include <cmath>
#include <initializer_list>

namespace {
const char* const POLE = "the projection is not defined at a pole";
const char* const LATITUDE = "latitude outside -90 to 90 degrees";
const char* const NO_CONVERGENCE = "latitude iteration did not converge";

// Keeps arguments of asin and sqrt in range after rounding: 1.0000000000000002 becomes 1, where
// asin would give NaN. A NaN passes through unchanged.
double clampUnit(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

// Sine and cosine of gd(x) = 2 atan(exp(x)) - pi/2, that is tanh(x) and
// 1/cosh(x), from one exponential that cannot overflow.
void gdSinCos(double x, double* s, double* c) {
  // With the absolute value t stays between 0 and 1. For x = 0 it is 1, giving sine 0 and cosine
  // 1; for a huge x it is 0, giving sine 1 or -1 and cosine 0.
  const double t = std::exp(-std::fabs(x)), t2 = t * t;
  *s = std::copysign((1.0 - t2) / (1.0 + t2), x);
  *c = 2.0 * t / (1.0 + t2);
}

bool allFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

// Fits a sphere to the ellipsoid at the origin latitude and derives the constants that carry
// latitudes and longitudes onto it. The values are computed before they are judged, so for a bad
// origin they may be infinite or NaN; the checks at the end then mark the object invalid.
ObliqueMercator::ObliqueMercator(const Ellipsoid& el, const ObliqueMercatorParameters& p)
    : CylinderEllipsoidTransformation(el), pp(p), conformal(this) {
  const double a = ell.a, b = ell.b, p0 = pp.phi_null;
  const double s0 = std::sin(p0), c0 = std::cos(p0);
  es2 = valid ? a * a / (b * b) - 1.0 : 0.0;
  V_0 = std::sqrt(1.0 + es2 * c0 * c0);
  W_0 = std::sqrt(1.0 - e2 * s0 * s0);
  nu_0 = a / W_0;
  rho_0 = b * b / (a * W_0 * W_0 * W_0);
  // The sphere's radius is the geometric mean of the two radii of curvature at the origin, nu_0
  // across and rho_0 along the meridian.
  R_0 = std::sqrt(nu_0 * rho_0);
  P_0 = std::atan(std::tan(p0) / V_0);
  alpha = V_0 * c0 / std::cos(P_0);
  // k is chosen so that the latitude formula in geoToMap maps phi_null exactly onto P_0. Changing
  // one of the two formulas without the other would shift the origin.
  k = std::tan(QUARTER_PI + P_0 / 2) * std::pow((1 + e * s0) / (1 - e * s0), alpha * e / 2) /
      std::pow(std::tan(QUARTER_PI + p0 / 2), alpha);
  sin_P_0 = std::sin(P_0);
  cos_P_0 = std::cos(P_0);
  log_k = std::log(k);
  // Each check leaves after its first finding, so the stored reason is the earliest one.
  if (!valid) return;
  if (!(std::fabs(p0) < HALF_PI)) {
    invalidate("the origin latitude must lie between the poles");
    return;
  }
  if (!(pp.k_null > 0.0)) {
    invalidate("the scale factor must be positive");
    return;
  }
  if (!allFinite({R_0, P_0, alpha, k}) || !(k > 0.0)) invalidate("projection constants undefined");
}

int ObliqueMercator::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  double dl = in.lambda() - pp.lambda_null, ph = in.phi();
  // Folds the difference by one full turn at most: 190 degrees becomes -170. Longitudes further
  // out are not reduced completely.
  if (dl < -PI) dl += TWO_PI;
  if (dl > PI) dl -= TWO_PI;
  if (ph < -HALF_PI) ph = -PI - ph;
  if (ph > HALF_PI) ph = PI - ph;
  if (!std::isfinite(ph)) return refuse(LATITUDE);
  const double s = e * std::sin(ph);
  const double L = alpha * dl;
  // P is the latitude on the sphere and L above is the longitude on it, stretched by alpha.
  const double P =
      2.0 * std::atan(k * std::pow((1 - s) / (1 + s), alpha * e / 2) * std::pow(std::tan(QUARTER_PI + ph / 2), alpha)) -
      HALF_PI;
  const double sP = std::sin(P), cP = std::cos(P), sP0 = sin_P_0, cP0 = cos_P_0;
  // The oblique longitude with its quadrant (the one-argument arc tangent of
  // sin L / (cos L cos P0 + sin P0 tan P) loses it beyond 90 degrees).
  const double Lr = std::atan2(std::sin(L) * cP, std::cos(L) * cP * cP0 + sP0 * sP);
  // Sine of the latitude in the rotated system whose equator runs through the origin. At the
  // origin itself L is 0 and P equals P_0, so sinC and Lr are both 0 and the result is just the
  // false easting and northing.
  const double sinC = cP0 * sP - sP0 * cP * std::cos(L);
  // Where the sine reaches 1 the northing would be infinite.
  if (!(std::fabs(sinC) < 1.0)) return refuse("point at a pole of the oblique cylinder");
  const double kr = R_0 * pp.k_null;
  return putMap(pp.false_easting + kr * Lr, pp.false_northing + kr * std::atanh(sinC), in.height(), out);
}

int ObliqueMercator::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double kr = pp.k_null * R_0;
  const double xs = (in.easting() - pp.false_easting) / kr;
  // Pr = gd((N - FN) / kr).
  double sPr, cPr;
  gdSinCos((in.northing() - pp.false_northing) / kr, &sPr, &cPr);
  double sx, cx;
  ::sincos(xs, &sx, &cx);
  // Rotates back from the oblique system to the sphere's own latitude; rounding can push the sum
  // slightly past 1, hence the clamp.
  const double sBs = clampUnit(cos_P_0 * sPr + sin_P_0 * cPr * cx);
  // The factored form keeps its precision near the poles, where 1 - sBs * sBs would lose digits.
  const double cBs = std::sqrt((1.0 - sBs) * (1.0 + sBs));
  // At a pole of the sphere the longitude is arbitrary, and 0 avoids the division by zero.
  const double l = cBs > 0.0 ? std::asin(clampUnit(cPr * sx / cBs)) : 0.0;
  const double lam = l / alpha + pp.lambda_null;
  // A pole of the sphere is the pole of the ellipsoid.
  if (!(std::fabs(sBs) < 1.0)) return putGeo(lam, std::copysign(HALF_PI, sBs), in.height(), out);
  // The latitude is the fixed point of
  //   phi = 2 atan(((1 + e sin phi)/(1 - e sin phi))^(e/2) base) - pi/2,
  // base = (tan(pi/4 + Bs/2)/k)^(1/alpha); with psi = ln base this is
  // phi = gd(psi + e atanh(e sin phi)), gd(x) = 2 atan(exp(x)) - pi/2, whose
  // sine and cosine are tanh(x) and 1/cosh(x). The steps therefore carry the
  // sine and cosine and take the angle once at the end. They start from the
  // series of the latitude from its conformal latitude gd(psi), within 2e-12
  // rad of the fixed point (Bessel and International ellipsoids), which each
  // step approaches by a factor of about e^2.
  const double psi = (std::atanh(sBs) - log_k) / alpha;
  if (!std::isfinite(psi)) return refuse(POLE);
  double s, c;
  gdSinCos(psi, &s, &c);
  const double chi = std::atan2(s, c);
  const double start = conformal.EQ3_5(chi, s, c);
  // s and c belong to the angle chi so far; this moves them to the starting latitude, since the
  // loop reads only the sine and cosine.
  clenshaw::turn(start - chi, start, &s, &c);
  for (int i = 0; i < 100; ++i) {
    const double es = e * s;
    double sn, cn;
    // es times atanhRatio(es) stands for the atanh(e sin phi) of the formula above.
    gdSinCos(psi + e * es * clenshaw::atanhRatio(es), &sn, &cn);
    if (!std::isfinite(sn) || !std::isfinite(cn)) return refuse(POLE);
    // sin(next - phi), which is the step itself to 1e-7 relative.
    const bool done = std::fabs(sn * c - cn * s) <= 1e-14;
    s = sn;
    c = cn;
    if (done) return putGeo(lam, std::atan2(s, c), in.height(), out);
  }
  return refuse(NO_CONVERGENCE);
}

void ObliqueMercator::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::angle(os, offset, "Lambda 0       : ", pp.lambda_null);
  cartoprint::angle(os, offset, "Phi 0          : ", pp.phi_null);
  cartoprint::plain(os, offset, "k 0            : ", pp.k_null);
  cartoprint::metres(os, offset, "False Easting  : ", pp.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", pp.false_northing);
}

// Constants shared by both ways of giving the central line. It reads phi_null and k_null from par,
// so a constructor must have filled these before the call.
void HotineObliqueMercator::common() {
  const double p0 = par.phi_null, s0 = std::sin(p0), c0 = std::cos(p0);
  B = std::sqrt(1.0 + e2 * std::pow(c0, 4) / (1.0 - e2));
  A = ell.a * B * par.k_null * std::sqrt(1.0 - e2) / (1.0 - e2 * s0 * s0);
  t_null = EQ15_9A(s0, e);
  D = B * std::sqrt(1.0 - e2) / (c0 * std::sqrt(1.0 - e2 * s0 * s0));
  // D is 1 in theory for an origin on the equator, where B is 1 / sqrt(1 - e2). Rounding may leave
  // it just below, and the constructors' sqrt(D * D - 1) would then be NaN.
  if (D * D < 1.0) D = 1.0;
  if (valid && !(std::fabs(p0) < HALF_PI)) invalidate("the origin latitude must lie between the poles");
  if (valid && !(par.k_null > 0.0)) invalidate("the scale factor must be positive");
}

// Must be the last call of a constructor, because it tests every derived constant and stores the
// sines and cosines that both conversions use. One infinite or NaN constant is enough to make the
// projection invalid.
void HotineObliqueMercator::checkConstants() {
  if (valid && !allFinite({B, A, t_null, D, E, F, G, lambda_null, gamma_null, alpha_c}))
    invalidate("projection constants undefined for this central line");
  sin_gamma_null = std::sin(gamma_null);
  cos_gamma_null = std::cos(gamma_null);
  sin_alpha_c = std::sin(alpha_c);
  cos_alpha_c = std::cos(alpha_c);
}

HotineObliqueMercator::HotineObliqueMercator(const Ellipsoid& el, const HotineParametersA& p)
    : CylinderEllipsoidTransformation(el), SEQ3_5(this), par(p) {
  // The fields that only one form computes get defined values in both constructors.
  t_1 = t_2 = H = L = J = P = 0.0;
  lambda_c = 0.0;
  common();
  const double root = std::sqrt(D * D - 1.0);
  // The sign of the root follows the hemisphere of the origin. On the equator D is 1 and the root
  // is 0, so either branch gives the same value.
  E = (par.phi_null > 0 ? D + root : D - root) * std::pow(t_null, B);
  t_1 = EQ15_9A(std::sin(par.phi_1), e);
  t_2 = EQ15_9A(std::sin(par.phi_2), e);
  H = std::pow(t_1, B);
  L = std::pow(t_2, B);
  F = E / H;
  G = (F - 1.0 / F) / 2.0;
  J = (E * E - H * L) / (E * E + H * L);
  P = (L - H) / (L + H);
  // Two points on the same latitude give H equal to L and so P = 0, and the longitude formula
  // below divides by P.
  if (valid && (P == 0.0 || !std::isfinite(P)))
    invalidate("the two points of the central line must differ in latitude and lie between the poles");
  const double half = (par.lambda_1 - par.lambda_2) / 2.0;
  lambda_null = (par.lambda_1 + par.lambda_2) / 2.0 - (P != 0.0 ? std::atan(J * std::tan(B * half) / P) / B : 0.0);
  const double sl = std::sin(B * (par.lambda_1 - lambda_null));
  // G is 0 when F is 1; the quotient then grows without limit, and the angle is set to its limit
  // of 90 degrees with the sign of sl.
  gamma_null = G != 0.0 ? std::atan(sl / G) : std::copysign(HALF_PI, sl);
  alpha_c = std::asin(clampUnit(D * std::sin(gamma_null)));
  checkConstants();
}

HotineObliqueMercator::HotineObliqueMercator(const Ellipsoid& el, const HotineParametersB& p)
    : CylinderEllipsoidTransformation(el), SEQ3_5(this) {
  // par has the type of form A, so the four values common to both forms are copied over by hand.
  // This has to happen before common(), which reads two of them.
  par.phi_null = p.phi_null;
  par.k_null = p.k_null;
  par.false_easting = p.false_easting;
  par.false_northing = p.false_northing;
  t_1 = t_2 = H = L = J = P = 0.0;
  alpha_c = p.alpha_c;
  lambda_c = p.lambda_c;
  common();
  const double root = std::sqrt(D * D - 1.0);
  // Form B gets F straight from D and derives E from it, whereas form A computes E first and
  // divides by H.
  F = par.phi_null > 0 ? D + root : D - root;
  E = F * std::pow(t_null, B);
  G = (F - 1.0 / F) / 2.0;
  gamma_null = std::asin(std::sin(alpha_c) / D);
  const double arg = G * std::tan(gamma_null);
  // An argument beyond 1 has no arc sine: no central line has this azimuth at the given centre.
  // The clamp below only keeps the remaining arithmetic defined for the object already marked
  // invalid.
  if (valid && !(std::fabs(arg) <= 1.0)) invalidate("the azimuth of the central line is not possible at this centre");
  lambda_null = lambda_c - std::asin(clampUnit(arg)) / B;
  checkConstants();
}

int HotineObliqueMercator::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi();
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  if (!(std::fabs(std::sin(ph)) < 1.0)) return refuse(POLE);
  const double t = EQ15_9A(std::sin(ph), e);
  if (!(t > 0.0) || !std::isfinite(t)) return refuse(POLE);
  const double Q = E / std::pow(t, B);
  // S and T are the hyperbolic sine and cosine of ln Q, so T is at least 1 and dividing by it is
  // harmless.
  const double S = (Q - 1.0 / Q) / 2.0, T = (Q + 1.0 / Q) / 2.0;
  const double bl = B * (in.lambda() - lambda_null);
  const double V = std::sin(bl);
  const double U = (-V * cos_gamma_null + S * sin_gamma_null) / T;
  if (!(std::fabs(U) < 1.0)) return refuse("point at a pole of the oblique cylinder");
  // v is the distance across the central line and u the one along it. atanh(-U) equals half of
  // ln((1 - U) / (1 + U)), and the check above keeps it finite.
  const double v = A * std::atanh(-U) / B;
  const double u = A * std::atan2(S * cos_gamma_null + V * sin_gamma_null, std::cos(bl)) / B;
  // Turns the axes by the azimuth of the line: for alpha_c = 0 the easting is v and the northing
  // is u. Nothing is subtracted from u for the centre point, so the false easting and northing
  // apply where u and v are both 0.
  const double xm = v * cos_alpha_c + u * sin_alpha_c;
  const double ym = u * cos_alpha_c - v * sin_alpha_c;
  return putMap(par.false_easting + xm, par.false_northing + ym, in.height(), out);
}

int HotineObliqueMercator::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  // The transposed rotation of geoToMap, after taking off the false values; a changed sign there
  // has to be matched here.
  const double v = xs * cos_alpha_c - ys * sin_alpha_c;
  const double u = ys * cos_alpha_c + xs * sin_alpha_c;
  const double Q = std::exp(-B * v / A);
  const double S = (Q - 1.0 / Q) / 2.0, T = (Q + 1.0 / Q) / 2.0;
  const double V = std::sin(B * u / A);
  const double U = (V * cos_gamma_null + S * sin_gamma_null) / T;
  if (!(std::fabs(U) < 1.0)) return refuse(POLE);
  // Solves the forward relation Q = E / t^B for t, with Q expressed through U. The angle from t is
  // the conformal latitude, and EQ3_5 converts it to the geodetic one.
  const double t = std::pow(E / std::sqrt((1 + U) / (1 - U)), 1.0 / B);
  const double chi = HALF_PI - 2.0 * std::atan(t);
  const double lam = lambda_null - std::atan2(S * cos_gamma_null - V * sin_gamma_null, std::cos(B * u / A)) / B;
  return putGeo(lam, EQ3_5(chi), in.height(), out);
}

void HotineObliqueMercator::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::angle(os, offset, "Phi 0          : ", par.phi_null);
  cartoprint::angle(os, offset, "Phi 1          : ", par.phi_1);
  cartoprint::angle(os, offset, "Lambda 1       : ", par.lambda_1);
  cartoprint::angle(os, offset, "Phi 2          : ", par.phi_2);
  cartoprint::plain(os, offset, "k 0            : ", par.k_null);
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}

SwissObliqueMercator::SwissObliqueMercator(const Ellipsoid& el, const SwissParameters& p)
    : CylinderEllipsoidTransformation(el), par(p) {}

namespace {
// Arc seconds per radian, about 206264.8; the Swiss polynomials take and return angles in this
// unit.
const double RAD_TO_SEC = 3600.0 * 180.0 / PI;
}

int SwissObliqueMercator::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const SwissParameters& q = par;
  // Offsets in arc seconds from the reference point a_0, b_0. These two values are also the
  // constant terms of mapToGeo, so a point there maps to the false easting and northing and back
  // again.
  const double u = in.lambda() * RAD_TO_SEC - q.a_0, v = in.phi() * RAD_TO_SEC - q.b_0;
  const double u2 = u * u, u3 = u2 * u, u4 = u2 * u2, u5 = u4 * u, v2 = v * v, v3 = v2 * v;
  const double xm = q.c_1 * u + q.c_2 * u * v + q.c_3 * u3 + q.c_4 * u * v2 + q.c_5 * u * v3 + q.c_6 * u3 * v +
                    q.c_7 * u3 * v2 + q.c_8 * u5;
  const double ym = q.d_1 * v + q.d_2 * u2 + q.d_3 * u2 * v + q.d_4 * v2 + q.d_5 * v3 + q.d_6 * u2 * v2 +
                    q.d_7 * u2 * v3 + q.d_8 * u4 + q.d_9 * u4 * v;
  return putMap(q.false_easting + xm, q.false_northing + ym, in.height(), out);
}

// Uses its own coefficients, the a and b series, instead of inverting the c and d polynomials. A
// round trip is therefore only as exact as the two sets agree with each other.
int SwissObliqueMercator::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const SwissParameters& q = par;
  const double xs = in.easting() - q.false_easting, ys = in.northing() - q.false_northing;
  const double x2 = xs * xs, x3 = x2 * xs, x4 = x2 * x2, x5 = x4 * xs, y2 = ys * ys, y3 = y2 * ys, y4 = y2 * y2;
  const double ls = q.a_0 + q.a_1 * xs + q.a_2 * xs * ys + q.a_3 * x3 + q.a_4 * xs * y2 + q.a_5 * xs * y3 +
                    q.a_6 * x3 * ys + q.a_7 * xs * y4 + q.a_8 * x3 * y2 + q.a_9 * x5;
  const double ps = q.b_0 + q.b_1 * ys + q.b_2 * x2 + q.b_3 * x2 * ys + q.b_4 * y2 + q.b_5 * y3 + q.b_6 * x2 * y2 +
                    q.b_7 * x4 + q.b_8 * x4 * ys + q.b_9 * x2 * y3;
  // The sums are in arc seconds, with longitude first, and become radians here.
  return putGeo(ls / RAD_TO_SEC, ps / RAD_TO_SEC, in.height(), out);
}

void SwissObliqueMercator::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}
