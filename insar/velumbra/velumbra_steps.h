// The run of velumbra: its parameters, the three input masks mapped, the
// combined mask written under a temporary name and renamed once complete,
// and the processing history in the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void VelumbraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
