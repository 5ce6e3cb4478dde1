#include "base/geometry/parameter_key.h"

#include <cstring>

#include "base/types/errors.h"
#include "base/types/path_utils.h"

char* MakeParameterKey(char* key, const char* w1, const char* w2, const char* w3, const char* w4,
                       const char* w5, const char* w6, const char* w7) {
  STRING joined = JoinWordsWithUnderscore(w1, w2, w3, w4, w5, w6, w7);
  // The longest key a reader's key buffer takes whole is 99 characters.
  if (std::strlen(joined.data) >= 100) {
    throw PARAMETER_KEY_TOO_LONG();
  }
  std::memcpy(key, joined.data, std::strlen(joined.data) + 1);
  return key;
}
