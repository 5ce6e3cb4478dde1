// nomabrel: a scene's amplitude calibrated to beta, sigma or gamma nought, in
// dB, amplitude or power, with optional multilooked quicklooks.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/common/main_unit.h"
#include "insar/nomabrel/nomabrel_steps.h"

int nomabrel_main_unit = init_main_unit("nomabrel");

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Nomabrel", "0.0.16", "$Date: 2016/12/09 17:32:50 $",
      "nomabrel.v0.0.16.linux.gcc4.5.0_64bit.default.20161209173250", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, NomabrelSteps); }
