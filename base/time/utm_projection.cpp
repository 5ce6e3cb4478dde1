/*
 * Converts longitude and latitude to grid coordinates and back by truncated series, turns them
 * into earth-centred coordinates, and shifts such coordinates between datums. ComputeDerived must
 * run after a, b or a Helmert parameter is set, because the conversions read its results; until
 * then mu_divisor is 0 and GridToGeo would divide by it. GeoToGrid and GridToGeo share k0, lon0
 * and the false origin, so these must be the same in both directions.
 */
#include "base/time/utm_projection.h"

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// Latitudes beyond a pole come back over it.
double FoldLatitude(double phi) {
  // 100 degrees becomes 80 and -100 becomes -80. A single fold covers values up to 270 degrees
  // either way.
  if (phi > kPi / 2) return kPi - phi;
  if (phi < -kPi / 2) return -phi - kPi;
  return phi;
}

// Takes off whole turns until the value lies within -pi to pi, both ends included: 190 degrees
// becomes -170.
double WrapLongitude(double lambda) {
  while (lambda < -kPi) lambda += 2 * kPi;
  while (lambda > kPi) lambda -= 2 * kPi;
  return lambda;
}

}  // namespace

// Zones are 6 degrees wide, so zone 1 spans -180 to -174 and the -183 puts its meridian in the
// middle.
double UTM_PROJECTION::ZoneCentralMeridian(int zone) { return (6.0 * zone - 183.0) * kPi / 180.0; }

void UTM_PROJECTION::ComputeDerived() {
  // Everything up to J4 follows from e2, so it comes first. With a equal to b it is 0, A0 is 1 and
  // the other series coefficients vanish, leaving the arc a * phi.
  e2 = (a * a - b * b) / (a * a);
  ep2 = e2 / (1 - e2);
  m0 = 0;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  A0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
  A2 = 3.0 / 8 * e2 + 3.0 / 32 * e4 + 45.0 / 1024 * e6;
  A4 = 15.0 / 256 * e4 + 45.0 / 1024 * e6;
  A6 = 35.0 / 3072 * e6;
  const double root = std::sqrt(1 - e2);
  e1 = (1 - root) / (1 + root);
  e1_2 = e1 * e1;
  e1_3 = e1_2 * e1;
  e1_4 = e1_3 * e1;
  mu_divisor = a * A0;
  J1 = 3.0 / 2 * e1 - 27.0 / 32 * e1_3;
  J2 = 21.0 / 16 * e1_2 - 55.0 / 32 * e1_4;
  J3 = 151.0 / 96 * e1_3;
  J4 = 1097.0 / 512 * e1_4;
  translation_only =
      helmert_alpha == 0 && helmert_betha == 0 && helmert_gamma == 0 && helmert_scale == 0;
  // Without rotation and scale, R and scale_factor keep their earlier values; HelmertTransform
  // does not read them in that case.
  if (!translation_only) {
    scale_factor = 1 + helmert_scale;
    const double ca = std::cos(helmert_alpha), sa = std::sin(helmert_alpha);
    const double cb = std::cos(helmert_betha), sb = std::sin(helmert_betha);
    const double cg = std::cos(helmert_gamma), sg = std::sin(helmert_gamma);
    // The product of three axis rotations, x (alpha) applied first, then y (betha), then z
    // (gamma). The signs turn the axes rather than the point: gamma of 90 degrees alone takes (1,
    // 0, 0) to (0, -1, 0).
    R[0][0] = cb * cg;
    R[0][1] = ca * sg + sa * sb * cg;
    R[0][2] = sa * sg - ca * sb * cg;
    R[1][0] = -cb * sg;
    R[1][1] = ca * cg - sa * sb * sg;
    R[1][2] = sa * cg + ca * sb * sg;
    R[2][0] = sb;
    R[2][1] = -sa * cb;
    R[2][2] = ca * cb;
  }
}

