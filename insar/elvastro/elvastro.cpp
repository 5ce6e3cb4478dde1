// elvastro: the interferometric and geocoding parameters of a stack.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/elvastro/elvastro_steps.h"

// Initialised before main runs, so the log is set up by the time the steps write to it.
int elvastro_log_setup = setup_global_log("", "elvastro", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "elvastro", "0.0.16", "$Date: 2016/12/09 17:32:21 $",
      "elvastro.v0.0.16.linux.gcc4.5.0_64bit.default.20161209173221", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

// The missing return is valid in main, which yields 0 when control reaches its end.
int main(int argc, char** argv) { radar_main(argc, argv, version_banner, ElvastroSteps); }
