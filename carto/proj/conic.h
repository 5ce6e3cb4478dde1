// Normal-aspect conic projections on the ellipsoid: Lambert conformal
// (secant and tangent), Albers equal-area and equidistant.
#pragma once

#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

class ConeEllipsoidTransformationA : public ConeEllipsoidTransformation, public EEQ3_12 {
 public:
  ConeEllipsoidTransformationA(const Ellipsoid& e, const ConicParametersA& p);

  ConicParametersA par;
  double q_null, q_1, q_2, m_1, m_2, sin_phi_null, sin_phi_1, sin_phi_2;

 protected:
  // The common cone: theta = n (lambda - lambda0), x = rho sin theta,
  // y = rho0 - rho cos theta, with the scale k applied to the plane.
  int coneToMap(double rho, double n, double rho0, double k, const GeoCoo& in, MapCoo& out);
  // Plane coordinates relative to the false origin, divided by k; the
  // signed radius and theta of the inverse.
  void mapToCone(const MapCoo& in, double n, double rho0, double k, double fe, double fn, double& rho,
                 double& theta) const;
  void checkLatitudes();
};

class ConeEllipsoidTransformationTangent : public ConeEllipsoidTransformation, public EEQ3_12 {
 public:
  ConeEllipsoidTransformationTangent(const Ellipsoid& e, const ConicParametersTangent& p);

  ConicParametersTangent par;
  double q_null, q_1, m_1, sin_phi_null, sin_phi_1;
};

class LambertConformal : public ConeEllipsoidTransformationA, public SEQ3_5 {
 public:
  LambertConformal(const Ellipsoid& e, const ConicParametersA& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return LAMBERT_CONFORMAL; }
  void printConstants(std::ostream& os, int offset) override;

  double t_null, t_1, t_2, n, F, rho_null;
};

class LambertConformalConicTangent : public ConeEllipsoidTransformationTangent, public SEQ3_5 {
 public:
  LambertConformalConicTangent(const Ellipsoid& e, const ConicParametersTangent& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return LAMBERT_CONFORMAL_CONIC_TANGENT; }
  void printConstants(std::ostream& os, int offset) override;

  double t_null, t_1, t_2, n, F, rho_null;
};

class AlbersEqualAreaConic : public ConeEllipsoidTransformationA, public SEQ3_18 {
 public:
  AlbersEqualAreaConic(const Ellipsoid& e, const ConicParametersA& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return ALBERS_EQUAL_AREA_CONIC; }
  void printConstants(std::ostream& os, int offset) override;

  double n, C, rho_null;
};
std::ostream& operator<<(std::ostream& os, const AlbersEqualAreaConic& p);

class EquidistantConic : public ConeEllipsoidTransformationA, public SEQ3_21, public SEQ3_26, public SEQ7_19 {
 public:
  EquidistantConic(const Ellipsoid& e, const ConicParametersA& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return EQUIDISTANT_CONIC; }
  void printConstants(std::ostream& os, int offset) override;

  double M_null, M_1, M_2, n, G, rho_null;
};
