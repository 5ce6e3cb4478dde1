// Fuzz target: the map data base directory of five files (ellipsoids, map
// sets, projection constants, datum shifts, type configuration, in the order
// MDBData loads them) as an input of five parts (fuzz_support.h), loaded by
// MDBAccess through MDBData::load; the parameter set of each map set read
// (up to a bound) is then joined.
#include <cstdlib>
#include <string>

#include "carto/dbase/db_acc.h"
#include "fuzz_support.h"

namespace {

const int kMaxJoins = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("MDBPATH", (fuzz::PathOf("mapdb") + "/").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 5);
  const char* const names[5] = {MDBData::ell_file, MDBData::mapset_file, MDBData::proj_file,
                                MDBData::datumshift_file, MDBData::type_file};
  for (int k = 0; k < 5; ++k) fuzz::WriteFile(std::string("mapdb/") + names[k], parts[k]);

  MDBAccess access;
  VKDStringList map_sets = access.mapset_data->getAllValuesOfAttribute(map_msg);
  int joins = 0;
  for (map_sets.reset(); map_sets.hasMore() && joins < kMaxJoins; ++joins) {
    EntryList selection;
    selection.append(Entry(map_msg, map_sets.getNext()));
    EntryList set = access.getParameterSet(selection);
    double value = 0;
    access.set(set, "Semimajor Axis", value);
    access.setRad(set, "Lambda 0", value);
  }
  return 0;
}
