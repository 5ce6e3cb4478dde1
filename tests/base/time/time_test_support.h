// Helpers of the time tests: the global log captured into a file, and the
// plain text a call throws.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "support/test_support.h"

class LogCapture {
public:
  LogCapture() { global_log.Open(dir_.file("captured.log").c_str(), "time", NO_MESSAGE, TRACE); }
  ~LogCapture() { global_log.Open(dir_.file("after.log").c_str(), "time", NO_MESSAGE, NO_MESSAGE); }

  // The lines written so far; the capture ends here.
  std::vector<std::string> Lines() {
    global_log.Open(dir_.file("after.log").c_str(), "time", NO_MESSAGE, NO_MESSAGE);
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(dir_.file("captured.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Whether any line ends with the text.
  bool HasLineEndingWith(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
        return true;
      }
    }
    return false;
  }

private:
  testsupport::TempDir dir_;
};

// The plain text that f throws, or "" when it throws none.
template <class F>
std::string ThrownText(F f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "";
}
