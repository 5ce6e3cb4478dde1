// Fuzz target: a text (up to its first NUL byte) read by the time scanners:
// the strict and the lenient MET scanner, the UTC scanner of six layouts,
// and UNIVERSAL_TIME and MISSION_ELAPSED_TIME set from it, with the values
// and texts of what was accepted.
#include <string>

#include "base/time/time_scanner.h"
#include "base/time/universal_time.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

namespace {

using fuzz::Try;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::Text(data, size);
  const char* t = text.c_str();
  FpTraps traps;
  Try([&] {
    MET_SCANNER met;
    met.Scan(t);
    MISSION_ELAPSED_TIME time;
    met.Write(time.text);
    (void)time.ToDuration().Seconds();
  });
  Try([&] {
    MET_SCANNER met;
    if (!met.ScanLenient(t)) return;
    MISSION_ELAPSED_TIME time;
    met.Write(time.text);
    (void)MetDifferenceSeconds(time, MISSION_ELAPSED_TIME("+0000/00:00:00.000000"));
  });
  Try([&] {
    UTC_SCANNER utc;
    utc.DetectFormat(t);
    utc.Scan(t);
  });
  Try([&] {
    UNIVERSAL_TIME time(t);
    (void)time.GetValues();
    (void)time.ToIso(6, true);
    (void)(time - UNIVERSAL_TIME("2000-01-01T00:00:00")).Seconds();
  });
  Try([&] {
    MISSION_ELAPSED_TIME time(t);
    (void)(time + DURATION()).GetText();
  });
  return 0;
}
