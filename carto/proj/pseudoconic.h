// The polyconic and Bonne projections and the normal cylindrical equal-area
// projection on the ellipsoid.
#pragma once

#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

class Polyconic : public ConeEllipsoidTransformation, public SEQ3_21, public EEQ18_17 {
 public:
  Polyconic(const Ellipsoid& e, const PolyconicParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return POLYCONIC; }
  void printConstants(std::ostream& os, int offset) override;

  PolyconicParameters par;
  double M_null;
};

class Bonne : public ConeEllipsoidTransformation, public SEQ3_21, public SEQ3_26, public SEQ7_19 {
 public:
  Bonne(const Ellipsoid& e, const BonneParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return BONNE; }
  void printConstants(std::ostream& os, int offset) override;

  BonneParameters par;
  double sin_phi_1, cos_phi_1, m_1, M_1;
};

class CylEqualArea : public CylinderEllipsoidTransformation, public EEQ3_12 {
 public:
  CylEqualArea(const Ellipsoid& e, const CylEqualAreaParametersN& p);
  // The transverse and oblique cases are not provided: such an object
  // refuses every conversion.
  CylEqualArea(const Ellipsoid& e, const CylEqualAreaParametersT& p);
  CylEqualArea(const Ellipsoid& e, const CylEqualAreaParametersO& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return CYLINDRICAL_EQUAL_AREA; }
  void printConstants(std::ostream& os, int offset) override;

  CylEqualAreaParametersN par;
  double k_null;
  double q_p;  // q at the pole, for the inverse
};
