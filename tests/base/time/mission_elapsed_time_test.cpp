/*
 * Checks mission elapsed times, kept as text of fixed width with a sign, a day count, the time of
 * day and six decimals. Set brings input into that form, differences give a DURATION with a signed
 * value in each field, and adding a duration goes through MET_VALUES and back to text. Texts that
 * Set would refuse or change are copied straight into the text member to reach the parsing behind
 * it.
 */
#include "base/time/mission_elapsed_time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

TEST(MissionElapsedTime, SetWritesTheFixedWidthText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12/3:4:5", "+0012/03:04:05.000000"},
      {"-1/0:0:0.5", "-0001/00:00:00.500000"},
      {" 0001/00:00:00", "+0001/00:00:00.000000"},
      {"+9999/23:59:59.999999", "+9999/23:59:59.999999"},
      {"-0000/00:00:01", "-0000/00:00:01.000000"},
  };
  for (const Case& c : cases) {
    MISSION_ELAPSED_TIME t;
    t.Set(c.in);
    EXPECT_STREQ(t.GetText(), c.out) << c.in;
  }
}

TEST(MissionElapsedTime, RefusedTextKeepsTheOldValue) {
  LogCapture log;
  MISSION_ELAPSED_TIME t("+0003/01:02:03.000004");
  // The seconds are missing here, and the next text has hour 25. Neither may touch the stored
  // value.
  EXPECT_THROW(t.Set("+0001/12:30"), ERROR_DATA);
  EXPECT_STREQ(t.GetText(), "+0003/01:02:03.000004");
  EXPECT_THROW(t.Set("+0001/25:00:00"), ERROR_DATA);
  EXPECT_STREQ(t.GetText(), "+0003/01:02:03.000004");
}

TEST(MissionElapsedTime, Differences) {
  // Fields are subtracted one by one without carrying, so a step of 1 us comes out as 1 day less
  // 86399999 ms less 999 us.
  ExpectFields(MISSION_ELAPSED_TIME("+0001/00:00:00.000000") - MISSION_ELAPSED_TIME("+0000/23:59:59.999999"),
               1, -(86400000 - 1), -999);
  // The minus applies to the time of day as well: -1000 ms less 1000 ms is -2000 ms.
  ExpectFields(MISSION_ELAPSED_TIME("-0000/00:00:01.000000") - MISSION_ELAPSED_TIME("+0000/00:00:01.000000"),
               0, -2000, 0);
  MISSION_ELAPSED_TIME blank;
  // Set would turn the blank sign into a plus, so only a direct copy can show that a stored blank
  // counts as plus.
  std::strcpy(blank.text, " 0000/00:00:01.000000");
  ExpectFields(blank - MISSION_ELAPSED_TIME("+0000/00:00:01.000000"), 0, 0, 0);
  ExpectFields(MISSION_ELAPSED_TIME("-0001/12:00:00.000000").ToDuration(), -1, -43200000, 0);
  const DURATION d = MISSION_ELAPSED_TIME("+0001/12:00:10.000000") - MISSION_ELAPSED_TIME("+0001/12:00:00.000000");
  EXPECT_DOUBLE_EQ(d.days * 86400.0 + d.milliseconds / 1000.0 + d.microseconds / 1000000.0, 10.0);
}

TEST(MissionElapsedTime, NonDigitInStoredTextIsAnArgumentError) {
  MISSION_ELAPSED_TIME bad;
  std::strcpy(bad.text, "+00A1/00:00:00.000000");
  EXPECT_THROW(bad - MISSION_ELAPSED_TIME("+0000/00:00:00.000000"), ERROR_ARGUMENT);
  // A new object holds no readable time, so using it before Set is an error too.
  EXPECT_THROW(MISSION_ELAPSED_TIME().ToDuration(), ERROR_ARGUMENT);
}

// Seconds between two texts: the fields of the difference, each with its
// sign, summed in double (1 day, 2 ms, 3 us is one unit below 86400.002003).
TEST(MissionElapsedTime, DifferenceSeconds) {
  EXPECT_EQ(MetDifferenceSeconds(MISSION_ELAPSED_TIME("+0001/00:00:00.002003"),
                                 MISSION_ELAPSED_TIME("+0000/00:00:00.000000")),
            86400.00200299999);
  // The sum is -86400 + 86399.999 + 0.000999. Nearly all of it cancels, which leaves the rounding
  // visible, and the exact comparison pins it down.
  EXPECT_EQ(MetDifferenceSeconds(MISSION_ELAPSED_TIME("+0000/23:59:59.999999"),
                                 MISSION_ELAPSED_TIME("+0001/00:00:00.000000")),
            -1.0000038417055154e-06);
  EXPECT_EQ(MetDifferenceSeconds(MISSION_ELAPSED_TIME("-0001/00:00:00.000000"),
                                 MISSION_ELAPSED_TIME("+0000/00:00:00.000000")),
            -86400.0);
  MISSION_ELAPSED_TIME empty;
  EXPECT_THROW(MetDifferenceSeconds(empty, MISSION_ELAPSED_TIME("+0000/00:00:00")), ERROR_ARGUMENT);
}

