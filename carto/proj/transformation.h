// The projection interface, the reference surfaces (ellipsoid, sphere) with
// their conversion to earth-centred cartesian coordinates, and the equation
// classes of the projection formulas (named after the equation numbers of
// USGS Professional Paper 1395).
//
// A projection keeps the result of its last conversion in its members, so one
// object serves one thread at a time. Conversions answer 1 when they wrote a
// result and 0 when they refused: an object whose constants could not be
// built (isValid() is 0), or a point at a singularity or outside the
// projection's domain. lastError() then names the reason; the output is left
// untouched.
#pragma once

#include <cmath>
#include <ostream>

#include "carto/proj/coordinates.h"

inline constexpr double PI = 3.141592653589793;
inline constexpr double HALF_PI = PI / 2.0;
inline constexpr double QUARTER_PI = PI / 4.0;
inline constexpr double TWO_PI = 2.0 * PI;

inline constexpr const char* MERCATOR = "Mercator";
inline constexpr const char* TRANSVERSE_MERCATOR = "Transverse Mercator";
inline constexpr const char* OBLIQUE_MERCATOR = "Oblique Mercator";
inline constexpr const char* HOTINE_OBLIQUE_MERCATOR = "Hotine Oblique Mercator";
inline constexpr const char* SWISS_POLYNOMIAL = "Swiss Polynomial";
inline constexpr const char* CYLINDRICAL_EQUAL_AREA = "Cylindrical Equal Area";
inline constexpr const char* EQUIDISTANT_CONIC = "Equidistant Conic";
inline constexpr const char* LAMBERT_CONFORMAL = "Lambert Conformal Conic (Secant)";
inline constexpr const char* LAMBERT_CONFORMAL_CONIC_TANGENT = "Lambert Conformal Conic (Tangent)";
inline constexpr const char* ALBERS_EQUAL_AREA_CONIC = "Albers Equal Area Conic";
inline constexpr const char* POLYCONIC = "Polyconic";
inline constexpr const char* BONNE = "Bonne";
inline constexpr const char* OBLIQUE_STEREOGRAPHIC = "Oblique Stereographic";
inline constexpr const char* POLAR_STEREOGRAPHIC = "Polar Stereographic";
inline constexpr const char* LAMBERT_AZIMUTHAL_EQUAL_AREA = "Lambert Azimuthal Equal Area";

class Transformation {
 public:
  virtual ~Transformation() = default;
  virtual int mapToGeo(const MapCoo& in, GeoCoo& out) = 0;
  virtual int geoToMap(const GeoCoo& in, MapCoo& out) = 0;
  virtual int geoToLoc(const GeoCoo& in, CartCoo& out) = 0;
  virtual int locToGeo(const CartCoo& in, GeoCoo& out) = 0;
  virtual const char* typeName() { return nullptr; }
  virtual void printConstants(std::ostream& os, int offset) = 0;

  int isValid() const { return valid; }
  // Why the object or its last conversion refused; "" when nothing was refused.
  const char* lastError() const { return error; }

 protected:
  // Marks the object as unusable; every conversion then answers 0.
  void invalidate(const char* why) {
    valid = 0;
    error = why;
  }
  int refuse(const char* why) {
    error = why;
    return 0;
  }
  // Store a map or geographic result, refusing results that are not finite.
  int putMap(double e, double n, double h, MapCoo& out);
  int putGeo(double lam, double ph, double h, GeoCoo& out);
  int putCart(double x_, double y_, double z_, CartCoo& out);

  double x = 0.0, y = 0.0, z = 0.0;
  double lambda = 0.0, phi = 0.0, height = 0.0;
  int valid = 1;
  const char* error = "";
};

class EllipsoidTransformation : public Transformation {
 public:
  explicit EllipsoidTransformation(const Ellipsoid& e);
  int mapToGeo(const MapCoo&, GeoCoo&) override { return refuse("no map projection"); }
  int geoToMap(const GeoCoo&, MapCoo&) override { return refuse("no map projection"); }
  int geoToLoc(const GeoCoo& in, CartCoo& out) override;
  int locToGeo(const CartCoo& in, GeoCoo& out) override;
  void printConstants(std::ostream&, int) override {}

  // Refuses an ellipsoid that is a sphere, for formulas that divide by the
  // eccentricity.
  void requireEccentricity();

  Ellipsoid ell;
  double e2, e, e3, e4, e5, e6, e7, e8;
  double ee2;
  double e_1, e2_1, e3_1, e4_1;
};

class SphereTransformation : public Transformation {
 public:
  explicit SphereTransformation(double r);
  int geoToLoc(const GeoCoo& in, CartCoo& out) override;
  int locToGeo(const CartCoo& in, GeoCoo& out) override;
  void printConstants(std::ostream&, int) override {}

