// A file name taken from a parameter, as a log line shows it:
//
//     global_log.Message(INFO, "    amplitude         : %s", LoggedName(path));
//
// An empty name stops the run here, as STRING's range-checked subscript
// does: it throws std::out_of_range("subscript greater than string length"),
// which the frame reports as "program aborted due to FATAL ERROR", before
// any file of the run is opened under that name.
#pragma once

#include <string>

const char* LoggedName(const std::string& name);
