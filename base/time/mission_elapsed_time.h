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
  // This time moved by the duration; neither operand changes. A non-digit in
  // the text throws ERROR_ARGUMENT; a result beyond 9999 days fails as
  // MET_VALUES does. A sum that crosses zero takes the sign of the result;
  // one that ends at zero keeps the sign of the time.
  MISSION_ELAPSED_TIME operator+(const DURATION& d) const;
};

// Seconds from the reference to the time: the difference of the two texts
// as a DURATION, in seconds. A non-digit in either text throws
// ERROR_ARGUMENT.
double MetDifferenceSeconds(const MISSION_ELAPSED_TIME& time, const MISSION_ELAPSED_TIME& reference);

// A mission elapsed time broken down into a sign and six magnitudes for
// arithmetic. Every Add moves the signed value by n units of its field and
// renormalises all fields, so a value may cross zero and change its sign (a
// value that ends at zero keeps it). A result of more than 9999 days logs "MET_VALUES: exceeding representable
// range (days=N)" at ALARM and throws the text "can not represent MET value";
// the value is then unchanged.
struct MET_VALUES {
  int sign = 1;  // +1 or -1
  int days = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;
  int microseconds = 0;

  // The fields at their fixed positions of a 21-character text; the
  // separators are not examined, the fields not range-checked. A non-digit
  // throws ERROR_ARGUMENT.
  void Read(const char* text);
  // The 21-character text and its terminator.
  void Write(char* text) const;

  void AddDays(int n);
  void AddHours(int n);
  void AddMinutes(int n);
  void AddSeconds(int n);
  void AddMilliSeconds(int n);
  void AddMicroSeconds(int n);
  // All three fields of the duration in one step: only the result is tested
  // against the range.
  void Add(const DURATION& d);

private:
  void AddMicroSecondsWide(__int128 us);
};
