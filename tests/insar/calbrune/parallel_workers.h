// The worker count of THREADS (the PARALLEL variable) set for a scope, so
// that tests run on more than one worker whatever the machine, or on one.
#pragma once

#include <cstdlib>
#include <string>

class PARALLEL_WORKERS {
public:
  explicit PARALLEL_WORKERS(const char* count) {
    const char* old = std::getenv("PARALLEL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("PARALLEL", count, 1);
  }
  ~PARALLEL_WORKERS() {
    if (had_)
      setenv("PARALLEL", old_.c_str(), 1);
    else
      unsetenv("PARALLEL");
  }
  PARALLEL_WORKERS(const PARALLEL_WORKERS&) = delete;
  PARALLEL_WORKERS& operator=(const PARALLEL_WORKERS&) = delete;

private:
  bool had_ = false;
  std::string old_;
};
