// holmvert: one parameter pool per burst of every beam of a burst-mode
// scene, with the beam's annotation, the burst's files, times and sizes and
// its Doppler centroid polynomials.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/holmvert/holmvert_steps.h"

int holmvert_log_setup = setup_global_log("", "holmvert", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Holmvert", "0.0.5", "$Date: 2016/12/09 17:32:18 $",
                                      "holmvert.v0.0.5.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  radar_main(argc, argv, version_banner, HolmvertSteps, "", "Program aborted due to FATAL ERROR");
}
