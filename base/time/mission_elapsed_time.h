// MISSION_ELAPSED_TIME: a signed span from a mission's reference instant,
// kept as its fixed-width text "+DDDD/hh:mm:ss.mmmuuu"; the sign applies to
// the whole value.
#pragma once

#include "base/time/duration.h"

class MISSION_ELAPSED_TIME {
public:
  // Empty until set. Position 0 is the sign ('-' negative, anything else
  // positive), then days 1-4, hours 6-7, minutes 9-10, seconds 12-13,
  // milliseconds 15-17, microseconds 18-20.
  char text[22] = {};

  MISSION_ELAPSED_TIME() = default;
  explicit MISSION_ELAPSED_TIME(const char* source) { Set(source); }

  // Any text MET_SCANNER accepts; a refused text throws ERROR_DATA and
  // leaves the value as it was.
  void Set(const char* source);
  const char* GetText() const { return text; }

  // A non-digit at a digit position throws ERROR_ARGUMENT.
  DURATION ToDuration() const;
  DURATION operator-(const MISSION_ELAPSED_TIME& other) const;
};
