// summaven: merges a sub-chain's processing history into the work tree's.
#include "base/frame/radar_main.h"
#include "insar/summaven/log_pool_merge.h"

int summaven_log_setup = setup_global_log("", "summaven", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "summaven", "0.0.1", "$Date: 2016/12/09 17:32:18 $",
      "summaven.v0.0.1.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  CONTROLLER_IFC controller;
  // The lambda captures controller and info by reference, so MergeLogPools sees the values they
  // hold when run_radar_program calls it; as locals of main they outlive that call.
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { MergeLogPools(controller, info); });
}
