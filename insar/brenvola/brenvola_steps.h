// The run of brenvola: its parameters, the scene tree read (scene pool, beam
// pools, burst pools) and every burst placed on the scene grid and checked
// before any output exists, then the mosaicker, and the processing history
// in the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void BrenvolaSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