void UTM_PROJECTION::GeoToGrid(double& easting, double& northing, double lambda,
                               double phi) const {
  phi = FoldLatitude(phi);
  lambda = WrapLongitude(lambda);
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double N = a / std::sqrt(1 - e2 * s * s);
  const double tan_phi = std::tan(phi);
  const double T = tan_phi * tan_phi;
  const double C = ep2 * c * c;
  // The difference of two wrapped longitudes can still exceed half a turn: -179 against a central
  // meridian of 177 gives -356, which becomes 4. One step is enough while lon0 itself lies within
  // -pi to pi.
  double d = lambda - lon0;
  if (d < -kPi) d += 2 * kPi;
  if (d > kPi) d -= 2 * kPi;
  const double A = d * c;
  const double A2_ = A * A, A3 = A2_ * A, A4_ = A3 * A, A5 = A4_ * A, A6_ = A5 * A;
  // Meridian arc from the equator to phi. On the central meridian A is 0, so the northing is k0 *
  // (M - m0) plus the false northing.
  const double M =
      a * (A0 * phi - A2 * std::sin(2 * phi) + A4 * std::sin(4 * phi) - A6 * std::sin(6 * phi));
  easting = k0 * N *
                (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120) +
            false_easting;
  northing = k0 * (M - m0 +
                   N * tan_phi *
                       (A2_ / 2 + (5 - T + 9 * C + 4 * C * C) * A4_ / 24 +
                        (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6_ / 720)) +
             false_northing;
}

void UTM_PROJECTION::GridToGeo(double& lambda, double& phi, double easting,
                               double northing) const {
  // Undoes false northing and scale to recover the meridian arc, then divides by a * A0 to get the
  // angle the footpoint series starts from.
  const double mu = ((northing - false_northing) / k0 + m0) / mu_divisor;
  // Footpoint latitude: the point on the central meridian with this northing. The terms in D below
  // correct it for the distance from that meridian; with D at 0, phi1 and lon0 are the result.
  const double phi1 = mu + J1 * std::sin(2 * mu) + J2 * std::sin(4 * mu) + J3 * std::sin(6 * mu) +
                      J4 * std::sin(8 * mu);
  const double s1 = std::sin(phi1);
  const double c1 = std::cos(phi1);
  const double w = 1 - e2 * s1 * s1;
  const double N1 = a / std::sqrt(w);
  const double R1 = a * (1 - e2) / (w * std::sqrt(w));
  const double tan1 = std::tan(phi1);
  const double T1 = tan1 * tan1;
  const double C1 = ep2 * c1 * c1;
  const double D = (easting - false_easting) / (N1 * k0);
  const double D2 = D * D, D3 = D2 * D, D4 = D3 * D, D5 = D4 * D, D6 = D5 * D;
  phi = phi1 - (N1 * tan1 / R1) *
                   (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                    (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D6 / 720);
  phi = FoldLatitude(phi);
  lambda = lon0 + (D - (1 + 2 * T1 + C1) * D3 / 6 +
                   (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
                      c1;
  // Near the date line the sum can pass 180 degrees: 177 plus 4 becomes -179.
  lambda = WrapLongitude(lambda);
}

void UTM_PROJECTION::GeoToCartesian(double& x, double& y, double& z, double lambda, double phi,
                                    double h) const {
  const double s = std::sin(phi);
  const double N = a / std::sqrt(1 - e2 * s * s);
  x = (N + h) * std::cos(phi) * std::cos(lambda);
  y = (N + h) * std::cos(phi) * std::sin(lambda);
  // The factor 1 - e2 accounts for the flattening: at a pole with h = 0, N is a * a / b and z
  // comes out as b.
  z = (N * (1 - e2) + h) * s;
}

void UTM_PROJECTION::HelmertTransform(double& x_out, double& y_out, double& z_out, double x,
                                      double y, double z) const {
  if (translation_only) {
    x_out = x + helmert_dx;
    y_out = y + helmert_dy;
    z_out = z + helmert_dz;
    return;
  }
  // Rotation and scale act before the translation, so the offsets are not scaled. The inputs are
  // copies, so the outputs may be the caller's same variables.
  x_out = scale_factor * (R[0][0] * x + R[0][1] * y + R[0][2] * z) + helmert_dx;
  y_out = scale_factor * (R[1][0] * x + R[1][1] * y + R[1][2] * z) + helmert_dy;
  z_out = scale_factor * (R[2][0] * x + R[2][1] * y + R[2][2] * z) + helmert_dz;
}
