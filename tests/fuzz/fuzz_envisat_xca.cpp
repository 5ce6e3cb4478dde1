// Fuzz target: nomabrel's ENVISAT external calibration file, chosen by its
// name from the calibration directory and read for the calibration
// constant and the elevation antenna pattern of the scene's mode,
// polarisation and beam. An input is three parts (fuzz_support.h): the
// scene (its index in kScenes, as text; others are scene 0), the file's
// name and its bytes.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "calibration_scene.h"
#include "fuzz_support.h"
#include "insar/nomabrel/cal_params.h"
#include "support/fp_traps.h"

namespace {

// Product types, polarisations and beams of each pattern offset kind.
const struct {
  const char* product;
  const char* polarisation;
  const char* beam;
} kScenes[] = {{"ASA_IMS_1PNDPA", "VV", "IS7"},
               {"ASA_APS_1PNDPA", "VH", "IS1"},
               {"ASA_APS_1PNDPA", "HV", "IS2"},
               {"ASA_IMS_1P", "HH", "IS1"},
               {"ASA_APS_1PNDPA", "VV", "IS4"}};
const int kSceneCount = sizeof kScenes / sizeof kScenes[0];

std::string SceneDirectory(int k) { return fuzz::PathOf("scene-" + std::to_string(k)); }

// The file name as a directory entry: no slash, no NUL, not "." or "..".
std::string EntryName(std::string name) {
  if (name.size() > 255) name.resize(255);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return name.empty() || name == "." || name == ".." ? std::string("ASA_XCA_") : name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  for (int k = 0; k < kSceneCount; ++k) {
    scenegen::CalibrationScene s;
    s.mission = "ENV";
    s.satellite = "N1";
    s.product_id = kScenes[k].product;
    s.polarisation = kScenes[k].polarisation;
    s.beam_id = kScenes[k].beam;
    const std::string dir = SceneDirectory(k);
    ::mkdir(dir.c_str(), 0755);
    scenegen::WriteCalibrationScene(dir, s);
    ::mkdir((dir + "/cal").c_str(), 0755);
    ::mkdir((dir + "/cal/ASAR_AUXILIARY_DATA_FILES").c_str(), 0755);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  int k = std::atoi(parts[0].c_str());
  if (k < 0 || k >= kSceneCount) k = 0;
  const std::string dir = SceneDirectory(k);
  const std::string relative = "scene-" + std::to_string(k) + "/cal/ASAR_AUXILIARY_DATA_FILES/";
  const std::string path = fuzz::WriteFile(relative + EntryName(parts[1]), parts[2]);
  FpTraps traps;
  try {
    CAL_PARAMS params(40, (dir + "/cal").c_str(), false);
    params.Init((dir + "/scene.pool").c_str(), (dir + "/insar.pool").c_str(), "master", "gamma0");
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  std::remove(path.c_str());
  return 0;
}
