// resample: resamples a complex slave image onto the master grid through
// shift matrices or polynomials, with a cubic, truncated sinc or
// Kaiser-weighted sinc kernel steered to the slave's Doppler centroid.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/resample/resample_run.h"

int resample_log_setup = setup_global_log("", "resample", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const PROGRAM_TEXTS texts = {
      "Resample", "0.0.5", "$Date: 2020/02/06 13:09:23 $",
      "resample.v0.0.5.linux.gcc4.5.0_64bit.default.20200206130923", "gcc4.5.0_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, RunResample); }
