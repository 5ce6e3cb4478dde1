/*
 * Converts between geodetic longitude and latitude and plane coordinates for four cones. Each
 * constructor derives the cone constants first and judges them afterwards, clearing the object's
 * validity when they describe no usable cone; both conversions return 0 at once on such an object.
 * Forward, a latitude becomes a radius rho and a longitude difference becomes the angle n times
 * that difference, and the pair is laid out around the apex. The inverse recovers radius and angle
 * from the plane point, then solves for latitude. For a southern cone n, rho and rho_null are all
 * negative, and the inverses depend on that sign convention.
 */
#include "carto/proj/conic.h"

#include <cmath>

namespace {
const char* const LATITUDE = "latitude outside -90 to 90 degrees";
const char* const FAR_POLE = "the pole opposite the cone's apex lies at infinity";
}  // namespace

// Computes without judging the latitudes. A derived constructor has to call checkLatitudes()
// itself, which the ones here do after working out their own constants.
ConeEllipsoidTransformationA::ConeEllipsoidTransformationA(const Ellipsoid& el, const ConicParametersA& p)
    : ConeEllipsoidTransformation(el), EEQ3_12(this), par(p) {
  sin_phi_null = std::sin(par.phi_null);
  sin_phi_1 = std::sin(par.phi_1);
  sin_phi_2 = std::sin(par.phi_2);
  m_1 = EQ14_15(sin_phi_1, std::cos(par.phi_1), e2);
  m_2 = EQ14_15(sin_phi_2, std::cos(par.phi_2), e2);
  q_null = EQ3_12(sin_phi_null);
  q_1 = EQ3_12(sin_phi_1);
  q_2 = EQ3_12(sin_phi_2);
}

void ConeEllipsoidTransformationA::checkLatitudes() {
  if (!valid) return;
  // The negated comparison also catches NaN, for which a plain "greater than" test would be false.
  for (double p : {par.phi_null, par.phi_1, par.phi_2})
    if (!(std::fabs(p) <= HALF_PI)) {
      invalidate("a latitude of the cone lies outside -90 to 90 degrees");
      return;
    }
  // Reached only with latitudes in range. The comparison is exact: a parallel just short of a pole
  // passes here and is left to the finiteness tests of the derived constructors.
  if (std::fabs(par.phi_1) == HALF_PI || std::fabs(par.phi_2) == HALF_PI) {
    invalidate("a standard parallel of a cone cannot be a pole");
    return;
  }
}

int ConeEllipsoidTransformationA::coneToMap(double rho, double n, double rho0, double k, const GeoCoo& in,
                                            MapCoo& out) {
  double st, ct;
  ::sincos(n * (in.lambda() - par.lambda_null), &st, &ct);
  // On the central meridian st = 0 and ct = 1, so the point lies at the false easting and k (rho0
  // - rho) above the false northing. The false origin is added after scaling and is not itself
  // scaled; mapToCone() undoes the steps in reverse order.
  return putMap(par.false_easting + k * rho * st, par.false_northing + k * (rho0 - rho * ct), in.height(), out);
}

void ConeEllipsoidTransformationA::mapToCone(const MapCoo& in, double n, double rho0, double k, double fe, double fn,
                                             double& rho, double& theta) const {
  const double xs = (in.easting() - fe) / k, ys = (in.northing() - fn) / k;
  // Restores the sign of the radius and turns both atan2 arguments around for a southern cone.
  // With n = -0.5, rho0 = -100, xs = 0 and ys = -20, rho0 - ys is -80, so rho = -80 and theta = 0;
  // without s, theta would come out as pi.
  const double s = n > 0 ? 1.0 : -1.0;
  rho = s * std::hypot(xs, rho0 - ys);
  // With its quadrant: the one-argument form fails beyond |theta| = 90 degrees.
  theta = std::atan2(s * xs, s * (rho0 - ys));
}

// q_null and q_1 stay 0, because the conformal cone built on this class works from m_1 and t. The
// latitudes are checked by the derived constructor.
ConeEllipsoidTransformationTangent::ConeEllipsoidTransformationTangent(const Ellipsoid& el,
                                                                       const ConicParametersTangent& p)
    : ConeEllipsoidTransformation(el), EEQ3_12(this), par(p), q_null(0.0), q_1(0.0) {
  sin_phi_null = std::sin(par.phi_null);
  sin_phi_1 = std::sin(par.phi_1);
  m_1 = EQ14_15(sin_phi_1, std::cos(par.phi_1), e2);
}

