#include "base/time/duration.h"

#include <cmath>

#include "base/frame/logging.h"
#include "base/types/number_text.h"

namespace {
const std::int64_t kMillisecondsPerDay = 86400000;
const std::int64_t kMicrosecondsPerDay = 86400000000LL;
const std::int64_t kDayLimit = 2147483646;

[[noreturn]] void RangeError(const DURATION& d) {
  global_log.Message(ALARM, "DURATION: exceeding representable range (d=%d ms=%d us=%d)", d.days,
                     d.milliseconds, d.microseconds);
  throw "duration range error";
}
}  // namespace

void DURATION::AddDays(std::int64_t count) {
  std::int64_t sum = static_cast<std::int64_t>(days) + count;
  if (sum >= kDayLimit || sum <= -kDayLimit) RangeError(*this);
  days = static_cast<std::int32_t>(sum);
}

DURATION DurationFromSeconds(double seconds) {
  // Under held traps: seconds beyond the doubles' reach, or no number, are
  // refused here instead of raising an overflow or invalid trap. Beyond
  // 9e18 microseconds (285000 years) the 64-bit count itself fails.
  bool fits = false;
  const double us = WithoutTraps([&] {
    const double v = std::floor(seconds * 1000000.0 + 0.5);
    fits = std::fabs(v) < 9.0e18;
    return v;
  });
  DURATION d;
  if (!fits) RangeError(d);
  d.AddMicroSeconds(static_cast<std::int64_t>(us));
  return d;
}

// Divisions truncate toward zero, so every remainder keeps the sign of what
// was added.
void DURATION::AddMilliSeconds(std::int64_t ms) {
  if (ms == 0) return;
  std::int64_t carry = ms / kMillisecondsPerDay;
  std::int64_t rest = ms % kMillisecondsPerDay;
  if (carry != 0) AddDays(carry);
  std::int64_t t = rest + milliseconds;
  carry = t / kMillisecondsPerDay;
  if (carry != 0) AddDays(carry);
  milliseconds = static_cast<std::int32_t>(t % kMillisecondsPerDay);
}

void DURATION::AddMicroSeconds(std::int64_t us) {
  if (us == 0) return;
  std::int64_t carry = us / kMicrosecondsPerDay;
  std::int64_t rest = us % kMicrosecondsPerDay;
  if (carry != 0) AddDays(carry);
  AddMilliSeconds(rest / 1000);
  rest %= 1000;
  std::int64_t t = rest + microseconds;
  AddMilliSeconds(t / 1000);
  microseconds = static_cast<std::int32_t>(t % 1000);
}

DURATION::DURATION(double seconds) : DURATION(DurationFromSeconds(seconds)) {}

void refuse_time_operation_1() { throw "time operation not permitted"; }
void refuse_time_operation_2() { throw "time operation not permitted"; }
void refuse_time_operation_3() { throw "time operation not permitted"; }
void refuse_time_operation_4() { throw "time operation not permitted"; }
