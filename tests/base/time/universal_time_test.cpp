/*
 * Exercises the time value that keeps its moment as a fixed-width text such as
 * 06-JAN-1980/00:00:00.000000. Texts in the six layouts are read into that form, then the tests go
 * through its fields, ISO output, order, and moves and differences that count leap seconds. Moves
 * and differences are checked against each other, so a change to the leap second handling has to
 * keep both in step. Failed operations must leave the old value in place.
 */
#include "base/time/universal_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

// The fields of a duration may have opposite signs, so only their sum is meaningful: one day and
// -86398000 ms are 2 s.
double Seconds(const DURATION& d) {
  return d.days * 86400.0 + d.milliseconds / 1000.0 + d.microseconds / 1000000.0;
}

// Whole microseconds compare exactly, however the amount is split between days and milliseconds.
// The long long factors are needed because a day's milliseconds times 1000 already exceed 32 bits.
long long Micro(const DURATION& d) {
  return d.days * 86400000000LL + d.milliseconds * 1000LL + d.microseconds;
}

std::string Text(const UNIVERSAL_TIME& t) { return t.GetText(); }

TEST(UniversalTime, SetFromEveryLayout) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2010-03-01T12:00:00.5Z", "01-MAR-2010/12:00:00.500000"},
      {"Wed Jun 30 21:49:08 1993", "30-JUN-1993/21:49:08.000000"},
      {"20100301T120000", "01-MAR-2010/12:00:00.000000"},
      {"06-JAN-1980 00:00:00", "06-JAN-1980/00:00:00.000000"},
      {"2010-03-01/12:00:00.000001", "01-MAR-2010/12:00:00.000001"},
      {"31-DEC-2016/23:59:60.250000", "31-DEC-2016/23:59:60.250000"},
  };
  for (const Case& c : cases) {
    UNIVERSAL_TIME t(c.in);
    EXPECT_EQ(Text(t), c.out) << c.in;
    // The stored form and the ISO form read back to the same time.
    EXPECT_EQ(Text(UNIVERSAL_TIME(t.GetText())), c.out);
    EXPECT_EQ(Text(UNIVERSAL_TIME(t.ToIso(6, true).data)), c.out);
    EXPECT_EQ(Text(UNIVERSAL_TIME(t.ToIso(6, false).data)), c.out);
  }
  UNIVERSAL_TIME t("01-MAR-2010/12:00:00.000000");
  // Without dashes and colons the ISO text becomes 20100301T120000, the compact layout.
  std::string compact = t.ToIso(0, false).data;
  compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
  compact.erase(std::remove(compact.begin(), compact.end(), ':'), compact.end());
  EXPECT_EQ(Text(UNIVERSAL_TIME(compact.c_str())), "01-MAR-2010/12:00:00.000000");
}

// Each time written in all six layouts reads back to its own text.
TEST(UniversalTime, EveryLayoutRoundTrips) {
  for (const char* stored : {"06-JAN-1980/00:00:00.000000", "31-DEC-2016/23:59:60.000000",
                             "29-FEB-2000/23:59:59.999999", "01-OCT-2023/07:08:09.000010"}) {
    const UNIVERSAL_TIME t(stored);
    const UTC_VALUES v = t.GetValues();
    std::string layout6 = stored;
    // Index 11 is the slash behind the eleven characters of the date; the ISO date below is one
    // character shorter, so its T stands at index 10.
    layout6[11] = ' ';
    std::string layout3 = t.ToIso(6, false).data;
    layout3[10] = '/';
    char layout5[32];
    std::snprintf(layout5, sizeof(layout5), "%04d%02d%02dT%02d%02d%02d", v.year, v.month, v.day,
                  v.hour, v.minute, v.second);
    std::tm tm = {};
    // The C structure counts years from 1900 and months from zero.
    tm.tm_year = v.year - 1900;
    tm.tm_mon = v.month - 1;
    tm.tm_mday = v.day;
    tm.tm_hour = v.hour;
    tm.tm_min = v.minute;
    tm.tm_sec = v.second;
    // The weekday is fixed to Sunday, which is wrong for 31-DEC-2016, a Saturday. The text must be
    // read all the same, so the weekday name is not checked against the date.
    tm.tm_wday = 0;
    char layout2[64];
    // %e pads a one-digit day with a blank, which is the spacing this layout expects.
    std::strftime(layout2, sizeof(layout2), "%a %b %e %H:%M:%S %Y", &tm);
    // The compact and the weekday layouts carry no fraction, so their result is the stored text
    // with the seven characters from the point on set to zero. 23:59:59.999999 thus becomes
    // 23:59:59.000000 and is not rounded up.
    std::string whole_seconds = stored;
    whole_seconds.replace(20, 7, ".000000");
    EXPECT_EQ(Text(UNIVERSAL_TIME(stored)), stored);
    EXPECT_EQ(Text(UNIVERSAL_TIME(layout6.c_str())), stored);
    EXPECT_EQ(Text(UNIVERSAL_TIME(layout3.c_str())), stored);
    EXPECT_EQ(Text(UNIVERSAL_TIME(t.ToIso(6, true).data)), stored);
    EXPECT_EQ(Text(UNIVERSAL_TIME(layout5)), whole_seconds) << layout5;
    EXPECT_EQ(Text(UNIVERSAL_TIME(layout2)), whole_seconds) << layout2;
  }
}

