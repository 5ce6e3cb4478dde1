// tirvanel: oversamples a complex Sun raster image by a range and an
// azimuth factor, block by block on FFT-friendly block lengths, with the
// Doppler centroid phase taken out before the azimuth step and put back
// after it; writes the image, an oversampled mask and the adapted pool.
#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "insar/tirvanel/tirvanel_run.h"

int tirvanel_log_setup = setup_global_log("", "tirvanel", INFO, DEBUG);

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  // The description is what the error end's monitor line names.
  static const PROGRAM_TEXTS texts = {
      "tirvanel", "0.0.8", "$Date: 2016/12/09 17:32:18 $",
      "tirvanel.v0.0.8.linux.gcc12_64bit.default.20161209173218", "gcc12_64bit", ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) { radar_main(argc, argv, version_banner, tirvanel::RunTirvanel); }
