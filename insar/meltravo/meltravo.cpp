// meltravo: coregistration by patch cross-correlation. Measures the shift
// of the slave against the master on a grid of patches, coherently on the
// complex samples, on the oversampled amplitudes or both, and writes per
// grid point the range and azimuth shift, their quality images, the
// correlation coefficient, the peak-to-mean ratio and the correlation type.
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/meltravo/meltravo_run.h"

int meltravo_log_setup = setup_global_log("", "meltravo", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const std::string full_version =
      std::string("meltravo.v0.1.12.linux.") + CompilerLabel() + ".default.20161209173252";
  static const PROGRAM_TEXTS texts = {"Cross Correlation Coregistration", "0.1.12",
                                      "$Date: 2016/12/09 17:32:52 $", full_version.c_str(),
                                      CompilerLabel(), ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(
      argc, argv, controller, info, version_banner, [&] { RunMeltravo(controller, info, history); },
      "FATAL ERROR: ");
}