TEST(UniversalTime, RefusedTextKeepsTheOldValue) {
  LogCapture log;
  UNIVERSAL_TIME t("01-MAR-2010/12:00:00.000000");
  // Both ways of setting a text have to finish reading before they touch the stored value.
  EXPECT_THROW(t.Set("2010-03-01T12:00"), ERROR_DATA);
  EXPECT_THROW(t = "nonsense", ERROR_DATA);
  EXPECT_EQ(Text(t), "01-MAR-2010/12:00:00.000000");
  EXPECT_TRUE(UNIVERSAL_TIME().IsEmpty());
  // A default time is empty and cannot take part in arithmetic. That counts as a wrong argument,
  // not as bad data.
  EXPECT_THROW(UNIVERSAL_TIME() - t, ERROR_ARGUMENT);
}

TEST(UniversalTime, IsoForms) {
  UNIVERSAL_TIME t("01-MAR-2010/12:00:00.500000");
  EXPECT_STREQ(t.ToIso(3, true).data, "2010-03-01T12:00:00.500Z");
  EXPECT_STREQ(t.ToIso(0, false).data, "2010-03-01T12:00:00");
  EXPECT_STREQ(t.ToIso(6, false).data, "2010-03-01T12:00:00.500000");
  EXPECT_STREQ(t.ToIso(1, false).data, "2010-03-01T12:00:00.5");
  // The year is padded to four digits, and the number of decimals is met with zeros.
  EXPECT_STREQ(UNIVERSAL_TIME("01-MAR-0999/12:00:00.000000").ToIso(2, false).data,
               "0999-03-01T12:00:00.00");
}

TEST(UniversalTime, FieldAccess) {
  UNIVERSAL_TIME t("31-DEC-2016/23:59:60.123456");
  EXPECT_EQ(t.GetDay(), 31);
  EXPECT_EQ(t.GetMonth(), 12);
  EXPECT_EQ(t.GetYear(), 2016);
  EXPECT_EQ(t.GetHour(), 23);
  EXPECT_EQ(t.GetMinute(), 59);
  EXPECT_EQ(t.GetSecond(), 60);
  EXPECT_EQ(t.GetMilliSeconds(), 123);
  EXPECT_EQ(t.GetMicroSeconds(), 456);
  // The fraction joins both parts in microseconds: 123 * 1000 + 456.
  EXPECT_EQ(t.GetSecondFraction(), 123456);
  t.SetDay(1);
  t.SetMonth(2);
  t.SetYear(2015);
  t.SetHour(3);
  t.SetMinute(4);
  t.SetSecond(5);
  // The fraction is set in microseconds too, so 7 must be padded to .000007 and not become .7.
  t.SetSecondFraction(7);
  EXPECT_EQ(Text(t), "01-FEB-2015/03:04:05.000007");
  t.SetMilliSeconds(12);
  t.SetMicroSeconds(34);
  EXPECT_EQ(Text(t), "01-FEB-2015/03:04:05.012034");
  t.SetHour(123);  // keeps the leading characters
  EXPECT_EQ(Text(t), "01-FEB-2015/12:04:05.012034");
  // Unlike the too long hour above, a month without a name cannot be written and is refused.
  EXPECT_THROW(t.SetMonth(13), ERROR_ARGUMENT);
  t.FormatText(1999, 12, 31, 23, 59, 59, 999, 999);
  EXPECT_EQ(Text(t), "31-DEC-1999/23:59:59.999999");
  UTC_VALUES v = t.GetValues();
  EXPECT_EQ(v.year, 1999);
  EXPECT_EQ(v.microseconds, 999);
  // Index 20 is the point and index 22 the middle digit of the milliseconds. The getters read the
  // characters when called, so a damaged text is noticed only then.
  t.text[20] = 'x';
  t.text[22] = 'x';
  EXPECT_THROW(t.GetMilliSeconds(), ERROR_ARGUMENT);
}

