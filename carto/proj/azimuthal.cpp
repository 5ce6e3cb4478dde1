/*
 * Converts between geographic and plane coordinates for three azimuthal projections of the
 * ellipsoid. Each constructor derives the constants of the centre once and marks the object
 * invalid when the parameters do not fit; the conversions then return 0 at once. Both directions
 * work on an auxiliary latitude, authalic for the equal-area projection and conformal for the
 * stereographic ones, so that formulas of the sphere apply. Points that cannot be mapped go
 * through refuse, the others through putMap or putGeo.
 */
#include "carto/proj/azimuthal.h"

#include <cmath>

namespace {
const char* const LATITUDE = "latitude outside -90 to 90 degrees";
const char* const ANTIPODE = "the point opposite the centre lies at infinity";

// Rounding can push a computed sine slightly past 1, where asin gives NaN and a square root would
// turn negative. NaN itself passes through unchanged.
double clampUnit(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }
}  // namespace

// Maps the ellipsoid conformally onto a sphere. With e = 0 the power is 1 and the result is phi
// itself.
double conformalLatitude(double phi, double e) {
  const double s = std::sin(phi);
  // 2 atan(sqrt((1+s)/(1-s) ((1-es)/(1+es))^e)) - pi/2, kept finite at the poles.
  if (s >= 1.0) return HALF_PI;
  // At this pole the quotient is 0 and the formula would give the same limit; the early return
  // makes it exact.
  if (s <= -1.0) return -HALF_PI;
  return 2.0 * std::atan(std::sqrt((1 + s) / (1 - s) * std::pow((1 - e * s) / (1 + e * s), e))) - HALF_PI;
}

// ---- Lambert azimuthal equal-area ------------------------------------------

LambertAzimuthalEqualArea::LambertAzimuthalEqualArea(const Ellipsoid& el, const LambertAzimuthalEqualAreaParameters& p)
    : PlaneEllipsoidTransformation(el), EEQ3_12(this), SEQ3_18(this), par(p) {
  requireEccentricity();
  sin_phi_1 = std::sin(par.phi_1);
  cos_phi_1 = std::cos(par.phi_1);
  m_1 = EQ14_15(sin_phi_1, cos_phi_1, e2);
  q_1 = EQ3_12(sin_phi_1);
  q_p = EQ3_12(std::sin(HALF_PI));
  // The radius of the sphere with the same surface area as the ellipsoid.
  R_q = ell.a * std::sqrt(q_p / 2.0);
  beta_1 = std::asin(clampUnit(q_1 / q_p));
  sin_beta_1 = std::sin(beta_1);
  cos_beta_1 = std::cos(beta_1);
  // Corrects the centre's scale to be equal in all directions. Eastings are multiplied by D and
  // northings divided by it, so areas are unchanged.
  D = ell.a * m_1 / (R_q * cos_beta_1);
  // The negated comparison also catches NaN, and testing valid first keeps an earlier reason from
  // being replaced.
  if (valid && !(std::fabs(par.phi_1) < HALF_PI))
    invalidate("the centre must lie between the poles (the polar aspects are not provided)");
}

int LambertAzimuthalEqualArea::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  double sl, cl;
  ::sincos(in.lambda() - par.lambda_null, &sl, &cl);
  // sin beta = q/q_p and cos beta >= 0 follows from it: no arc sine needed.
  const double sb = clampUnit(EQ3_12(std::sin(in.phi())) / q_p), cb = std::sqrt((1.0 - sb) * (1.0 + sb));
  // This is 1 plus the cosine of the angular distance from the centre: 2 at the centre, falling to
  // 0 at the opposite point. At the centre the factor below is therefore R_q * sqrt(2 / 2) = R_q.
  const double den = 1.0 + sin_beta_1 * sb + cos_beta_1 * cb * cl;
  // Rounding leaves the antipode a hair above zero.
  if (!(den > 1e-12)) return refuse(ANTIPODE);
  const double Bv = R_q * std::sqrt(2.0 / den);
  return putMap(par.false_easting + Bv * D * cb * sl,
                par.false_northing + (Bv / D) * (cos_beta_1 * sb - sin_beta_1 * cb * cl), in.height(), out);
}

