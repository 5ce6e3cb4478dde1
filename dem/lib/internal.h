// Helpers shared by the units of the DEM library; not for its callers.
#pragma once

#include "dem/lib/strformat.h"

#include <string>

// A footer's number fields hold seven decimals: a spacing read from one
// lies within this of the spacing written.
constexpr double kFooterDigit = 1e-7;
// A spacing read in degrees rounded to a whole number of 1/perDegree degree
// when it is at least ten of them; a finer one only when the digits a footer
// cut part it from that grid value, otherwise it is kept as read, so that no
// spacing is rounded to 0 or by more than 5 %.
double roundToGrid(double s, double perDegree);
// A degree spacing above the limit was given in arc seconds and becomes
// degrees; otherwise it is rounded to 0.01 arc second (roundToGrid).
void decideSpacing(double* res, double limit);

// The file that a path finally names: symbolic links are followed, so that
// a written file replaces the target and not the link.
std::string resolvedPath(const char* path);
// A new file with a unique name beside target, with the mode 0666 less the
// umask; its descriptor (or -1) and its path in *tmpPath.
int createBeside(const std::string& target, std::string* tmpPath);
