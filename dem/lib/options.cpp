#include "dem/lib/options.h"

#include "dem/lib/log_utils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Nothing but blanks from p to the end of the text.
bool onlyBlanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0';
}

}  // namespace

bool parseWhole(const char* text, int* value) {
  if (!text) return false;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A digit must follow the optional sign: strtol gives 0 for a text of
  // blanks, with nothing left over.
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX || !onlyBlanks(end)) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parseNumber(const char* text, double* value) {
  if (!text) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // A text that holds no number leaves end at its start; an overflow gives
  // an infinity with ERANGE, an underflow a value near 0, which is kept.
  if (end == text || !std::isfinite(v) || !onlyBlanks(end)) return false;
  *value = v;
  return true;
}

const char* decimalEnd(const char* p) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (digit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return nullptr;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digit(*p)) return nullptr;
    while (digit(*p)) ++p;
  }
  return p;
}

bool parseDecimal(const char* text, double* value) {
  if (!text) return false;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* end = decimalEnd(p);
  // Only blanks may follow; parseNumber then reads exactly this text.
  return end && onlyBlanks(end) && parseNumber(text, value);
}

int wholeOption(const char* option, const char* text) {
  int v = 0;
  if (!parseWhole(text, &v)) perrf(" option %s needs a whole number, not '%s'", option, text ? text : "");
  return v;
}

double numberOption(const char* option, const char* text) {
  double v = 0;
  if (!parseNumber(text, &v)) perrf(" option %s needs a number, not '%s'", option, text ? text : "");
  return v;
}

double decimalOption(const char* option, const char* text) {
  double v = numberOption(option, text);
  if (!parseDecimal(text, &v)) perrf(" option %s needs a decimal number, not '%s'", option, text);
  return v;
}
