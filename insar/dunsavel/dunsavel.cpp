// dunsavel: the pool of an oversampled beam, a copy of the beam's pool with
// its rates, counts and burst offsets scaled by the oversampling factors.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/dunsavel/dunsavel_steps.h"

int dunsavel_log_setup = setup_global_log("", "dunsavel", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Dunsavel", "0.0.3", "$Date: 2016/12/09 17:32:18 $",
                                      "dunsavel.v0.0.3.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  radar_main(argc, argv, version_banner, DunsavelSteps, "", "Program aborted due to FATAL ERROR");
}
