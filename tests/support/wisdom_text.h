// A fixed FFTW wisdom kept in a test's source, imported as the programs
// import their wisdom file, so that the plans (and with them the bits) are
// the same on every run.
#pragma once

#include <cstddef>
#include <cstdio>

#include "insar/calbrune/common/fft_plan.h"

namespace testsupport {

template <std::size_t N>
bool ImportWisdomText(const char (&text)[N]) {
  FILE* file = fmemopen(const_cast<char*>(text), N - 1, "r");
  if (file == nullptr) return false;
  const bool imported = ImportFftWisdom(file);
  std::fclose(file);
  return imported;
}

}  // namespace testsupport
