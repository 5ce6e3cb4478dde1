// Fuzz target: a Sentinel-1 product imported by drovaki's steps with the
// manifest (either tagging style) and the map overlay from the input
// (fuzz_s1_product.h).
#include "fuzz_s1_product.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitialiseS1();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ImportS1(fuzz::S1_FILE::kManifest, data, size);
  return 0;
}