int LambertAzimuthalEqualArea::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  // Takes D out of both axes again, leaving the distance from the centre on the equal-area sphere.
  const double r = std::hypot(xs / D, D * ys);
  // The centre is handled apart because the formulas below divide by r or lose the direction.
  if (r == 0.0) return putGeo(par.lambda_null, par.phi_1, in.height(), out);
  // Half the chord over the radius, the sine of half the angular distance. For 0.5 the angle is 60
  // degrees, so sC becomes 0.866 and cC 0.5. The value 1 is the opposite point, and nothing lies
  // beyond it.
  const double half = r / (2.0 * R_q);
  if (!(half <= 1.0)) return refuse("point outside the projection's domain");
  // sin and cos of Ce = 2 asin(half) by the double angle: no call.
  const double sC = 2.0 * half * std::sqrt((1.0 - half) * (1.0 + half)), cC = 1.0 - 2.0 * half * half;
  const double sb = clampUnit(cC * sin_beta_1 + D * ys * sC * cos_beta_1 / r);
  // With its quadrant, beyond 90 degrees of longitude from the centre too.
  const double lam = par.lambda_null + std::atan2(xs * sC, D * r * cos_beta_1 * cC - D * D * ys * sin_beta_1 * sC);
  double sp, cp;
  const double start = fromAuthalic(sb, &sp, &cp);
  // geoToMap divided q by q_p to get the sine, so multiplying restores q; the authalic result
  // serves as the starting value.
  return putGeo(lam, latitudeOfQ(sb * q_p, start, sp, cp), in.height(), out);
}

void LambertAzimuthalEqualArea::printConstants(std::ostream& os, int offset) {
  cartoprint::twoAngles(os, offset, typeName(), "Lambda 0       : ", par.lambda_null, "Phi 1          : ", par.phi_1,
                        par.false_easting, par.false_northing);
}

// ---- Oblique stereographic -------------------------------------------------

ObliqueStereographic::ObliqueStereographic(const Ellipsoid& el, const StereographicParametersA& p)
    : PlaneEllipsoidTransformation(el), SEQ3_5(this), par(p) {
  m_1 = EQ14_15(std::sin(par.phi_1), std::cos(par.phi_1), e2);
  chi_1 = conformalLatitude(par.phi_1, e);
  sin_chi_1 = std::sin(chi_1);
  cos_chi_1 = std::cos(chi_1);
  // The base may already have found the ellipsoid unusable; its reason is then kept.
  if (!valid) return;
  if (par.phi_1 == 0.0) {
    invalidate("the oblique stereographic projection needs a centre latitude other than 0");
    return;
  }
  if (!(std::fabs(par.phi_1) < HALF_PI)) {
    invalidate("the centre must lie between the poles");
    return;
  }
  if (!(par.k_null > 0.0)) invalidate("the scale factor must be positive");
}

int ObliqueStereographic::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  double dl = in.lambda() - par.lambda_null, ph = in.phi();
  // Brings the difference into one turn around the central meridian: 190 degrees becomes -170.
  if (dl <= -PI) dl += TWO_PI;
  if (dl > PI) dl -= TWO_PI;
  if (ph <= -HALF_PI) ph = -PI - ph;
  if (ph > HALF_PI) ph = PI - ph;
  // NaN fails each comparison above without effect, so it has to be caught here.
  if (!std::isfinite(ph)) return refuse(LATITUDE);
  const double chi = conformalLatitude(ph, e);
  double sc, cc, sl, cl;
  ::sincos(chi, &sc, &cc);
  ::sincos(dl, &sl, &cl);
  // The factor cos_chi_1 is not zero, since the constructor rejects centres at the poles. The
  // bracket falls to 0 at the point opposite the centre.
  const double den = cos_chi_1 * (1.0 + sin_chi_1 * sc + cos_chi_1 * cc * cl);
  if (!(den > 1e-12)) return refuse(ANTIPODE);
  const double A = 2.0 * ell.a * par.k_null * m_1 / den;
  return putMap(par.false_easting + A * cc * sl, par.false_northing + A * (cos_chi_1 * sc - sin_chi_1 * cc * cl),
                in.height(), out);
}

int ObliqueStereographic::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  const double r = std::hypot(xs, ys);
  // These values stand for the centre itself, where r is 0 and the division below is impossible.
  double chi = chi_1, lam = par.lambda_null;
  if (r > 0.0) {
    // The arc tangent keeps the angle below 180 degrees for any finite r, so unlike the equal-area
    // inverse this needs no limit on the distance.
    const double ce = 2.0 * std::atan(r * cos_chi_1 / (2.0 * ell.a * par.k_null * m_1));
    const double sC = std::sin(ce), cC = std::cos(ce);
    chi = std::asin(clampUnit(cC * sin_chi_1 + ys * sC * cos_chi_1 / r));
    lam = par.lambda_null + std::atan2(xs * sC, r * cos_chi_1 * cC - ys * sin_chi_1 * sC);
  }
  // The conformal latitude found above has to be turned back into a geodetic one.
  return putGeo(lam, EQ3_5(chi), in.height(), out);
}

