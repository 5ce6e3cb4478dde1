// The run of dunsavel: the oversampling factors of the control pool
// (azimuth and range, single precision) applied to a copy of the beam pool:
// prf and range sampling frequency multiplied in double precision, the line
// and sample counts, the lines and the azimuth offsets of every burst
// multiplied in single precision and rounded (halves away from zero), and
// the factors recorded. The other keys keep their values and places. The
// history goes to the log pool.
//
// The copy is adapted beside the output and renamed onto it when complete,
// so a run that fails leaves the output as it was (an output naming the
// input file itself is updated in place, as one pool update).
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void DunsavelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// round(count x factor) with the product in single precision; a result no
// int holds (or no number) is refused naming the key.
int OversampledCount(int count, float factor, const char* key);
