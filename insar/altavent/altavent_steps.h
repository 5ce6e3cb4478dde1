// The work of altavent: the mean terrain height of a scene, written as
// local_height into its InSAR pool. HEIGHT_MODE RADAR averages a float DEM
// in the scene's radar geometry; GEO averages the samples of a 16-bit
// geographic DEM (its grid from a map pool) inside the footprint of the
// scene pool's four corners.
//
//     radar_main(argc, argv, version_banner, AltaventSteps);
//
// The InSAR pool and then the log pool are committed after the last step,
// so a failed update takes the error end.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void AltaventSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
