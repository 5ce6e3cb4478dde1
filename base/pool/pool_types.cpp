/*
 * Converts type ids to names and back through one array indexed by id.
 */
#include "base/pool/pool_types.h"

#include <cstring>

namespace pool_types {

namespace {
// Filled by position, so the table's ids must ascend from 1 without gaps.
const char* const kNames[TYPE_COUNT] = {
    "UNKNOWN",
#define IQOV_POOL_TYPE_NAME(ID, NAME, ...) #NAME,
    IQOV_POOL_TYPES(IQOV_POOL_TYPE_NAME)
#undef IQOV_POOL_TYPE_NAME
};
}  // namespace

const char* TypeName(int id) {
  return id > 0 && id < TYPE_COUNT ? kNames[id] : kNames[0];
}

int TypeId(const char* name) {
  // The name "UNKNOWN" matches at 0, the same result as no match.
  for (int id = 0; id < TYPE_COUNT; ++id) {
    if (std::strcmp(kNames[id], name) == 0) {
      return id;
    }
  }
  return 0;
}

}  // namespace pool_types
