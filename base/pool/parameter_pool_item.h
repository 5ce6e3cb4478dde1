// PARAMETER_POOL_ITEM: one typed pool entry in memory, owning its value.
#pragma once

#include "base/pool/comment_list.h"
#include "base/pool/pool_types.h"

class PARAMETER_POOL;

class PARAMETER_POOL_ITEM {
public:
  char key[104];          // at most 100 characters
  int type;               // type id 1 to 47; 0 for an entry without value
  COMMENT_LIST comments;
  void* value;            // the value object of the type's class, owned; null when none

  PARAMETER_POOL_ITEM();
  PARAMETER_POOL_ITEM(const PARAMETER_POOL_ITEM& other);
  ~PARAMETER_POOL_ITEM();

  // Deep copy; a source of type 0 throws ERROR_UNHANDLED_CASE.
  PARAMETER_POOL_ITEM& operator=(const PARAMETER_POOL_ITEM& other);
  // Releases the value; type keeps its id.
  void FreeValue();
  // Writes the entry at the pool file's current position.
  void WriteTo(PARAMETER_POOL& pool) const;

  // The value as its class; the caller knows the type.
  template <int ID>
  typename pool_types::POOL_VALUE<ID>::type& Value() const {
    return *static_cast<typename pool_types::POOL_VALUE<ID>::type*>(value);
  }
};
