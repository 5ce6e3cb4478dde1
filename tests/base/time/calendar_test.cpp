/*
 * Checks date arithmetic, leap second handling and the conversion between UTC_VALUES and elapsed
 * microseconds, first with fixed cases and then against the system's own leap second list and time
 * zone data. V builds the values and Show turns results into text, so a mismatch prints as two
 * readable dates. The tests share one global leap second table and rely on its 27 built-in leap
 * seconds, so a test that changes the table must reset it before it ends. The two comparisons with
 * system data are skipped where that data is not installed.
 */
#include "base/time/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

// Fields are stored as given, without a check or carry, so second 60 can be written directly.
// Left-out arguments mean midnight.
UTC_VALUES V(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0) {
  UTC_VALUES v;
  v.year = y;
  v.month = mo;
  v.day = d;
  v.hour = h;
  v.minute = mi;
  v.second = s;
  v.milliseconds = ms;
  v.microseconds = us;
  return v;
}

// All eight fields take part, down to the microsecond, so equal texts mean equal values. A
// four-digit year gives 26 characters, well within the buffer.
std::string Show(const UTC_VALUES& v) {
  char buffer[80];
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.%03d%03d", v.year, v.month,
                v.day, v.hour, v.minute, v.second, v.milliseconds, v.microseconds);
  return buffer;
}

TEST(Calendar, YearsMonthsAndDayCounts) {
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_TRUE(is_leap_year(2016));
  EXPECT_FALSE(is_leap_year(2015));
  EXPECT_EQ(days_in_month(2, 2016), 29);
  EXPECT_EQ(days_in_month(2, 1900), 28);
  EXPECT_EQ(day_of_year(31, 12, 2016), 366);
  // The arguments run day, month, year. 1 March is day 31 + 28 + 1 = 60, and 61 in a leap year.
  EXPECT_EQ(day_of_year(1, 3, 2015), 60);
  EXPECT_EQ(day_of_year(1, 3, 2016), 61);
  EXPECT_EQ(days_between_years(2016, 2017), 366);
  EXPECT_EQ(days_between_years(2017, 2016), -366);
  EXPECT_EQ(days_between_years(2000, 2000), 0);
  // 30 years of 365 days plus the 7 leap days from 1972 to 1996 make 10957.
  EXPECT_EQ(days_between_years(1970, 2000), 10957);
  // Second 60 is accepted and counted on: 86400 full seconds plus 5 ms, which is beyond the length
  // of an ordinary day.
  EXPECT_EQ(milliseconds_of_day(23, 59, 60, 5), 86400005);
  EXPECT_EQ(month_from_name("DEC"), 12);
  // Index 0 holds a placeholder, so month numbers from 1 to 12 index the names directly.
  EXPECT_STREQ(month_names[0], "invalid month name");
}

TEST(Calendar, MonthNamesAreCaseSensitive) {
  LogCapture log;
  EXPECT_THROW(month_from_name("Jan"), ERROR_ARGUMENT);
  EXPECT_TRUE(HasLineEndingWith(log, "TIME_SCANNER: can not convert >> Jan << to month"));
}

TEST(Calendar, AddDaysMovesInTheGregorianCalendar) {
  // The cases cross month, year and leap day borders in both directions. From 29 February 2016,
  // 365 days lead to 28 February 2017, because the leap day itself is already behind.
  struct Case {
    UTC_VALUES from;
    int days;
    UTC_VALUES to;
  } cases[] = {
      {V(2015, 1, 31), 1, V(2015, 2, 1)},    {V(2016, 1, 31), 29, V(2016, 2, 29)},
      {V(2015, 3, 1), -1, V(2015, 2, 28)},   {V(2015, 3, 31), -1, V(2015, 3, 30)},
      {V(2016, 12, 31), 1, V(2017, 1, 1)},   {V(2000, 1, 1), -1, V(1999, 12, 31)},
      {V(1980, 1, 6), 13510, V(2017, 1, 1)}, {V(2016, 2, 29), 365, V(2017, 2, 28)},
  };
  for (const Case& c : cases) {
    // AddDays changes the object it is called on, so it works on a copy and the start date stays
    // available for the message.
    UTC_VALUES v = c.from;
    v.AddDays(c.days);
    EXPECT_EQ(Show(v), Show(c.to)) << Show(c.from) << " + " << c.days;
  }
}