TEST(UniversalTime, MovesByDurations) {
  // A day in a duration is 86400 s, not a calendar day. 31-DEC-2016 has 86401 s, so from its noon
  // 43201 s remain; one day further leaves 43199 s for the next date, which is 11:59:59. Going
  // back a day from 01-JAN-2017 likewise ends at 00:00:01. The last row crosses 18 leap seconds,
  // hence its 18000 ms.
  struct Case {
    const char* from;
    DURATION d;
    const char* to;
  } cases[] = {
      {"31-DEC-2016/23:59:59.000000", {0, 1000, 0}, "31-DEC-2016/23:59:60.000000"},
      {"01-JAN-2017/00:00:00.000000", {0, -1000, 0}, "31-DEC-2016/23:59:60.000000"},
      {"31-DEC-2016/23:59:60.000000", {0, 1000, 0}, "01-JAN-2017/00:00:00.000000"},
      {"31-DEC-2016/23:59:59.000000", {0, 2000, 0}, "01-JAN-2017/00:00:00.000000"},
      {"31-DEC-2016/23:59:59.500000", {0, 1000, 0}, "31-DEC-2016/23:59:60.500000"},
      {"01-MAR-2016/00:00:00.000000", {-1, 0, 0}, "29-FEB-2016/00:00:00.000000"},
      {"01-MAR-2015/00:00:00.000000", {-1, 0, 0}, "28-FEB-2015/00:00:00.000000"},
      {"31-DEC-2016/12:00:00.000000", {1, 0, 0}, "01-JAN-2017/11:59:59.000000"},
      {"01-JAN-2017/00:00:00.000000", {-1, 0, 0}, "31-DEC-2016/00:00:01.000000"},
      {"30-JUN-2015/23:59:59.999999", {0, 0, 1}, "30-JUN-2015/23:59:60.000000"},
      {"01-JAN-2000/00:00:00.000000", {0, 0, -1}, "31-DEC-1999/23:59:59.999999"},
      {"01-JAN-2000/00:00:00.000000", {1, -1, 0}, "01-JAN-2000/23:59:59.999000"},
      {"06-JAN-1980/00:00:00.000000", {13510, 18000, 0}, "01-JAN-2017/00:00:00.000000"},
  };
  for (const Case& c : cases) {
    const UNIVERSAL_TIME from(c.from);
    const UNIVERSAL_TIME to = from + c.d;
    EXPECT_EQ(Text(to), c.to) << c.from;
    // A move and the difference of its ends agree.
    EXPECT_EQ(Micro(to - from), Micro(c.d)) << c.from;
    // Moving back must restore the start exactly, also when either end lies inside a leap second.
    EXPECT_EQ(Text(to - c.d), c.from);
  }
  UNIVERSAL_TIME t("31-DEC-2016/23:59:59.000000");
  // The increment is one second and stops at 23:59:60 before the new year.
  ++t;
  EXPECT_EQ(Text(t), "31-DEC-2016/23:59:60.000000");
  t++;
  EXPECT_EQ(Text(t), "01-JAN-2017/00:00:00.000000");
  --t;
  EXPECT_EQ(Text(t), "31-DEC-2016/23:59:60.000000");
  t -= DURATION(0, 500, 0);
  EXPECT_EQ(Text(t), "31-DEC-2016/23:59:59.500000");
}

