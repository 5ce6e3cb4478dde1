// The run of fendrik: the scene pool of every SLC that the main pool's
// imported_slcs names (DATA/<name>/<SCENE_POOL>), ERS scenes dropped by the
// strict ERS rules when ERS_STRICT_SELECTION is "yes", and the largest set
// of mutually compatible scenes (equal sets: the one holding the lowest
// index) written into the main pool: its shared attributes, the mean
// centre, the latitude and longitude bounds of its corners and the names
// as compatible_slcs. The history goes to the log pool.
//
// Both pools get their changes only at the end: a run that fails, also one
// that finds no scene left, leaves them as they were.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void FendrikSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
