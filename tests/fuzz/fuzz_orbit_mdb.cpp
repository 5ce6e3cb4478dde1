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

namespace {

// The place the orbit fixtures write their data base to.
const int kMission = 2, kTape = 7, kSource = 1, kMajor = 12, kMinor = 3, kChannel = 1;
const char kFile[] = "orbit.mdb";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  MDB_PATH_INFO place;
  place.root_path = fuzz::PathOf("mdb").c_str();
  place.mission_id = kMission;
  place.tape_id_number = kTape;
  place.tape_source_id = kSource;
  place.major_data_take_id = kMajor;
  place.minor_data_take_id = kMinor;
  place.channel_id = kChannel;
  const std::string directory = mdb_directory_name(place).data;
  fuzz::WriteFile("mdb/format.dat", parts[1]);
  fuzz::WriteFile(directory.substr(fuzz::WorkDir().size() + 1) + "/" + kFile, parts[2]);

  std::istringstream head(parts[0]);
  std::string representation, interpolation;
  head >> representation >> interpolation;
  FpTraps traps;
  try {
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.CreateOrbit(representation.c_str(), interpolation.c_str());
    orbit.SetKeys("orbit_time", "orbit_x orbit_y orbit_z", "orbit_vx orbit_vy orbit_vz");
    orbit.orbit->ReadFromMdb(place.root_path, kMission, kTape, kSource, kMajor, kMinor, kChannel, STRING(kFile));
    (void)orbit.orbit->GetSampleCount();
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  return 0;
}
