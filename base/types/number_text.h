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
//     int k = LeadingInt(" -12abc");   // -12
//
// TRAPS_HELD does the same for a stretch of code that computes from outside
// values and may throw, and tells afterwards whether the traps would have
// ended the program:
//
//     TRAPS_HELD held;
//     interpolator.Create(points);
//     if (held.Raised()) Refuse(...);
#pragma once

#include <fenv.h>

#include <climits>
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

// The leading decimal integer of a text as strtol reads it (blanks, a sign,
// digits up to the first other character; 0 without digits), saturated at
// the int range instead of overflowing.
inline int LeadingInt(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
// The traps held and the flags cleared from construction; the environment
// as it was at the end of the object's life, also when what ran under it
// threw.
class TRAPS_HELD {
public:
  TRAPS_HELD() {
    feholdexcept(&held_);
    // Barriers as in WithoutTraps: the guarded arithmetic stays between.
    asm volatile("" : : : "memory");
  }
  ~TRAPS_HELD() {
    asm volatile("" : : : "memory");
    fesetenv(&held_);
  }
  TRAPS_HELD(const TRAPS_HELD&) = delete;
  TRAPS_HELD& operator=(const TRAPS_HELD&) = delete;

  // An invalid operation, a division by zero or an overflow since
  // construction: what the programs' traps turn into a fatal signal.
  bool Raised() const {
    asm volatile("" : : : "memory");
    return fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0;
  }

private:
  fenv_t held_;
};
