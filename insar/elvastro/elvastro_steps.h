// The work of elvastro: from the InSAR, scene and geocoding pools of a
// stack's master and a few PCF keys, the looks and subsampling factors of
// interferogram formation, the subsampling of the shift and earth matrices
// and of the geocoding, the PS-shift search range (into the InSAR pool) and
// the geocoding grid with its corner tie points (into the geocoding pool).
//
//     radar_main(argc, argv, version_banner, ElvastroSteps);
//
// Bandwidths, frequencies, spacings, a manual resolution that are not
// positive finite numbers and a negative ML_FACTOR are refused, naming the
// key, before anything is divided by them. The geocoding, InSAR and log
// pools are committed after the last step, in this order, so a failed
// update takes the error end; a refused run leaves all three as they were.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void ElvastroSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
