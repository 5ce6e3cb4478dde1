// Fuzz target: an elevation point list as gravumo reads it (the header with
// its source map system, then one point a line), into the program's store
// of GRAVUMO_MAX_POINTS points. The reader refuses through perr, which ends
// a program; here the end handler turns that into an exception.
#include <string>
#include <vector>

#include "dem/gravumo/gravumo.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<ERPPOINT> points(GRAVUMO_MAX_POINTS);
  std::string path = fuzz::WriteFile("input.erp", data, size);
  // Both report levels: the echo of the first and last point, and the
  // trace of every line.
  for (int lsl : {1, 2}) {
    ARGS args;
    initArgs(&args);
    args.lsl = lsl;
    int n = 0;
    try {
      gravumoReadAscii(&path[0], &args, &n, points.data());
    } catch (const fuzz::REFUSED&) {
    }
  }
  return 0;
}
