// MDB_ORBIT<double,S,I,POINT<double>>: an orbit whose samples come from an
// orbit file of an MDB record data base. The object is at once the MDB
// record file it reads (first base) and the orbit (second base); the
// factory hands out, and owners keep and delete, its ORBIT_BASE view.
// Assignment copies the orbit half only; the record file keeps its path and
// state.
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

  // Reads every record of the orbit file (opened read-only and closed on
  // every path): the time item under the parameter key, one value item per
  // value key. The first record's time is the reference. A file without
  // records, a MET or UTC orbit's time item of another type, or a file that
  // shrinks between the counting and the reading pass: ALARM and
  // ERROR_DATA. A seconds orbit takes integer and double time items; MET and
  // UTC items there, and in the values, throw "can not cast from MET to
  // double" and "can not cast from UTC to double". MDB errors pass through.
  // On any failure the orbit stays as it was.
  void ReadFromMdb(STRING root_path, int mission, int tape_id_number, int tape_source, int major_data_take_id,
                   int minor_data_take_id, int channel, const STRING& mdb_orbit_data_file) override;
};

#define IQOV_MDB_ORBIT_EXTERN(ID, NAME, I, P, S) extern template class MDB_ORBIT<double, S, I<double>, P<double> >;
#define IQOV_MDB_ORBIT_EXTERN_REPRESENTATION(ID, REPRESENTATION, POOL, S) \
  IQOV_MDB_ORBIT_INTERPOLATIONS(IQOV_MDB_ORBIT_EXTERN, S)
IQOV_MDB_REPRESENTATIONS(IQOV_MDB_ORBIT_EXTERN_REPRESENTATION)
#undef IQOV_MDB_ORBIT_EXTERN_REPRESENTATION
#undef IQOV_MDB_ORBIT_EXTERN
