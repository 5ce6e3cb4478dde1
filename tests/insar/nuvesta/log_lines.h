// The line test of the nuvesta unit tests on a captured log.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
