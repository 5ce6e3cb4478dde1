// The run of garrovel: reads the scene pool's imaging mode and beam ids;
// for a burst-mode scene (SC, WS, TS) copies the first beam's annotation
// keys into the scene pool and sets the timing that covers every beam (the
// earliest first range and azimuth times, the highest rates, the sample and
// line counts of the span, the first and last UTC, oversampling and the
// speed of light), logging each beam's offsets from the scene start. Other
// scenes are left as they are. The history goes to the log pool.
//
// The scene pool gets all changes at once at the end of the merge: a run
// that fails leaves it as it was.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void GarrovelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
