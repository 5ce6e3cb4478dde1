/*
 * Breaks time texts into tokens and builds from them the fields of a mission elapsed time or a UTC
 * time. A scan sets the text with Reset, then calls small readers in the order of the layout; they
 * share the read position and one pushed-back token. The readers throw plain texts on bad input,
 * which the strict scans log and turn into ERROR_DATA. The UTC scan first picks a layout from
 * characters at fixed positions and rewrites some layouts, so that one reader can serve several.
 */
#include "base/time/time_scanner.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "base/frame/logging.h"
#include "base/time/calendar.h"
#include "base/types/errors.h"

namespace {

// The capitals that occur in the three-letter English month names, and below them those that can
// start one. 'T' starts none, which leaves it free to be a separator.
const char kMonthLetters[] = "ABCDEFGJLMNOPRSTUVY";
const char kMonthStarts[] = "ADFJMNOS";
const int kTokenTextLimit = 127;

// strchr also finds the terminating zero of the set, so '\0' is excluded by hand; otherwise a
// letter run would not stop at the end of the text.
bool IsIn(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

int digits_to_int(const char* characters, int count) {
  // Six digits fit an int with room to spare. A terminator is no digit, so a short text throws
  // instead of being read past its end.
  if (count < 1 || count > 6) throw ERROR_ARGUMENT();
  int value = 0;
  for (int k = 0; k < count; ++k) {
    const char c = characters[k];
    if (c < '0' || c > '9') throw ERROR_ARGUMENT();
    value = value * 10 + (c - '0');
  }
  return value;
}

void TIME_SCANNER::Reset(const char* scanned) {
  text = scanned;
  position = 0;
  has_pushed = false;
}

bool TIME_SCANNER::NextToken(TIME_TOKEN& token) {
  if (has_pushed) {
    has_pushed = false;
    token = pushed;
    return true;
  }
  const char c = text[position];
  // A newline ends the text just as the terminator does, so what follows it is not looked at.
  if (c == '\0' || c == '\n') return false;
  const int start = position;
  token.value = 0;
  auto take_run = [&](auto in_run, bool refuse_long) {
    while (in_run(text[position])) ++position;
    const int length = position - start;
    // A cut number or name would have a wrong value, so long ones are refused. Blanks may be cut,
    // since their text is not used.
    if (refuse_long && length > kTokenTextLimit) throw "TIME: scanner: token too long";
    const int kept = length > kTokenTextLimit ? kTokenTextLimit : length;
    std::memcpy(token.text, text + start, static_cast<size_t>(kept));
    token.text[kept] = '\0';
    token.length = length;
  };
  if (c == ' ' || c == '\t') {
    token.type = token_white;
    take_run([](char x) { return x == ' ' || x == '\t'; }, false);
    return true;
  }
  if (c >= '0' && c <= '9') {
    token.type = token_number;
    take_run([](char x) { return x >= '0' && x <= '9'; }, true);
    long long value = 0;
    for (int k = 0; k < token.length; ++k) {
      value = value * 10 + (token.text[k] - '0');
      // Stops before a long run of digits can overflow. The saturated number then fails the range
      // tests of the strict scans instead of wrapping into a valid one: "99999999999" becomes
      // 2147483647.
      if (value > INT_MAX) {
        value = INT_MAX;
        break;
      }
    }
    token.value = static_cast<int>(value);
    return true;
  }
  if (IsIn(c, kMonthStarts)) {
    token.type = token_month;
    take_run([](char x) { return IsIn(x, kMonthLetters); }, true);
    token.value = month_from_name(token.text);
    return true;
  }
  switch (c) {
    case '+': token.type = token_sign_plus; token.value = 1; break;
    case '-': token.type = token_sign_minus; token.value = -1; break;
    case '.': token.type = token_point; break;
    case '/': case ':': case 'T': case '\\': token.type = token_separator; break;
    case 'Z': token.type = token_zulu; break;
    default: throw "TIME: scanner: unhandled character";
  }
  ++position;
  token.text[0] = c;
  token.text[1] = '\0';
  token.length = 1;
  return true;
}

void TIME_SCANNER::PushBack(const TIME_TOKEN& token) {
  if (has_pushed) throw "TIME: scanner: internal error unget buffer overflow";
  pushed = token;
  has_pushed = true;
}

bool TIME_SCANNER::NextNonWhite(TIME_TOKEN& token) {
  while (NextToken(token)) {
    if (token.type != token_white) return true;
  }
  return false;
}

void TIME_SCANNER::Reject(const TIME_TOKEN& token, const char* message) {
  global_log.Message(EXCEPTION, "found token: %s", token_type_name(token.type));
  throw message;
}

char TIME_SCANNER::GetSign() {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) throw "TIME: scanner: unexpected end of string";
  if (token.type == token_sign_plus) return '+';
  if (token.type == token_sign_minus) return '-';
  // No sign means plus; the token that was looked at goes back for the next reader.
  PushBack(token);
  return '+';
}

int TIME_SCANNER::GetNumber() {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) throw "TIME: scanner: unexpected end of string";
  if (token.type != token_number) Reject(token, "unexpected token in GetNumber()");
  return token.value;
}

