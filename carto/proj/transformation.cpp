/*
 * Supplies the arithmetic that the projections share: checked storing of results, conversion
 * between geographic and cartesian coordinates on an ellipsoid or a sphere, latitude series with
 * their Newton inverses, and the printing of constants. The ellipsoid base must be constructed
 * before the series helpers, since they copy their coefficients from its powers of the
 * eccentricity and do not follow later changes. Conversions test valid first and end in a put
 * method or in refuse. The inverses start from a nearby latitude and turn its sine and cosine
 * along with the steps.
 */
#include "carto/proj/transformation.h"

#include <cmath>
#include <string>

// The test comes before the first assignment, so a refused point never reaches out. Only easting
// and northing are tested; the height passes through as given.
int Transformation::putMap(double e, double n, double h, MapCoo& out) {
  if (!std::isfinite(e) || !std::isfinite(n)) return refuse("point outside the projection's domain");
  x = e;
  y = n;
  z = h;
  out.setValues(e, n, h);
  error = "";
  return 1;
}

int Transformation::putGeo(double lam, double ph, double h, GeoCoo& out) {
  if (!std::isfinite(lam) || !std::isfinite(ph)) return refuse("point outside the projection's domain");
  lambda = lam;
  phi = ph;
  height = h;
  out.setValues(lam, ph, h);
  error = "";
  return 1;
}

int Transformation::putCart(double x_, double y_, double z_, CartCoo& out) {
  if (!std::isfinite(x_) || !std::isfinite(y_) || !std::isfinite(z_)) return refuse("coordinate not finite");
  x = x_;
  y = y_;
  z = z_;
  out.setValues(x_, y_, z_);
  error = "";
  return 1;
}

EllipsoidTransformation::EllipsoidTransformation(const Ellipsoid& el) : ell(el) {
  const double a = ell.a, b = ell.b;
  e2 = 1.0 - (b * b) / (a * a);
  // The negated comparisons also catch a NaN axis. The constructor runs on after a failure and the
  // helpers read these values, so e2 falls back to 0 to keep the roots and series constants
  // finite.
  if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
    invalidate("invalid ellipsoid: both axes must be positive");
    e2 = 0.0;
  } else if (e2 < 0.0) {
    invalidate("invalid ellipsoid: e2<0 (semi-minor axis exceeds semi-major axis)");
    e2 = 0.0;
  }
  e = std::sqrt(e2);
  e3 = e * e2;
  e4 = e2 * e2;
  e5 = e2 * e * e2;
  e6 = e2 * e2 * e2;
  e7 = e2 * e5;
  e8 = e2 * e6;
  ee2 = valid ? (a * a) / (b * b) - 1.0 : 0.0;
  const double r = std::sqrt(1.0 - e2);
  // r equals b / a, so e_1 is (a - b) / (a + b), a small number that makes the footpoint series
  // converge fast: e2 = 0.0067 gives r = 0.99664 and e_1 = 0.00168.
  e_1 = (1.0 - r) / (1.0 + r);
  e2_1 = e_1 * e_1;
  e3_1 = e2_1 * e_1;
  e4_1 = e3_1 * e_1;
}

void EllipsoidTransformation::requireEccentricity() {
  // An invalid ellipsoid also ends up with e = 0; without the test of valid it would be reported
  // as a sphere.
  if (valid && e == 0.0) invalidate("the formulas of this projection need an ellipsoid, not a sphere");
}

int EllipsoidTransformation::geoToLoc(const GeoCoo& in, CartCoo& out) {
  if (!valid) return 0;
  double lam = in.lambda(), ph = in.phi();
  if (lam < -PI) lam += TWO_PI;
  if (lam > PI) lam -= TWO_PI;
  if (ph < -HALF_PI) ph = -PI - ph;
  if (ph > HALF_PI) ph = PI - ph;
  const double s = std::sin(ph), c = std::cos(ph);
  const double N = ell.a / std::sqrt(1.0 - e2 * s * s);
  const double h = in.height();
  // At a pole N (1 - e2) comes to b, so z is there the semi-minor axis plus the height.
  return putCart((N + h) * c * std::cos(lam), (N + h) * c * std::sin(lam), (N * (1.0 - e2) + h) * s, out);
}

