// The work of lumbrast: one raster of the chain (8-bit image with or without
// colour map, 24-bit RGB, 32-bit float, 16-bit DEM) into a TIFF with one
// strip per row, optional compression, alpha from a mask and a palette, and
// unless TIFF_ONLY is set a GeoTIFF fitted to the tie points of its geo pool.
//
//     radar_main(argc, argv, version_banner, LumbrastSteps);
//
// The rasters are mapped read-only and each row goes through one row
// buffer. The TIFF is written beside OUTPUT_FILE and renamed onto it only
// when it was closed whole: a refused input, a failed strip or a failed
// directory write takes the error end and leaves no output (and an older
// file in place). Refused before anything is written: an empty or unknown
// INPUT_FORMAT, a header depth that is not the format's, a mask that is not
// 8-bit or smaller than the image, an unknown compression; the image-less
// kinds ASCII and POOL take the error end in either mode.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void LumbrastSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