void TIME_SCANNER::GetSeparator() {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) throw "TIME: scanner: unexpected end of string";
  // The tokenizer reports '-' as a sign, but in a date such as 31-JAN-2024 it separates.
  if (token.type != token_separator && token.type != token_sign_minus) {
    Reject(token, "unexpected token in GetSeparator()");
  }
}

int TIME_SCANNER::GetMonth() {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) throw "TIME: scanner: unexpected end of string";
  if (token.type != token_month && token.type != token_number) {
    Reject(token, "unexpected token in GetMonth()");
  }
  return token.value;
}

bool TIME_SCANNER::GetPoint() {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) return false;
  if (token.type == token_point) return true;
  // A 'Z' at the end answers true, and the fraction reader called next finds the end and stores
  // zeros. A 'Z' with more text after it answers false, so no fraction is read.
  if (token.type == token_zulu) return !NextNonWhite(token);
  Reject(token, "unexpected token in GetPoint()");
}

void TIME_SCANNER::FractionFromToken(const TIME_TOKEN& token, int& milliseconds,
                                     int& microseconds) {
  // Works on the digits, not on token.value, because leading zeros count: "05" becomes "050000",
  // which is 50 ms and 0 us. Digits past the sixth are cut, not rounded: "1234567" gives 123 and
  // 456.
  char digits[7] = "000000";
  const size_t n = std::strlen(token.text);
  std::memcpy(digits, token.text, n < 6 ? n : 6);
  milliseconds = digits_to_int(digits, 3);
  microseconds = digits_to_int(digits + 3, 3);
}

void TIME_SCANNER::GetMilliAndMicroSeconds(int& milliseconds, int& microseconds) {
  TIME_TOKEN token;
  if (!NextNonWhite(token)) {
    milliseconds = 0;
    microseconds = 0;
    return;
  }
  // Both results stay as the caller left them, so they must be set beforehand, as ScanLenient does
  // through ResetFields.
  if (token.type == token_zulu) return;
  if (token.type != token_number) Reject(token, "unexpected token in GetMilliAndMicroSeconds()");
  FractionFromToken(token, milliseconds, microseconds);
}

bool TIME_SCANNER::IsEnd() {
  TIME_TOKEN token;
  return !NextNonWhite(token);
}

void TIME_SCANNER::GetFractionAndEnd(int& milliseconds, int& microseconds) {
  milliseconds = 0;
  microseconds = 0;
  TIME_TOKEN token;
  if (!NextNonWhite(token)) return;
  // What the point and fraction readers refuse keeps their messages; only
  // text after a complete time gets the trailing-text one.
  if (token.type == token_point) {
    if (!NextNonWhite(token)) return;
    if (token.type == token_number) {
      FractionFromToken(token, milliseconds, microseconds);
      if (!NextNonWhite(token)) return;
    } else if (token.type != token_zulu) {
      Reject(token, "unexpected token in GetMilliAndMicroSeconds()");
    }
  } else if (token.type != token_zulu) {
    Reject(token, "unexpected token in GetPoint()");
  }
  // The token here is the 'Z' or whatever followed the fraction. After a 'Z' the next token
  // replaces it, so the log names the kind that is out of place.
  if (token.type == token_zulu && !NextNonWhite(token)) return;
  Reject(token, "TIME: scanner: unexpected text after the time");
}

void TIME_SCANNER::ExpectEnd() {
  TIME_TOKEN token;
  if (NextNonWhite(token)) Reject(token, "TIME: scanner: unexpected text after the time");
}

