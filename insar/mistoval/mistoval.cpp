// mistoval: the azimuth shift of a pair's slave against its master at the
// master's mid-scene point, into the interferometric pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/mistoval/mistoval_steps.h"

int mistoval_main_unit = init_main_unit("mistoval");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Coarse Registration", "1.8", "$Date: 2016/12/09 17:32:18 $",
      "mistoval.v1.8.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, MistovalSteps); }
