// The work of trevasso: the state vectors of an orbit XML file that bracket
// a scene's azimuth span, widened by extraction_offset vectors on each side,
// replace the seven state vector keys of the scene pool; the vectors the
// pool held before are kept once under the keys with "_annotation" added.
//
//     radar_main(argc, argv, version_banner, TrevassoSteps);
//
// Nothing is written before every read has succeeded, and the pool update
// is committed last: a failed run, the commit included, leaves the pool as
// it was and takes the error end. No processing history is recorded. An orbit file that cannot be parsed ends
// the process at once with exit status 1 (ALARM line, no trailer).
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void TrevassoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
