// mirrovan: reads, adds or sets one parameter pool entry for shell scripts.
#include "base/frame/controller_ifc.h"
#include "base/frame/radar_main.h"
#include "insar/mirrovan/pool_shell.h"

// Only ALARM lines may mix with a value on standard output.
int mirrovan_log_setup = setup_global_log("", "mirrovan", ALARM, ALARM);
int mirrovan_traps = (enable_fpe_traps(), 0);

// The identity texts; the tool shows them nowhere.
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "mirrovan", "0.0.4", "$Date: 2016/12/09 17:32:21 $",
      "mirrovan.v0.0.4.linux.gcc4.5.0_64bit.default.20161209173221", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { return RunPoolShell(argc, argv); }
