/*
 * Runs strtod with floating-point traps held off, then restores the caller's saved environment and
 * flags.
 */
#include "base/types/number_text.h"

#include <cfenv>
#include <cstdlib>

double strtod_untrapped(const char* text, char** end) {
  std::fenv_t held;
  std::feholdexcept(&held);
  const double number = std::strtod(text, end);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(&held);
  return number;
}
