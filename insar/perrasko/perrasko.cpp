// perrasko: the footer of a DEM raster into a map pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/perrasko/perrasko_steps.h"

// Initialised before main runs, so the log is set up by the time radar_main starts; the int serves
// only to hang the call on a definition at namespace scope.
int perrasko_log_setup = setup_global_log("", "perrasko", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Convert DEM footer", "2.1.1", "$Date: 2016/06/20 13:20:09 $",
      "perrasko.v2.1.1.linux.gcc4.5.0_64bit.default.20160620132009", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, PerraskoSteps); }
