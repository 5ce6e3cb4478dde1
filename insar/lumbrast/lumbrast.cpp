// lumbrast: a raster of the chain into a TIFF or GeoTIFF.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/lumbrast/lumbrast_steps.h"

// The initialiser runs setup_global_log for its effect, outside any function; the int merely gives
// that call a place at namespace scope.
int lumbrast_log_setup = setup_global_log("", "lumbrast", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "lumbrast", "0.0.8", "$Date: 2020/02/06 09:56:26 $",
      "lumbrast.v0.0.8.linux.gcc4.5.0_64bit.default.20200206095626", "gcc4.5.0_64bit", ""};
  // The static texts outlive this call, so a banner that points into them stays valid.
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, LumbrastSteps); }
