/*
 * Checks how a DURATION of days, milliseconds and microseconds carries between its fields, how a
 * span in seconds becomes those fields, and how values beyond the day range are refused. Table
 * cases build a duration, apply one operation and compare the three fields. Carrying goes by whole
 * units of the amount added, so fields with opposite signs are a normal result.
 */
#include "base/time/duration.h"

#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/time/universal_time.h"

#include "time_test_support.h"

namespace {

TEST(Duration, MillisecondCarriesKeepTheSignOfWhatWasAdded) {
  struct Case {
    DURATION start;
    long long ms;
    int days, out_ms, out_us;
  } cases[] = {
      {{0, 0, 0}, 90000000, 1, 3600000, 0},
      {{0, 0, 0}, 86400000, 1, 0, 0},
      {{0, 0, 0}, -86400000, -1, 0, 0},
      {{1, 0, 0}, -1, 1, -1, 0},
      {{2, 0, 0}, -1, 2, -1, 0},
      {{0, 86399999, 0}, 1, 1, 0, 0},
      {{1, -5, 7}, 0, 1, -5, 7},
      {{0, 0, 0}, 3 * 86400000LL + 12, 3, 12, 0},
  };
  // 90000000 ms is one day of 86400000 ms plus 3600000 ms. One day and -1 ms stay 1 and -1; they
  // do not become 0 days and 86399999 ms.
  for (const Case& c : cases) {
    DURATION d = c.start;
    d.AddMilliSeconds(c.ms);
    ExpectFields(d, c.days, c.out_ms, c.out_us);
  }
}

TEST(Duration, MicrosecondCarries) {
  struct Case {
    DURATION start;
    long long us;
    int days, out_ms, out_us;
  } cases[] = {
      {{0, 86400000 - 1, 999}, 1, 1, 0, 0},
      {{0, 0, 0}, -1, 0, 0, -1},
      {{0, 0, -999}, -1, 0, -1, 0},
      {{0, 0, 0}, 86400000000LL, 1, 0, 0},
      {{0, 0, 999}, 1, 0, 1, 0},
      {{-1, 3, -4}, 0, -1, 3, -4},
      {{0, 0, 0}, 1234567, 0, 1234, 567},
  };
  // 1234567 us gives 1234 ms and 567 us, and -999 us with another -1 us makes -1 ms. Adding 0
  // leaves mixed signs as they are.
  for (const Case& c : cases) {
    DURATION d = c.start;
    d.AddMicroSeconds(c.us);
    ExpectFields(d, c.days, c.out_ms, c.out_us);
  }
}

TEST(Duration, DayCountOutOfRangeIsRefusedWithAlarmLine) {
  LogCapture log;
  // One more millisecond fills the day and would raise the count to 2147483646, which is refused
  // although an int could still hold it.
  DURATION d(2147483645, 86399999, 5);
  EXPECT_EQ(ThrownText([&] { d.AddMilliSeconds(1); }), "duration range error");
  // The refused addition must leave the fields as they were.
  ExpectFields(d, 2147483645, 86399999, 5);
  EXPECT_TRUE(HasLineEndingWith(log, "DURATION: exceeding representable range (d=2147483645 ms=86399999 us=5)"));

  DURATION negative(-2147483645, 0, 0);
  EXPECT_EQ(ThrownText([&] { negative.AddMicroSeconds(-86400000000LL); }), "duration range error");
  EXPECT_EQ(negative.days, -2147483645);
}

// A span of seconds rounds to the microsecond, upwards at the half, and
// every field takes its sign: bursts that overlap give negative shifts.
TEST(Duration, FromSeconds) {
  struct Case {
    double seconds;
    int days, ms, us;
  } cases[] = {
      {86400.000001, 1, 0, 1},  {0.0000004, 0, 0, 0},    {0.0000016, 0, 0, 2},     {-0.1, 0, -100, 0},
      {-0.0000004, 0, 0, 0},    {-0.0000006, 0, 0, -1},  {-90000.5, -1, -3600500, 0},
      {1.2345678, 0, 1234, 568}, {2188.5721669983, 0, 2188572, 167},
  };
  // -90000.5 s is -1 day and -3600.5 s, so the rest becomes -3600500 ms, with the same sign as the
  // day.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ExpectFields(DURATION(c.seconds), c.days, c.ms, c.us);
  }
  // Moving a time back and forth by the same span returns to it.
  UNIVERSAL_TIME t("2021-04-01T05:26:24.209990");
  EXPECT_STREQ((t - DURATION(-0.1)).GetText(), "01-APR-2021/05:26:24.309990");
  EXPECT_STREQ(((t + DURATION(-37.25)) - DURATION(-37.25)).GetText(), t.GetText());
}

// Under the traps every program enables: seconds whose microseconds
// overflow the doubles, or no number, are the range error, not a trap; so
// are seconds beyond the day count.
TEST(Duration, FromSecondsInWholeMicroseconds) {
  ExpectFields(DurationFromSeconds(86401.25), 1, 1250, 0);
  ExpectFields(DurationFromSeconds(-0.0015), 0, -1, -500);
  // floor(x + 0.5): 2.5 us up, -2.5 us up too.
  ExpectFields(DurationFromSeconds(2.5e-6), 0, 0, 3);
  ExpectFields(DurationFromSeconds(-2.5e-6), 0, 0, -2);
  const int traps = fegetexcept();
  // With these traps on, an invalid or overflowing floating-point operation raises a signal that
  // would end the test program, so a plain pass already shows that none occurred.
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  LogCapture log;
  for (double s : {1e300, 1e305, HUGE_VAL, -HUGE_VAL, std::nan(""), -2147483646.0 * 86400}) {
    EXPECT_EQ(ThrownText([&] { DurationFromSeconds(s); }), "duration range error") << s;
    EXPECT_EQ(ThrownText([&] { DURATION d(s); }), "duration range error") << s;
  }
  // Only the traps that were off before are switched off again, so later tests run with the
  // setting found here.
  fedisableexcept(FE_ALL_EXCEPT & ~traps);
  EXPECT_TRUE(HasLineEndingWith(log, "DURATION: exceeding representable range (d=0 ms=0 us=0)"));
}

TEST(Duration, RefusalRoutinesThrowOneText) {
  EXPECT_EQ(ThrownText([] { refuse_time_operation_1(); }), "time operation not permitted");
  EXPECT_EQ(ThrownText([] { refuse_time_operation_2(); }), "time operation not permitted");
  EXPECT_EQ(ThrownText([] { refuse_time_operation_3(); }), "time operation not permitted");
  EXPECT_EQ(ThrownText([] { refuse_time_operation_4(); }), "time operation not permitted");
}

}  // namespace
