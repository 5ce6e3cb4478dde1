// The cylindrical conformal projections: Mercator on the ellipsoid and on a
// sphere, and the transverse Mercator (series of the projection manual).
#pragma once

#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

class Mercator : public CylinderEllipsoidTransformation, public SEQ3_5 {
 public:
  Mercator(const Ellipsoid& e, const MercatorParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return MERCATOR; }
  void printConstants(std::ostream& os, int offset) override;

  MercatorParameters par;
};

class MercatorSphere : public CylinderSphereTransformation {
 public:
  MercatorSphere(double r, const MercatorParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;

  MercatorParameters par;
};

class TransverseMercator : public CylinderEllipsoidTransformation, public SEQ3_21, public SEQ3_26, public SEQ7_19 {
 public:
  TransverseMercator(const Ellipsoid& e, const TransverseMercatorParameters& p);
  int mapToGeo(const MapCoo& in, GeoCoo& out) override;
  int geoToMap(const GeoCoo& in, MapCoo& out) override;
  const char* typeName() override { return TRANSVERSE_MERCATOR; }
  void printConstants(std::ostream& os, int offset) override;

  TransverseMercatorParameters par;
  double M_null;
};
