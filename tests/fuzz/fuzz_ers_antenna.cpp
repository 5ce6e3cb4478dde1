// Fuzz target: nomabrel's ERS calibration pools, the antenna pattern of the
// satellite and the ERS-2 pulse power table, read for a gamma nought
// calibration. An input is three parts (fuzz_support.h): the satellite
// ("ERS-1", else ERS-2), the antenna pattern pool and the ERS-2 table pool.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/types/errors.h"
#include "calibration_scene.h"
#include "fuzz_support.h"
#include "insar/nomabrel/cal_params.h"
#include "support/fp_traps.h"

namespace {

std::string SceneDirectory(bool ers1) { return fuzz::PathOf(ers1 ? "ers1" : "ers2"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  for (bool ers1 : {true, false}) {
    scenegen::CalibrationScene s;
    s.mission = "ERS";
    s.satellite = ers1 ? "ERS-1" : "ERS-2";
    s.replica_pulse_power = 0;  // the ERS-2 table is read
    const std::string dir = SceneDirectory(ers1);
    ::mkdir(dir.c_str(), 0755);
    scenegen::WriteCalibrationScene(dir, s);
    ::mkdir((dir + "/cal").c_str(), 0755);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const bool ers1 = parts[0].compare(0, 5, "ERS-1") == 0;
  const std::string dir = SceneDirectory(ers1);
  const std::string relative = std::string(ers1 ? "ers1" : "ers2") + "/cal/";
  fuzz::WriteFile(relative + (ers1 ? "ers1_antenna_pattern.dat" : "ers2_antenna_pattern.dat"), parts[1]);
  fuzz::WriteFile(relative + "ers2_calibration.dat", parts[2]);
  FpTraps traps;
  try {
    CAL_PARAMS params(40, (dir + "/cal").c_str(), false);
    params.Init((dir + "/scene.pool").c_str(), (dir + "/insar.pool").c_str(), "master", "gamma0");
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  return 0;
}
