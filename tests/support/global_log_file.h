// The global log of the radar programs written into a file of a fresh
// directory for the life of the object, every level, nothing on the
// console; for unit tests of code that logs (they link radarbase).
//
//     GlobalLogFile log("test");
//     ...  // code under test; log.dir holds other files of the test too
//     EXPECT_TRUE(log.Has("ALARM : test : Error: ..."));
#pragma once

#include <string>

#include "base/frame/logging.h"
#include "support/test_support.h"

class GlobalLogFile {
public:
  // program: the name the lines carry.
  explicit GlobalLogFile(const std::string& program) : program_(program) {
    global_log.Open(dir.file("test.log").c_str(), program_.c_str(), NO_MESSAGE, TRACE);
  }
  ~GlobalLogFile() { global_log.Open("/dev/null", program_.c_str(), NO_MESSAGE, NO_MESSAGE); }
  GlobalLogFile(const GlobalLogFile&) = delete;
  GlobalLogFile& operator=(const GlobalLogFile&) = delete;

  std::string Text() const { return testsupport::readFile(dir.file("test.log")); }
  // Whether one whole line of the log is line.
  bool Has(const std::string& line) const {
    for (const std::string& l : testsupport::lines(Text()))
      if (l == line) return true;
    return false;
  }

  testsupport::TempDir dir;

private:
  std::string program_;
};
