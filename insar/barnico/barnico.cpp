// barnico: a scene pair's baseline, height conversion factor, flat-earth
// phase polynomials and per-point viewing geometry, into its
// interferometric pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/barnico/barnico_steps.h"
#include "insar/common/main_unit.h"

int barnico_main_unit = init_main_unit("barnico");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Barnico", "0.0.4", "$Date: 2016/12/09 17:32:18 $",
      "barnico.v0.0.4.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, BarnicoSteps); }