// ---- Lambert conformal, secant -------------------------------------------------

namespace {
// Longitude from the central meridian and conformal latitude of a plane
// point of a Lambert cone (relative to the false origin, scale removed).
void lambertInverse(double xs, double ys, double n, double aF, double rho0, double& dlam, double& chi) {
  // Same sign rule as in mapToCone(): rho takes the sign of n, which is also the sign of aF.
  const double s = n > 0 ? 1.0 : -1.0;
  const double rho = s * std::hypot(xs, rho0 - ys);
  // Without this exit a southern cone would call atan2 with two negative zeros, which yields -pi
  // instead of 0 and a false longitude.
  if (rho == 0.0) {
    // The apex is the pole; its longitude is taken as the central meridian's.
    dlam = 0.0;
    chi = s * HALF_PI;
    return;
  }
  dlam = std::atan2(s * xs, s * (rho0 - ys)) / n;
  // Undoes rho = aF t^n. Since rho and aF share their sign the base of the power is not negative.
  // At rho = aF, t is 1, its arctangent is pi/4 and chi is 0, the equator.
  chi = HALF_PI - 2.0 * std::atan(std::pow(rho / aF, 1.0 / n));
}

// Serves both Lambert cones, so their listings keep the same layout; the tangent cone passes its
// placeholder 0 for t2.
void printLambert(std::ostream& os, int offset, const char* name, double t0, double t1, double t2, double n,
                  double rho0, double F, double fe, double fn) {
  cartoprint::type(os, offset, name);
  cartoprint::plain(os, offset, "t 0            : ", t0);
  cartoprint::plain(os, offset, "t 1            : ", t1);
  cartoprint::plain(os, offset, "t 2            : ", t2);
  cartoprint::plain(os, offset, "n              : ", n);
  cartoprint::plain(os, offset, "Rho 0          : ", rho0);
  cartoprint::plain(os, offset, "F              : ", F);
  cartoprint::metres(os, offset, "False Easting  : ", fe);
  cartoprint::metres(os, offset, "False Northing : ", fn);
}

// t(phi)^n, refusing the pole at infinity (t = 0 with n < 0, t infinite with n > 0).
bool conformalPower(double sinphi, double e, double n, double& tn) {
  // Expects n to be nonzero, which the constructors ensure for a valid cone. The pole that passes
  // this test is the apex.
  if ((n > 0 && sinphi <= -1.0) || (n < 0 && sinphi >= 1.0)) return false;
  // The apex itself, computed without dividing by zero.
  if (std::fabs(sinphi) >= 1.0) {
    // Zero makes the caller's radius a F tn zero as well, placing the pole exactly on the apex.
    tn = 0.0;
    return true;
  }
  // t^n = ((1 - s)/(1 + s))^(n/2) ((1 + es)/(1 - es))^(en/2), the second
  // factor as exp(e n atanh(es)) by its series: one power fewer.
  const double es = e * sinphi;
  // At the equator both factors are 1, so rho equals a F. With e = 0, n = 1 and sinphi = 0.6 the
  // first factor is (0.4 / 1.6)^0.5 = 0.5 and the second is 1, giving tn = 0.5.
  tn = std::pow((1.0 - sinphi) / (1.0 + sinphi), 0.5 * n) * std::exp(n * e * es * clenshaw::atanhRatio(es));
  // Overflow close to the pole at infinity ends up here, and the callers report it with the same
  // message as that pole.
  return std::isfinite(tn);
}
}  // namespace

