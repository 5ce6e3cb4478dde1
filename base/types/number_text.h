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
#include <type_traits>

template <class F>
auto WithoutTraps(F f) -> decltype(f()) {
  typedef decltype(f()) RESULT;
  static_assert(std::is_arithmetic<RESULT>::value, "a number, to be held in a volatile");
  fenv_t held;
  feholdexcept(&held);
  // The compiler moves arithmetic and comparisons freely across the calls
  // that change the environment. The barrier hands it what f reads (through
  // f's captures) as memory the calls may change, so f's operands are read
  // after the hold; the volatile result is stored before the restore.
  asm volatile("" : : "r"(&f) : "memory");
  volatile RESULT result = f();
  fesetenv(&held);
  return result;
}

inline double QuietStrtod(const char* text, char** end) {
  return WithoutTraps([&] { return std::strtod(text, end); });
}
