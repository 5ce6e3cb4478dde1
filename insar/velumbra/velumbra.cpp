// velumbra: the validity mask of a scene pair from its interferometric, land
// and layover masks.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/velumbra/velumbra_steps.h"

int velumbra_main_unit = init_main_unit("velumbra");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Velumbra", "0.0.2", "$Date: 2016/12/09 17:32:18 $",
      "velumbra.v0.0.2.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, VelumbraSteps); }
