// Helpers of the map data base and dialog tests: standard streams taken
// over for a scripted session, and MDBPATH set for one test.
#pragma once

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "carto/dbase/vkdstring.h"

namespace cartotest {

inline std::string str(const VKDString& s) { return static_cast<const char*>(s); }

// Standard input from a script, standard output and error captured, while
// the object lives.
class Session {
 public:
  explicit Session(const std::string& answers = "")
      : in(answers), oldIn(std::cin.rdbuf(in.rdbuf())), oldOut(std::cout.rdbuf(out.rdbuf())),
        oldErr(std::cerr.rdbuf(err.rdbuf())) {
    std::cin.clear();
  }
  ~Session() {
    std::cin.rdbuf(oldIn);
    std::cin.clear();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  std::string screen() const { return out.str(); }
  std::string errors() const { return err.str(); }

 private:
  std::istringstream in;
  std::ostringstream out, err;
  std::streambuf *oldIn, *oldOut, *oldErr;
};

// Standard error captured while the object lives.
class CaptureErr {
 public:
  CaptureErr() : old(std::cerr.rdbuf(buf.rdbuf())) {}
  ~CaptureErr() { std::cerr.rdbuf(old); }
  CaptureErr(const CaptureErr&) = delete;
  CaptureErr& operator=(const CaptureErr&) = delete;
  std::string text() const { return buf.str(); }

 private:
  std::ostringstream buf;
  std::streambuf* old;
};

// MDBPATH for one test (unset with null), restored afterwards.
class MdbPath {
 public:
  explicit MdbPath(const char* value) {
    const char* v = std::getenv("MDBPATH");
    had = v != nullptr;
    if (had) old = v;
    if (value)
      setenv("MDBPATH", value, 1);
    else
      unsetenv("MDBPATH");
  }
  explicit MdbPath(const std::string& value) : MdbPath(value.c_str()) {}
  ~MdbPath() {
    if (had)
      setenv("MDBPATH", old.c_str(), 1);
    else
      unsetenv("MDBPATH");
  }
  MdbPath(const MdbPath&) = delete;
  MdbPath& operator=(const MdbPath&) = delete;

 private:
  bool had;
  std::string old;
};

}  // namespace cartotest
