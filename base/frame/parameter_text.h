// The run parameters of CONTROLLER_IFC as std::string, for programs that
// keep them beyond the lookup's value buffer:
//
//     std::string pool = GetParameterText(controller, "INSAR_POOL");
//     std::string mode = "AUTO";
//     GetOptionalParameterText(controller, "IF_CONFIG", mode);
//
// The lookups and their failures are those of CONTROLLER_IFC.
#pragma once

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

// The mandatory lookup (keyboard as the last source).
inline std::string GetParameterText(CONTROLLER_IFC& controller, const char* name) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter(name, value);
  return value;
}

// The optional lookup: value is replaced only when the parameter is given.
inline bool GetOptionalParameterText(CONTROLLER_IFC& controller, const char* name,
                                     std::string& value) {
  char found[CONTROLLER_IFC::VALUE_SIZE];
  if (!controller.GetOptionalParameter(name, found)) return false;
  value = found;
  return true;
}

// A parameter read as a decimal integer from its leading digits: trailing
// text is ignored, no digits give 0, values beyond int are clamped to it.
inline int ParameterInt(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The leading decimal number of a text: blanks, one sign, digits with an
// optional fraction and exponent, up to the first other character; 0
// without one. Hexadecimal numbers, "inf" and "nan" are no decimal numbers
// ("0x10" reads 0, "nan" 0). A number beyond the doubles ("1e999") gives
// +-HUGE_VAL with errno ERANGE, as strtod.
inline double LeadingDecimal(const char* text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  while (digit(*p)) ++p;
  bool digits = p > mantissa;
  if (*p == '.') {
    const char* fraction = ++p;
    while (digit(*p)) ++p;
    digits = digits || p > fraction;
  }
  errno = 0;
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (digit(*e)) {
      while (digit(*e)) ++e;
      p = e;
    }
  }
  // Only the decimal part reaches strtod, which would read more.
  const std::string number(start, p);
  return QuietStrtod(number.c_str(), nullptr);
}

namespace parameter_text_detail {

// A double narrowed to single precision; a finite value beyond it, or an
// overflow of the reading (ERANGE with an infinity), is refused by key.
inline float Narrowed(const char* key, const char* text, double value) {
  const bool beyond_doubles = errno == ERANGE && std::isinf(value);
  if (beyond_doubles || (std::isfinite(value) && std::fabs(value) > FLT_MAX)) {
    global_log.Message(ALARM, "%s is beyond single precision: %s", key, text);
    throw ERROR_PARAMETER();
  }
  return static_cast<float>(value);
}

}  // namespace parameter_text_detail

// A parameter read as a number in single precision from its leading text
// as strtod reads it, 0 without one. A finite value beyond single
// precision, or a text beyond the doubles ("1e999"), is refused (ALARM
// "<key> is beyond single precision: <text>", ERROR_PARAMETER): its
// conversion would trap. "inf" and "nan" are read as they are, for the
// caller to check.
inline float ParameterFloat(const char* key, const char* text) {
  errno = 0;
  const double value = QuietStrtod(text, nullptr);
  return parameter_text_detail::Narrowed(key, text, value);
}

// The same for a parameter read as its leading decimal number
// (LeadingDecimal): never inf or nan.
inline float ParameterDecimalFloat(const char* key, const char* text) {
  const double value = LeadingDecimal(text);
  return parameter_text_detail::Narrowed(key, text, value);
}
