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

// A parameter read as a decimal number in single precision from its leading
// text, 0 without one. A finite value beyond single precision, or a text
// beyond the doubles ("1e999"), is refused (ALARM "<key> is beyond single
// precision: <text>", ERROR_PARAMETER): its conversion would trap. "inf"
// and "nan" are read as they are, for the caller to check.
inline float ParameterFloat(const char* key, const char* text) {
  errno = 0;
  const double value = QuietStrtod(text, nullptr);
  const bool beyond_doubles = errno == ERANGE && std::isinf(value);
  if (beyond_doubles || (std::isfinite(value) && std::fabs(value) > FLT_MAX)) {
    global_log.Message(ALARM, "%s is beyond single precision: %s", key, text);
    throw ERROR_PARAMETER();
  }
  return static_cast<float>(value);
}
