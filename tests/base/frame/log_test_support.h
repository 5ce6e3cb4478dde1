// Helpers of the log tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether line is prefix followed by the execution time of a short run. The
// trailer counts whole seconds of the clock, so a run of milliseconds reads
// "less than 1 second", or some seconds when second boundaries fall inside it
// on a loaded machine.
inline bool IsShortRunTimeLine(const std::string& line, const std::string& prefix) {
  const std::string head = prefix + "execution time: ";
  if (line.compare(0, head.size(), head) != 0) return false;
  const std::string rest = line.substr(head.size());
  if (rest == "less than 1 second") return true;
  const std::string unit = " second(s)";
  size_t digits = rest.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string::npos && rest.substr(digits) == unit;
}

// Redirects standard output (file descriptor 1) into a temporary file for the
// lifetime of the object, so that tests can read what the log showed on the
// console.
class StdoutCapture {
public:
  explicit StdoutCapture(const testsupport::TempDir& dir) : path_(dir.file("stdout.txt")) {
    fflush(stdout);
    saved_ = dup(1);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ < 0 || fd < 0 || dup2(fd, 1) < 0) throw std::runtime_error("cannot capture stdout");
    close(fd);
  }
  ~StdoutCapture() { Restore(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture; returns everything written since the start.
  std::string Text() {
    Restore();
    return testsupport::readFile(path_);
  }

private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_ = -1;
};
