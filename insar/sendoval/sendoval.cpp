// sendoval: takes a processing order into the chain's PPool and work tree.
#include "base/frame/radar_main.h"
#include "insar/sendoval/order_reader.h"

// Starts the order reader as a program: static initialisation sets up the log before main, which
// hands the banner function and the run to run_radar_program.
int sendoval_log_setup = setup_global_log("", "sendoval", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "sendoval", "0.0.1", "$Date: 2016/11/15 09:50:39 $",
      "sendoval.v0.0.1.linux.gcc4.5.0_64bit.default.20161115095039", "gcc4.5.0_64bit", "IQOV"};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  PROCESSING_HISTORY history;
  CONTROLLER_IFC controller;
  // The lambda holds references to main's locals, which outlive this call.
  run_radar_program(argc, argv, controller, info, version_banner,
                    [&] { ReadProcessingOrder(controller, info, history); });
}