LambertConformal::LambertConformal(const Ellipsoid& el, const ConicParametersA& p)
    : ConeEllipsoidTransformationA(el, p), SEQ3_5(this) {
  t_null = EQ15_9A(sin_phi_null, e);
  t_1 = EQ15_9A(sin_phi_1, e);
  t_2 = EQ15_9A(sin_phi_2, e);
  const double dt = std::log(t_1) - std::log(t_2);
  // Parallels symmetric about the equator, such as -30 and 30 degrees, have equal m and give n =
  // 0. A zero dt is mapped to n = 0 too, so both cases are left for the checks below to reject.
  n = dt != 0.0 ? (std::log(m_1) - std::log(m_2)) / dt : 0.0;
  // F is fixed so that on the first parallel rho = a F t_1^n = a m_1 / n, which makes that
  // parallel true to scale.
  F = n != 0.0 ? m_1 / (n * std::pow(t_1, n)) : 0.0;
  rho_null = ell.a * F * std::pow(t_null, n);
  // Runs after the constants, which may be NaN or infinite for a bad latitude. That does not reach
  // a result, since the conversions test valid first.
  checkLatitudes();
  if (!valid) return;
  // Equal parallels would also fail the next test, but only with its less specific message.
  if (par.phi_1 == par.phi_2) {
    invalidate("equal standard parallels: use the tangent cone");
    return;
  }
  if (!(n != 0.0) || !std::isfinite(n) || !std::isfinite(F)) {
    invalidate("the standard parallels define no cone");
    return;
  }
  // Tested last, when n and F are known to be finite, so the origin latitude is what remains to
  // blame.
  if (!std::isfinite(rho_null)) invalidate("the origin latitude is the pole at infinity");
}

int LambertConformal::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  // Written as a negation so that a NaN latitude is refused as well.
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  double tn;
  // The sine alone decides about the poles, so a latitude that rounds to a sine of exactly 1 or -1
  // is treated as the pole itself.
  if (!conformalPower(std::sin(in.phi()), e, n, tn)) return refuse(FAR_POLE);
  return coneToMap(ell.a * F * tn, n, rho_null, 1.0, in, out);
}

int LambertConformal::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  double dlam, chi;
  lambertInverse(in.easting() - par.false_easting, in.northing() - par.false_northing, n, ell.a * F, rho_null, dlam,
                 chi);
  // lambertInverse() yields the conformal latitude; EQ3_5 converts it to the geodetic one. The
  // height passes through unchanged.
  return putGeo(par.lambda_null + dlam, EQ3_5(chi), in.height(), out);
}

void LambertConformal::printConstants(std::ostream& os, int offset) {
  printLambert(os, offset, typeName(), t_null, t_1, t_2, n, rho_null, F, par.false_easting, par.false_northing);
}

// ---- Lambert conformal, tangent -----------------------------------------------

LambertConformalConicTangent::LambertConformalConicTangent(const Ellipsoid& el, const ConicParametersTangent& p)
    : ConeEllipsoidTransformationTangent(el, p), SEQ3_5(this) {
  t_null = EQ15_9A(sin_phi_null, e);
  t_1 = EQ15_9A(sin_phi_1, e);
  // The tangent cone has no second parallel; its t is shown as 0.
  t_2 = 0.0;
  // The limit of the secant formula as the two parallels merge. It replaces a quotient that would
  // be 0/0 here.
  n = sin_phi_1;
  F = n != 0.0 ? m_1 / (n * std::pow(t_1, n)) : 0.0;
  // k_0 is left out of F and rho_null. geoToMap() multiplies by it and mapToGeo() divides by it,
  // so building it into a constant would apply it twice.
  rho_null = ell.a * F * std::pow(t_null, n);
  if (!valid) return;
  // The origin may lie at a pole but the tangent parallel may not, hence <= for one and < for the
  // other. checkLatitudes() belongs to the secant base and is not available here.
  if (!(std::fabs(par.phi_null) <= HALF_PI) || !(std::fabs(par.phi_1) < HALF_PI)) {
    invalidate("a latitude of the cone lies outside -90 to 90 degrees or is a pole");
    return;
  }
  if (n == 0.0) {
    invalidate("a cone tangent at the equator is a cylinder");
    return;
  }
  // mapToGeo() divides by k_0, and the negated test refuses NaN along with zero and negative
  // values.
  if (!(par.k_0 > 0.0)) {
    invalidate("the scale factor must be positive");
    return;
  }
  if (!std::isfinite(F) || !std::isfinite(rho_null)) invalidate("the origin latitude is the pole at infinity");
}

