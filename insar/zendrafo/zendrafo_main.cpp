// zendrafo: forms the interferogram, coherence and amplitude mosaics of a
// burst-mode scene pair, burst by burst, per beam or for the whole scene,
// and their multilooked products.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/zendrafo/zendrafo_run.h"

int zendrafo_log_setup = setup_global_log("", "zendrafo", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Zendrafo", "0.0.26", "$Date: 2016/12/13 09:44:36 $",
      "zendrafo.v0.0.26.linux.gcc4.5.0_64bit.default.20161213094436", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  run_radar_program(
      argc, argv, controller, info, version_banner, [&] { RunZendrafo(controller, info, history); }, "", nullptr,
      ZendrafoErrorEnd);
}
