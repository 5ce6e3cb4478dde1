// quostra: the region of a stack's reference scene that every selected
// scene covers, with its geographic description and calibration profiles.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/quostra/quostra_steps.h"

int quostra_main_unit = init_main_unit("quostra");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Quostra", "0.0.8", "$Date: 2016/12/09 17:32:18 $",
      "quostra.v0.0.8.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, QuostraSteps); }
