/*
 * Holds one pool entry's key, comments and value, where the integer type decides which class the
 * void pointer is treated as. Release, copy and write-out each switch on that type with cases
 * generated from the IQOV_POOL_TYPES list, so a type added there reaches all three together. The
 * entry owns its value, and the destructor releases it.
 */
#include "base/pool/parameter_pool_item.h"

#include <cstring>
#include <new>

#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"

using namespace pool_types;

PARAMETER_POOL_ITEM::PARAMETER_POOL_ITEM() : type(0), value(nullptr) { key[0] = '\0'; }

// Starts as an empty entry because the assignment first frees the target's value, which must be
// null here rather than indeterminate.
PARAMETER_POOL_ITEM::PARAMETER_POOL_ITEM(const PARAMETER_POOL_ITEM& other) : type(0), value(nullptr) {
  key[0] = '\0';
  *this = other;
}

PARAMETER_POOL_ITEM::~PARAMETER_POOL_ITEM() {
  try {
    FreeValue();
  } catch (...) {
    // Only a type-0 entry holding a value could throw; none is ever made.
  }
}

void PARAMETER_POOL_ITEM::FreeValue() {
  if (value == nullptr) {
    return;
  }
  // The cast back to the real class lets delete run the right destructor; a void pointer cannot do
  // that.
  switch (type) {
#define IQOV_POOL_FREE(ID, NAME, ...)                   \
  case ID:                                              \
    delete static_cast<__VA_ARGS__*>(value);            \
    break;
    IQOV_POOL_TYPES(IQOV_POOL_FREE)
#undef IQOV_POOL_FREE
    default:
      throw ERROR_UNHANDLED_CASE();
  }
  value = nullptr;
}

PARAMETER_POOL_ITEM& PARAMETER_POOL_ITEM::operator=(const PARAMETER_POOL_ITEM& other) {
  if (this == &other) {
    return *this;
  }
  std::memcpy(key, other.key, std::strlen(other.key) + 1);
  comments = other.comments;
  // Must come before type is replaced, since the old type selects how the old value is deleted. It
  // also leaves value null, so a source without value gives a copy without value.
  FreeValue();
  type = other.type;
  switch (other.type) {
#define IQOV_POOL_COPY(ID, NAME, ...)                                                       \
  case ID:                                                                                  \
    if (other.value != nullptr) {                                                           \
      value = new (std::nothrow) __VA_ARGS__(*static_cast<const __VA_ARGS__*>(other.value)); \
      if (value == nullptr) {                                                               \
        throw ERROR_NO_MEMORY();                                                            \
      }                                                                                     \
    }                                                                                       \
    break;
    IQOV_POOL_TYPES(IQOV_POOL_COPY)
#undef IQOV_POOL_COPY
    default:
      throw ERROR_UNHANDLED_CASE();
  }
  return *this;
}

void PARAMETER_POOL_ITEM::WriteTo(PARAMETER_POOL& pool) const {
  switch (type) {
#define IQOV_POOL_WRITE_TO(ID, NAME, ...)                                           \
  case ID:                                                                          \
    pool.WriteEntry_##NAME(key, *static_cast<const __VA_ARGS__*>(value), comments); \
    break;
    IQOV_POOL_TYPES(IQOV_POOL_WRITE_TO)
#undef IQOV_POOL_WRITE_TO
    default:
      throw ERROR_UNHANDLED_CASE();
  }
}
