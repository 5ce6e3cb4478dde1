// Fuzz target: a scene pool read by GENERAL_ORBIT::ReadFromParameterPool:
// the orbit class and keys, the samples of a pool orbit (or of the MDB
// orbit file the pool names), the interpolators built on them and the
// reference time.
#include <string>

#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "orbit/general_orbit.h"
#include "support/fp_traps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("scene.pool", data, size);
  FpTraps traps;
  try {
    PARAMETER_POOL pool(path.c_str());
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.ReadFromParameterPool(pool);
    (void)orbit.orbit->GetSampleCount();
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  return 0;
}
