// A time stamp with the two text forms the log and the processing history
// print.
#pragma once

#include <ctime>

class LOG_TIME {
public:
  // Takes the current time.
  LOG_TIME();
  ~LOG_TIME() = default;

  time_t GetTime() const { return time_; }

  // Local time in the form of ctime(), without its trailing newline,
  // e.g. "Tue Mar  5 14:07:09 2024".
  const char* AsText() const;
  // Local time as "%Y-%m-%dT%H:%M:%S".
  const char* AsIsoText() const;

private:
  time_t time_;
  // The returned texts live here, valid as long as the object.
  mutable char text_[41];
  mutable char iso_text_[41];
};
