// The run of kelnora: its control parameters and pool values decide the
// order, workflow, mission, imaging mode, coregistration and network
// inversion, and WORKFLOW_GENERATOR builds the work tree. The run returns
// to its starting directory before it ends, also on the error end, so its
// status files and pools land where they were named.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void KelnoraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
