// MDB_ORBIT<double,S,I,POINT<double>>: an orbit whose samples come from an
// orbit file of an MDB record data base. The object is at once the MDB
// record file it reads (first base) and the orbit (second base); the
// factory hands out, and owners keep and delete, its ORBIT_BASE view.
// Assignment copies the orbit half only.
#pragma once

#include "base/time/mdb.h"
#include "orbit/orbit.h"

template <class T, class S, class I, class P>
class MDB_ORBIT : public MDB, public ORBIT<T, S, I, P> {
public:
  MDB_ORBIT();
  ~MDB_ORBIT() override;

  bool IsMdbOrbit() const override { return true; }
  ORBIT_BASE& operator=(const ORBIT_BASE& amdb_orbit) override;
};

#define IQOV_MDB_ORBIT_EXTERN(ID, NAME, I, P, S) extern template class MDB_ORBIT<double, S, I<double>, P<double> >;
#define IQOV_MDB_ORBIT_EXTERN_REPRESENTATION(ID, REPRESENTATION, POOL, S) \
  IQOV_MDB_ORBIT_INTERPOLATIONS(IQOV_MDB_ORBIT_EXTERN, S)
IQOV_MDB_REPRESENTATIONS(IQOV_MDB_ORBIT_EXTERN_REPRESENTATION)
#undef IQOV_MDB_ORBIT_EXTERN_REPRESENTATION
#undef IQOV_MDB_ORBIT_EXTERN
