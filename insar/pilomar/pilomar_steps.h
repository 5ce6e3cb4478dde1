// The run of pilomar: configuration, the pools of the pair, the sensor look
// direction, the coarse registration, its points, shifts and search area in
// the interferometric pool with the optional overlap flag; the processing
// history in the log pool (which may be the interferometric pool itself).
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void PilomarSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
