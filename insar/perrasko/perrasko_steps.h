// The work of perrasko: the footer of a DEM raster becomes a map pool with
// the datum and projection constants, the corners, the resolutions, the
// DEM's name and its height offset; a DEM in degrees on a TM geocode has its
// corners projected into its UTM zone first.
//
//     radar_main(argc, argv, version_banner, PerraskoSteps);
//
// The pools are committed after the last step (the log pool first when it
// is another file), so a failed update takes the error end.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void PerraskoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
