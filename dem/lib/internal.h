// Helpers shared by the units of the DEM library; not for its callers.
#pragma once

#include "dem/lib/strformat.h"

#include <string>

// A degree spacing above the limit was given in arc seconds and becomes
// degrees; otherwise it is rounded to 0.01 arc second.
void decideSpacing(double* res, double limit);

// The file that a path finally names: symbolic links are followed, so that
// a written file replaces the target and not the link.
std::string resolvedPath(const char* path);
// A new file with a unique name beside target, with the mode 0666 less the
// umask; its descriptor (or -1) and its path in *tmpPath.
int createBeside(const std::string& target, std::string* tmpPath);
