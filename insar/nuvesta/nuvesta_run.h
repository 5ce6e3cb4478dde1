// The run of nuvesta, the window cross-correlation coregistration: the steps
// that main hands to the frame's run sequence.
//
//     run_radar_program(argc, argv, controller, info, version_banner,
//                       [&] { RunNuvesta(controller, info, history); }, "FATAL ERROR: ");
//
// Reads the PCF keys (log_pp, the four images, MasterPool, InSARPool, the
// window size and spacing pairs or their InSAR pool keys, PeakTestThreshold,
// the six output paths) and the pools, maps and checks the images and masks,
// lays out the window grid, correlates every window on the worker threads,
// logs the status totals, saves the six one-sample-per-window images and
// writes the processing history into the log pool.
//
// Every refusal comes before the first output exists. Each image is written
// beside its target and renamed into place, so a failed save leaves no
// truncated image under its name; the history is written last.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void RunNuvesta(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
