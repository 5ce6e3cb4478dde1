// nuvesta: coregistration by window cross-correlation. Measures the shift of
// the slave against the master on a grid of analysis windows and writes,
// one sample per window, the valid-sample count, the status, the range and
// azimuth shifts, the correlation coefficient and the peak's SNR.
#include <string>

#include "base/frame/radar_main.h"
#include "insar/nuvesta/nuvesta_run.h"

int nuvesta_log_setup = setup_global_log("", "nuvesta", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const std::string full_version =
      std::string("nuvesta.v0.1.13.linux.") + CompilerLabel() + ".default.20200129151035";
  static const PROGRAM_TEXTS texts = {"Cross Correlation Coregistration", "0.1.13",
                                      "$Date: 2020/01/29 15:10:35 $", full_version.c_str(),
                                      CompilerLabel(), ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, RunNuvesta, "FATAL ERROR: "); }
