// The processing order reader's run: the order pool (control key
// OrderPool) read and checked, shown in the log, its paths made absolute
// against IQOV_START_DIR and IQOV_ORDER_FILE, its inputs linked into the
// working directory, the resolved directories written back into the order
// pool and the whole order, under "HVK", into the PPool (control key
// PPool) with the run's processing history.
//
// When the customer order name carries "-CMDPIN" and the four characters
// of the control key valid_CMDPIN, and "-CMDSET" with a command set, the
// PPool also gets HVK_CMDPIN and HVK_CMDSET for the monitor. The PIN never
// reaches the log.
//
// Both pools are written only after every step succeeded, the PPool first;
// a failure before leaves both as they were, and a failed update of either
// is the error end.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void ReadProcessingOrder(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