TEST(UniversalTime, MovesOutsideTheFourDigitYearsAreRefused) {
  LogCapture log;
  UNIVERSAL_TIME t("31-DEC-9999/23:59:59.000000");
  // One second more would need the year 10000, which the four-digit text cannot hold. The next
  // check takes the same refusal to an extreme, with a move of two billion days.
  EXPECT_THROW(t += DURATION(0, 1000, 0), ERROR_DATA);
  EXPECT_EQ(Text(t), "31-DEC-9999/23:59:59.000000");
  EXPECT_THROW(t - DURATION(2000000000, 0, 0), ERROR_DATA);
}

TEST(UniversalTime, DifferencesCountLeapSeconds) {
  // The days come from the dates and the milliseconds from the times of day, without being
  // normalised: 1 day, then 0 - 86399000 + 1000 for the leap second, is -86398000 ms. Together
  // that is 2 s.
  ExpectFields(UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") - UNIVERSAL_TIME("31-DEC-2016/23:59:59.000000"),
               1, -(86400000 - 2000), 0);
  EXPECT_DOUBLE_EQ(Seconds(UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") -
                           UNIVERSAL_TIME("31-DEC-2016/23:59:60.000000")),
                   1.0);
  EXPECT_DOUBLE_EQ(Seconds(UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") -
                           UNIVERSAL_TIME("31-DEC-2016/23:59:59.500000")),
                   1.5);
  EXPECT_DOUBLE_EQ(Seconds(UNIVERSAL_TIME("31-DEC-2016/23:59:59.000000") -
                           UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000")),
                   -2.0);
  // Unix and GPS epochs: the POSIX counts plus the leap seconds in between.
  EXPECT_DOUBLE_EQ(Seconds(UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") -
                           UNIVERSAL_TIME("01-JAN-1970/00:00:00.000000")),
                   1483228800.0 + 27);
  EXPECT_DOUBLE_EQ(Seconds(UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") -
                           UNIVERSAL_TIME("06-JAN-1980/00:00:00.000000")),
                   13510 * 86400.0 + 18);
  {
    LogCapture log;
    UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") - UNIVERSAL_TIME("31-DEC-2016/23:59:59.000000");
    EXPECT_TRUE(HasLineEndingWith(log, "leap secs = -1"));
  }
  {
    // Either direction of a difference or a move shows minus the count.
    LogCapture log;
    // The results are dropped because only the logged lines matter; each of the three operations
    // must log exactly one.
    UNIVERSAL_TIME("31-DEC-2016/23:59:59.000000") - UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000");
    UNIVERSAL_TIME("31-DEC-2016/23:59:59.000000") + DURATION(0, 2000, 0);
    UNIVERSAL_TIME("01-JAN-2017/00:00:00.000000") - DURATION(0, 2000, 0);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_NE(line.find("leap secs = -1"), std::string::npos) << line;
  }
  LogCapture log;
  // No leap second lies between these dates, so nothing may be logged.
  UNIVERSAL_TIME("01-JAN-2019/00:00:00.000000") - UNIVERSAL_TIME("01-JAN-2018/00:00:00.000000");
  EXPECT_TRUE(log.Lines().empty());
}

// Seconds between two UTC texts, leap seconds counted (TZ=right/UTC date:
// 2009-01-01 00:00:00 is 2 s after 2008-12-31 23:59:59).
TEST(UniversalTime, DifferenceSeconds) {
  // EXPECT_EQ compares doubles exactly here. The true difference is -1e-06, and the rest is
  // rounding: doubles near 86400 lie about 1.5e-11 apart. Changing the order of the arithmetic in
  // the function can therefore fail this check.
  EXPECT_EQ(UtcDifferenceSeconds(UNIVERSAL_TIME("14-MAR-2010/23:59:59.999999"),
                                 UNIVERSAL_TIME("15-MAR-2010/00:00:00.000000")),
            -1.0000038417055154e-06);
  EXPECT_EQ(UtcDifferenceSeconds(UNIVERSAL_TIME("01-JAN-2009/00:00:00.000000"),
                                 UNIVERSAL_TIME("31-DEC-2008/23:59:59.000000")),
            2.0);
  EXPECT_EQ(UtcDifferenceSeconds(UNIVERSAL_TIME("16-MAR-2010/00:00:01.500000"),
                                 UNIVERSAL_TIME("15-MAR-2010/00:00:00.000000")),
            86401.5);
  EXPECT_THROW(UtcDifferenceSeconds(UNIVERSAL_TIME(), UNIVERSAL_TIME("15-MAR-2010/00:00:00.000000")),
               ERROR_ARGUMENT);
}

TEST(UniversalTime, SecondsAsDoubleAndGps) {
  UNIVERSAL_TIME t("01-MAR-2010/12:00:00.000000");
  // A plain number is taken as seconds and may be negative.
  t += 1.5;
  EXPECT_EQ(Text(t), "01-MAR-2010/12:00:01.500000");
  t += -0.0015;
  EXPECT_EQ(Text(t), "01-MAR-2010/12:00:01.498500");
  t += 0.0000005;  // half a microsecond rounds to even
  EXPECT_EQ(Text(t), "01-MAR-2010/12:00:01.498500");

  UNIVERSAL_TIME gps;
  gps.SetFromGpsSeconds(0);
  EXPECT_EQ(Text(gps), "06-JAN-1980/00:00:00.000000");
  // GPS seconds run on through leap seconds, so 2017 begins 18 s later than the 13510 days alone
  // would give. The value 0.75 s smaller, tested next, falls inside the leap second and must be
  // written with second 60.
  gps.SetFromGpsSeconds(13510 * 86400.0 + 18);
  EXPECT_EQ(Text(gps), "01-JAN-2017/00:00:00.000000");
  gps.SetFromGpsSeconds(13510 * 86400.0 + 17.25);
  EXPECT_EQ(Text(gps), "31-DEC-2016/23:59:60.250000");
}

TEST(UniversalTime, Order) {
  const UNIVERSAL_TIME a("31-DEC-2016/23:59:59.999999");
  const UNIVERSAL_TIME leap("31-DEC-2016/23:59:60.000000");
  const UNIVERSAL_TIME b("01-JAN-2017/00:00:00.000000");
  EXPECT_TRUE(a < leap);
  // The stored text starts with the day, so comparing characters would put 31-DEC-2016 after
  // 01-JAN-2017. Order has to go by year, month and day, with second 60 before the next midnight.
  EXPECT_TRUE(leap < b);
  EXPECT_TRUE(b > leap);
  EXPECT_FALSE(leap < leap);
  EXPECT_TRUE(leap <= leap);
  EXPECT_TRUE(leap >= leap);
  EXPECT_TRUE(leap == UNIVERSAL_TIME(leap));
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(b <= a);
  // The year must outweigh the month: February 2016 comes before January 2017.
  EXPECT_TRUE(UNIVERSAL_TIME("01-FEB-2016/00:00:00.000000") < UNIVERSAL_TIME("31-JAN-2017/00:00:00.000000"));
}

TEST(UniversalTime, NowAndStreams) {
  UNIVERSAL_TIME now;
  // The clock is read before and after the call, so the time set must lie between the two
  // readings.
  const std::time_t before = std::time(nullptr);
  now.SetNow();
  const std::time_t after = std::time(nullptr);
  std::tm at_before, at_after;
  gmtime_r(&before, &at_before);
  gmtime_r(&after, &at_after);
  // Either year, should the new year begin during the call.
  EXPECT_TRUE(now.GetYear() == at_before.tm_year + 1900 || now.GetYear() == at_after.tm_year + 1900) << now.GetYear();
  // The current time is set in whole seconds.
  EXPECT_EQ(now.GetMilliSeconds(), 0);
  UNIVERSAL_TIME local;
  local.SetLocalNow();
  EXPECT_FALSE(local.IsEmpty());

  // Leading blanks and the newline are skipped, and each extraction takes one text up to the next
  // white space. The two texts use different layouts, neither with a blank inside.
  std::istringstream in("  2010-03-01T12:00:00Z\n06-JAN-1980/00:00:00.000000");
  UNIVERSAL_TIME first, second;
  in >> first >> second;
  EXPECT_EQ(Text(first), "01-MAR-2010/12:00:00.000000");
  EXPECT_EQ(Text(second), "06-JAN-1980/00:00:00.000000");
}

}  // namespace
