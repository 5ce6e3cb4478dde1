// Helpers shared by the units of the DEM library; not for its callers.
#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a string of the length the text needs.
std::string vstrformat(const char* format, va_list ap);
std::string strformat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A degree spacing above the limit was given in arc seconds and becomes
// degrees; otherwise it is rounded to 0.01 arc second.
void decideSpacing(double* res, double limit);
