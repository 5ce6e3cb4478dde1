/*
 * Keeps a UTC instant as 27 characters of text, reads and writes its fields at fixed positions,
 * and moves or subtracts instants with leap seconds counted. Source texts pass UTC_SCANNER first;
 * afterwards the getters parse the stored characters at each call, so a change by a setter shows
 * at once. Arithmetic goes from the text to UTC_VALUES and on to elapsed microseconds or a
 * DURATION. The compound and step operators all end in operator+ with a DURATION.
 */
#include "base/time/universal_time.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <istream>
#include <string>

#include "base/frame/logging.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"

namespace {

const std::int64_t kMicrosecondsPerDay = 86400000000LL;
// Wider than any span between the years 0 and 9999.
const std::int32_t kDayLimit = 4000000;

// The leap count of a move or a difference, shown as the leap second count
// does it (minus the seconds passed, whatever the direction); spans wholly
// before or wholly after the table stay silent.
void LogLeapCount(const UTC_VALUES& a, const UTC_VALUES& b, int n) {
  // Rows count up to the first with year 0 or to the end of the table. The test below goes by year
  // alone, so a move within the table's years is logged even when its count is 0.
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  int rows = 0;
  while (rows < table.GetSize() && table[table.GetFirst() + rows].year != 0) ++rows;
  if (rows == 0) return;
  const int first_year = table[table.GetFirst()].year;
  const int last_year = table[table.GetFirst() + rows - 1].year;
  if ((a.year < first_year && b.year < first_year) || (a.year > last_year && b.year > last_year)) {
    return;
  }
  global_log.Message(TRACE, "leap secs = %d", n < 0 ? n : -n);
}

[[noreturn]] void RefuseYears() {
  global_log.Message(EXCEPTION, "UNIVERSAL_TIME: result outside the years 0 to 9999");
  throw ERROR_DATA();
}

[[noreturn]] void DurationRangeError(const DURATION& d) {
  global_log.Message(ALARM, "DURATION: exceeding representable range (d=%d ms=%d us=%d)", d.days,
                     d.milliseconds, d.microseconds);
  throw "duration range error";
}

}  // namespace

void UNIVERSAL_TIME::Set(const char* source) {
  UTC_SCANNER scanner;
  scanner.Scan(source);
  FormatText(scanner.year, scanner.month, scanner.day, scanner.hour, scanner.minute,
             scanner.second, scanner.milliseconds, scanner.microseconds);
}

void UNIVERSAL_TIME::Assign(const UNIVERSAL_TIME& other) {
  if (&other == this) return;
  std::memcpy(text, other.text, 27);
  Terminate();
}

void UNIVERSAL_TIME::FormatText(int year, int month, int day, int hour, int minute, int second,
                                int milliseconds, int microseconds) {
  // The month is tested because it indexes month_names, which counts from 1. The other values are
  // not tested and must fit their widths, since exactly 27 characters are copied.
  if (month < 1 || month > 12) throw ERROR_ARGUMENT();
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "%.2d-%3s-%.4d/%.2d:%.2d:%.2d.%.3d%.3d", day,
                month_names[month], year, hour, minute, second, milliseconds, microseconds);
  std::memcpy(text, buffer, 27);
  Terminate();
}

void UNIVERSAL_TIME::FormatValues(const UTC_VALUES& v) {
  FormatText(v.year, v.month, v.day, v.hour, v.minute, v.second, v.milliseconds, v.microseconds);
}

UTC_VALUES UNIVERSAL_TIME::GetValues() const {
  UTC_VALUES v;
  v.microseconds = GetMicroSeconds();
  v.milliseconds = GetMilliSeconds();
  v.second = GetSecond();
  v.minute = GetMinute();
  v.hour = GetHour();
  v.day = GetDay();
  v.month = GetMonth();
  v.year = GetYear();
  return v;
}

namespace {
void FormatBrokenDown(UNIVERSAL_TIME& time, const std::tm& tm) {
  // std::tm counts years from 1900 and months from 0.
  time.FormatText(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  0, 0);
}
}  // namespace

void UNIVERSAL_TIME::SetNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm;
  gmtime_r(&now, &tm);
  FormatBrokenDown(*this, tm);
}

void UNIVERSAL_TIME::SetLocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm;
  localtime_r(&now, &tm);
  FormatBrokenDown(*this, tm);
}

void UNIVERSAL_TIME::SetLocalNowValues() { SetLocalNow(); }

void UNIVERSAL_TIME::SetFromGpsSeconds(double seconds) {
  const DURATION d = DurationFromSeconds(seconds);
  UNIVERSAL_TIME epoch;
  // GPS time starts on 6 January 1980 and runs without leap seconds; operator+ counts elapsed time
  // and so brings them in on the way to UTC.
  epoch.FormatText(1980, 1, 6, 0, 0, 0, 0, 0);
  *this = epoch + d;
}