int LambertConformalConicTangent::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  double tn;
  if (!conformalPower(std::sin(in.phi()), e, n, tn)) return refuse(FAR_POLE);
  const double rho = ell.a * F * tn;
  double st, ct;
  ::sincos(n * (in.lambda() - par.lambda_null), &st, &ct);
  // The same layout as coneToMap(), which this class does not inherit; a change to the cone
  // formulas has to be made in both places.
  return putMap(par.false_easting + par.k_0 * rho * st, par.false_northing + par.k_0 * (rho_null - rho * ct),
                in.height(), out);
}

int LambertConformalConicTangent::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  double dlam, chi;
  // The false origin comes off before the division because it was added unscaled. With k_0 = 0.5
  // and a false easting of 500000, an unscaled offset of 1000 maps to 500500 and returns as 500 /
  // 0.5 = 1000.
  lambertInverse((in.easting() - par.false_easting) / par.k_0, (in.northing() - par.false_northing) / par.k_0, n,
                 ell.a * F, rho_null, dlam, chi);
  return putGeo(par.lambda_null + dlam, EQ3_5(chi), in.height(), out);
}

void LambertConformalConicTangent::printConstants(std::ostream& os, int offset) {
  printLambert(os, offset, typeName(), t_null, t_1, t_2, n, rho_null, F, par.false_easting, par.false_northing);
}

// ---- Albers --------------------------------------------------------------------

AlbersEqualAreaConic::AlbersEqualAreaConic(const Ellipsoid& el, const ConicParametersA& p)
    : ConeEllipsoidTransformationA(el, p), SEQ3_18(this) {
  // The inverse divides by 2 e, so this cone needs an ellipsoid with nonzero eccentricity.
  requireEccentricity();
  n = (q_2 != q_1) ? (m_1 * m_1 - m_2 * m_2) / (q_2 - q_1) : 0.0;
  // Chosen so that C - n q_1 = m_1^2, which makes rho = a m_1 / n on the first parallel.
  C = m_1 * m_1 + n * q_1;
  rho_null = n != 0.0 ? ell.a * std::sqrt(C - n * q_null) / n : 0.0;
  checkLatitudes();
  if (!valid) return;
  if (par.phi_1 == par.phi_2) {
    invalidate("equal standard parallels define no Albers cone here");
    return;
  }
  // A negative radicand in rho_null gives NaN and is caught here by the finiteness test.
  if (!(n != 0.0) || !std::isfinite(n) || !std::isfinite(rho_null)) invalidate("the standard parallels define no cone");
}

int AlbersEqualAreaConic::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  const double r2 = C - n * EQ3_12(std::sin(in.phi()));
  // Rounding may leave a pole a hair below zero.
  const double rho = ell.a * std::sqrt(r2 > 0.0 ? r2 : 0.0) / n;
  return coneToMap(rho, n, rho_null, 1.0, in, out);
}

int AlbersEqualAreaConic::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double a = ell.a;
  const double xs = in.easting() - par.false_easting, ys = in.northing() - par.false_northing;
  // Left unsigned, unlike in mapToCone(), because only its square is used below.
  const double rho = std::hypot(xs, rho_null - ys);
  const double s = n > 0 ? 1.0 : -1.0;
  const double theta = std::atan2(s * xs, s * (rho_null - ys));
  // Solves rho = a sqrt(C - n q) / n for q.
  const double q = (C - rho * rho * n * n / (a * a)) / n;
  // q at the north pole, where the sine of the latitude is 1. It is the largest q a latitude can
  // have, so q / qp is the sine of the authalic latitude.
  const double qp = 1.0 - ((1.0 - e2) / (2.0 * e)) * std::log((1.0 - e) / (1.0 + e));
  const double ratio = q / qp;
  // No latitude has a sine beyond 1 in magnitude; such a point lies inside or outside the ring
  // that the ellipsoid fills on the plane. NaN is refused too.
  if (!(std::fabs(ratio) <= 1.0)) return refuse("point outside the projection's domain");
  double sp, cp;
  // Kept as a separate statement: it fills sp and cp, and inside the argument list below they
  // might be read before being set, since the order of evaluating arguments is unspecified.
  const double start = fromAuthalic(ratio, &sp, &cp);
  return putGeo(par.lambda_null + theta / n, latitudeOfQ(q, start, sp, cp), in.height(), out);
}

