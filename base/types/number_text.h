// Numbers from text and arithmetic on outside values without the
// floating-point traps that every program enables: strtod raises the
// overflow flag for a text beyond the range of a double ("1e999"), and so
// does a division by a tiny step, which the traps would turn into a fatal
// signal. Here the result is what the trapless operation gives (strtod:
// +-HUGE_VAL with ERANGE), for the caller to check with std::isfinite; the
// traps and flags are as they were afterwards.
//
//     char* end;
//     double v = QuietStrtod(text, &end);
//     double n = WithoutTraps([&] { return lines / prf; });
#pragma once

#include <fenv.h>

#include <cstdlib>

template <class F>
auto WithoutTraps(F f) -> decltype(f()) {
  fenv_t held;
  feholdexcept(&held);
  auto result = f();
  fesetenv(&held);
  return result;
}

inline double QuietStrtod(const char* text, char** end) {
  return WithoutTraps([&] { return std::strtod(text, end); });
}