STRING UNIVERSAL_TIME::ToIso(int digits, bool zulu) const {
  const UTC_VALUES v = GetValues();
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d%03d", v.year, v.month,
                v.day, v.hour, v.minute, v.second, v.milliseconds, v.microseconds);
  // The full text has 26 characters: 19 up to the seconds, a point and six digits. With digits = 3
  // it keeps 23, with 0 it ends before the point. The fraction is cut, not rounded, and the 'Z' is
  // added after the cut.
  const int keep = digits <= 0 ? 19 : 20 + (digits > 6 ? 6 : digits);
  buffer[keep] = '\0';
  if (zulu) std::strcat(buffer, "Z");
  return STRING(buffer);
}

// Positions in "DD-MON-YYYY/hh:mm:ss.mmmuuu": day 0, month 3, year 7, hour 12, minute 15, second
// 18, milliseconds 21, microseconds 24.
int UNIVERSAL_TIME::GetDay() const { return digits_to_int(text, 2); }
int UNIVERSAL_TIME::GetMonth() const {
  char name[4];
  std::memcpy(name, text + 3, 3);
  name[3] = '\0';
  return month_from_name(name);
}
int UNIVERSAL_TIME::GetYear() const { return digits_to_int(text + 7, 4); }
int UNIVERSAL_TIME::GetHour() const { return digits_to_int(text + 12, 2); }
int UNIVERSAL_TIME::GetMinute() const { return digits_to_int(text + 15, 2); }
int UNIVERSAL_TIME::GetSecond() const { return digits_to_int(text + 18, 2); }
int UNIVERSAL_TIME::GetMilliSeconds() const { return digits_to_int(text + 21, 3); }
int UNIVERSAL_TIME::GetMicroSeconds() const { return digits_to_int(text + 24, 3); }
int UNIVERSAL_TIME::GetSecondFraction() const { return digits_to_int(text + 21, 6); }

// Overwrites count characters in place and adds no terminator, so the neighbouring fields stay.
// The formats pad with zeros, SetYear(7) giving 0007; the caller must keep the value within the
// width.
void UNIVERSAL_TIME::SetField(int first, int count, const char* format, int value) {
  char scratch[32];
  std::snprintf(scratch, sizeof(scratch), format, value);
  std::memcpy(text + first, scratch, static_cast<size_t>(count));
}

void UNIVERSAL_TIME::SetDay(int value) { SetField(0, 2, "%.2d", value); }
void UNIVERSAL_TIME::SetMonth(int value) {
  if (value < 1 || value > 12) throw ERROR_ARGUMENT();
  std::memcpy(text + 3, month_names[value], 3);
}
void UNIVERSAL_TIME::SetYear(int value) { SetField(7, 4, "%.4d", value); }
void UNIVERSAL_TIME::SetHour(int value) { SetField(12, 2, "%.2d", value); }
void UNIVERSAL_TIME::SetMinute(int value) { SetField(15, 2, "%.2d", value); }
void UNIVERSAL_TIME::SetSecond(int value) { SetField(18, 2, "%.2d", value); }
void UNIVERSAL_TIME::SetMilliSeconds(int value) { SetField(21, 3, "%.3d", value); }
void UNIVERSAL_TIME::SetMicroSeconds(int value) { SetField(24, 3, "%.3d", value); }
void UNIVERSAL_TIME::SetSecondFraction(int value) { SetField(21, 6, "%.6d", value); }

// Moves run in elapsed time: the instant is turned into elapsed microseconds
// (leap seconds counted), moved, and turned back, so that a move and the
// difference of its ends always agree, also across and into 23:59:60.
UNIVERSAL_TIME UNIVERSAL_TIME::operator+(const DURATION& d) const {
  // A zero move returns the text as it is, without parsing it or logging a leap count.
  if (d.days == 0 && d.milliseconds == 0 && d.microseconds == 0) return *this;
  // This bound keeps the product below within 64 bits: 4000000 days are about 3.46e17
  // microseconds, against a limit near 9.22e18.
  if (d.days > kDayLimit || d.days < -kDayLimit) RefuseYears();
  const UTC_VALUES from = GetValues();
  const std::int64_t span = d.days * kMicrosecondsPerDay +
                            static_cast<std::int64_t>(d.milliseconds) * 1000 + d.microseconds;
  // A day is 86400 elapsed seconds here. With the leap second at the end of 2016 in the table,
  // noon on 31 December 2016 plus one day is 11:59:59 on 1 January 2017.
  const UTC_VALUES to = utc_from_elapsed_microseconds(utc_elapsed_microseconds(from) + span);
  if (to.year < 0 || to.year > 9999) RefuseYears();
  LogLeapCount(from, to, leap_seconds_between_dates(from, to));
  UNIVERSAL_TIME result;
  result.FormatValues(to);
  return result;
}

