// Pieces of the log exposed for its tests.
#pragma once

#include <string>

// The trailer's first line after the head, for a run of the given seconds:
// "execution time:" and the non-zero day, hour, minute and second parts, or
// " less than 1 second".
std::string execution_time_text(double seconds);
