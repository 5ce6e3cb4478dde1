// garrovel: the scene pool of a burst-mode scene completed from its beam
// pools (the first beam's annotation, the timing common to all beams).
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/garrovel/garrovel_steps.h"

int garrovel_log_setup = setup_global_log("", "garrovel", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Garrovel", "0.0.7", "$Date: 2016/12/09 17:32:18 $",
                                      "garrovel.v0.0.7.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  radar_main(argc, argv, version_banner, GarrovelSteps, "", "Program aborted due to FATAL ERROR");
}
