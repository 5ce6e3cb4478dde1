/*
 * Converts between geographic and map coordinates for the Mercator projection, on an ellipsoid and
 * on a sphere, and for the transverse Mercator. Each conversion first checks that the projection
 * is valid, computes offsets from the central meridian and the origin, and passes the result with
 * the false easting and northing to putMap, or the angles to putGeo. The ellipsoidal inverses get
 * the latitude through series from the EQ base classes, while the sphere has a closed form both
 * ways.
 */
#include "carto/proj/mercator.h"

#include <cmath>

namespace {
const char* const POLE = "the projection is not defined at a pole";
const char* const LATITUDE = "latitude outside -90 to 90 degrees";
}  // namespace

// The ellipsoid base is declared first and so is constructed before SEQ3_5 receives this; swapping
// the bases would hand over an object without its ellipsoid.
Mercator::Mercator(const Ellipsoid& el, const MercatorParameters& p)
    : CylinderEllipsoidTransformation(el), SEQ3_5(this), par(p) {}

int Mercator::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi();
  // Written as a negated comparison so that a NaN latitude is refused too.
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  const double s = std::sin(ph);
  // Close to a pole the sine rounds to exactly 1 although the latitude is still in range, and
  // atanh(1) is infinite. Testing the sine instead of the angle catches that.
  if (!(std::fabs(s) < 1.0)) return refuse(POLE);
  const double a = ell.a;
  const double xm = a * (in.lambda() - par.lambda_null);
  // (a/2) ln((1+s)/(1-s) ((1-es)/(1+es))^e) in its well-conditioned form.
  const double ym = a * (std::atanh(s) - e * std::atanh(e * s));
  return putMap(par.false_easting + xm, par.false_northing + ym, in.height(), out);
}

int Mercator::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double a = ell.a;
  const double t = std::exp(-(in.northing() - par.false_northing) / a);
  // chi is the conformal latitude. A northing equal to the false northing gives t = 1, the arc
  // tangent is pi/4 and chi is 0, the equator; EQ3_5 then turns chi into the geodetic latitude.
  const double chi = HALF_PI - 2.0 * std::atan(t);
  return putGeo((in.easting() - par.false_easting) / a + par.lambda_null, EQ3_5(chi), in.height(), out);
}

void Mercator::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  // This line has no blank before its unit.
  cartoprint::angle(os, offset, "Lambda 0       : ", par.lambda_null, "[deg]");
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}

MercatorSphere::MercatorSphere(double r, const MercatorParameters& p) : CylinderSphereTransformation(r), par(p) {}

int MercatorSphere::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi();
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  if (!(std::fabs(std::sin(ph)) < 1.0)) return refuse(POLE);
  return putMap(par.false_easting + radius * (in.lambda() - par.lambda_null),
                par.false_northing + radius * std::atanh(std::sin(ph)), in.height(), out);
}

int MercatorSphere::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  // On a sphere the conformal latitude is the latitude itself, so no series follows.
  const double ph = HALF_PI - 2.0 * std::atan(std::exp(-(in.northing() - par.false_northing) / radius));
  return putGeo(par.lambda_null + (in.easting() - par.false_easting) / radius, ph, in.height(), out);
}

TransverseMercator::TransverseMercator(const Ellipsoid& el, const TransverseMercatorParameters& p)
    : CylinderEllipsoidTransformation(el), SEQ3_21(this), SEQ3_26(this), SEQ7_19(this), par(p) {
  // The meridian distance of the origin is computed once; both directions count northings from it.
  M_null = EQ3_21(par.phi_null);
  // Checked only while still valid, so an earlier reason is kept. The inverse divides by k_null.
  if (valid && !(par.k_null > 0.0)) invalidate("the scale factor must be positive");
}

int TransverseMercator::geoToMap(const GeoCoo& in, MapCoo& out) {
  if (!valid) return 0;
  const double ph = in.phi();
  if (!(std::fabs(ph) <= HALF_PI)) return refuse(LATITUDE);
  double s, c;
  ::sincos(ph, &s, &c);
  const double N = ell.a / std::sqrt(1.0 - e2 * s * s);
  const double M = EQ3_21(ph, s, c);
  double dl = in.lambda() - par.lambda_null;
  // Brings the difference back across the 180 degree meridian: with the central meridian at 177
  // and a point at -179 degrees, dl is -356 and becomes 4 degrees.
  if (std::fabs(dl) > PI) dl -= TWO_PI * signum(dl);
  const double A = dl * c, T = (s * s) / (c * c), C = ee2 * c * c;
  const double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A;
  const double k0 = par.k_null;
  const double xm = k0 * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ee2) * A5 / 120);
  // N tan(phi) A^2 = N sin(phi) cos(phi) dl^2: finite at the poles too.
  const double NtA2 = N * s * c * dl * dl;
  const double ym =
      k0 *
      (M - M_null +
       NtA2 * (0.5 + (5 - T + 9 * C + 4 * C * C) * A2 / 24 + (61 - 58 * T + T * T + 600 * C - 330 * ee2) * A4 / 720));
  return putMap(par.false_easting + xm, par.false_northing + ym, in.height(), out);
}

int TransverseMercator::mapToGeo(const MapCoo& in, GeoCoo& out) {
  if (!valid) return 0;
  const double k0 = par.k_null;
  // Undoes the scale and the false northing, giving the meridian distance from the equator that
  // the footpoint search needs.
  const double M = M_null + (in.northing() - par.false_northing) / k0;
  // The footpoint latitude: the series, then Newton steps on the meridian
  // distance, which also give its sine and cosine.
  double s, c;
  const double start = footpoint(EQ7_19(M), &s, &c);
  const double phi1 = latitudeOfM(M, start, &s, &c);
  // This guard must precede the divisions by the cosine c, in t and in the longitude; a NaN
  // latitude fails it as well.
  if (!(std::fabs(phi1) < HALF_PI)) return refuse(POLE);
  const double t = s / c;
  const double C1 = ee2 * c * c, T1 = t * t;
  const double w = 1.0 - e2 * s * s;
  const double N1 = ell.a / std::sqrt(w);
  // N1 and R1 are the radii of curvature across and along the meridian at the footpoint; w is
  // shared by both, with R1 taking its power 3/2.
  const double R1 = ell.a * (1.0 - e2) / (w * std::sqrt(w));
  const double D = (in.easting() - par.false_easting) / (N1 * k0);
  const double D2 = D * D, D3 = D2 * D, D4 = D2 * D2, D5 = D4 * D, D6 = D4 * D2;
  const double ph =
      phi1 - (N1 * t / R1) * (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ee2) * D4 / 24 +
                              (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ee2 - 3 * C1 * C1) * D6 / 720);
  const double lam =
      par.lambda_null +
      (D - (1 + 2 * T1 + C1) * D3 / 6 + (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ee2 + 24 * T1 * T1) * D5 / 120) / c;
  return putGeo(lam, ph, in.height(), out);
}

void TransverseMercator::printConstants(std::ostream& os, int offset) {
  cartoprint::type(os, offset, typeName());
  cartoprint::angle(os, offset, "Lambda 0       : ", par.lambda_null);
  cartoprint::angle(os, offset, "Phi 0          : ", par.phi_null);
  cartoprint::plain(os, offset, "k 0            : ", par.k_null);
  cartoprint::metres(os, offset, "False Easting  : ", par.false_easting);
  cartoprint::metres(os, offset, "False Northing : ", par.false_northing);
}
