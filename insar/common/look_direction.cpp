/*
 * Translates look directions between text and sign. ConvertLookDirection and LookDirectionName
 * search one shared table in opposite directions, and LogLookDirection builds on the latter.
 * LookSignOfText does its own comparison and reports failure with a different error type.
 */
#include "insar/common/look_direction.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

struct LOOK_DIRECTION_ENTRY {
  const char* name;
  double value;
};

// The entry with a null name ends both search loops, so it must stay last.
const LOOK_DIRECTION_ENTRY kLookDirections[] = {{"left", -1.0}, {"right", +1.0}, {nullptr, 0.0}};

// The value as the message shows it: truncated to an int, without the
// undefined conversion of a value no int holds.
int MessageValue(double value) {
  // NaN fails both range comparisons below and would reach the cast, so it is handled first.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

int ConvertLookDirection(const char* text) {
  // A null text is searched as an empty one, matches no entry and ends in the logged error.
  const char* wanted = text ? text : "";
  for (const LOOK_DIRECTION_ENTRY* e = kLookDirections; e->name != nullptr; ++e) {
    if (std::strcmp(e->name, wanted) == 0) return static_cast<int>(e->value);
  }
  global_log.Message(ALARM, "can not convert >>%s<< to look direction", wanted);
  throw ERROR_ARGUMENT();
}

const char* LookDirectionName(double value) {
  for (const LOOK_DIRECTION_ENTRY* e = kLookDirections; e->name != nullptr; ++e) {
    // Exact comparison works because -1 and +1 have exact double representations.
    if (e->value == value) return e->name;
  }
  global_log.Message(ALARM, "can not convert >>%d<< to look direction", MessageValue(value));
  throw ERROR_ARGUMENT();
}

void LogLookDirection(int level, const char* caption, double value) {
  // The name is looked up before anything is logged, so an invalid value throws without a caption
  // line.
  const char* name = LookDirectionName(value);
  global_log.Message(level, "%s %s", caption ? caption : "", name);
}

// The text goes straight to strcmp, so it must not be null.
double LookSignOfText(const char* text) {
  if (std::strcmp(text, "right") == 0) return +1.0;
  if (std::strcmp(text, "left") == 0) return -1.0;
  global_log.Message(ALARM, "Error: Unkown antenna look direction %s", text);
  throw ERROR_PARAMETER();
}
