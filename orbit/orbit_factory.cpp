/*
 * Builds the table that turns an orbit type id and an interpolation id into a creator function,
 * and searches it on request. The row macros expand the kind lists of orbit_kinds.h and derive
 * both the row's strings and the creator's identifier from the listed names. The search hands the
 * caller's slot to the matching creator, or logs an alarm and throws when no row matches.
 */
#include "orbit/orbit_factory.h"

#include "base/frame/logging.h"
#include "base/types/errors.h"

#define IQOV_ROW(ID, REPRESENTATION, IID, NAME, CREATOR) {ID, #REPRESENTATION, IID, #NAME, create_##CREATOR##_##NAME},
#define IQOV_POOL_ROW(IID, NAME, I, P, ID, REPRESENTATION) IQOV_ROW(ID, REPRESENTATION, IID, NAME, REPRESENTATION)
// The interpolation list passes its own id, name and two templates first and appends ID and
// REPRESENTATION, so IQOV_POOL_ROW takes those two last.
#define IQOV_POOL_ROWS(ID, REPRESENTATION, T, S) IQOV_ORBIT_INTERPOLATIONS(IQOV_POOL_ROW, ID, REPRESENTATION)
// The four kinds without an MDB class borrow the pool creator.
#define IQOV_MDB_ROWS(ID, REPRESENTATION, POOL, S)     \
  IQOV_ROW(ID, REPRESENTATION, 0, polynom, REPRESENTATION)      \
  IQOV_ROW(ID, REPRESENTATION, 1, polyfit, REPRESENTATION)      \
  IQOV_ROW(ID, REPRESENTATION, 2, spline, REPRESENTATION)       \
  IQOV_ROW(ID, REPRESENTATION, 3, localpolynom, REPRESENTATION) \
  IQOV_ROW(ID, REPRESENTATION, 4, localpolyfit, REPRESENTATION) \
  IQOV_ROW(ID, REPRESENTATION, 5, chebyshev, POOL)              \
  IQOV_ROW(ID, REPRESENTATION, 6, localchebyshev, POOL)         \
  IQOV_ROW(ID, REPRESENTATION, 7, hermite, POOL)                \
  IQOV_ROW(ID, REPRESENTATION, 8, localhermite, POOL)           \
  IQOV_ROW(ID, REPRESENTATION, 9, everett, REPRESENTATION)

const ORBIT_FACTORY_ROW ORBIT_FACTORY_TABLE[91] = {
    IQOV_POOL_REPRESENTATIONS(IQOV_POOL_ROWS) IQOV_MDB_REPRESENTATIONS(IQOV_MDB_ROWS){0, nullptr, 0, nullptr, nullptr}};

#undef IQOV_MDB_ROWS
#undef IQOV_POOL_ROWS
#undef IQOV_POOL_ROW
#undef IQOV_ROW

void CreateOrbitObject(int orbit_type_id, int interpolation_id, ORBIT_BASE** orbit) {
  // The null representation in the closing row ends the walk, so that row must stay last.
  for (const ORBIT_FACTORY_ROW* row = ORBIT_FACTORY_TABLE; row->representation != nullptr; ++row) {
    if (row->orbit_type_id == orbit_type_id && row->interpolation_id == interpolation_id) {
      row->creator(orbit);
      return;
    }
  }
  global_log << ALARM << "ORBIT: can not determine type of core object\n";
  throw ERROR_ARGUMENT();
}
