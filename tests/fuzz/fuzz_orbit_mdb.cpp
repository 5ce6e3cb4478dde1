// Fuzz target: an MDB orbit read by MDB_ORBIT::ReadFromMdb, as an input of
// three parts (fuzz_support.h): a line naming the orbit class
// ("orbit_mdb_double_utc everett"), the record type definitions
// ("format.dat") and the orbit data file. The orbit's keys are those of
// the orbit fixtures: time "orbit_time", values "orbit_x orbit_y orbit_z".
#include <sstream>
#include <string>

#include "base/time/mdb.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "orbit/general_orbit.h"
#include "support/fp_traps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const MDB_PATH_INFO place = fuzz::WriteMdb(parts[1], parts[2]);

  std::istringstream head(parts[0]);
  std::string representation, interpolation;
  head >> representation >> interpolation;
  FpTraps traps;
  try {
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.CreateOrbit(representation.c_str(), interpolation.c_str());
    orbit.SetKeys("orbit_time", "orbit_x orbit_y orbit_z", "orbit_vx orbit_vy orbit_vz");
    orbit.orbit->ReadFromMdb(place.root_path, place.mission_id, place.tape_id_number, place.tape_source_id,
                             place.major_data_take_id, place.minor_data_take_id, place.channel_id, STRING(fuzz::kMdbFile));
    (void)orbit.orbit->GetSampleCount();
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  return 0;
}