void ObliqueStereographic::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::angle(os, offset, "Lambda 0       : ", par.lambda_null);
  cartoprint::angle(os, offset, "Phi 1          : ", par.phi_1);
  cartoprint::plain(os, offset, "K 0            : ", par.k_null);
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}

// ---- Polar stereographic ---------------------------------------------------

namespace {
// The constant that links the scale at the pole with the radius of a parallel, 2 a k_null t / f.
// For e = 0 it is 1.
double polarF(double e) { return std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e)); }
}  // namespace

// Shared by both constructors and called last, once the scale factor is known. A NaN scale fails
// the comparison with 0 and is rejected as well.
void PolarStereographic::check() {
  if (!valid) return;
  if (!(std::fabs(par.phi_1) <= HALF_PI)) {
    invalidate("latitude outside -90 to 90 degrees");
    return;
  }
  if (!(par.k_null > 0.0) || !std::isfinite(par.k_null)) invalidate("the scale factor must be positive");
}

PolarStereographic::PolarStereographic(const Ellipsoid& el, const StereographicParametersA& p)
    : PlaneEllipsoidTransformation(el), SEQ3_5(this), par(p), rho(0.0), f_(polarF(e)) {
  check();
}

// Takes the latitude of true scale instead of the scale at the pole and converts it to k_null, so
// the conversions need only one form.
PolarStereographic::PolarStereographic(const Ellipsoid& el, const StereographicParametersB& p)
    : PlaneEllipsoidTransformation(el), SEQ3_5(this), rho(0.0), f_(polarF(e)) {
  par.phi_1 = p.phi_1;
  par.lambda_null = p.lambda_null;
  par.false_easting = p.false_easting;
  par.false_northing = p.false_northing;
  // The latitude of true scale lies in the projection's hemisphere, whatever
  // its stored sign; at the pole itself the scale is 1.
  const double pc = std::fabs(p.phi_c);
  // At the pole the quotient below would be 0 / 0.
  if (pc >= HALF_PI) {
    par.k_null = 1.0;
  } else {
    const double s = std::sin(pc);
    // Solves 2 a k_null t / f = a m for k_null, which makes the parallel pc true to scale. On a
    // sphere with pc at 30 degrees this gives 0.866 / (2 * 0.577) = 0.75.
    par.k_null = EQ14_15(s, std::cos(pc), e2) * f() / (2.0 * EQ15_9A(s, e));
  }
  check();
}

int PolarStereographic::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  // The southern case is computed as the northern one with latitude and longitude difference
  // negated, and both plane axes are negated afterwards. A point 90 degrees east of the central
  // meridian has sd = -1 in the south, so its easting offset is -1 * r * -1 = r, as in the north.
  // A phi_1 of 0 counts as north.
  const double s = par.phi_1 < 0 ? -1.0 : 1.0;
  const double sp = std::sin(s * in.phi());
  if (sp <= -1.0) return refuse("the opposite pole lies at infinity");
  const double t = EQ15_9A(sp, e);
  double sd, cd;
  ::sincos(s * (in.lambda() - par.lambda_null), &sd, &cd);
  const double r = 2.0 * ell.a * par.k_null * t / f();
  return putMap(par.false_easting + s * r * sd, par.false_northing - s * r * cd, in.height(), out);
}

int PolarStereographic::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  const double r = std::hypot(xs, ys);
  // The pole itself: its longitude is taken as the central meridian's.
  if (r == 0.0) return putGeo(par.lambda_null, par.phi_1 < 0 ? -HALF_PI : HALF_PI, in.height(), out);
  // Inverts the radius formula of geoToMap.
  const double t = r * f() / (2.0 * ell.a * par.k_null);
  const double ph = EQ3_5(HALF_PI - 2.0 * std::atan(t));
  // In the south the central meridian points up the map. For xs = 0 and ys > 0 the arc tangent is
  // PI, so the difference is 0; for xs > 0 and ys = 0 it is PI - PI / 2, or 90 degrees east.
  if (par.phi_1 < 0) return putGeo(PI - std::atan2(xs, -ys) + par.lambda_null, -ph, in.height(), out);
  return putGeo(std::atan2(xs, -ys) + par.lambda_null, ph, in.height(), out);
}

void PolarStereographic::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::angle(os, offset, "Phi 1          : ", par.phi_1);
  cartoprint::angle(os, offset, "Lambda 0       : ", par.lambda_null);
  // For an object built from a latitude of true scale this is the scale derived from it.
  cartoprint::plain(os, offset, "K 0            : ", par.k_null);
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}
