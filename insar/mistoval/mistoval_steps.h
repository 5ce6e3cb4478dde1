// The run of mistoval: the master's mid-scene point geolocated at the local
// height, its zero-Doppler time on the slave orbit, and the slave's azimuth
// shift against the master (seconds and lines, from the first raw azimuth
// times) into the interferometric pool; the processing history into the
// log pool (which may be the interferometric pool itself).
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void MistovalSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
