// drovaki: the Sentinel-1 import. One swath and polarisation of a SLC
// product in SAFE layout becomes complex burst rasters, valid-sample masks
// and the scene pool that the burst and beam pool tools read.
#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/drovaki/drovaki_run.h"

int drovaki_log_setup = setup_global_log("", "drovaki", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Drovaki", "0.0.34", "$Date: 2022/01/31 09:35:09 $",
                                      "drovaki.v0.0.34.linux.gcc4.5.0_64bit.default.20220131093509",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { RunDrovaki(controller, info, history); });
}
