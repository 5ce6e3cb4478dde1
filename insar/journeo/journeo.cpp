// journeo: appends one log line to a log file for shell scripts.
#include "base/frame/radar_main.h"
#include "insar/journeo/log_line.h"

// The default log file is made when the tool runs (see RunLogLine).
int journeo_log_setup = setup_global_log("", "journeo", ALARM, ALARM);

// The identity texts; the tool shows them nowhere.
LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "journeo", "0.0.2", "$Date: 2016/12/09 17:32:19 $",
      "journeo.v0.0.2.linux.gcc4.5.0_64bit.default.20161209173219", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { return RunLogLine(argc, argv); }
