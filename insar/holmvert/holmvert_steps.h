// The run of holmvert: for a burst-mode scene (SC, WS, TS), in every beam
// of the scene pool's beam_ids, one pool per burst of the beam pool's
// burst_file_names, in the beam's "bursts" directory: the beam's annotation
// keys, the burst's file names, times, sizes and start and end UTC, and its
// Doppler centroid polynomials. The first burst pool of a beam is updated
// in place (keys it has beside these stay); every further one starts as a
// copy of it. The beam pool then gets the list of its burst pools, the log
// pool the history. Other scenes pass through with the history only.
//
// Each pool is written whole when its burst (or beam) is done; a run that
// fails leaves the pools done so far and the others as they were.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/types/text.h"

void HolmvertSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// The part of a burst file name that names its pool: what follows the
// first "_" of the last path component, or that whole component.
STRING BurstSuffix(const STRING& burst_file_name);
