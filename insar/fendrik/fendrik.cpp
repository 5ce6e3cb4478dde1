// fendrik: the largest set of interferometrically compatible scenes of a
// stack, with the attributes they share and their common footprint, into
// the main pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/fendrik/fendrik_steps.h"

int fendrik_log_setup = setup_global_log("", "fendrik", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {"Fendrik", "0.0.10", "$Date: 2016/12/09 17:32:18 $",
                                      "fendrik.v0.0.10.linux.gcc4.5.0_64bit.default.20161209173218",
                                      "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, FendrikSteps); }
