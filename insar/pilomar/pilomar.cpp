// pilomar: one pair of corresponding image points of a scene pair and the
// coarse shift of the slave against the master, into the interferometric
// pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/pilomar/pilomar_steps.h"

int pilomar_main_unit = init_main_unit("pilomar");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Coarse Registration", "2.1.2", "$Date: 2015/09/24 15:57:51 $",
      "pilomar.v2.1.2.linux.gcc4.5.0_64bit.default.20150924155751", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, PilomarSteps); }
