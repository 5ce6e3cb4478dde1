// The run of fenwarel: the master and slave beam pools read, the bursts
// paired through the two orbits, and the pairs' names and values into the
// interferometric pool; the processing history into the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void FenwarelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
