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
