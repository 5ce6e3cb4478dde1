// The run of nomabrel: its parameters (the output unit and the quicklook
// settings checked before any output), the input image and mask mapped, the
// calibration model, the calibrated image and the quicklooks written by the
// two worker pools under temporary names and renamed once complete, and the
// processing history in the log pool.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void NomabrelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