TEST(Calendar, SecondMovesWithAndWithoutLeapSeconds) {
  // With leap_aware a day may have 86401 seconds: 86400 seconds after noon on 30 June 2015 it is
  // 11:59:59, since 23:59:60 took one of them. Without it each day counts 86400 and the same move
  // ends at noon.
  struct Case {
    UTC_VALUES from;
    int seconds;
    bool leap_aware;
    UTC_VALUES to;
  } cases[] = {
      {V(2016, 12, 31, 23, 59, 59), 1, true, V(2016, 12, 31, 23, 59, 60)},
      {V(2017, 1, 1), -1, true, V(2016, 12, 31, 23, 59, 60)},
      {V(2016, 12, 31, 23, 59), 60, true, V(2016, 12, 31, 23, 59, 60)},
      {V(2016, 12, 31, 23, 59, 59), 1, false, V(2017, 1, 1)},
      {V(2017, 1, 1), -1, false, V(2016, 12, 31, 23, 59, 59)},
      {V(2016, 12, 31, 23, 59), 60, false, V(2017, 1, 1)},
      {V(2014, 12, 31, 23, 59, 59), 1, true, V(2015, 1, 1)},
      // Moves that start at or just before the leap second and pass it end
      // at the following midnight.
      {V(2016, 12, 31, 23, 59, 60), 1, true, V(2017, 1, 1)},
      {V(2016, 12, 31, 23, 59, 59), 2, true, V(2017, 1, 1)},
      {V(2017, 1, 1, 0, 0, 1), -2, true, V(2016, 12, 31, 23, 59, 60)},
      {V(2017, 1, 1), -2, true, V(2016, 12, 31, 23, 59, 59)},
      {V(2015, 6, 30, 12), 86400, true, V(2015, 7, 1, 11, 59, 59)},
      {V(2015, 6, 30, 12), 86400, false, V(2015, 7, 1, 12)},
      {V(2010, 3, 1, 10, 20, 30), -3 * 86400 - 3661, false, V(2010, 2, 26, 9, 19, 29)},
  };
  for (const Case& c : cases) {
    UTC_VALUES v = c.from;
    v.AddSeconds(c.seconds, c.leap_aware);
    EXPECT_EQ(Show(v), Show(c.to)) << Show(c.from) << " + " << c.seconds << (c.leap_aware ? " leap-aware" : "");
  }
}

