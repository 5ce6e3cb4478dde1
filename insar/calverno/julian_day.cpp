/*
 * Reads a calendar date from the program's parameters and prints one number: its Julian date, or
 * its distance in days from a second date. CalculateJulianDay drives the run: it reads the
 * parameters, computes through julday, then scales, rounds and prints. The text conversions accept
 * malformed text as a number, so bad input is refused later, by the range check in Field, the year
 * check in julday or the finite check after scaling. A refusal logs an ALARM line and throws,
 * except for year 0, which goes to nrutil_error.
 */
#include "insar/calverno/julian_day.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"
#include "base/types/numeric_arrays.h"

namespace {

// Leading blanks and a sign, digits up to the first other character; 0
// without digits. Saturates at the int range instead of overflowing.
int IntegerValue(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// As leniently, under held traps: "1e400" is an infinity, "abc" 0.
double RealValue(const char* text) {
  // feholdexcept saves the floating-point environment and stops trapping, so an overflow in strtod
  // raises no signal; fesetenv then restores the caller's flags and traps as they were.
  std::fenv_t held;
  std::feholdexcept(&held);
  double value = std::strtod(text, nullptr);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(&held);
  return value;
}

// Exact spellings only: "Yes" or "y" counts as no.
bool IsYes(const char* text) { return std::strcmp(text, "yes") == 0 || std::strcmp(text, "YES") == 0; }

// An absent optional field gives the fallback without a range check. A present one is checked
// after saturation, so a month of 99999999999 becomes INT_MAX and is refused, while an hour of
// "abc" reads as 0 and passes.
int Field(CONTROLLER_IFC& controller, const std::string& key, bool mandatory, int low, int high,
          int fallback) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  if (!mandatory && !controller.HasParameter(key.c_str())) return fallback;
  controller.GetParameter(key.c_str(), value);
  int number = IntegerValue(value);
  if (number < low || number > high) {
    global_log.Message(ALARM, "Invalid %s value : %d", key.c_str(), number);
    throw ERROR_INVALID_VALUE();
  }
  return number;
}

}  // namespace

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. For 1 January 2000, jy is 1999 and jm 14: 730134 + 428 + 1 +
// 1720995 = 2451558, and the Gregorian correction with ja = 19 adds 2 - 19 + 4 = -13, giving
// 2451545.
std::int64_t julday(int month, int day, int year) {
  if (year == 0) nrutil_error("julday: there is no year zero.");
  // Closes the gap left by the missing year 0: year -1 becomes 0, -2 becomes -1. The floor below
  // is needed for these, as a cast would round negative products towards zero.
  long long jy = year < 0 ? static_cast<long long>(year) + 1 : year;
  long long jm;
  if (month > 2) {
    jm = month + 1;
  } else {
    --jy;
    jm = month + 13;
  }
  double sum = std::floor(365.25 * static_cast<double>(jy)) + std::floor(30.6001 * static_cast<double>(jm)) +
               day + 1720995;
  std::int64_t jul = static_cast<std::int64_t>(sum);
  // 15 October 1582 and later: the Gregorian correction.
  const long long gregorian_start = 15 + 31 * (10 + 12 * 1582);
  // Months weigh 31 and years 372 = 12 * 31, so the sum orders dates as the calendar does and one
  // comparison finds the changeover.
  if (static_cast<long long>(day) + 31LL * month + 372LL * year >= gregorian_start) {
    long long ja = static_cast<long long>(0.01 * static_cast<double>(jy));
    jul += 2 - ja + static_cast<long long>(0.25 * static_cast<double>(ja));
  }
  return jul;
}

double CalcJulianDate(const CALENDAR_DATE& d) {
  // julday counts to noon, so hour 12 adds nothing and midnight subtracts half a day.
  return static_cast<double>(julday(d.month, d.day, d.year)) +
         (d.hour - 12 + (d.minute + d.second / 60.0) / 60.0) / 24.0;
}

double CalcDayDifference(const CALENDAR_DATE& d, const CALENDAR_DATE& r) {
  // Whole days are subtracted before the time of day is added, which keeps the fraction from
  // losing digits to two large Julian dates. From 18:00 on one day to 06:00 on the next: 1 + (6 -
  // 18) / 24 = 0.5.
  double days = static_cast<double>(julday(d.month, d.day, d.year)) -
                static_cast<double>(julday(r.month, r.day, r.year));
  return days + ((d.hour - r.hour) + ((d.minute - r.minute) + (d.second - r.second) / 60.0) / 60.0) / 24.0;
}

std::int64_t RoundToLong(double x) {
  // Beyond 2^63 the conversion would be undefined (and trap).
  if (!(std::fabs(x) < 9.2e18)) {
    global_log << ALARM << "result out of the range of a 64-bit integer\n";
    throw ERROR_INVALID_VALUE();
  }
  return static_cast<std::int64_t>(x > 0 ? x + 0.5 : x - 0.5);
}

CALENDAR_DATE ReadDateParameters(CONTROLLER_IFC& controller, const std::string& prefix) {
  CALENDAR_DATE date;
  char value[CONTROLLER_IFC::VALUE_SIZE];
  // DATE wins: when it is present, the separate fields with the same prefix are not looked at.
  if (controller.HasParameter((prefix + "DATE").c_str())) {
    controller.GetParameter((prefix + "DATE").c_str(), value);
    UTC_SCANNER scanner;
    scanner.Scan(value);
    date.year = scanner.year;
    date.month = scanner.month;
    date.day = scanner.day;
    date.hour = scanner.hour;
    date.minute = scanner.minute;
    date.second = scanner.second;
    return date;
  }
  date.year = Field(controller, prefix + "YEAR", true, INT_MIN, INT_MAX, 0);
  date.month = Field(controller, prefix + "MONTH", true, 1, 12, 1);
  date.day = Field(controller, prefix + "DAY", true, 1, 31, 1);
  date.hour = Field(controller, prefix + "HOUR", false, 0, 23, 0);
  date.minute = Field(controller, prefix + "MINUTE", false, 0, 59, 0);
  date.second = Field(controller, prefix + "SECOND", false, 0, 59, 0);
  return date;
}

void CalculateJulianDay(CONTROLLER_IFC& controller) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  const CALENDAR_DATE date = ReadDateParameters(controller, "");
  controller.GetParameter("USE_REF_DATE", value);
  const bool use_reference = IsYes(value);
  CALENDAR_DATE reference;
  if (use_reference) reference = ReadDateParameters(controller, "REF_");
  const bool scaled = controller.HasParameter("SCALE_FACTOR");
  double scale = 1.0;
  if (scaled) {
    controller.GetParameter("SCALE_FACTOR", value);
    scale = RealValue(value);
  }
  controller.GetParameter("ROUND_VALUE", value);
  const bool round = IsYes(value);

  // Scaling comes before rounding: half a day times 24 prints 12, whereas rounding first would
  // give 24.
  double result = use_reference ? CalcDayDifference(date, reference) : CalcJulianDate(date);
  if (scaled) {
    // Held traps: an infinite factor or 0 times infinity is refused below
    // rather than raising a signal.
    std::fenv_t held;
    std::feholdexcept(&held);
    result *= scale;
    bool finite = std::isfinite(result);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&held);
    if (!finite) {
      global_log << ALARM << "scaled result is not a finite number\n";
      throw ERROR_INVALID_VALUE();
    }
  }
  if (round)
    std::printf("%lld\n", static_cast<long long>(RoundToLong(result)));
  else
    std::printf("%f\n", result);
  // A result the script never receives (a full disk) is no normal end.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    global_log << ALARM << "result not written to standard output\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}
