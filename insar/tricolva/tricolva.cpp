// tricolva: the coherence/backscatter and backscatter change colour
// composites of a scene pair.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/tricolva/tricolva_steps.h"

// The initialiser calls init_main_unit at program start, ahead of the work in main.
int tricolva_main_unit = init_main_unit("tricolva");

// Passed to radar_main as a callback. The texts are static, so a pointer to them stays valid after
// the return.
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Tricolva", "0.0.3", "$Date: 2016/12/09 17:32:18 $",
      "tricolva.v0.0.3.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, TricolvaSteps); }