int EllipsoidTransformation::locToGeo(const CartCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double a = ell.a, b = ell.b;
  const double px = in.x(), py = in.y(), pz = in.z();
  const double p = std::sqrt(px * px + py * py);
  if (p == 0.0) {
    // On the polar axis the longitude is undefined; the pole's own is 0.
    if (pz == 0.0) return refuse("the earth's centre has no geographic coordinate");
    return putGeo(0.0, pz > 0 ? HALF_PI : -HALF_PI, std::fabs(pz) - b, out);
  }
  // The latitude comes in one step, without iteration. theta is the reduced latitude, exact for a
  // point on the ellipsoid, and its cubed sine and cosine correct pz and p for the flattening.
  // With a = b both corrections vanish and ph is atan(pz / p).
  const double theta = std::atan(pz * a / (p * b));
  const double st = std::sin(theta), ct = std::cos(theta);
  const double ph = std::atan((pz + ee2 * b * st * st * st) / (p - e2 * a * ct * ct * ct));
  const double lam = std::atan2(py, px);
  const double sp = std::sin(ph);
  const double N = a / std::sqrt(1.0 - e2 * sp * sp);
  return putGeo(lam, ph, p / std::cos(ph) - N, out);
}

SphereTransformation::SphereTransformation(double r) : radius(r) {
  if (!(r > 0.0) || !std::isfinite(r)) invalidate("invalid sphere: the radius must be positive");
}

int SphereTransformation::geoToLoc(const GeoCoo& in, CartCoo& out) {
  if (!valid) return 0;
  const double r = in.height() + radius;
  const double ph = in.phi(), lam = in.lambda();
  return putCart(r * std::cos(ph) * std::cos(lam), r * std::cos(ph) * std::sin(lam), r * std::sin(ph), out);
}

int SphereTransformation::locToGeo(const CartCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double p = std::hypot(in.x(), in.y());
  if (p == 0.0 && in.z() == 0.0) return refuse("the earth's centre has no geographic coordinate");
  // atan2 with a distance p of zero gives the pole itself, so the axis needs no case of its own
  // and only the centre is refused.
  return putGeo(std::atan2(in.y(), in.x()), std::atan2(in.z(), p), std::sqrt(in.z() * in.z() + p * p) - radius, out);
}

SEQ3_5::SEQ3_5(const EllipsoidTransformation* t) {
  const double e2 = t->e2, e4 = t->e4, e6 = t->e6, e8 = t->e8;
  c_1 = e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0;
  c_2 = 7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0;
  c_3 = 7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0;
  c_4 = 4279.0 * e8 / 161280.0;
}
double SEQ3_5::EQ3_5(double chi) const {
  double s, c;
  ::sincos(chi, &s, &c);
  return EQ3_5(chi, s, c);
}

double SEQ3_5::EQ3_5(double chi, double s, double c) const {
  return chi + clenshaw::sines4(c_1, c_2, c_3, c_4, s, c);
}

EEQ3_12::EEQ3_12(const EllipsoidTransformation* t) {
  c_1 = 1.0 - t->e2;
  c_2 = t->e2;
  c_3 = 2.0 * t->e;
  c_4 = t->e;
}
double EEQ3_12::EQ3_12(double s) const {
  // ln((1 - e s)/(1 + e s)) / (2e) written as -atanh(e s)/e, which keeps its
  // precision for small eccentricities. A sphere (e = 0) is refused by the
  // projections before they get here.
  if (c_4 == 0.0) return 2.0 * s;
  // At s = 1 the factor c_1 cancels the first denominator, so q at the pole is 1 + (1 - e^2)
  // atanh(e) / e, a little under 2.
  return c_1 * (s / (1.0 - c_2 * s * s) + std::atanh(c_4 * s) / c_4);
}

double EEQ3_12::latitudeOfQ(double q, double start) const {
  double s, c;
  ::sincos(start, &s, &c);
  return latitudeOfQ(q, start, s, c);
}

// Newton's method for q(phi) = q. s and c must be the sine and cosine of start; they are not
// checked. On a sphere start is returned unchanged, so it must already be the answer. After eight
// steps the last latitude is returned without any sign of failure.
double EEQ3_12::latitudeOfQ(double q, double start, double s, double c) const {
  if (c_4 == 0.0) return start;
  double ph = start;
  const double qc = q / c_1, inv_e = 1.0 / c_4;
  // atanh(e sin phi), by its series, then carried along the steps by the
  // addition theorem atanh(a) - atanh(b) = atanh((a - b)/(1 - ab)).
  double t = c_4 * s * clenshaw::atanhRatio(c_4 * s);
  for (int i = 0; i < 8; ++i) {
    // The derivative vanishes at the poles, where the start is already exact.
    if (std::fabs(c) < 1e-12) break;
    // (q - q(phi)) / q'(phi) with q' = 2 (1 - e^2) cos phi / w^2.
    const double w = 1.0 - c_2 * s * s;
    // Since q(phi) / c_1 is s / w + t / e, multiplying the residual by w leaves a single division.
    const double step = w * (w * (qc - t * inv_e) - s) / (2.0 * c);
    ph += step;
    // The next step would be about f''/(2f') times this one squared, with
    // f''/f' = sin phi (4 e^2 cos phi / w - 1 / cos phi) (taken before the
    // step, which hardly moves it): once that is below 1e-15 rad it could
    // not change the latitude beyond rounding.
    const double ac = std::fabs(c);
    if (std::fabs(step) <= 1e-12 || 0.5 * std::fabs(s) * (w + 4.0 * c_2 * ac * ac) * step * step <= 1e-15 * ac * w)
      break;
    // turn overwrites s, but the addition theorem below needs the sine from before and after the
    // step.
    const double s0 = s;
    double ds;
    clenshaw::turn(step, ph, &s, &c, &ds);
    t += clenshaw::atanhOfSmall(c_4 * ds / (1.0 - c_2 * s0 * s));
  }
  return ph;
}

