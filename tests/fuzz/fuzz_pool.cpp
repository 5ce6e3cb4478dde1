// Fuzz target: a parameter pool file read by PARAMETER_POOL. Every entry key
// found is read with the typed read of the type its entry names (the pair
// types in their RANGE form too), and with one read of another type.
#include <cstring>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

namespace {

// Enough keys to reach every entry of a seed; each read rescans the file.
const size_t kMaxKeys = 64;

void ReadAs(PARAMETER_POOL& pool, const char* key, int type_id) {
  switch (type_id) {
#define IQOV_FUZZ_READ(ID, NAME, ...) \
  case ID: {                          \
    __VA_ARGS__ value;                \
    pool.Read_##NAME(key, value);     \
    break;                            \
  }
    IQOV_POOL_TYPES(IQOV_FUZZ_READ)
#undef IQOV_FUZZ_READ
    default: {
      STRING value;
      pool.Read_STR(key, value);
    }
  }
}

void ReadRangeForm(PARAMETER_POOL& pool, const char* key, int type_id) {
  switch (type_id) {
#define IQOV_FUZZ_READ_RANGE(NAME, PAIR, ...) \
  case pool_types::PAIR: {                    \
    __VA_ARGS__ value;                        \
    pool.Read_##NAME(key, value);             \
    break;                                    \
  }
    IQOV_POOL_RANGE_TYPES(IQOV_FUZZ_READ_RANGE)
#undef IQOV_FUZZ_READ_RANGE
    default:
      break;
  }
}

// The reads of one key; a refusal of one does not stop the others.
void ReadKey(PARAMETER_POOL& pool, const char* key) {
  int type_id = 0;
  try {
    type_id = pool.GetType(key);
    ReadAs(pool, key, type_id);
  } catch (const ERROR_EXCEPTION&) {
  }
  try {
    ReadRangeForm(pool, key, type_id);
  } catch (const ERROR_EXCEPTION&) {
  }
  try {
    // A type the entry does not have: WRONG_PARAMETER_TYPE.
    ReadAs(pool, key, type_id == pool_types::INT_32 ? pool_types::FLT_15 : pool_types::INT_32);
  } catch (const ERROR_EXCEPTION&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.pool", data, size);
  FpTraps traps;
  try {
    PARAMETER_POOL pool(path.c_str());
    std::vector<std::string> keys;
    std::rewind(pool.file);
    char key[PARAMETER_POOL::KEY_SIZE + 1];
    while (keys.size() < kMaxKeys && pool.NextEntryKey(key)) keys.push_back(key);
    for (const std::string& k : keys) ReadKey(pool, k.c_str());
    pool.KeyExists("no such key");
  } catch (const ERROR_EXCEPTION&) {
  }
  return 0;
}
