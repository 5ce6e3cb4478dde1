// Julian dates and day differences for shell scripts: the astronomical
// Julian date of a UTC date and time (days from noon of 1 January 4713 BC,
// Julian calendar before 15 October 1582, Gregorian from then on), or the
// days from a reference date, optionally scaled and rounded.
//
//     calverno -YEAR 2000 -MONTH 1 -DAY 1 -HOUR 12 -USE_REF_DATE no -ROUND_VALUE no
//     2451545.000000
//
// Years are historical: there is no year 0 (it ends the process through
// nrutil_error), year -1 is the year before year 1.
#pragma once

#include <cstdint>
#include <string>

#include "base/frame/controller_ifc.h"

struct CALENDAR_DATE {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The Julian day number of the date at noon.
std::int64_t julday(int month, int day, int year);
double CalcJulianDate(const CALENDAR_DATE& date);
// Days from the reference to the date; negative for an earlier date.
double CalcDayDifference(const CALENDAR_DATE& date, const CALENDAR_DATE& reference);
// Half away from zero. A value beyond the 64-bit range is refused (ALARM,
// ERROR_INVALID_VALUE).
std::int64_t RoundToLong(double x);

// The date from prefix+DATE (a UTC text), else from prefix+YEAR .. SECOND.
// A field out of its range: ALARM "Invalid <key> value : <n>" and
// ERROR_INVALID_VALUE.
CALENDAR_DATE ReadDateParameters(CONTROLLER_IFC& controller, const std::string& prefix);

// The run: parameters, the computation and the result line on standard
// output.
void CalculateJulianDay(CONTROLLER_IFC& controller);