// CylEqualArea::mapToGeo writes out the same three coefficients, so a change here must be made
// there too.
SEQ3_18::SEQ3_18(const EllipsoidTransformation* t) {
  const double e2 = t->e2, e4 = t->e4, e6 = t->e6;
  c_1 = e2 / 3.0 + 31.0 * e4 / 180.0 + 517.0 * e6 / 5040.0;
  c_2 = 23.0 * e4 / 360.0 + 251.0 * e6 / 3780.0;
  c_3 = 761.0 * e6 / 45360.0;
}
double SEQ3_18::EQ3_18(double beta) const {
  double s, c;
  ::sincos(beta, &s, &c);
  return EQ3_18(beta, s, c);
}

double SEQ3_18::EQ3_18(double beta, double s, double c) const { return beta + clenshaw::sines3(c_1, c_2, c_3, s, c); }

// sinbeta must lie within -1 to 1, otherwise the results are NaN. The two outputs first hold the
// sine and cosine of beta, which the series needs, and are then turned to those of the returned
// latitude.
double SEQ3_18::fromAuthalic(double sinbeta, double* sinphi, double* cosphi) const {
  const double beta = std::asin(sinbeta);
  *sinphi = sinbeta;
  *cosphi = std::sqrt((1.0 - sinbeta) * (1.0 + sinbeta));
  const double ph = EQ3_18(beta, *sinphi, *cosphi);
  // The series moves the latitude by at most about e^2/3 (0.0023 rad).
  clenshaw::turn(ph - beta, ph, sinphi, cosphi);
  return ph;
}

SEQ3_21::SEQ3_21(const EllipsoidTransformation* t) {
  const double e2 = t->e2, e4 = t->e4, e6 = t->e6;
  // The sine terms vanish at the equator and the poles, so the arc from equator to pole is a * c_1
  // * pi / 2.
  c_1 = 1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0;
  c_2 = 3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0;
  c_3 = 15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0;
  c_4 = 35.0 * e6 / 3072.0;
  a = t->ell.a;
}
double SEQ3_21::EQ3_21(double phi) const {
  double s, c;
  ::sincos(phi, &s, &c);
  return EQ3_21(phi, s, c);
}

double SEQ3_21::EQ3_21(double phi, double s, double c) const {
  return a * (c_1 * phi + clenshaw::sines3(-c_2, c_3, -c_4, s, c));
}

double SEQ3_21::latitudeOfM(double M, double start) const {
  double s, c;
  ::sincos(start, &s, &c);
  return latitudeOfM(M, start, &s, &c);
}

// sinphi and cosphi go both ways: they must hold the sine and cosine of start on entry and hold
// those of the result on return, which Bonne::mapToGeo uses directly. An M beyond the pole's gives
// a latitude beyond 90 degrees, which the caller must refuse.
double SEQ3_21::latitudeOfM(double M, double start, double* sinphi, double* cosphi) const {
  double ph = start, s = *sinphi, c = *cosphi;
  const double m = M / a;
  for (int i = 0; i < 8; ++i) {
    // M/a and its derivative from one Clenshaw pass each over the sine and
    // cosine of the latitude: no trigonometric call per step.
    const double slope = c_1 + clenshaw::cosines3(-2 * c_2, 4 * c_3, -6 * c_4, s, c);
    const double step = (m - c_1 * ph - clenshaw::sines3(-c_2, c_3, -c_4, s, c)) / slope;
    ph += step;
    // The turn must come before the exit test, because the sine and cosine handed back have to
    // match the final ph. With c_2 near 0.0025 a step of 1e-7 rad is already the last.
    clenshaw::turn(step, ph, &s, &c);
    // The next step would be about M''/(2M') times this one squared, and
    // |M''/(2M')| stays below 4 c_2 (0.01, twice its largest value): once
    // that is below 1e-15 rad it could not change the latitude beyond
    // rounding.
    if (std::fabs(step) <= 1e-12 || 4.0 * c_2 * step * step <= 1e-15) break;
  }
  *sinphi = s;
  *cosphi = c;
  return ph;
}

