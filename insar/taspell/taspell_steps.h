// The run of taspell: the scene pool read into a SCENE_GEOMETRY, optionally
// over a DEM, the centre, the four corners and near and far range of the
// middle line geolocated, and the 23 result keys written into the scene
// pool; the processing history into the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void TaspellSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