UNIVERSAL_TIME UNIVERSAL_TIME::operator-(const DURATION& d) const {
  return *this + DURATION(-d.days, -d.milliseconds, -d.microseconds);
}

UNIVERSAL_TIME& UNIVERSAL_TIME::operator+=(const DURATION& d) { return *this = *this + d; }
UNIVERSAL_TIME& UNIVERSAL_TIME::operator-=(const DURATION& d) { return *this = *this - d; }
UNIVERSAL_TIME& UNIVERSAL_TIME::operator++() { return *this += DURATION(0, 1000, 0); }
UNIVERSAL_TIME& UNIVERSAL_TIME::operator--() { return *this -= DURATION(0, 1000, 0); }
UNIVERSAL_TIME& UNIVERSAL_TIME::operator++(int) { return *this += DURATION(0, 1000, 0); }
UNIVERSAL_TIME& UNIVERSAL_TIME::operator--(int) { return *this -= DURATION(0, 1000, 0); }

UNIVERSAL_TIME& UNIVERSAL_TIME::operator+=(double seconds) {
  const double m = seconds * 1000.0;
  DURATION d;
  // Written as a negated comparison so that NaN is refused too; below 9.0e18 the cast to 64 bits
  // is defined.
  if (!(std::fabs(m) < 9.0e18)) DurationRangeError(d);
  // floor leaves a remainder that is not negative, also for negative input: -0.0005 s gives m =
  // -0.5, whole = -1 and u = 500, so -1 ms plus 500 us.
  const double whole = std::floor(m);
  const double u = std::nearbyint((m - whole) * 1000.0);
  d.AddMilliSeconds(static_cast<std::int64_t>(whole));
  d.AddMicroSeconds(static_cast<std::int64_t>(u));
  return *this += d;
}

DURATION UNIVERSAL_TIME::operator-(const UNIVERSAL_TIME& other) const {
  const UTC_VALUES a = GetValues();
  const UTC_VALUES b = other.GetValues();
  DURATION d;
  // Days and clock times are subtracted apart, then the leap seconds from b to a are added. With
  // the 2016 leap second in the table, 1 January 2017 00:00:00 minus 31 December 2016 23:59:59
  // gives 1 + 366 - 366 = 1 day and 0 + 1000 - 86399000 ms, together 2 seconds.
  d.days = day_of_year(a.day, a.month, a.year) + days_between_years(b.year, a.year) -
           day_of_year(b.day, b.month, b.year);
  const int n = leap_seconds_between_dates(b, a);
  LogLeapCount(a, b, n);
  d.AddMilliSeconds(static_cast<std::int64_t>(milliseconds_of_day(a.hour, a.minute, a.second,
                                                                  a.milliseconds)) +
                    1000LL * n -
                    milliseconds_of_day(b.hour, b.minute, b.second, b.milliseconds));
  if (a.microseconds != b.microseconds) d.AddMicroSeconds(a.microseconds - b.microseconds);
  return d;
}

double UtcDifferenceSeconds(const UNIVERSAL_TIME& time, const UNIVERSAL_TIME& reference) {
  return (time - reference).Seconds();
}

bool UNIVERSAL_TIME::operator==(const UNIVERSAL_TIME& other) const {
  // Compares characters and parses nothing, so it does not throw ERROR_ARGUMENT on a non-digit as
  // the ordering below does.
  return std::strcmp(text, other.text) == 0;
}
bool UNIVERSAL_TIME::operator!=(const UNIVERSAL_TIME& other) const { return !(*this == other); }
bool UNIVERSAL_TIME::operator<(const UNIVERSAL_TIME& other) const {
  // The text begins with the day, so its own order would put 31-JAN after 01-FEB of the same year;
  // the parsed values are compared instead.
  return GetValues() < other.GetValues();
}
bool UNIVERSAL_TIME::operator>(const UNIVERSAL_TIME& other) const { return other < *this; }
bool UNIVERSAL_TIME::operator<=(const UNIVERSAL_TIME& other) const {
  return *this == other || *this < other;
}
bool UNIVERSAL_TIME::operator>=(const UNIVERSAL_TIME& other) const {
  return *this == other || *this > other;
}

std::istream& operator>>(std::istream& in, UNIVERSAL_TIME& time) {
  in >> std::ws;
  char line[256];
  int n = 0;
  while (n < 255) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  // A line read to its end leaves the stream usable for the next one.
  if (n > 0 && in.eof()) in.clear(in.rdstate() & ~std::ios::failbit);
  // With nothing left to read, the line is empty, failbit stays set and Set throws ERROR_DATA. The
  // scanner also refuses a line of more than 127 characters.
  time.Set(line);
  return in;
}
