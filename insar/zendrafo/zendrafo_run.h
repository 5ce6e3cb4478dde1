// The run of zendrafo, the steps that main hands to the frame's run
// sequence, and its error end:
//
//     run_radar_program(argc, argv, controller, info, version_banner,
//                       [&] { RunZendrafo(controller, info, history); }, "", nullptr,
//                       ZendrafoErrorEnd);
//
// Reads the PCF, the master scene pool, the beam, burst and interferometric
// pools, places every burst on the mosaic grid, decides antialias and the
// write margins and runs ZENDRAFO; then writes "n_samples_interferogram"
// and "n_lines_interferogram" into the scene interferometric pool, copies
// the full-resolution mosaics out of the RAM directory (RAM_PROCESSING
// "yes" with KEEP_FULL_MOSAICKS "yes") and records the history in the log
// pool. Both pools are written back on the error path too.
//
// An output directory that does not exist or takes no new files, or an
// output that names a directory, ends the run before any work (ALARM
// naming the directory and the key). Every product, and every copy of a
// RAM mosaic, is written under a temporary name beside its target and
// renamed onto it once the mosaicking is through: a failed run leaves no
// product under its name, and an older one as it was.
//
// From the opening of the log pool to the end of a run the fatal signals
// (SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM) run the RAM clean-up
// routine: it removes the outputs' temporary files and the RAM files and
// directory, with async-signal-safe calls alone, and ends the process with
// exit status 255. The frame's handler serves them again once the run is
// done; for the other fatal signals (hangup, quit, ...) it removes the same
// files before its error end.
//
// From the first rename of the outputs to the last pool write a signal from
// outside is put off (SIGNAL_HOLD, base/frame/signal_hold.h): a run leaves
// either no product of its own and the pools as they were, or every product
// and every pool key. One that came meanwhile then ends the run through the
// frame's handler (its line, exit code 1, ERROR file), the result whole.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void RunZendrafo(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// The error end's last step before the frame's: with RAM processing it runs
// the RAM clean-up routine, which ends the process with exit status 255;
// without, it returns and the frame ends with exit code 1.
void ZendrafoErrorEnd();
