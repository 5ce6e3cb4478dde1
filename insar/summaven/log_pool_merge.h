// The merge of one log pool's processing history into another's: the added
// pool's records are put into the base pool's history (each name behind an
// optional prefix, replacing a record of the same name where it stands,
// else appended), then the run's own record, and the base pool is updated
// in place once at the end.
//
//     MergeLogPools(controller, info);  // BASE_LOG_POOL, ADD_LOG_POOL, ADD_PREFIX, PREFIX
//
// Nothing is written unless the whole merge succeeded: a failing update of
// the base pool throws, and the base pool keeps its content.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

// Merges added into base, each added name behind prefix, then own.
void MergeHistories(PROCESSING_HISTORY& base, const PROCESSING_HISTORY& added,
                    const STRING& prefix, const PROGRAM_INFO& own);

// The steps of the program on the controller's parameters.
void MergeLogPools(CONTROLLER_IFC& controller, const PROGRAM_INFO& info);
