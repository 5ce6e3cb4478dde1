// Prints the size and the top-left corner of an integer matrix into the
// global log.
#pragma once

#include "base/frame/logging.h"
#include "base/types/matrix.h"

// At most max rows and max columns are shown; cut rows or columns are
// marked. May add a row link for column origin 0 to the matrix.
void LogMatrix(LOGGING_LEVEL_T level, const char* title, MATRIX<int>& matrix, int max);
