// The run of quostra: the stack's scene list, the scene pools, the common
// region of the selected scenes, its geographic description and geocoding
// box, the calibration profiles of the reference scene, all into the
// stacking and geocoding pools; the processing history into the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void QuostraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
