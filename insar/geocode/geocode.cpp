// geocode: maps a pair's radar-geometry rasters onto a UTM or geographic map
// grid. In two-scene mode it finds every cell's height from the unwrapped
// phase and writes it as a DEM; in passive mode it takes the heights from a
// DEM or a constant and can detect layover. It also writes the grid's
// footer, tie points and KML overlay.
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/program_info.h"
#include "base/frame/radar_main.h"
#include "base/frame/threads.h"
#include "insar/geocode/geocode_run.h"

int geocode_log_setup = setup_global_log("", "geocode", INFO, DEBUG);

namespace {
GEOCODER geocoder;
}

LOG_HEADER* version_banner(CONTROLLER_IFC& controller, PROGRAM_INFO& info) {
  static const std::string full_version =
      std::string("geocode.v0.0.12.linux.") + CompilerLabel() + ".default.20200312094127";
  static const PROGRAM_TEXTS texts = {"Geocode an interferogram", "0.0.12", "$Date: 2020/03/12 09:41:27 $",
                                      full_version.c_str(), CompilerLabel(), ""};
  return MakeVersionBanner(controller, info, texts);
}

int main(int argc, char** argv) {
  PROGRAM_INFO info;
  CONTROLLER_IFC controller;
  // The workers start beside the controller's start and the log header.
  geocoder.worker_count = static_cast<int>(get_parallel_count());
  geocoder.StartWorkers();
  // geocode keeps no processing history.
  run_radar_program(argc, argv, controller, info, version_banner, [&] { RunGeocode(geocoder, controller); });
}
