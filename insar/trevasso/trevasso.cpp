// trevasso: the state vectors of an orbit XML file into a scene pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/trevasso/trevasso_steps.h"

int trevasso_log_setup = setup_global_log("", "trevasso", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Orbit state vector extraction", "4.15", "$Date: 2014/11/21 11:43:53 $",
      "trevasso.v4.15.linux.gcc4.5.0_64bit.default.20141121114353", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, TrevassoSteps); }