void AlbersEqualAreaConic::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::plain(os, offset, "q 1            : ", q_1);
  cartoprint::plain(os, offset, "q 2            : ", q_2);
  cartoprint::plain(os, offset, "m 1            : ", m_1);
  cartoprint::plain(os, offset, "m 2            : ", m_2);
  cartoprint::plain(os, offset, "n              : ", n);
  cartoprint::plain(os, offset, "Rho 0          : ", rho_null);
  cartoprint::plain(os, offset, "C              : ", C);
}

std::ostream& operator<<(std::ostream& os, const AlbersEqualAreaConic& p) {
  // With floatfield cleared, 15 counts significant digits, not decimals. Both settings remain on
  // the stream after the call.
  os.precision(15);
  os.unsetf(std::ios::floatfield);
  os << "\n class:  AlbersEqualAreaConic\n"
     << " member: n               = " << p.n << "\n"
     << "         C               = " << p.C << "\n"
     << "         rho_null        = " << p.rho_null << "\n"
     << "         q_null          = " << p.q_null << "\n"
     << "         q_1             = " << p.q_1 << "\n"
     << "         q_2             = " << p.q_2 << "\n"
     << "         m_1             = " << p.m_1 << "\n"
     << "         m_2             = " << p.m_2 << "\n"
     << "\n";
  return os;
}

// ---- Equidistant ---------------------------------------------------------------

EquidistantConic::EquidistantConic(const Ellipsoid& el, const ConicParametersA& p)
    : ConeEllipsoidTransformationA(el, p), SEQ3_21(this), SEQ3_26(this), SEQ7_19(this) {
  // EQ3_21 takes the latitude itself, not its sine, and gives the meridian arc from the equator in
  // the unit of ell.a.
  M_null = EQ3_21(par.phi_null);
  M_1 = EQ3_21(par.phi_1);
  M_2 = EQ3_21(par.phi_2);
  n = (M_2 != M_1) ? ell.a * (m_1 - m_2) / (M_2 - M_1) : 0.0;
  // Makes rho = a G - M equal to a m_1 / n on the first parallel.
  G = n != 0.0 ? M_1 / ell.a + m_1 / n : 0.0;
  rho_null = ell.a * G - M_null;
  checkLatitudes();
  if (!valid) return;
  if (par.phi_1 == par.phi_2) {
    invalidate("equal standard parallels define no equidistant cone here");
    return;
  }
  if (!(n != 0.0) || !std::isfinite(n) || !std::isfinite(G)) invalidate("the standard parallels define no cone");
}

int EquidistantConic::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  if (!(std::fabs(in.phi()) <= HALF_PI)) return refuse(LATITUDE);
  // The radius falls by exactly the arc length gained, so distances along meridians are kept.
  return coneToMap(ell.a * G - EQ3_21(in.phi()), n, rho_null, 1.0, in, out);
}

int EquidistantConic::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  double rho, theta;
  mapToCone(in, n, rho_null, 1.0, par.false_easting, par.false_northing, rho, theta);
  const double M = ell.a * G - rho;
  double sp, cp;
  // The starting latitude must exist, with its sine and cosine, before latitudeOfM() takes all
  // three together with M.
  const double start = footpoint(EQ7_19(M), &sp, &cp);
  const double ph = latitudeOfM(M, start, &sp, &cp);
  // A pole is generally drawn as an arc around the apex, not as a point. Plane points between the
  // two give an M longer than the quarter meridian and so a latitude past 90 degrees.
  if (!(std::fabs(ph) <= HALF_PI)) return refuse("point beyond a pole");
  return putGeo(par.lambda_null + theta / n, ph, in.height(), out);
}

void EquidistantConic::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::plain(os, offset, "M 0            : ", M_null);
  cartoprint::plain(os, offset, "M 1            : ", M_1);
  cartoprint::plain(os, offset, "M 2            : ", M_2);
  cartoprint::plain(os, offset, "n              : ", n);
  cartoprint::plain(os, offset, "Rho 0          : ", rho_null);
  cartoprint::plain(os, offset, "G              : ", G);
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}
