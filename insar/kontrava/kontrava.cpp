// kontrava: prints a run's configuration parameter for shell scripts.
#include "base/frame/radar_main.h"
#include "insar/kontrava/control_lookup.h"

// Only ALARM lines may mix with the value on standard output.
int kontrava_log_setup = setup_global_log("", "kontrava", ALARM, ALARM);

// The identity texts; the tool shows them nowhere.
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "kontrava", "0.0.2", "$Date: 2016/12/09 17:32:18 $",
      "kontrava.v0.0.2.linux.gcc4.5.0_64bit.default.20161209173218", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { return RunControlLookup(argc, argv); }
