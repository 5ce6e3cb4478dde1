// Formatted texts for the log utilities of log_utils.h.
//
//     logShow(0, textf(" >>> processing of tiles %d to %d...\n", a, b));
//     logFail(textf(" ERROR: input HEM file %d not found: %s\n", i, name));
#pragma once

#include <string>

// printf into a string of the length the text needs.
std::string textf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// flog and slog of the text at one level.
void logShow(int level, const std::string& text);
// flog at level 0 and elog: a failure that the run reports and goes on.
void logFail(const std::string& text);
