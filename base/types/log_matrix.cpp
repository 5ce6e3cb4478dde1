/*
 * Formats the top-left corner of an integer matrix as text and sends it to global_log line by
 * line, first the title and size, then the rows; LogMatrix wraps this to turn std::bad_alloc from
 * the string work into ERROR_NO_MEMORY.
 */
#include "base/types/log_matrix.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

void WriteMatrix(LOGGING_LEVEL_T level, const char* title, MATRIX<int>& matrix, int max) {
  // Origins 0, 0 make m[r][c] count from the first stored row and column, whatever ranges the
  // matrix has.
  int** m = matrix.GetNumRecMatrix(0, 0);
  if (m == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  int width = matrix.Width();
  int height = matrix.Height();
  std::string line = std::string(title != nullptr ? title : "") + ": Matrix{ " + std::to_string(width) + " x " +
                     std::to_string(height) + " }\n";
  global_log << level << line.c_str();

  bool rows_cut = height > max;
  bool columns_cut = width > max;
  // With max 10, a matrix 12 wide and 4 high shows 4 rows of 10 columns, each ending in " .. |".
  int rows = rows_cut ? max : height;
  int columns = columns_cut ? max : width;
  const char* ending = columns_cut ? " .. |\n" : " |\n";
  char value[32];
  for (int r = 0; r < rows; ++r) {
    line = " | ";
    for (int c = 0; c < columns; ++c) {
      std::snprintf(value, sizeof value, "%5d ", m[r][c]);
      line += value;
    }
    line += ending;
    global_log << level << line.c_str();
  }
  if (rows_cut) {
    line = " | ";
    for (int c = 0; c < columns; ++c) line += "   :    ";
    line += ending;
    global_log << level << line.c_str();
  }
}

}  // namespace

void LogMatrix(LOGGING_LEVEL_T level, const char* title, MATRIX<int>& matrix, int max) {
  try {
    WriteMatrix(level, title, matrix, max);
  } catch (const std::bad_alloc&) {
    throw ERROR_NO_MEMORY();
  }
}
