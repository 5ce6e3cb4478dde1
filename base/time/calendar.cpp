/*
 * Does date arithmetic for UTC: day numbers, carries between the fields of a time, and elapsed
 * time that counts leap seconds. DayNumber and CivilFromDays turn a date into a count of days from
 * 1 January 1970 and back, and the other conversions rest on them. The leap second functions share
 * one process-wide table whose rows must stand in time order and end at a row with year 0.
 * Changing that table changes what utc_elapsed_microseconds and its inverse return for the same
 * input. Leap-aware AddSeconds goes through this pair, while the plain form carries from field to
 * field.
 */
#include "base/time/calendar.h"

#include <cstring>
#include <utility>

#include "base/frame/logging.h"
#include "base/types/errors.h"

const char* const month_names[13] = {"invalid month name", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL",                "AUG", "SEP", "OCT", "NOV", "DEC"};

namespace {

// The first index is 1 for a leap year. Slot 0 is a filler, so that months 1 to 12 index the row
// directly.
const int kMonthLength[2][13] = {{-1, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                 {-1, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
const int kDaysBeforeMonth[2][13] = {{-1, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                     {-1, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

const std::int64_t kMicrosecondsPerSecond = 1000000;
const std::int64_t kMicrosecondsPerDay = 86400 * kMicrosecondsPerSecond;

// The days that end in an inserted leap second, in time order.
const int kLeapDays[][3] = {
    {1972, 6, 30},  {1972, 12, 31}, {1973, 12, 31}, {1974, 12, 31}, {1975, 12, 31}, {1976, 12, 31},
    {1977, 12, 31}, {1978, 12, 31}, {1979, 12, 31}, {1981, 6, 30},  {1982, 6, 30},  {1983, 6, 30},
    {1985, 6, 30},  {1987, 12, 31}, {1989, 12, 31}, {1990, 12, 31}, {1992, 6, 30},  {1993, 6, 30},
    {1994, 6, 30},  {1995, 12, 31}, {1997, 6, 30},  {1998, 12, 31}, {2005, 12, 31}, {2008, 12, 31},
    {2012, 6, 30},  {2015, 6, 30},  {2016, 12, 31}};

LEAP_SECOND_ITEM LeapRow(int year, int month, int day) {
  LEAP_SECOND_ITEM row;
  row.year = year;
  row.month = month;
  row.day = day;
  row.hour = 23;
  row.minute = 59;
  // The row names the inserted second itself, which is why the second is 60 and not 59.
  row.second = 60;
  row.inserted = 1;
  return row;
}

// The year keeps its default 0, the mark at which RealRows stops. Month and day are 0 too and form
// no real date, so loops over the table end before this row.
LEAP_SECOND_ITEM ClosingRow() {
  LEAP_SECOND_ITEM row;
  row.month = 0;
  row.day = 0;
  row.inserted = 1;
  return row;
}

void FillBuiltIn(ARRAY<LEAP_SECOND_ITEM>& table) {
  const int count = static_cast<int>(sizeof(kLeapDays) / sizeof(kLeapDays[0]));
  // Built aside and assigned last, so that a failed allocation leaves the old table in place. The
  // 27 built-in days give 28 rows with the closing one.
  ARRAY<LEAP_SECOND_ITEM> rows;
  if (rows.Create(RANGE<int>(0, count + 1)) != 0) throw ERROR_NO_MEMORY();
  for (int k = 0; k < count; ++k) rows[k] = LeapRow(kLeapDays[k][0], kLeapDays[k][1], kLeapDays[k][2]);
  rows[count] = ClosingRow();
  table = rows;
}

// Rows before the closing one.
int RealRows(const ARRAY<LEAP_SECOND_ITEM>& table) {
  // The size is tested ahead of the year, which covers an empty table and one without a closing
  // row.
  int n = 0;
  while (n < table.GetSize() && table[table.GetFirst() + n].year != 0) ++n;
  return n;
}

// Here k counts from 0, whatever the first index of the table is.
const LEAP_SECOND_ITEM& Row(const ARRAY<LEAP_SECOND_ITEM>& table, int k) {
  return table[table.GetFirst() + k];
}

// Month 14 of 2020 becomes month 2 of 2021, and month 0 of 2020 becomes month 12 of 2019.
void NormaliseMonth(std::int64_t& year, int& month) {
  while (month > 12) {
    month -= 12;
    ++year;
  }
  while (month < 1) {
    month += 12;
    --year;
  }
}

std::int64_t DayNumber(const UTC_VALUES& v) { return days_from_civil(v.year, v.month, v.day); }

void CivilFromDays(std::int64_t z, std::int32_t& year, std::int32_t& month, std::int32_t& day) {
  // Moves the origin to 1 March of year 0. With years that begin in March the leap day comes last,
  // so it doesn't shift the months before it. Day 0 becomes 719468: era 4, day 135080 of the era,
  // year 369 of the era, day 306 of that year, month index 10, which is 1 January 1970.
  z += 719468;
  // An era is 400 years or 146097 days. The subtraction for negative values makes the truncating
  // division round down, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
  // Month index 0 is March, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  month = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<std::int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

void CarryHour(UTC_VALUES& v) {
  while (v.hour > 23) {
    v.hour -= 24;
    v.AddDays(1);
  }
  while (v.hour < 0) {
    v.hour += 24;
    v.AddDays(-1);
  }
}

// The hour is carried at each step, so it is back in range before the next one. Minute -1 at hour
// 0 becomes 23:59 of the day before.
void CarryMinute(UTC_VALUES& v) {
  while (v.minute > 59) {
    v.minute -= 60;
    ++v.hour;
    CarryHour(v);
  }
  while (v.minute < 0) {
    v.minute += 60;
    --v.hour;
    CarryHour(v);
  }
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_year(int year) { return is_leap_year(year) ? 366 : 365; }

int days_in_month(int month, int year) {
  if (month < 1 || month > 12) throw ERROR_ARGUMENT();
  return kMonthLength[is_leap_year(year) ? 1 : 0][month];
}

// 1 March is day 61 in a leap year and 60 otherwise. The month is checked, the day is not.
int day_of_year(int day, int month, int year) {
  if (month < 1 || month > 12) throw ERROR_ARGUMENT();
  return day + kDaysBeforeMonth[is_leap_year(year) ? 1 : 0][month];
}

int days_between_years(int from_year, int to_year) {
  return static_cast<int>(days_from_civil(to_year, 1, 1) - days_from_civil(from_year, 1, 1));
}

int milliseconds_of_day(int hour, int minute, int second, int milliseconds) {
  return hour * 3600000 + minute * 60000 + second * 1000 + milliseconds;
}

int month_from_name(const char* text) {
  for (int m = 1; m <= 12; ++m) {
    if (std::strcmp(text, month_names[m]) == 0) return m;
  }
  global_log.Message(EXCEPTION, "TIME_SCANNER: can not convert >> %s << to month", text);
  throw ERROR_ARGUMENT();
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  NormaliseMonth(year, month);
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  // Counts the days before the month in a year starting in March: 0 for March, 31 for April. For 1
  // March 2000, era is 5 and doe is 0, so the result is 5 * 146097 - 719468 = 11017.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void UTC_VALUES::AddDays(int days) {
  // A day outside its month is brought into range by the conversion below, but a count of 0
  // returns before that and leaves it alone.
  if (days == 0) return;
  CivilFromDays(DayNumber(*this) + days, year, month, day);
}

void UTC_VALUES::AddSeconds(int seconds, bool leap_aware) {
  if (seconds == 0) return;
  // From 2016-12-31 23:59:59 one leap-aware second leads to 23:59:60 with the built-in table; one
  // plain second leads to midnight.
  if (leap_aware) {
    *this = utc_from_elapsed_microseconds(utc_elapsed_microseconds(*this) +
                                          seconds * kMicrosecondsPerSecond);
    return;
  }
  if (seconds / 60 != 0) {
    // Days, hours and minutes are split off so that the carry loops stay short. For 90061 seconds
    // d is 1 and h is 25: one day, one hour, one minute and one second are added. Division
    // truncates toward zero, so a negative count gives parts that are negative or 0, and the loops
    // below borrow.
    const int h = seconds / 3600;
    if (h != 0) {
      const int d = seconds / 86400;
      if (d != 0) AddDays(d);
      hour += h - 24 * d;
      CarryHour(*this);
    }
    minute += seconds / 60 - 60 * h;
    CarryMinute(*this);
  }
  second += seconds % 60;
  while (second > 59) {
    second -= 60;
    ++minute;
    CarryMinute(*this);
  }
  while (second < 0) {
    second += 60;
    --minute;
    CarryMinute(*this);
  }
}

bool UTC_VALUES::IsLeapSecond() const {
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int rows = RealRows(table);
  for (int k = 0; k < rows; ++k) {
    if (static_cast<const UTC_VALUES&>(Row(table, k)) == *this) return true;
  }
  return false;
}

int UTC_VALUES::CountLeapSeconds(const UTC_VALUES& to) const {
  // Swapping the ends and negating keeps the two directions opposite in sign.
  if (to < *this) return -to.CountLeapSeconds(*this);
  UTC_VALUES start = *this;
  // Rounding up turns a start of 23:59:59.5 before an inserted second into the row itself, which
  // the strict comparison below then leaves out.
  if (start.milliseconds > 0 || start.microseconds > 0) {
    start.milliseconds = 0;
    start.microseconds = 0;
    start.AddSeconds(1, true);
  }
  UTC_VALUES end = to;
  // Rounding down does the same at the other end: 23:59:60.5 becomes 23:59:60 and isn't counted.
  if (end.milliseconds > 0 || end.microseconds > 0) {
    end.milliseconds = 0;
    end.microseconds = 0;
  }
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int rows = RealRows(table);
  if (rows == 0) return 0;
  const int first_year = Row(table, 0).year;
  const int last_year = Row(table, rows - 1).year;
  if ((start.year < first_year && to.year < first_year) ||
      (start.year > last_year && to.year > last_year)) {
    return 0;
  }
  int n = 0;
  for (int k = 0; k < rows; ++k) {
    const UTC_VALUES& row = Row(table, k);
    if (start < row && row < end) ++n;
  }
  global_log.Message(TRACE, "leap secs = %d", -n);
  return -n;
}

bool UTC_VALUES::operator<(const UTC_VALUES& other) const {
  if (year != other.year) return year < other.year;
  // Reached for equal years, where a month outside 1 to 12 makes day_of_year throw ERROR_ARGUMENT.
  const int doy = day_of_year(day, month, year);
  const int other_doy = day_of_year(other.day, other.month, other.year);
  if (doy != other_doy) return doy < other_doy;
  // 23:59:60.000 gives 86400000 and 23:59:59.999 gives 86399999, which puts the inserted second
  // last in its day.
  const int ms = milliseconds_of_day(hour, minute, second, milliseconds);
  const int other_ms =
      milliseconds_of_day(other.hour, other.minute, other.second, other.milliseconds);
  if (ms != other_ms) return ms < other_ms;
  return microseconds < other.microseconds;
}

bool UTC_VALUES::operator==(const UTC_VALUES& other) const {
  return year == other.year && month == other.month && day == other.day && hour == other.hour &&
         minute == other.minute && second == other.second && milliseconds == other.milliseconds &&
         microseconds == other.microseconds;
}

ARRAY<LEAP_SECOND_ITEM>& leap_second_table() {
  static ARRAY<LEAP_SECOND_ITEM>* table = [] {
    // Never destroyed, so that time arithmetic in static destructors of other
    // units still finds it.
    auto* t = new ARRAY<LEAP_SECOND_ITEM>();
    FillBuiltIn(*t);
    return t;
  }();
  return *table;
}

void reset_leap_second_table() { FillBuiltIn(leap_second_table()); }

void replace_leap_second_table(const ARRAY<LEAP_SECOND_ITEM>& rows) { leap_second_table() = rows; }

namespace {

void AppendRows(const LEAP_SECOND_ITEM* rows, int count) {
  ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int real = RealRows(table);
  // Skips the leading rows the table already covers. Rows after the first later one are taken
  // unchecked, so the caller must pass them in time order.
  int k = 0;
  if (real > 0) {
    const UTC_VALUES& last = Row(table, real - 1);
    while (k < count && !(last < rows[k])) ++k;
  }
  if (k == count) return;
  ARRAY<LEAP_SECOND_ITEM> grown;
  // Room for the old rows, the new ones and one closing row: 27 rows and 3 given ones, of which 1
  // is skipped, make 30.
  if (grown.Create(RANGE<int>(0, real + (count - k) + 1)) != 0) throw ERROR_NO_MEMORY();
  for (int i = 0; i < real; ++i) grown[i] = Row(table, i);
  for (int i = k; i < count; ++i) grown[real + i - k] = rows[i];
  grown[grown.GetLast()] = ClosingRow();
  table = grown;
}

}  // namespace

void append_leap_seconds(const LEAP_SECOND_ITEM* rows) {
  // No length is passed, so the rows must end with one whose year is 0.
  int count = 0;
  while (rows[count].year != 0) ++count;
  AppendRows(rows, count);
}

void append_leap_seconds(const ARRAY<LEAP_SECOND_ITEM>& rows) {
  int count = 0;
  while (count < rows.GetSize() && rows[rows.GetFirst() + count].year != 0) ++count;
  // With a count of 0 there may be no first row whose address could be taken.
  if (count > 0) AppendRows(&rows[rows.GetFirst()], count);
}

namespace {

// Start of the inserted second of table row k, in elapsed microseconds; the
// rows before it are the leap seconds already inserted.
std::int64_t LeapStart(const LEAP_SECOND_ITEM& row, int k) {
  // The inserted second begins where the next day would begin without it, later by the k seconds
  // inserted before. For row 0 of the built-in table, 1972-06-30, the day number is 911 and the
  // start is 912 * 86400 = 78796800 seconds.
  return (DayNumber(row) + 1) * kMicrosecondsPerDay + k * kMicrosecondsPerSecond;
}

}  // namespace

std::int64_t utc_elapsed_microseconds(const UTC_VALUES& v) {
  const std::int64_t day_number = DayNumber(v);
  std::int64_t elapsed = day_number * kMicrosecondsPerDay +
                         (static_cast<std::int64_t>(v.hour) * 3600 + v.minute * 60 + v.second) *
                             kMicrosecondsPerSecond +
                         static_cast<std::int64_t>(v.milliseconds) * 1000 + v.microseconds;
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int rows = RealRows(table);
  // A row counts from the day after it. So 1972-06-30 23:59:60 gives 78796800 seconds through its
  // own second field, and the midnight that follows gives 78796801. The loop stops at the first
  // later row and so relies on time order.
  for (int k = 0; k < rows && DayNumber(Row(table, k)) < day_number; ++k) {
    elapsed += kMicrosecondsPerSecond;
  }
  return elapsed;
}

UTC_VALUES utc_from_elapsed_microseconds(std::int64_t elapsed) {
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int rows = RealRows(table);
  UTC_VALUES v;
  int passed = 0;
  for (int k = 0; k < rows; ++k) {
    const std::int64_t start = LeapStart(Row(table, k), k);
    if (elapsed >= start + kMicrosecondsPerSecond) {
      ++passed;
      continue;
    }
    // The moment lies inside an inserted second, which has no place in plain calendar arithmetic,
    // so the fields come from the row.
    if (elapsed >= start) {
      const LEAP_SECOND_ITEM& row = Row(table, k);
      v.year = row.year;
      v.month = row.month;
      v.day = row.day;
      v.hour = 23;
      v.minute = 59;
      v.second = 60;
      const std::int64_t fraction = elapsed - start;
      v.milliseconds = static_cast<std::int32_t>(fraction / 1000);
      v.microseconds = static_cast<std::int32_t>(fraction % 1000);
      return v;
    }
    break;
  }
  // Taking out the seconds already passed leaves days of 86400 seconds: 78796801 becomes 78796800,
  // midnight of 1972-07-01.
  const std::int64_t calendar = elapsed - passed * kMicrosecondsPerSecond;
  std::int64_t day_number = calendar / kMicrosecondsPerDay;
  std::int64_t of_day = calendar % kMicrosecondsPerDay;
  // Division truncates toward zero, so times before 1970 need a step down: -1 microsecond becomes
  // day -1 at 23:59:59.999999.
  if (of_day < 0) {
    of_day += kMicrosecondsPerDay;
    --day_number;
  }
  CivilFromDays(day_number, v.year, v.month, v.day);
  const std::int64_t seconds = of_day / kMicrosecondsPerSecond;
  v.hour = static_cast<std::int32_t>(seconds / 3600);
  v.minute = static_cast<std::int32_t>(seconds / 60 % 60);
  v.second = static_cast<std::int32_t>(seconds % 60);
  v.milliseconds = static_cast<std::int32_t>(of_day % kMicrosecondsPerSecond / 1000);
  v.microseconds = static_cast<std::int32_t>(of_day % 1000);
  return v;
}

int leap_seconds_between_dates(const UTC_VALUES& earlier, const UTC_VALUES& later) {
  std::int64_t from = DayNumber(earlier);
  std::int64_t to = DayNumber(later);
  int sign = 1;
  if (to < from) {
    std::swap(from, to);
    sign = -1;
  }
  const ARRAY<LEAP_SECOND_ITEM>& table = leap_second_table();
  const int rows = RealRows(table);
  int n = 0;
  for (int k = 0; k < rows; ++k) {
    const std::int64_t d = DayNumber(Row(table, k));
    // Times of day play no part. From 2016-12-31 to 2017-01-01 the built-in table gives 1, and -1
    // the other way round; CountLeapSeconds has the opposite sign.
    if (from <= d && d < to) ++n;
  }
  return sign * n;
}
