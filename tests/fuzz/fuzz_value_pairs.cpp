// Fuzz target: a value pair list of tolkavar's option -N, read into the
// program's table. The reader refuses through perr, which ends a program;
// here the end handler turns that into an exception.
#include <string>

#include "dem/tolkavar/tolkavarPairs.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int table[kValueTableSize];
  for (int i = 0; i < kValueTableSize; ++i) table[i] = i;
  const std::string path = fuzz::WriteFile("pairs.txt", data, size);
  try {
    readValuePairs(path.c_str(), table);
  } catch (const fuzz::REFUSED&) {
  }
  return 0;
}