const char* TIME_SCANNER::token_type_name(int type) {
  static const char* const names[] = {"token_sign_minus", "token_sign_plus", "token_white",
                                      "token_number",     "token_point",     "token_separator",
                                      "token_month",      "token_zulu"};
  if (type < 0 || type > 7) throw "can not convert unregistered tokentype to string";
  return names[type];
}

namespace {

// Logs "<prefix><value>" and refuses the text.
[[noreturn]] void FailWith(const char* prefix, int value) {
  global_log.Message(EXCEPTION, "%s%d", prefix, value);
  throw ERROR_DATA();
}

}  // namespace

void MET_SCANNER::ResetFields() { static_cast<MET_VALUES&>(*this) = MET_VALUES(); }

void MET_SCANNER::ScanWholeSeconds(bool& days_read) {
  sign = GetSign() == '-' ? -1 : 1;
  days = GetNumber();
  // Set before the rest is read, so ScanLenient still sees it when a later reader throws.
  days_read = true;
  GetSeparator();
  hours = GetNumber();
  GetSeparator();
  minutes = GetNumber();
  GetSeparator();
  seconds = GetNumber();
}

bool MET_SCANNER::Scan(const char* scanned) {
  Reset(scanned);
  ResetFields();
  try {
    // The inner block turns the readers' plain texts into ERROR_DATA. The outer one also covers
    // the range tests, logs the whole text and clears the fields.
    try {
      bool days_read = false;
      ScanWholeSeconds(days_read);
      GetFractionAndEnd(milliseconds, microseconds);
    } catch (const char* message) {
      global_log.Message(EXCEPTION, "MET_SCANNER: %s", message);
      throw ERROR_DATA();
    }
    if (days > 9999) FailWith("MET_SCANNER: invalid days: ", days);
    if (hours > 23) FailWith("MET_SCANNER: invalid hour: ", hours);
    if (minutes > 59) FailWith("MET_SCANNER: invalid minute: ", minutes);
    if (seconds > 59) FailWith("MET_SCANNER: invalid second: ", seconds);
  } catch (const ERROR_EXCEPTION&) {
    global_log.Message(EXCEPTION, "MET_SCANNER: Error during scan of: %s", scanned);
    ResetFields();
    throw ERROR_DATA();
  }
  return true;
}

bool MET_SCANNER::ScanLenient(const char* scanned) {
  Reset(scanned);
  ResetFields();
  bool days_read = false;
  try {
    ScanWholeSeconds(days_read);
    if (GetPoint()) GetMilliAndMicroSeconds(milliseconds, microseconds);
  } catch (const char* message) {
    global_log.Message(EXCEPTION, "MET_SCANNER: %s", message);
  }
  // 99 is what two digits of the MET text can hold, and the first field beyond its width is the
  // one named. The text "5/10:x" gives 5 days and 10 hours, zeros for the rest, and true.
  const char* field = days > 9999 ? "days" : hours > 99 ? "hour" : minutes > 99 ? "minute" : seconds > 99 ? "second" : nullptr;
  if (field != nullptr) {
    global_log.Message(EXCEPTION, "MET_SCANNER: %s beyond the MET text in: %s", field, scanned);
  }
  if (!days_read || field != nullptr) {
    ResetFields();
    return false;
  }
  return true;
}

// Looks at a few marker positions and leaves the rest to the readers; at() answers false beyond
// the end. 20240131T123456 has 15 characters with 'T' at index 8 and is layout 5. The result 0
// means that no layout fits.
int UTC_SCANNER::DetectFormat(const char* scanned) {
  const size_t length = std::strlen(scanned);
  auto at = [&](size_t i, char c) { return i < length && scanned[i] == c; };
  if (length == 15 && scanned[8] == 'T') return 5;
  if (at(3, ' ')) return 2;
  if (at(2, '-') && at(6, '-')) {
    if (at(11, '/')) return 1;
    if (at(11, ' ')) return 6;
  }
  if (at(4, '-') && at(7, '-') && at(13, ':') && at(16, ':')) {
    if (at(10, '/')) return 3;
    if (at(10, 'T')) return 4;
  }
  return 0;
}

void UTC_SCANNER::ResetFields() {
  year = 0;
  month = 1;
  day = 1;
  hour = minute = second = milliseconds = microseconds = 0;
}

