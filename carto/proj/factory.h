// Builds the ellipsoid, projection and datum shift of one map system from
// its map data base parameter set. Made objects belong to the caller.
#pragma once

#include "carto/dbase/entry.h"
#include "carto/proj/datum.h"
#include "carto/proj/parameters.h"
#include "carto/proj/transformation.h"

class TransformFactory {
 public:
  TransformFactory();
  ~TransformFactory();
  TransformFactory(const TransformFactory&) = delete;
  TransformFactory& operator=(const TransformFactory&) = delete;

  // The number value (atof) of the attribute; 0 and value untouched when the
  // attribute is missing.
  int set(EntryList el, const VKDString& attribute, double& value);
  // The angle text of the attribute in radians. 0 when the attribute is
  // missing or its text is not an angle (value untouched then).
  int setRad(EntryList el, const VKDString& attribute, double& value);

  int makeEllipsoid(EntryList el);
  int makeMercatorParameters(EntryList el);
  int makeTransverseMercatorParameters(EntryList el);
  int makeObliqueMercatorParameters(EntryList el);
  int makeHotineParametersA(EntryList el);
  int makeHotineParametersB(EntryList el);
  int makeSwissPolynomialParameters(EntryList el);
  int makeCylEqualAreaParametersN(EntryList el);
  int makeCylEqualAreaParametersT(EntryList el);
  int makeCylEqualAreaParametersO(EntryList el);
  int makeConicParametersA(EntryList el);
  int makeConicParametersTangent(EntryList el);
  int makePolyconicParameters(EntryList el);
  int makeBonneParameters(EntryList el);
  int makeLambertAzimuthalEqualAreaParameters(EntryList el);
  int makeStereographicParameters(EntryList el);

  // t is deleted first and null after a failure.
  int makeProjection(Transformation*& t, EntryList el);
  // d is deleted first and null after a failure.
  int makeDatumShift(DatumTransform*& d, EntryList el);

  const Ellipsoid& ellipsoid() const { return ell; }
  const ProjectionParameters* currentParameters() const { return parameters; }

 private:
  // Reads the keys in order (angles through setRad); 0 at the first failure.
  struct Key {
    const char* name;
    bool angle;
    double* target;
  };
  int readKeys(EntryList& el, std::initializer_list<Key> keys);
  void replaceParameters(ProjectionParameters* p);

  Ellipsoid ell;
  ProjectionParameters* parameters;
};
