// Fuzz target: an orbit XML file (Earth Explorer state vectors) read as
// trevasso reads it: the count, the UTC list, the choice of the vectors
// around a scene, their components and times. The scenes are a fixed one
// (as the fixture's scene pool gives it) and one spanning the file's own
// first to last vector.
#include <string>

#include "base/time/duration.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/trevasso/orbit_xml.h"
#include "support/fp_traps.h"

namespace {

const char* const kComponents[] = {"X", "Y", "Z", "VX", "VY", "VZ"};

void Extract(const ORBIT_XML_FILE& orbit, const ARRAY<UNIVERSAL_TIME>& utc, const UNIVERSAL_TIME& epoch,
             const UNIVERSAL_TIME& first, const UNIVERSAL_TIME& last, int offset) {
  int a = 0, b = 0;
  SelectStateVectors(utc, first, last, offset, a, b);
  ARRAY<double> selected[7];
  for (int c = 0; c < 6; ++c) orbit.ReadOsvComponent(a, b, kComponents[c], selected[c]);
  StateVectorTimes(utc, a, b, epoch, 5.0, selected[6]);
}

using fuzz::Try;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("orbit.xml", data, size);
  FpTraps traps;
  ORBIT_XML_FILE orbit;
  if (!orbit.Load(path.c_str())) return 0;
  Try([&] {
    const int count = orbit.ReadCount();
    ARRAY<UNIVERSAL_TIME> utc;
    orbit.ReadUtcList(count, utc);
    const UNIVERSAL_TIME epoch("2014-10-03T10:00:00.000000");
    UNIVERSAL_TIME first = epoch;
    first += DurationFromSeconds(25.0);
    UNIVERSAL_TIME last = first;
    last += DurationFromSeconds(30.0);
    Try([&] { Extract(orbit, utc, epoch, first, last, 2); });
    if (utc.GetSize() > 0) Extract(orbit, utc, utc[utc.GetFirst()], utc[utc.GetFirst()], utc[utc.GetLast()], 0);
  });
  return 0;
}
