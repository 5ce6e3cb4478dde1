// Azimuthal projections on the ellipsoid: Lambert azimuthal equal-area
// (oblique), oblique stereographic through the conformal sphere, and polar
// stereographic.
#pragma once

#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

// Takes q of a latitude from EEQ3_12, the same base AlbersEqualAreaConic relies on for its
// equal-area radius.
class LambertAzimuthalEqualArea : public PlaneEllipsoidTransformation, public EEQ3_12, public SEQ3_18 {
 public:
  LambertAzimuthalEqualArea(const Ellipsoid& e, const LambertAzimuthalEqualAreaParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return LAMBERT_AZIMUTHAL_EQUAL_AREA; }
  void printConstants(std::ostream& os, int offset) override;

  LambertAzimuthalEqualAreaParameters par;
  // Plain public members: assigning to par or to one of these recomputes none of the others, so a
  // change of parameters calls for a new object.
  double sin_phi_1, cos_phi_1, m_1, q_1, q_p, R_q, beta_1, D, sin_beta_1, cos_beta_1;
};

// SEQ3_5 is the base through which the Lambert conformal cones turn a conformal latitude back into
// a geodetic one.
class ObliqueStereographic : public PlaneEllipsoidTransformation, public SEQ3_5 {
 public:
  ObliqueStereographic(const Ellipsoid& e, const StereographicParametersA& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return OBLIQUE_STEREOGRAPHIC; }
  void printConstants(std::ostream& os, int offset) override;

  StereographicParametersA par;
  double m_1, chi_1, sin_chi_1, cos_chi_1;
};

class PolarStereographic : public PlaneEllipsoidTransformation, public SEQ3_5 {
 public:
  PolarStereographic(const Ellipsoid& e, const StereographicParametersA& p);
  PolarStereographic(const Ellipsoid& e, const StereographicParametersB& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return POLAR_STEREOGRAPHIC; }
  void printConstants(std::ostream& os, int offset) override;

  // The only parameter set kept by this class: an object built from StereographicParametersB has
  // no member holding that set as it was given.
  StereographicParametersA par;
  double rho;

 private:
  // Read access only, so code outside the class cannot alter the factor. On a sphere, e = 0, it is
  // 1.
  double f() const { return f_; }
  void check();
  // sqrt((1 + e)^(1 + e) (1 - e)^(1 - e)), set by the constructors.
  double f_;
};

// The conformal latitude of phi.
double conformalLatitude(double phi, double e);
