// altavent: the mean terrain height of a scene into its InSAR pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/altavent/altavent_steps.h"

// Initialised for the effect of the call, which sets up the log before main hands over to
// radar_main.
int altavent_log_setup = setup_global_log("", "altavent", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "altavent", "0.0.4", "$Date: 2016/12/09 17:32:22 $",
      "altavent.v0.0.4.linux.gcc4.5.0_64bit.default.20161209173222", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

// main has no return statement, so the exit status is 0 whenever radar_main comes back.
int main(int argc, char** argv) { radar_main(argc, argv, version_banner, AltaventSteps); }
