/*
 * Callers never regain control: both functions log at level ALARM and then throw ERROR_ALGORITHM,
 * as their [[noreturn]] declarations require.
 */
#include "base/interpolation/interpolation.h"

#include <string>

namespace interpolation_detail {

void NumericFailure(const char* text) {
  global_log << ALARM << text << "\n";
  throw ERROR_ALGORITHM();
}

void NotCreated(const char* kind) {
  global_log << ALARM << kind << ": evaluation before a successful Create\n";
  throw ERROR_ALGORITHM();
}

}  // namespace interpolation_detail
