// Sends the global log to a file of its own for the life of the object.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "support/test_support.h"

class LogCapture {
public:
  LogCapture() { global_log.Open(dir_.file("captured.log").c_str(), "types", NO_MESSAGE, TRACE); }
  ~LogCapture() { global_log.Open(dir_.file("after.log").c_str(), "types", NO_MESSAGE, NO_MESSAGE); }

  // The lines written so far (the capture ends here).
  std::vector<std::string> Lines() {
    global_log.Open(dir_.file("after.log").c_str(), "types", NO_MESSAGE, NO_MESSAGE);
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(dir_.file("captured.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

private:
  testsupport::TempDir dir_;
};

// The captured lines of one level label ("ALARM", "INFO ", "WARN ",
// "TRACE") without "LABEL : types : ".
inline std::vector<std::string> LevelTexts(const std::vector<std::string>& lines, const std::string& label) {
  std::vector<std::string> texts;
  std::string head = label + " : types : ";
  for (const std::string& line : lines) {
    if (line.compare(0, head.size(), head) == 0) texts.push_back(line.substr(head.size()));
  }
  return texts;
}
