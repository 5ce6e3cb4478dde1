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

// Accuracy against the exact transverse Mercator: up to 0.96 mm on WGS84,
// from the meridian distance series to e^6 (at 70.5 degrees latitude, on the
// central meridian too); within 3 degrees of the central meridian the series
// in A^6 and D^6 add far less (round trips agree to 3.2e-9 degrees at 84
// degrees latitude). The inverse finds the footpoint latitude by Newton
// steps on the same meridian distance, so it inverts the forward to
// rounding.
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