SEQ3_26::SEQ3_26(const EllipsoidTransformation* t) {
  c_1 = 3.0 * t->e_1 / 2.0 - 27.0 * t->e3_1 / 32.0;
  c_2 = 21.0 * t->e2_1 / 16.0 - 55.0 * t->e4_1 / 32.0;
  c_3 = 151.0 * t->e3_1 / 96.0;
  c_4 = 1097.0 * t->e4_1 / 512.0;
}
double SEQ3_26::EQ3_26(double mu) const {
  double s, c;
  ::sincos(mu, &s, &c);
  return EQ3_26(mu, s, c);
}

double SEQ3_26::EQ3_26(double mu, double s, double c) const {
  return mu + clenshaw::sines4(c_1, c_2, c_3, c_4, s, c);
}

double SEQ3_26::footpoint(double mu, double* sinphi, double* cosphi) const {
  ::sincos(mu, sinphi, cosphi);
  const double ph = EQ3_26(mu, *sinphi, *cosphi);
  // The series moves the latitude by at most 3 e_1 / 2 (0.0025 rad on WGS84).
  clenshaw::turn(ph - mu, ph, sinphi, cosphi);
  return ph;
}

SEQ7_19::SEQ7_19(const EllipsoidTransformation* t) {
  // Unlike the c_1 of SEQ3_21 this one includes the factor a, so it is a length per radian.
  c_1 = t->ell.a * (1.0 - t->e2 / 4.0 - 3.0 * t->e4 / 64.0 - 5.0 * t->e6 / 256.0);
}

// Derivative of the SEQ3_21 series divided by a: the sine coefficients reappear multiplied by 2, 4
// and 6. Polyconic::mapToGeo uses both in one Newton step, so they must be changed together.
EEQ18_17::EEQ18_17(const EllipsoidTransformation* t) {
  const double e2 = t->e2, e4 = t->e4, e6 = t->e6;
  c_1 = 1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0;
  c_2 = 2.0 * (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0);
  c_3 = 4.0 * (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0);
  c_4 = 6.0 * 35.0 * e6 / 3072.0;
}
double EEQ18_17::EQ18_17(double phi) const {
  double s, c;
  ::sincos(phi, &s, &c);
  return EQ18_17(s, c);
}

double EEQ18_17::EQ18_17(double s, double c) const { return c_1 + clenshaw::cosines3(-c_2, c_3, -c_4, s, c); }

// Radius of the parallel divided by a: 1 at the equator and 0 at a pole, where Bonne::mapToGeo
// could not divide by it.
double EQ14_15(double sinphi, double cosphi, double e2) { return cosphi / std::sqrt(1.0 - e2 * sinphi * sinphi); }

double EQ15_9A(double sinphi, double e) {
  // Runs from 1 at the equator down to 0 at sinphi = 1; at sinphi = -1 the first division is by
  // zero and the result is infinite.
  return std::sqrt((1.0 - sinphi) / (1.0 + sinphi) * std::pow((1.0 + e * sinphi) / (1.0 - e * sinphi), e));
}

double signum(double v) { return v > 0 ? 1.0 : -1.0; }

namespace cartoprint {
namespace {
// The sign is tested before the cast, since a negative offset would become a huge count of spaces.
std::ostream& line(std::ostream& os, int offset, const char* label) {
  return os << std::string(offset > 0 ? static_cast<std::size_t>(offset) : 0u, ' ') << label;
}
}  // namespace
void type(std::ostream& os, int offset, const char* name) {
  line(os, offset, "Projection Type: ") << (name ? name : "") << std::endl;
}
void angle(std::ostream& os, int offset, const char* label, double rad, const char* unit) {
  line(os, offset, label) << rad * 180.0 / PI << unit << std::endl;
}
void metres(std::ostream& os, int offset, const char* label, double m) {
  line(os, offset, label) << m << " [m]" << std::endl;
}
void plain(std::ostream& os, int offset, const char* label, double v) { line(os, offset, label) << v << std::endl; }
// Angles come in radians and are printed in degrees. Labels bring their own padding, 17 characters
// in all, to keep the values in one column.
void twoAngles(std::ostream& os, int offset, const char* name, const char* label1, double rad1, const char* label2,
               double rad2, double fe, double fn) {
  type(os, offset, name);
  angle(os, offset, label1, rad1);
  angle(os, offset, label2, rad2);
  metres(os, offset, "False Easting  : ", fe);
  metres(os, offset, "False Northing : ", fn);
}
}  // namespace cartoprint