TEST(Calendar, LeapSecondLookupAndCount) {
  EXPECT_TRUE(V(2015, 6, 30, 23, 59, 60).IsLeapSecond());
  // Only the exact start of the leap second matches; one microsecond later the answer is already
  // false.
  EXPECT_FALSE(V(2015, 6, 30, 23, 59, 60, 0, 1).IsLeapSecond());
  EXPECT_FALSE(V(2014, 12, 31, 23, 59, 60).IsLeapSecond());

  {
    LogCapture log;
    // The sign is negative when the argument is the later time, and positive the other way round
    // as below.
    EXPECT_EQ(V(2016, 12, 31, 23, 59, 59).CountLeapSeconds(V(2017, 1, 1)), -1);
    EXPECT_TRUE(HasLineEndingWith(log, "leap secs = -1"));
  }
  EXPECT_EQ(V(2017, 1, 1).CountLeapSeconds(V(2016, 12, 31, 23, 59, 59)), 1);
  // A leap second that coincides with the earlier time is not counted.
  EXPECT_EQ(V(2016, 12, 31, 23, 59, 60).CountLeapSeconds(V(2017, 1, 1)), 0);
  EXPECT_EQ(V(1972, 1, 1).CountLeapSeconds(V(2017, 1, 1)), -27);
  {
    LogCapture log;
    EXPECT_EQ(V(1960, 1, 1).CountLeapSeconds(V(1965, 1, 1)), 0);
    // Before 1972 there is nothing to count, and then no log line is written either.
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(Calendar, ElapsedTimeRoundTripsThroughEveryLeapSecond) {
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  // 27 leap seconds and a closing row whose year is 0.
  ASSERT_EQ(table.GetSize(), 28);
  EXPECT_EQ(table[27].year, 0);
  for (int k = 0; k < 27; ++k) {
    const UTC_VALUES leap = table[k];
    const std::int64_t e = utc_elapsed_microseconds(leap);
    // The offsets are two seconds and one microsecond before the leap second, its first and last
    // microsecond, the midnight after it and one microsecond more. An error of one at either
    // border would break the round trip.
    for (std::int64_t offset : {-2000000LL, -1LL, 0LL, 999999LL, 1000000LL, 1000001LL}) {
      const UTC_VALUES v = utc_from_elapsed_microseconds(e + offset);
      EXPECT_EQ(utc_elapsed_microseconds(v), e + offset) << Show(v);
    }
    EXPECT_EQ(Show(utc_from_elapsed_microseconds(e)), Show(leap));
  }
  // Elapsed seconds from 1970 to 2017 are the POSIX count plus the 27 leap
  // seconds.
  EXPECT_EQ(utc_elapsed_microseconds(V(2017, 1, 1)), (1483228800LL + 27) * 1000000);
}

// The list's first line is the 1972 offset; each later line is the start of
// the day after an inserted leap second, in seconds since 1900.
TEST(Calendar, TableAgreesWithLeapSecondsList) {
  std::ifstream in("/usr/share/zoneinfo/leap-seconds.list");
  if (!in) GTEST_SKIP() << "no leap-seconds.list";
  std::vector<std::pair<long long, int>> entries;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    long long ntp = 0;
    int offset = 0;
    // Lines that do not start with two numbers are passed over.
    if (fields >> ntp >> offset) entries.emplace_back(ntp, offset);
  }
  ASSERT_GE(entries.size(), 28u);
  // 1900 to 1970 is 25567 days of 86400 seconds.
  const long long ntp_to_unix = 2208988800LL;
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  // A list with more leap seconds than the table stops the test here, before the loop could reach
  // the closing row.
  ASSERT_EQ(entries.size() - 1, 27u);
  const UTC_VALUES start_1972 = V(1972, 1, 1);
  for (size_t k = 1; k < entries.size(); ++k) {
    // One day is taken off because the list names the day after the leap second. For 1 January
    // 2017 this is 1483228800 / 86400 - 1 = 17166, which is 31 December 2016.
    const long long unix_day = (entries[k].first - ntp_to_unix) / 86400 - 1;
    UTC_VALUES day = V(1970, 1, 1);
    day.AddDays(static_cast<int>(unix_day));
    const UTC_VALUES& row = table[static_cast<int>(k) - 1];
    EXPECT_EQ(Show(V(row.year, row.month, row.day)), Show(day));
    // TAI-UTC grows by one at each row: elapsed time from 1972 is the
    // calendar span plus the growth of the offset.
    UTC_VALUES next = day;
    next.AddDays(1);
    // 63072000 is the 730 days from 1970 to 1972, so the span starts at the same point as
    // start_1972. For the 2017 line the offset grows from 10 to 37, which adds 27 seconds.
    const long long calendar = (entries[k].first - ntp_to_unix - 63072000LL) * 1000000;
    EXPECT_EQ(utc_elapsed_microseconds(next) - utc_elapsed_microseconds(start_1972),
              calendar + (entries[k].second - entries[0].second) * 1000000LL);
  }
}

// right/UTC counts every elapsed second since 1970, so its broken-down
// times are exactly the inverse of the elapsed count, 23:59:60 included.
TEST(Calendar, ElapsedTimeAgreesWithRightUtcZone) {
  // Without the zone file the C library would fall back to plain UTC, which has no second 60, so
  // the comparison would be meaningless.
  std::ifstream probe("/usr/share/zoneinfo/right/UTC");
  if (!probe) GTEST_SKIP() << "no right/UTC zone data";
  const char* old = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. Later old serves
  // only to tell an unset TZ from a set one.
  const std::string saved = old ? old : "";
  setenv("TZ", "right/UTC", 1);
  // localtime_r need not read TZ again by itself, so tzset has to follow each change of it.
  tzset();
  auto broken_down = [](std::time_t t) {
    std::tm tm;
    localtime_r(&t, &tm);
    return V(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  };
  int leaps_found = 0;
  for (int year = 1972; year <= 2030; ++year) {
    for (int month : {6, 12}) {
      const int day = month == 6 ? 30 : 31;
      std::tm tm = {};
      tm.tm_year = year - 1900;
      tm.tm_mon = month - 1;
      tm.tm_mday = day;
      tm.tm_hour = 23;
      tm.tm_min = 59;
      tm.tm_sec = 59;
      std::time_t t = timegm(&tm);  // POSIX count; right/UTC runs ahead
      while (Show(broken_down(t)) != Show(V(year, month, day, 23, 59, 59))) ++t;
      // The second after 23:59:59 is either 23:59:60 or midnight, and the zone data decides which.
      const bool zone_leap = broken_down(t + 1).second == 60;
      EXPECT_EQ(V(year, month, day, 23, 59, 60).IsLeapSecond(), zone_leap) << year << "-" << month;
      leaps_found += zone_leap ? 1 : 0;
      // On a leap day these five counts are 23:59:58, 59 and 60, then 00:00:00 and 00:00:01. Both
      // directions of the conversion are checked for each.
      for (std::time_t s = t - 1; s <= t + 3; ++s) {
        EXPECT_EQ(Show(utc_from_elapsed_microseconds(s * 1000000LL)), Show(broken_down(s)));
        EXPECT_EQ(utc_elapsed_microseconds(broken_down(s)), s * 1000000LL);
      }
    }
  }
  // Shows that the zone data really contained the leap seconds; otherwise the loop could have
  // passed without meeting one.
  EXPECT_EQ(leaps_found, 27);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Calendar, TableMaintenance) {
  LEAP_SECOND_ITEM rows[3];
  rows[0].year = 2016;  // not later than the last row: skipped
  rows[0].month = 12;
  rows[0].day = 31;
  rows[0].hour = 23;
  rows[0].minute = 59;
  rows[0].second = 60;
  // The copy takes over 23:59:60, so only the date has to be changed.
  rows[1] = rows[0];
  rows[1].year = 2030;
  rows[1].month = 6;
  rows[1].day = 30;
  rows[2].year = 0;
  append_leap_seconds(rows);
  // Of the two dated rows only 2030 is added, which makes 28 + 1. The closing row moves to index
  // 28.
  ASSERT_EQ(leap_second_table().GetSize(), 29);
  EXPECT_TRUE(V(2030, 6, 30, 23, 59, 60).IsLeapSecond());
  EXPECT_EQ(leap_second_table()[28].year, 0);
  UTC_VALUES after = V(2030, 6, 30, 23, 59, 59);
  after.AddSeconds(1, true);
  EXPECT_EQ(after.second, 60);

  // The extended table has to be copied before the reset, so that it can be put back with
  // replace_leap_second_table.
  ARRAY<LEAP_SECOND_ITEM> copy(leap_second_table());
  reset_leap_second_table();
  EXPECT_EQ(leap_second_table().GetSize(), 28);
  EXPECT_FALSE(V(2030, 6, 30, 23, 59, 60).IsLeapSecond());
  replace_leap_second_table(copy);
  EXPECT_TRUE(V(2030, 6, 30, 23, 59, 60).IsLeapSecond());
  // Without this the 2030 row would stay in the shared table and break tests that expect 28 rows
  // if they run afterwards.
  reset_leap_second_table();
}

}  // namespace
