// UNIVERSAL_TIME: a UTC instant to the microsecond, kept as its fixed-width
// text "DD-MON-YYYY/hh:mm:ss.mmmuuu". Moves and differences count the leap
// seconds of the table, so that they are elapsed time.
#pragma once

#include <iosfwd>

#include "base/time/calendar.h"
#include "base/time/duration.h"
#include "base/types/array.h"
#include "base/types/text.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

class UNIVERSAL_TIME {
public:
  // Empty (first character the terminator) means not set.
  char text[28] = {};

  UNIVERSAL_TIME() = default;
  UNIVERSAL_TIME(const char* source) { Set(source); }
  UNIVERSAL_TIME(const UNIVERSAL_TIME& other) { Assign(other); }
  ~UNIVERSAL_TIME() {}

  // Any text UTC_SCANNER accepts; a refused text throws ERROR_DATA and
  // leaves the value as it was.
  void Set(const char* source);
  UNIVERSAL_TIME& operator=(const char* source) {
    Set(source);
    return *this;
  }
  UNIVERSAL_TIME& operator=(const UNIVERSAL_TIME& other) {
    Assign(other);
    return *this;
  }
  void Assign(const UNIVERSAL_TIME& other);

  void Clear() { text[0] = '\0'; }
  bool IsEmpty() const { return text[0] == '\0'; }
  const char* GetText() const { return text; }
  void Terminate() { text[27] = '\0'; }

  // Write the whole text; a month outside 1-12 throws ERROR_ARGUMENT.
  void FormatText(int year, int month, int day, int hour, int minute, int second,
                  int milliseconds, int microseconds);
  void FormatValues(const UTC_VALUES& values);
  // All eight fields; a non-digit or an unknown month name throws
  // ERROR_ARGUMENT.
  UTC_VALUES GetValues() const;

  // The current time in whole seconds, as UTC or as local time.
  void SetNow();
  void SetLocalNow();
  void SetLocalNowValues();
  // Seconds since the GPS epoch 06-JAN-1980 00:00:00, leap seconds counted.
  void SetFromGpsSeconds(double seconds);

  // "YYYY-MM-DDThh:mm:ss" with digits (0-6) fraction digits, 'Z' when zulu.
  STRING ToIso(int digits, bool zulu) const;

  int GetDay() const;
  int GetMonth() const;
  int GetYear() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetMilliSeconds() const;
  int GetMicroSeconds() const;
  int GetSecondFraction() const;  // microseconds of the second, 0-999999
  // Setters write their own positions only; a wider value keeps its leading
  // characters.
  void SetDay(int value);
  void SetMonth(int value);
  void SetYear(int value);
  void SetHour(int value);
  void SetMinute(int value);
  void SetSecond(int value);
  void SetMilliSeconds(int value);
  void SetMicroSeconds(int value);
  void SetSecondFraction(int value);

  // A result outside the years 0 to 9999 throws ERROR_DATA; the time keeps
  // its value.
  UNIVERSAL_TIME operator+(const DURATION& d) const;
  UNIVERSAL_TIME operator-(const DURATION& d) const;
  UNIVERSAL_TIME& operator+=(const DURATION& d);
  UNIVERSAL_TIME& operator-=(const DURATION& d);
  UNIVERSAL_TIME& operator++();  // one second
  UNIVERSAL_TIME& operator--();
  UNIVERSAL_TIME& operator++(int);
  UNIVERSAL_TIME& operator--(int);
  UNIVERSAL_TIME& operator+=(double seconds);

  DURATION operator-(const UNIVERSAL_TIME& other) const;

  // The STR entry of the key MakeParameterKey(prefix, name); pool errors and
  // a refused text (ERROR_DATA) pass through, the time keeping its value.
  void ReadFromParameterPool(PARAMETER_POOL& pool, const char* prefix, const char* name);
  // The ISO form with digits fraction digits under MakeParameterKey(prefix,
  // name); with six digits and with_usecs the text keeps five and the INT_32
  // entry of the key with "usecs" appended holds the microseconds of the
  // second.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, int digits, const char* prefix,
                            const char* name, bool with_usecs) const;
  // The same with the key parts first, as the annotation writers call it.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* prefix,
                            const char* name, int digits, bool with_usecs) const {
    WriteToParameterPool(pool, digits, prefix, name, with_usecs);
  }
  // The STR_V entry of MakeParameterKey(prefix, name, suffix), element by
  // element; the array takes the entry's index range, and is left as it was
  // when an element is refused.
  static void ReadVectorFromParameterPool(PARAMETER_POOL& pool, ARRAY<UNIVERSAL_TIME>& times,
                                          const char* prefix, const char* name,
                                          const char* suffix);
  static void WriteVectorToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                         const ARRAY<UNIVERSAL_TIME>& times, int digits,
                                         const char* prefix, const char* name,
                                         const char* suffix);

  // == and != compare the texts; the order is that of UTC_VALUES.
  bool operator==(const UNIVERSAL_TIME& other) const;
  bool operator!=(const UNIVERSAL_TIME& other) const;
  bool operator<(const UNIVERSAL_TIME& other) const;
  bool operator>(const UNIVERSAL_TIME& other) const;
  bool operator<=(const UNIVERSAL_TIME& other) const;
  bool operator>=(const UNIVERSAL_TIME& other) const;

private:
  void SetField(int first, int count, const char* format, int value);
};

// Seconds from the reference to the time, the leap seconds between them
// counted: the difference as a DURATION, in seconds. A non-digit or an
// unknown month name in either text throws ERROR_ARGUMENT.
double UtcDifferenceSeconds(const UNIVERSAL_TIME& time, const UNIVERSAL_TIME& reference);

// Skips leading white space and sets the time from the rest of the line (at
// most 255 characters).
std::istream& operator>>(std::istream& in, UNIVERSAL_TIME& time);
