// The run of meltravo, the patch cross-correlation coregistration: the
// steps that main hands to the frame's run sequence.
//
//     run_radar_program(argc, argv, controller, info, version_banner,
//                       [&] { RunMeltravo(controller, info, history); }, "FATAL ERROR: ");
//
// Reads the configuration keys (the images and masks, INSAR_PARAMETER_POOL
// and log_pp, the patch size from the PCF or the InSAR pool, the
// thresholds and words, the a-priori matrices, the seven result paths, the
// debug patch, no_of_cpu), maps and checks the inputs, reads the two
// Doppler models, lays out the patch grid, correlates every patch on the
// workers, logs and records the shares of the correlation types and the
// grid in the InSAR pool, saves the seven results and adds the processing
// history to the log pool.
//
// Every refusal comes before the first result exists; each result is
// written beside its target and renamed into place, so a failed save
// leaves no truncated result. The InSAR pool is written back on the error
// path too, with the entries set before the failure; a failed write-back
// of either pool ends the run through the error end.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void RunMeltravo(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
