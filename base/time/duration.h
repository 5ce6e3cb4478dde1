// DURATION: a signed time span of whole days, milliseconds and microseconds,
// exact to the microsecond over any span the day count can hold.
#pragma once

#include <cstdint>

class DURATION {
public:
  // Each field keeps the sign of what was added to it; fields never borrow
  // from one another, so {1, -1, 0} is one day less one millisecond.
  // Normal form: |milliseconds| < 86400000, |microseconds| < 1000.
  std::int32_t days;
  std::int32_t milliseconds;
  std::int32_t microseconds;

  DURATION() : days(0), milliseconds(0), microseconds(0) {}
  DURATION(std::int32_t days_, std::int32_t milliseconds_, std::int32_t microseconds_)
      : days(days_), milliseconds(milliseconds_), microseconds(microseconds_) {}
  // A span of seconds (negative ones included) as DurationFromSeconds below
  // makes it: every field takes the sign of the span.
  explicit DURATION(double seconds);

  // Both carry whole days (and whole milliseconds) into the larger fields. A
  // day count that would reach 2147483646 in magnitude logs an ALARM line and
  // throws the text "duration range error".
  void AddMilliSeconds(std::int64_t ms);
  void AddMicroSeconds(std::int64_t us);

  // days x 86400 + milliseconds / 1000 + microseconds / 1000000 in double,
  // in this order, each field with its own sign.
  double Seconds() const { return days * 86400.0 + milliseconds / 1000.0 + microseconds / 1000000.0; }

private:
  void AddDays(std::int64_t count);
};

// Seconds as the duration of floor(seconds * 1e6 + 0.5) whole microseconds;
// a count no DURATION holds (an infinity or NaN included) logs the ALARM
// line and throws "duration range error".
DURATION DurationFromSeconds(double seconds);

// Orbits route here every evaluation at a time of a kind they do not keep;
// each throws the text "time operation not permitted".
[[noreturn]] void refuse_time_operation_1();
[[noreturn]] void refuse_time_operation_2();
[[noreturn]] void refuse_time_operation_3();
[[noreturn]] void refuse_time_operation_4();
