// Fuzz target: the recognition of a complex image file (Sun raster or KAVOR
// header, either byte order, every version and sample length) as calbrune
// and tirvanel run it on their inputs, and calbrune's check of the size its
// header declares, under both file types.
#include <string>

#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/calbrune/file_description.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("image.slc", data, size);
  struct {
    int file_type = -1;
    int sample_type = -1;
  } configuration;
  try {
    InitializeFileDescription(path.c_str(), configuration);
  } catch (const char*) {
    return 0;
  }
  if (configuration.file_type < UNKNOWN_FORMAT || configuration.file_type > KAVOR_FORMAT) __builtin_trap();
  for (const int type : {SUN_RASTER_FORMAT, KAVOR_FORMAT}) {
    try {
      CheckImageFileSize(path.c_str(), type);
    } catch (const ERROR_CAN_NOT_READ_FILE&) {
    }
  }
  return 0;
}
