// brenvola: the amplitude and mask mosaics of a burst-mode scene, or of one
// of its beams, from the scene's bursts.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/brenvola/brenvola_steps.h"
#include "insar/common/main_unit.h"

int brenvola_main_unit = init_main_unit("brenvola");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Brenvola", "0.0.7", "$Date: 2016/12/09 17:32:18 $",
      "brenvola.v0.0.7.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, BrenvolaSteps); }