void UTC_SCANNER::ScanWorkingText(int format, const char* caller_text) {
  try {
    switch (format) {
      case 1:
      case 6:
        day = GetNumber();
        GetSeparator();
        month = GetMonth();
        GetSeparator();
        year = GetNumber();
        GetSeparator();
        break;
      case 2:
        // Blanks separate these parts and the readers skip them, so no separator is read here.
        month = GetMonth();
        day = GetNumber();
        break;
      default:
        year = GetNumber();
        GetSeparator();
        month = GetMonth();
        GetSeparator();
        day = GetNumber();
        GetSeparator();
        break;
    }
    hour = GetNumber();
    if (hour > 23) FailWith("UTC_SCANNER: invalid hour: ", hour);
    GetSeparator();
    minute = GetNumber();
    if (minute > 59) FailWith("UTC_SCANNER: invalid minute: ", minute);
    GetSeparator();
    second = GetNumber();
    if (second > 60) FailWith("UTC_SCANNER: invalid second: ", second);
    if (format == 2) {
      year = GetNumber();
      ExpectEnd();
    } else {
      GetFractionAndEnd(milliseconds, microseconds);
    }
  } catch (const char* message) {
    global_log.Message(EXCEPTION, "UTC_SCANNER: %s: %s", message, caller_text);
    throw ERROR_DATA();
  }
  // Second 60 passed the earlier test so that it can be judged here with its hour and minute:
  // 23:59:60 is accepted, 12:30:60 is not.
  if (second >= 60 && !(hour == 23 && minute == 59)) {
    FailWith("UTC_SCANNER: invalid leap second: ", second);
  }
  if (year > 9999) FailWith("UTC_SCANNER: invalid year: ", year);
  // Waits until the year is known, since layout 2 reads it last and the length of February depends
  // on it. The month is tested first so that days_in_month gets a month from 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(month, year)) {
    global_log.Message(EXCEPTION, "UTC_SCANNER: Invalid date: %d.%d.%d", day, month, year);
    throw ERROR_DATA();
  }
}

bool UTC_SCANNER::Scan(const char* scanned) {
  ResetFields();
  Reset("");
  // Layouts are rewritten in this copy, not in the caller's text. It holds up to 127 characters,
  // so a longer text is refused rather than scanned in part.
  char work[kTokenTextLimit + 1];
  const size_t length = std::strlen(scanned);
  const size_t kept = length > kTokenTextLimit ? kTokenTextLimit : length;
  std::memcpy(work, scanned, kept);
  work[kept] = '\0';
  try {
    if (length > kTokenTextLimit) {
      global_log.Message(EXCEPTION, "UTC_SCANNER: %s: %s", "TIME: scanner: text too long", scanned);
      throw ERROR_DATA();
    }
    const int format = DetectFormat(scanned);
    const char* start = work;
    switch (format) {
      case 0:
        global_log.Message(EXCEPTION, "UTC_SCANNER: %s: %s", "invalid or unsupported format",
                           scanned);
        throw ERROR_DATA();
      case 5: {
        const char* s = scanned;
        // "20240131T123456" becomes "2024-01-31T12:34:56", 19 characters and a terminator, which
        // is then read as layout 4.
        const char rebuilt[] = {s[0], s[1], s[2],  s[3],  '-', s[4],  s[5],  '-', s[6],  s[7],
                                s[8], s[9], s[10], ':',   s[11], s[12], ':',   s[13], s[14], '\0'};
        std::memcpy(work, rebuilt, sizeof(rebuilt));
        break;
      }
      case 6:
        // GetSeparator skips blanks and would meet the hour, so the blank at index 11 becomes a
        // '/'.
        work[11] = '/';
        break;
      case 2:
        for (size_t k = 0; k < kept; ++k) {
          // The tokenizer knows month names in capitals only. The cast keeps toupper defined for
          // characters that are negative as char.
          work[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(work[k])));
        }
        start = work + 4;
        break;
      default:
        break;
    }
    Reset(start);
    ScanWorkingText(format == 5 ? 4 : format == 6 ? 1 : format, scanned);
  } catch (const ERROR_EXCEPTION&) {
    global_log.Message(EXCEPTION, "UTC_SCANNER: Error during scan of: %s", work);
    ResetFields();
    Reset("");
    throw ERROR_DATA();
  }
  // work ends with this call, so text must not go on pointing into it.
  Reset("");
  return true;
}