  double radius;
};

class CylinderEllipsoidTransformation : public EllipsoidTransformation {
 public:
  explicit CylinderEllipsoidTransformation(const Ellipsoid& e) : EllipsoidTransformation(e) {}
};
class ConeEllipsoidTransformation : public EllipsoidTransformation {
 public:
  explicit ConeEllipsoidTransformation(const Ellipsoid& e) : EllipsoidTransformation(e) {}
};
class PlaneEllipsoidTransformation : public EllipsoidTransformation {
 public:
  explicit PlaneEllipsoidTransformation(const Ellipsoid& e) : EllipsoidTransformation(e) {}
};
class CylinderSphereTransformation : public SphereTransformation {
 public:
  explicit CylinderSphereTransformation(double r) : SphereTransformation(r) {}
};
class ConeSphereTransformation : public SphereTransformation {
 public:
  explicit ConeSphereTransformation(double r) : SphereTransformation(r) {}
};
class PlaneSphereTransformation : public SphereTransformation {
 public:
  explicit PlaneSphereTransformation(double r) : SphereTransformation(r) {}
};

class SnyderEquations {};
class Series : public SnyderEquations {};
class Exact : public SnyderEquations {};

// Latitude from conformal latitude.
class SEQ3_5 : public Series {
 public:
  explicit SEQ3_5(const EllipsoidTransformation* t);
  double EQ3_5(double chi) const;
  double EQ3_5(double chi, double sinchi, double coschi) const;
  double c_1, c_2, c_3, c_4;
};

// The authalic function q of sin(phi); undefined on a sphere.
class EEQ3_12 : public Exact {
 public:
  explicit EEQ3_12(const EllipsoidTransformation* t);
  double EQ3_12(double s) const;
  // The latitude whose q is the given value, by Newton steps from a start
  // (the series of the latitude from the authalic latitude) up to the step
  // after which the next one would change it by 1e-12 rad or less (by
  // 1e-15 rad or less by the quadratic convergence): the inverse then
  // agrees with the forward to rounding.
  double latitudeOfQ(double q, double start) const;
  // The same with the start's sine and cosine.
  double latitudeOfQ(double q, double start, double sinstart, double cosstart) const;
  double c_1, c_2, c_3, c_4;
};

// Latitude from authalic latitude.
class SEQ3_18 : public Series {
 public:
  explicit SEQ3_18(const EllipsoidTransformation* t);
  double EQ3_18(double beta) const;
  double EQ3_18(double beta, double sinbeta, double cosbeta) const;
  // EQ3_18 of the authalic latitude whose sine is given (-1 to 1), with the
  // sine and cosine of the result.
  double fromAuthalic(double sinbeta, double* sinphi, double* cosphi) const;
  double c_1, c_2, c_3;
};

// Meridian distance in metres. The series to e^6 differs from the exact
// meridian arc by up to 0.96 mm on WGS84 (at 70.5 degrees latitude), which
// every projection built on it inherits.
class SEQ3_21 : public Series {
 public:
  explicit SEQ3_21(const EllipsoidTransformation* t);
  double EQ3_21(double phi) const;
  // The same from the latitude's sine and cosine, without trigonometric calls.
  double EQ3_21(double phi, double sinphi, double cosphi) const;
  // The latitude whose meridian distance is M, by Newton steps from a start
  // (the footpoint series) up to the step after which the next one would
  // change it by 1e-12 rad or less (by 1e-15 rad or less by the quadratic
  // convergence), so that it inverts EQ3_21 to rounding. In the second form
  // *sinphi and *cosphi hold the start's sine and cosine on entry and the
  // result's on return.
  double latitudeOfM(double M, double start) const;
  double latitudeOfM(double M, double start, double* sinphi, double* cosphi) const;
  double c_1, c_2, c_3, c_4, a;
};

// Footpoint latitude from rectifying latitude.
class SEQ3_26 : public Series {
 public:
  explicit SEQ3_26(const EllipsoidTransformation* t);
  double EQ3_26(double mu) const;
  double EQ3_26(double mu, double sinmu, double cosmu) const;
  // EQ3_26(mu) with the sine and cosine of the result.
  double footpoint(double mu, double* sinphi, double* cosphi) const;
  double c_1, c_2, c_3, c_4;
};

// Rectifying latitude from meridian distance.
class SEQ7_19 : public Series {
 public:
  explicit SEQ7_19(const EllipsoidTransformation* t);
  double EQ7_19(double M) const { return M / c_1; }
  double c_1;
};

