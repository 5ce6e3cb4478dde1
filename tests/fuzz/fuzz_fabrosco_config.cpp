// Fuzz target: a configuration file of fabrosco's option -c, read into the
// settings of the synthetic raster. The reader refuses through perr, which
// ends a program; here the end handler turns that into an exception.
#include <string>

#include "dem/fabrosco/fabroscoConfig.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.cfg", data, size);
  Settings s;
  s.cfg = path.c_str();
  try {
    readConfig(&s);
  } catch (const fuzz::REFUSED&) {
  }
  return 0;
}
