// calbrune: filters a master and a slave complex image to their common
// spectral band in azimuth and range, block by block, and records what it
// applied.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/calbrune/calbrune_run.h"

int calbrune_log_setup = setup_global_log("", "Spectral Shift Filter", INFO, INFO);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Calbrune", "0.0.3", "$Date: 2016/12/09 17:32:18 $",
                                      "calbrune.v0.0.3.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(argc, argv, controller, info, version_banner, [&] { RunCalbrune(controller, info, history); },
                    "", nullptr, nullptr, true);
}