// The sum of a MET and a duration, the sign following the result.
TEST(MissionElapsedTime, PlusDuration) {
  // -25 h plus 2 h is -23 h, written with a minus and zero days. For 9999 days plus 1 day less 1
  // ms only the total has to fit, though the added day alone would lead to 10000.
  struct Case {
    const char* met;
    DURATION d;
    const char* sum;
  } cases[] = {
      {"+0001/23:59:59.999999", DURATION(0, 0, 1), "+0002/00:00:00.000000"},
      {"+0000/00:00:10.000000", DURATION(0, -1500, 0), "+0000/00:00:08.500000"},
      {"+0000/00:00:01.000000", DURATION(0, -2, 500), "+0000/00:00:00.998500"},
      {"-0001/01:00:00.000000", DURATION(0, 7200000, 0), "-0000/23:00:00.000000"},
      {"+0000/00:00:01.000000", DURATION(0, -2000, 0), "-0000/00:00:01.000000"},
      // Ending at zero is no crossing: the sign stays.
      {"-0000/00:00:01.000000", DURATION(0, 1000, 0), "-0000/00:00:00.000000"},
      {"-0001/00:00:00.000000", DURATION(1, 0, 0), "-0000/00:00:00.000000"},
      {"+0000/00:00:00.500000", DURATION(0, -500, 0), "+0000/00:00:00.000000"},
      {" 0003/04:05:06.007008", DURATION(0, 0, 0), "+0003/04:05:06.007008"},
      {"+9999/00:00:00.000000", DURATION(1, -1, 0), "+9999/23:59:59.999000"},
      {"+0000/00:00:00.000000", DURATION(-2, 0, 0), "-0002/00:00:00.000000"},
  };
  for (const Case& c : cases) {
    MISSION_ELAPSED_TIME t;
    std::strcpy(t.text, c.met);
    const MISSION_ELAPSED_TIME sum = t + c.d;
    EXPECT_STREQ(sum.GetText(), c.sum) << c.met;
    EXPECT_STREQ(t.GetText(), c.met);
  }
}

TEST(MissionElapsedTime, PlusDurationRefusals) {
  LogCapture log;
  EXPECT_EQ(ThrownText([] { MISSION_ELAPSED_TIME("+9999/23:59:59.999999") + DURATION(0, 0, 1); }),
            "can not represent MET value");
  // -9999 - 2147483000 is below the smallest 32-bit int, so the refusal must also hold where the
  // day sum itself would overflow.
  EXPECT_EQ(ThrownText([] { MISSION_ELAPSED_TIME("-9999/00:00:00.000000") + DURATION(-2147483000, 0, 0); }),
            "can not represent MET value");
  MISSION_ELAPSED_TIME bad;
  std::strcpy(bad.text, "+0001/0x:00:00.000000");
  EXPECT_THROW(bad + DURATION(0, 1, 0), ERROR_ARGUMENT);
  EXPECT_TRUE(HasLineEndingWith(log, "MET_VALUES: exceeding representable range (days=10000)"));
}

TEST(MissionElapsedTime, MetValuesAddUnitsOfEachField) {
  MET_VALUES v;
  v.Read("+0000/23:59:59.999999");
  v.AddMicroSeconds(1);
  // Room for 21 characters and the closing null.
  char text[22];
  v.Write(text);
  EXPECT_STREQ(text, "+0001/00:00:00.000000");
  // One day less 25 h is -1 h, so the sign turns and the day count is 0.
  v.AddHours(-25);
  v.Write(text);
  EXPECT_STREQ(text, "-0000/01:00:00.000000");
  // From -1 h, 61 min lead to 1 min, -1 s to 59 s, and 1500 ms to 1 min 0.5 s, before two days are
  // added.
  v.AddMinutes(61);
  v.AddSeconds(-1);
  v.AddMilliSeconds(1500);
  v.AddDays(2);
  v.Write(text);
  EXPECT_STREQ(text, "+0002/00:01:00.500000");
  LogCapture log;
  const MET_VALUES kept = v;
  // 2 + 9998 is 10000 days, one more than four digits can show; the refused call leaves the values
  // unchanged.
  EXPECT_EQ(ThrownText([&] { v.AddDays(9998); }), "can not represent MET value");
  v.Write(text);
  EXPECT_STREQ(text, "+0002/00:01:00.500000");
  EXPECT_EQ(kept.days, v.days);
}

}  // namespace
