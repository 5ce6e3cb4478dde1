// kelnora: the workflow setup, the work tree of a processing order or of a
// workflow step and the Makefiles that run it.
#include "base/frame/radar_main.h"
#include "insar/kelnora/kelnora_steps.h"

int kelnora_log_setup = setup_global_log("", "kelnora", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Kelnora", "0.0.48", "$Date: 2016/12/09 17:32:18 $",
                                      "kelnora.v0.0.48.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, KelnoraSteps); }
