// taspell: a scene's centre, corners, incidence angles, ground speeds, B
// parameters and FM rates, on the ellipsoid or on a DEM, into its pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/taspell/taspell_steps.h"

int taspell_main_unit = init_main_unit("taspell");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Taspell", "0.0.5", "$Date: 2016/12/09 17:32:18 $",
      "taspell.v0.0.5.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, TaspellSteps); }
