// Cylindrical projections with an oblique central line: the double
// projection through the conformal sphere, the Hotine oblique Mercator and
// the Swiss polynomial grid.
#pragma once

#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

class ObliqueMercator : public CylinderEllipsoidTransformation {
 public:
  ObliqueMercator(const Ellipsoid& e, const ObliqueMercatorParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return OBLIQUE_MERCATOR; }
  void printConstants(std::ostream& os, int offset) override;

  ObliqueMercatorParameters pp;
  double es2, V_0, W_0, nu_0, rho_0, R_0, P_0, alpha, k;

 private:
  double sin_P_0, cos_P_0, log_k;
  SEQ3_5 conformal;  // start of the inverse's latitude iteration
};

class HotineObliqueMercator : public CylinderEllipsoidTransformation, public SEQ3_5 {
 public:
  HotineObliqueMercator(const Ellipsoid& e, const HotineParametersA& p);
  HotineObliqueMercator(const Ellipsoid& e, const HotineParametersB& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return HOTINE_OBLIQUE_MERCATOR; }
  void printConstants(std::ostream& os, int offset) override;

  HotineParametersA par;
  double B, A, t_null, t_1, t_2, D, E, H, L, F, G, J, P;
  double lambda_null, gamma_null, sin_gamma_null, cos_gamma_null;
  double alpha_c, sin_alpha_c, cos_alpha_c, lambda_c;

 private:
  // B, A, t0 and D, shared by both parameter sets.
  void common();
  void checkConstants();
};

class SwissObliqueMercator : public CylinderEllipsoidTransformation {
 public:
  SwissObliqueMercator(const Ellipsoid& e, const SwissParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return SWISS_POLYNOMIAL; }
  void printConstants(std::ostream& os, int offset) override;

  SwissParameters par;
};
