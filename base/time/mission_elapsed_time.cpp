/*
 * Converts signed mission times between fixed-width text, broken-down fields and DURATION, and
 * does arithmetic on them. Outside text goes through MET_SCANNER, which checks it; the other
 * readers take digits straight from fixed positions of the stored text. Differences are formed as
 * DURATION field by field. Sums go through MET_VALUES, where the fields become one signed
 * microsecond count, are moved and are split again.
 */
#include "base/time/mission_elapsed_time.h"

#include <cstdio>
#include <cstring>

#include "base/frame/logging.h"
#include "base/time/time_scanner.h"

void MISSION_ELAPSED_TIME::Set(const char* source) {
  MET_SCANNER scanner;
  // Scan throws before Write is reached, so a refused source leaves text untouched.
  scanner.Scan(source);
  scanner.Write(text);
}

DURATION MISSION_ELAPSED_TIME::ToDuration() const {
  // The sign is applied to each part separately: "-0001/02:00:00.500000" gives -1 day and -7200500
  // ms. An empty text fails at the first digit.
  const int s = text[0] == '-' ? -1 : 1;
  DURATION d;
  d.days = s * digits_to_int(text + 1, 4);
  const long long ms = static_cast<long long>(digits_to_int(text + 6, 2)) * 3600000 +
                       digits_to_int(text + 9, 2) * 60000 + digits_to_int(text + 12, 2) * 1000 +
                       digits_to_int(text + 15, 3);
  const int us = digits_to_int(text + 18, 3);
  d.AddMilliSeconds(s * ms);
  d.AddMicroSeconds(s * us);
  return d;
}

DURATION MISSION_ELAPSED_TIME::operator-(const MISSION_ELAPSED_TIME& other) const {
  const DURATION a = ToDuration();
  const DURATION b = other.ToDuration();
  DURATION result;
  result.days = a.days - b.days;
  result.AddMilliSeconds(static_cast<long long>(a.milliseconds) - b.milliseconds);
  result.AddMicroSeconds(static_cast<long long>(a.microseconds) - b.microseconds);
  return result;
}

double MetDifferenceSeconds(const MISSION_ELAPSED_TIME& time, const MISSION_ELAPSED_TIME& reference) {
  return (time - reference).Seconds();
}

MISSION_ELAPSED_TIME MISSION_ELAPSED_TIME::operator+(const DURATION& d) const {
  MET_VALUES values;
  values.Read(text);
  values.Add(d);
  MISSION_ELAPSED_TIME sum;
  values.Write(sum.text);
  return sum;
}

namespace {
const __int128 kMicrosecondsPerMillisecond = 1000;
const __int128 kMicrosecondsPerSecond = 1000000;
const __int128 kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
const __int128 kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
const __int128 kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;
const int kMaxDays = 9999;
}  // namespace

void MET_VALUES::Read(const char* text) {
  // Fields are stored as they are read, so a throw leaves those before the bad digit already
  // changed.
  sign = text[0] == '-' ? -1 : 1;
  days = digits_to_int(text + 1, 4);
  hours = digits_to_int(text + 6, 2);
  minutes = digits_to_int(text + 9, 2);
  seconds = digits_to_int(text + 12, 2);
  milliseconds = digits_to_int(text + 15, 3);
  microseconds = digits_to_int(text + 18, 3);
}

void MET_VALUES::Write(char* text) const {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), " %.4d/%.2d:%.2d:%.2d.%.3d%.3d", days, hours, minutes, seconds,
                milliseconds, microseconds);
  // The blank at the front of the format holds the place for the sign. Exactly 21 characters are
  // copied, so the fields must fit their widths.
  buffer[0] = sign < 0 ? '-' : '+';
  std::memcpy(text, buffer, 21);
  text[21] = '\0';
}

// The constant widens the product to 128 bits: 2147483647 days are about 1.86e20 microseconds,
// more than 64 bits hold.
void MET_VALUES::AddDays(int n) { AddMicroSecondsWide(n * kMicrosecondsPerDay); }
void MET_VALUES::AddHours(int n) { AddMicroSecondsWide(n * kMicrosecondsPerHour); }
void MET_VALUES::AddMinutes(int n) { AddMicroSecondsWide(n * kMicrosecondsPerMinute); }
void MET_VALUES::AddSeconds(int n) { AddMicroSecondsWide(n * kMicrosecondsPerSecond); }
void MET_VALUES::AddMilliSeconds(int n) { AddMicroSecondsWide(n * kMicrosecondsPerMillisecond); }
void MET_VALUES::AddMicroSeconds(int n) { AddMicroSecondsWide(n); }

void MET_VALUES::Add(const DURATION& d) {
  AddMicroSecondsWide(d.days * kMicrosecondsPerDay + d.milliseconds * kMicrosecondsPerMillisecond +
                      d.microseconds);
}

// The signed value in microseconds is exact in 128 bits for any fields and
// any duration, so the sum is formed first and tested once.
void MET_VALUES::AddMicroSecondsWide(__int128 us) {
  // A zero move returns before the split, so a field such as hour 99 stays as it was read.
  if (us == 0) return;
  __int128 magnitude = ((((static_cast<__int128>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 +
                        milliseconds) * 1000 + microseconds;
  // A time of -1 s moved by +3 s gives -1000000 + 3000000 = 2000000, hence sign +1 and 2 seconds.
  __int128 value = (sign < 0 ? -magnitude : magnitude) + us;
  // A sum that ends at zero keeps the sign: only one that crosses zero turns.
  const int new_sign = value < 0 ? -1 : value > 0 ? 1 : sign;
  if (value < 0) value = -value;
  const __int128 new_days = value / kMicrosecondsPerDay;
  // Tested before any field is written, which keeps the value intact on a throw:
  // 9999/23:59:59.999999 plus one microsecond makes 10000 days and is refused.
  if (new_days > kMaxDays) {
    const int shown = new_days > 2147483647 ? 2147483647 : static_cast<int>(new_days);
    global_log.Message(ALARM, "MET_VALUES: exceeding representable range (days=%d)", shown);
    throw "can not represent MET value";
  }
  sign = new_sign;
  days = static_cast<int>(new_days);
  value -= new_days * kMicrosecondsPerDay;
  hours = static_cast<int>(value / kMicrosecondsPerHour);
  value -= hours * kMicrosecondsPerHour;
  minutes = static_cast<int>(value / kMicrosecondsPerMinute);
  value -= minutes * kMicrosecondsPerMinute;
  seconds = static_cast<int>(value / kMicrosecondsPerSecond);
  value -= seconds * kMicrosecondsPerSecond;
  milliseconds = static_cast<int>(value / kMicrosecondsPerMillisecond);
  microseconds = static_cast<int>(value - milliseconds * kMicrosecondsPerMillisecond);
}
