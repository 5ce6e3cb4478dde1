// The floating-point traps of a running radar program (invalid, divide by
// zero, overflow), on for the life of the object.
#pragma once

#include <fenv.h>

class FpTraps {
public:
  FpTraps() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~FpTraps() {
    fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    feclearexcept(FE_ALL_EXCEPT);
  }
  FpTraps(const FpTraps&) = delete;
  FpTraps& operator=(const FpTraps&) = delete;
};
