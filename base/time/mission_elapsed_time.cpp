#include "base/time/mission_elapsed_time.h"

#include <cstdio>
#include <cstring>

#include "base/time/time_scanner.h"

void MISSION_ELAPSED_TIME::Set(const char* source) {
  MET_SCANNER scanner;
  scanner.Scan(source);
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "+%.4d/%.2d:%.2d:%.2d.%.3d%.3d", scanner.days,
                scanner.hours, scanner.minutes, scanner.seconds, scanner.milliseconds,
                scanner.microseconds);
  if (scanner.sign < 0) buffer[0] = '-';
  std::memcpy(text, buffer, 21);
  text[21] = '\0';
}

DURATION MISSION_ELAPSED_TIME::ToDuration() const {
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
