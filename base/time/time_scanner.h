// Scanners of time texts: a tokenizer with small readers, and on it the
// mission elapsed time scanner and the UTC scanner of six layouts.
#pragma once

#include "base/time/mission_elapsed_time.h"

enum TIME_TOKEN_TYPE {
  token_sign_minus = 0,
  token_sign_plus = 1,
  token_white = 2,
  token_number = 3,
  token_point = 4,
  token_separator = 5,
  token_month = 6,
  token_zulu = 7
};

struct TIME_TOKEN {
  int type = token_white;
  int value = 0;  // the number (saturated at INT_MAX), the month, -1/1 for signs
  char text[128] = {};
  int length = 0;  // characters read for this token
};

// The value of count decimal characters, count 1 to 6; anything else throws
// ERROR_ARGUMENT.
int digits_to_int(const char* characters, int count);

// Readers skip blanks first and throw plain texts on bad input; a rejected
// token is logged at EXCEPTION as "found token: <kind>".
class TIME_SCANNER {
public:
  int position = 0;
  const char* text = "";
  TIME_TOKEN pushed;
  bool has_pushed = false;

  virtual bool Scan(const char* text) = 0;

  bool NextToken(TIME_TOKEN& token);
  void PushBack(const TIME_TOKEN& token);
  char GetSign();
  int GetNumber();
  void GetSeparator();
  int GetMonth();
  bool GetPoint();
  void GetMilliAndMicroSeconds(int& milliseconds, int& microseconds);
  bool IsEnd();
  static const char* token_type_name(int type);

protected:
  void Reset(const char* scanned);
  // After the seconds: an optional fraction after a point, an optional 'Z'
  // and blanks, then the end; anything else throws.
  void GetFractionAndEnd(int& milliseconds, int& microseconds);
  // Only blanks remain, else throws.
  void ExpectEnd();

private:
  bool NextNonWhite(TIME_TOKEN& token);
  [[noreturn]] void Reject(const TIME_TOKEN& token, const char* message);
  void FractionFromToken(const TIME_TOKEN& token, int& milliseconds, int& microseconds);
};

// [+|-]days/hh:mm:ss[.ffffff][Z]; '/', ':', 'T', '\' or '-' separate the
// parts. A text that is not read to its end, or whose hours, minutes,
// seconds or days (at most 9999) are out of range, is logged at EXCEPTION
// ("MET_SCANNER: ...") and refused with ERROR_DATA; the fields are then
// those of a fresh scanner.
class MET_SCANNER : public TIME_SCANNER, public MET_VALUES {
public:
  bool Scan(const char* text) override;
  // The tolerant reading that orbit pools rely on: a text that cannot be
  // read to its end is logged ("MET_SCANNER: <error>", after "found token:
  // <kind>" for an unexpected token) and keeps the fields read before the
  // error; text after the fraction is not examined; fields are not tested
  // against their ranges. False, with the fields of a fresh scanner, when
  // not even the days were read or a field does not fit the MET text (days
  // above 9999, the others above 99). A letter run that begins like a month
  // name and is none throws ERROR_ARGUMENT.
  bool ScanLenient(const char* text);

private:
  void ResetFields();
  // The sign, then days, hours, minutes and seconds with the separators
  // between them; days_read becomes true once the days are read.
  void ScanWholeSeconds(bool& days_read);
};

// The six layouts:
//   1 DD-MON-YYYY/hh:mm:ss[.ffffff]     2 Www Mon DD hh:mm:ss YYYY
//   3 YYYY-MM-DD/hh:mm:ss[.ffffff]      4 YYYY-MM-DDThh:mm:ss[.ffffff][Z]
//   5 YYYYMMDDThhmmss                   6 DD-MON-YYYY hh:mm:ss[.ffffff]
// Scan returns true or, after EXCEPTION lines, throws ERROR_DATA.
class UTC_SCANNER : public TIME_SCANNER {
public:
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
  int microseconds = 0;

  bool Scan(const char* text) override;
  virtual int DetectFormat(const char* text);

private:
  void ResetFields();
  void ScanWorkingText(int format, const char* caller_text);
};
