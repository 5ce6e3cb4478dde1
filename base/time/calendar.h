// Gregorian calendar, broken-down UTC values and the table of inserted leap
// seconds that turns calendar differences into elapsed time.
#pragma once

#include <cstdint>

#include "base/types/array.h"

// Index 0 holds "invalid month name", 1 to 12 "JAN" to "DEC".
extern const char* const month_names[13];

bool is_leap_year(int year);
int days_in_year(int year);
// month 1 to 12
int days_in_month(int month, int year);
// 1 January is day 1
int day_of_year(int day, int month, int year);
// Days from 1 January of from_year to 1 January of to_year (negative when
// to_year is earlier).
int days_between_years(int from_year, int to_year);
int milliseconds_of_day(int hour, int minute, int second, int milliseconds);
// "JAN" to "DEC", exactly; anything else logs an EXCEPTION line and throws
// ERROR_ARGUMENT.
int month_from_name(const char* text);

// Day number of a proleptic Gregorian date, 1 January 1970 being 0. The day
// may lie outside its month: the count runs on linearly.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

class UTC_VALUES {
public:
  std::int32_t year = 0;
  std::int32_t month = 1;   // 1-12
  std::int32_t day = 1;     // 1-31
  std::int32_t hour = 0;    // 0-23
  std::int32_t minute = 0;  // 0-59
  std::int32_t second = 0;  // 0-59, 60 in an inserted leap second
  std::int32_t milliseconds = 0;
  std::int32_t microseconds = 0;

  // Moves the date by whole days; the time of day stays.
  void AddDays(int days);
  // Leap-aware moves count elapsed seconds, so that they pass through every
  // inserted 23:59:60 of the table; plain moves are calendar arithmetic.
  void AddSeconds(int seconds, bool leap_aware);
  // The value equals a row of the leap second table (zero fraction).
  bool IsLeapSecond() const;
  // Minus the number of table rows strictly between this value (rounded up
  // to a whole second) and to (rounded down); positive when to is earlier.
  int CountLeapSeconds(const UTC_VALUES& to) const;

  // Order by year, day of the year, millisecond of the day, microseconds:
  // 23:59:60 lies after 23:59:59.999999 and before the next midnight.
  bool operator<(const UTC_VALUES& other) const;
  // All eight fields equal.
  bool operator==(const UTC_VALUES& other) const;
  bool operator!=(const UTC_VALUES& other) const { return !(*this == other); }
};

// One inserted leap second: its 23:59:60.000000 and the number of seconds
// inserted. A row whose year is 0 closes the table.
class LEAP_SECOND_ITEM : public UTC_VALUES {
public:
  std::int32_t inserted = 0;
};

// The process-wide table, first index 0, the built-in rows followed by the
// closing row. Read without locking: change it only while no other thread
// computes with UTC times.
ARRAY<LEAP_SECOND_ITEM>& leap_second_table();
void reset_leap_second_table();
// A failed copy throws the text "ARRAY : can not copy array".
void replace_leap_second_table(const ARRAY<LEAP_SECOND_ITEM>& rows);
// Rows up to the first one whose year is 0 (the other array's rows up to its
// end or its closing row); leading rows not later than the table's last row
// are skipped.
void append_leap_seconds(const LEAP_SECOND_ITEM* rows);
void append_leap_seconds(const ARRAY<LEAP_SECOND_ITEM>& rows);

// Elapsed microseconds since 1970-01-01 00:00:00 UTC counting every inserted
// leap second of the table, and the inverse. The fields of the value may lie
// outside their ranges (a second 60 on any day counts as the next second).
std::int64_t utc_elapsed_microseconds(const UTC_VALUES& value);
UTC_VALUES utc_from_elapsed_microseconds(std::int64_t elapsed);
// Leap seconds of the table inserted at the end of the days from the date of
// earlier (included) to the date of later (excluded); negative when later is
// the earlier date.
int leap_seconds_between_dates(const UTC_VALUES& earlier, const UTC_VALUES& later);
