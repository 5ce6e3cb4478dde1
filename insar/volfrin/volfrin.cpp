// volfrin: the DEM-to-phase simulator. From a DEM and the pools of a master
// and a slave scene it simulates, on the master's sample grid, the
// topographic interferometric phase, the slave positions of the samples
// (range and azimuth shift maps), a radar-geometry DEM and the earth-centred
// coordinates of the samples.
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/volfrin/volfrin_steps.h"

int volfrin_log_setup = setup_global_log("", "volfrin", INFO, DEBUG);

namespace {
SIMULATION_STATE simulation_state;
}

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const std::string full_version =
      std::string("volfrin.v0.0.15.linux.") + CompilerLabel() + ".default.20200312094127";
  static const PROGRAM_TEXTS texts = {"DEM to InSAR", "0.0.15", "$Date: 2020/03/12 09:41:27 $",
                                      full_version.c_str(), CompilerLabel(), ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { RunVolfrin(simulation_state, controller, info, history); });
}
