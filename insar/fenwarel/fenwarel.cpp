// fenwarel: the bursts of a master beam paired with those of the slave beam
// by their overlap in time, and the pairs' names and values into the
// interferometric pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/fenwarel/fenwarel_steps.h"

int fenwarel_main_unit = init_main_unit("fenwarel");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Fenwarel", "0.0.4", "$Date: 2016/12/09 17:32:18 $",
      "fenwarel.v0.0.4.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, FenwarelSteps); }