// dM/dphi divided by the semi-major axis.
class EEQ18_17 : public Exact {
 public:
  explicit EEQ18_17(const EllipsoidTransformation* t);
  double EQ18_17(double phi) const;
  // The same from the latitude's sine and cosine.
  double EQ18_17(double sinphi, double cosphi) const;
  double c_1, c_2, c_3, c_4;
};

// The trigonometric series of the equation classes, summed by Clenshaw's
// recurrence from the sine s and cosine c of the latitude phi alone (no
// further trigonometric call, the same values to rounding), and the small
// rotations with which Newton steps keep that sine and cosine.
namespace clenshaw {

// a1 sin 2phi + a2 sin 4phi + a3 sin 6phi (+ a4 sin 8phi), as b_1 sin 2phi
// with b_k = a_k + 2 cos 2phi b_(k+1) - b_(k+2).
inline double sines3(double a1, double a2, double a3, double s, double c) {
  const double x = 2.0 * (c - s) * (c + s);
  const double b2 = a2 + x * a3;
  const double b1 = a1 + x * b2 - a3;
  return b1 * 2.0 * s * c;
}

inline double sines4(double a1, double a2, double a3, double a4, double s, double c) {
  const double x = 2.0 * (c - s) * (c + s);
  const double b3 = a3 + x * a4;
  const double b2 = a2 + x * b3 - a4;
  const double b1 = a1 + x * b2 - b3;
  return b1 * 2.0 * s * c;
}

// a1 cos 2phi + a2 cos 4phi + a3 cos 6phi, as b_1 cos 2phi - b_2.
inline double cosines3(double a1, double a2, double a3, double s, double c) {
  const double c2 = (c - s) * (c + s), x = 2.0 * c2;
  const double b2 = a2 + x * a3;
  const double b1 = a1 + x * b2 - a3;
  return b1 * c2 - b2;
}

// The sine and cosine of phi, which has just moved by step from the angle
// of *s and *c: turned by a step below 5e-3 rad, else computed anew; also
// anew within 0.06 degrees of a pole, where the cosine's absolute rounding
// would weigh on iterations that divide by it. *ds, when given, receives
// the change of the sine without cancellation.
inline void turn(double step, double phi, double* s, double* c, double* ds = nullptr) {
  if (std::fabs(step) < 5e-3 && std::fabs(*c) > 1e-3) {
    // Taylor terms to step^6 and step^5: the first omitted ones are below
    // 1e-19, so the rotation is exact to rounding.
    const double d2 = step * step;
    const double cm1 = -d2 * (0.5 - d2 * (1.0 / 24.0 - d2 / 720.0));  // cos(step) - 1
    const double sd = step * (1.0 - d2 * (1.0 / 6.0 - d2 / 120.0));
    const double dsv = *s * cm1 + *c * sd;
    const double dcv = *c * cm1 - *s * sd;
    *s += dsv;
    *c += dcv;
    if (ds) *ds = dsv;
  } else {
    const double s0 = *s;
    ::sincos(phi, s, c);
    if (ds) *ds = *s - s0;
  }
}

// atanh(x), by its series for |x| below 1e-3 (exact to rounding there:
// x^7/7 < 1.5e-22).
inline double atanhOfSmall(double x) {
  if (std::fabs(x) >= 1e-3) return std::atanh(x);
  const double x2 = x * x;
  return x * (1.0 + x2 * (1.0 / 3.0 + x2 / 5.0));
}

// atanh(x)/x for the |x| <= e of an ellipsoid, by its power series in x^2
// (1 + x^2/3 + x^4/5 + ...): for |x| up to 0.1 the terms to x^16 leave
// less than 1e-19 relative; larger |x| take the function itself.
inline double atanhRatio(double x) {
  const double x2 = x * x;
  if (x2 > 0.01) return std::atanh(x) / x;
  double sum = 1.0 / 17.0;
  for (int k = 7; k >= 0; --k) sum = 1.0 / (2 * k + 1) + x2 * sum;
  return sum;
}

}  // namespace clenshaw

double EQ14_15(double sinphi, double cosphi, double e2);
double EQ15_9A(double sinphi, double e);
double signum(double v);

// Helpers for printConstants: the indentation and the common lines.
namespace cartoprint {
void type(std::ostream& os, int offset, const char* name);
void angle(std::ostream& os, int offset, const char* label, double rad, const char* unit = " [deg]");
void metres(std::ostream& os, int offset, const char* label, double m);
void plain(std::ostream& os, int offset, const char* label, double v);
// The type line, two angles and the false easting and northing.
void twoAngles(std::ostream& os, int offset, const char* name, const char* label1, double rad1, const char* label2,
               double rad2, double fe, double fn);
}  // namespace cartoprint
