// UTM_PROJECTION: one zone of the Universal Transverse Mercator projection on
// a reference ellipsoid (series to the sixth power of the longitude
// difference), earth-centred coordinates, and a seven-parameter Helmert
// datum shift. Angles in radians, lengths in metres. The conversions only
// read the record, so one projection serves many threads at once.
#pragma once

struct UTM_PROJECTION {
  double a = 0;       // semi-major axis
  double b = 0;       // semi-minor axis
  double e2 = 0;      // first eccentricity squared
  double ep2 = 0;     // second eccentricity squared
  double m0 = 0;      // meridian arc of the latitude of origin (the equator)
  double k0 = 0.9996; // scale on the central meridian
  double lon0 = 0;    // central meridian
  double A0 = 0, A2 = 0, A4 = 0, A6 = 0;  // meridian arc series
  double false_easting = 0;
  double false_northing = 0;  // one fixed value; hemispheres are not told apart
  double e1 = 0, e1_2 = 0, e1_3 = 0, e1_4 = 0;
  double mu_divisor = 0;  // a A0
  double J1 = 0, J2 = 0, J3 = 0, J4 = 0;  // footpoint latitude series
  bool translation_only = true;
  double helmert_alpha = 0, helmert_betha = 0, helmert_gamma = 0;  // rotations
  double helmert_dx = 0, helmert_dy = 0, helmert_dz = 0;           // translation
  double helmert_scale = 0;                                        // relative scale
  double scale_factor = 1;  // 1 + helmert_scale
  double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  // (6 zone - 183) degrees: zone 1 is -177, zone 32 is 9.
  static double ZoneCentralMeridian(int zone);

  // Derives every member that follows from a, b and the Helmert parameters;
  // k0, lon0 and the false origin stay as set.
  void ComputeDerived();

  void GeoToGrid(double& easting, double& northing, double longitude, double latitude) const;
  void GridToGeo(double& longitude, double& latitude, double easting, double northing) const;
  void GeoToCartesian(double& x, double& y, double& z, double longitude, double latitude,
                      double height) const;
  void HelmertTransform(double& x_out, double& y_out, double& z_out, double x, double y,
                        double z) const;

  // The same conversions for callers that pass the addresses of their
  // results.
  void GeoToGrid(double* easting, double* northing, double longitude, double latitude) const {
    GeoToGrid(*easting, *northing, longitude, latitude);
  }
  void GridToGeo(double* longitude, double* latitude, double easting, double northing) const {
    GridToGeo(*longitude, *latitude, easting, northing);
  }
  void GeoToCartesian(double* x, double* y, double* z, double longitude, double latitude,
                      double height) const {
    GeoToCartesian(*x, *y, *z, longitude, latitude, height);
  }
  void HelmertTransform(double* x_out, double* y_out, double* z_out, double x, double y,
                        double z) const {
    HelmertTransform(*x_out, *y_out, *z_out, x, y, z);
  }
};
