// The orbit factory: every orbit class by representation and interpolation
// name and id, with the creator that makes an empty object of it.
//
//     ORBIT_BASE* orbit = nullptr;
//     CreateOrbitObject(9, 9, &orbit);  // "orbit_mdb_double_met", "everett"
//     ...
//     delete orbit;
//
// A creator deletes the orbit its slot holds (if any) and stores a new,
// empty one there: no keys, samples or interpolators, an empty MET or UTC
// reference; fit order 4 and support point count 5 until the owner sets
// them. When the new object cannot be made the slot is left null.
#pragma once

#include "orbit/orbit_base.h"
#include "orbit/orbit_kinds.h"

typedef void (*ORBIT_CREATOR)(ORBIT_BASE** orbit);

struct ORBIT_FACTORY_ROW {
  int orbit_type_id;           // representation id, 1 to 9
  const char* representation;  // null in the closing row
  int interpolation_id;        // 0 to 9
  const char* interpolation;
  ORBIT_CREATOR creator;
};

// 90 rows, row 10 * (orbit_type_id - 1) + interpolation_id holding that
// pair, and a closing row whose names are null. The MDB representations'
// rows of "chebyshev", "localchebyshev", "hermite" and "localhermite" hold
// the creator of the double pool orbit of the same time kind.
extern const ORBIT_FACTORY_ROW ORBIT_FACTORY_TABLE[91];

// Runs the creator of the first row with both ids on the slot; no such row:
// ALARM "ORBIT: can not determine type of core object" and ERROR_ARGUMENT,
// the slot untouched.
void CreateOrbitObject(int orbit_type_id, int interpolation_id, ORBIT_BASE** orbit);

#define IQOV_ORBIT_CREATOR_DECLARATION(ID, NAME, I, P, REPRESENTATION) \
  void create_##REPRESENTATION##_##NAME(ORBIT_BASE** orbit);
#define IQOV_POOL_CREATOR_DECLARATIONS(ID, REPRESENTATION, T, S) \
  IQOV_ORBIT_INTERPOLATIONS(IQOV_ORBIT_CREATOR_DECLARATION, REPRESENTATION)
#define IQOV_MDB_CREATOR_DECLARATIONS(ID, REPRESENTATION, POOL, S) \
  IQOV_MDB_ORBIT_INTERPOLATIONS(IQOV_ORBIT_CREATOR_DECLARATION, REPRESENTATION)
IQOV_POOL_REPRESENTATIONS(IQOV_POOL_CREATOR_DECLARATIONS)
IQOV_MDB_REPRESENTATIONS(IQOV_MDB_CREATOR_DECLARATIONS)
#undef IQOV_POOL_CREATOR_DECLARATIONS
#undef IQOV_MDB_CREATOR_DECLARATIONS
#undef IQOV_ORBIT_CREATOR_DECLARATION
