// Fuzz target: nomabrel's ENVISAT external calibration file, chosen by its
// name from the calibration directory and read for the calibration
// constant, the pattern's reference angle and the elevation antenna
// pattern of a scene's mode, polarisation and beam, as CAL_PARAMS::Init
// reads them. An input is three parts (fuzz_support.h): the scene (its
// index in kScenes, as text; others are scene 0), the file's name and its
// bytes. The spline over the pattern is left out: a fixed 201 points,
// solved densely, it took most of each input's second here.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/nomabrel/cal_params.h"
#include "support/fp_traps.h"

namespace {

// The mode, polarisations and beam that Init takes from the scene pool,
// one scene of each pattern offset kind.
const struct {
  const char* mode;
  const char* transmit;
  const char* receive;
  int beam;
} kScenes[] = {{"IMS", "V", "V", 7}, {"APS", "V", "H", 1}, {"APS", "H", "V", 2}, {"IMS", "H", "H", 1},
               {"APS", "V", "V", 4}};
const int kSceneCount = sizeof kScenes / sizeof kScenes[0];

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
  fuzz::WriteFile("cal/ASAR_AUXILIARY_DATA_FILES/.keep", std::string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  int k = std::atoi(parts[0].c_str());
  if (k < 0 || k >= kSceneCount) k = 0;
  const std::string path = fuzz::WriteFile("cal/ASAR_AUXILIARY_DATA_FILES/" + EntryName(parts[1]), parts[2]);
  FpTraps traps;
  try {
    CAL_PARAMS params(40, fuzz::PathOf("cal").c_str(), false);
    params.acquisition_time = "15-JUN-2003/10:20:30.000000";
    params.acquisition_mode = kScenes[k].mode;
    params.transmit_polarisation = kScenes[k].transmit;
    params.receive_polarisation = kScenes[k].receive;
    params.beam_number = kScenes[k].beam;
    params.OpenXcaFile();
    GetCalibrationConstant(params, params.calibration_constant);
    params.antenna_reference_angle = ASA_ReadAntennaPatternReferenceAngle(params);
    ASA_ReadAntennaPattern(params, params.antenna_points);
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  std::remove(path.c_str());
  return 0;
}
