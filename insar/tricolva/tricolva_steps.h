// The run of tricolva: its parameters, the four inputs mapped, the two
// composites written under temporary names and renamed once complete, and
// the processing history in the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void TricolvaSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
