// Two map systems A and B, each from its map data base parameter set, and
// the conversions between map, geographic, local cartesian and global
// cartesian coordinates within one system and from one into the other.
// Conversions into the other system always run through the global datum.
#pragma once

#include <ostream>

#include "carto/dbase/entry.h"
#include "carto/proj/datum.h"
#include "carto/proj/factory.h"
#include "carto/proj/transformation.h"

enum COO_TYPE { UNDEFINED = 0, MAP = 1, GEO = 2, LOC = 3, GLO = 4, ALL = 5 };
enum BRANCH { BRANCH_UNDEFINED = 0, BRANCH_A = 1, BRANCH_B = 2, BRANCH_GLOBAL = 3, BRANCH_BOTH = 4 };

class TwoSystemTransform {
 public:
  TwoSystemTransform();
  ~TwoSystemTransform();
  TwoSystemTransform(const TwoSystemTransform&) = delete;
  TwoSystemTransform& operator=(const TwoSystemTransform&) = delete;

  // Failure bits: 0x02 projection A, 0x04 datum shift A, 0x08 projection B,
  // 0x10 datum shift B; 0 when all four were made.
  unsigned short init(EntryList a, EntryList b);

  const char* nameSystemA() const { return nameA; }
  const char* nameSystemB() const { return nameB; }
  const char* projectionSystemA() const;
  const char* projectionSystemB() const;
  void printConstantsSystemA(std::ostream& os, int offset);
  void printConstantsSystemB(std::ostream& os, int offset);

  // Within one system: BRANCH_A selects A, any other branch B. Each answers
  // 1 when every step converted, 0 otherwise (output untouched).
  int mapToGeo(const MapCoo& in, GeoCoo& out, BRANCH br);
  int mapToLoc(const MapCoo& in, CartCoo& out, BRANCH br);
  int mapToGlo(const MapCoo& in, CartCoo& out, BRANCH br);
  int geoToMap(const GeoCoo& in, MapCoo& out, BRANCH br);
  int geoToLoc(const GeoCoo& in, CartCoo& out, BRANCH br);
  int geoToGlo(const GeoCoo& in, CartCoo& out, BRANCH br);
  int locToMap(const CartCoo& in, MapCoo& out, BRANCH br);
  int locToGeo(const CartCoo& in, GeoCoo& out, BRANCH br);
  int locToGlo(const CartCoo& in, CartCoo& out, BRANCH br);
  int gloToMap(const CartCoo& in, MapCoo& out, BRANCH br);
  int gloToGeo(const CartCoo& in, GeoCoo& out, BRANCH br);
  int gloToLoc(const CartCoo& in, CartCoo& out, BRANCH br);

  // From one system into the other: BRANCH_A from A to B, any other branch
  // from B to A.
  int map1ToMap2(const MapCoo& in, MapCoo& out, BRANCH br);
  int map1ToGeo2(const MapCoo& in, GeoCoo& out, BRANCH br);
  int map1ToLoc2(const MapCoo& in, CartCoo& out, BRANCH br);
  int geo1ToMap2(const GeoCoo& in, MapCoo& out, BRANCH br);
  int geo1ToGeo2(const GeoCoo& in, GeoCoo& out, BRANCH br);
  int geo1ToLoc2(const GeoCoo& in, CartCoo& out, BRANCH br);
  int loc1ToMap2(const CartCoo& in, MapCoo& out, BRANCH br);
  int loc1ToGeo2(const CartCoo& in, GeoCoo& out, BRANCH br);
  int loc1ToLoc2(const CartCoo& in, CartCoo& out, BRANCH br);

  // Fills all seven coordinates from the one given by the branch and type;
  // 1 only when all seven could be computed.
  int toAll(MapCoo& mapA, GeoCoo& geoA, CartCoo& locA, CartCoo& global, CartCoo& locB, GeoCoo& geoB, MapCoo& mapB,
            BRANCH br, COO_TYPE type);

 private:
  void select(BRANCH br);
  int selectPair(BRANCH br);
  // The chain between the systems from the source's loc onwards.
  int fromLoc1(const CartCoo& l1, COO_TYPE want, MapCoo* m, GeoCoo* g, CartCoo* c);
  int toAllGlobal(MapCoo& mapA, GeoCoo& geoA, CartCoo& locA, CartCoo& global, CartCoo& locB, GeoCoo& geoB,
                  MapCoo& mapB);

  Transformation* ta;
  Transformation* tb;
  Transformation* t1;
  Transformation* t2;
  DatumTransform* da;
  DatumTransform* db;
  DatumTransform* d1;
  DatumTransform* d2;
  TransformFactory tf;
  GeoCoo gc1, gc2;
  CartCoo loc1, loc2, glo;
  VKDString nameA, nameB;
};
