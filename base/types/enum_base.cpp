/*
 * Gives enumeration values their shared behaviour: comparing, stepping, pool access by name, and
 * reporting a name that matches nothing. Stepping goes through the virtual GetLastId and GetById,
 * so a derived class supplies the table while the bounds test stays here; the base GetById has no
 * table and hands back the object itself. A failed lookup ends in ThrowInvalidValue, which fills
 * one process-wide error object under enumeration_mutex and throws a private copy. GetValidNames
 * takes the same mutex, which is not recursive, so it must not be called with the mutex held.
 */
#include "base/types/enum_base.h"

#include <cstring>

#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool_rwc.h"

namespace BASIC {
namespace TYPES {

// Constant-initialised: usable before any unit's start-up has run.
pthread_mutex_t enumeration_mutex = PTHREAD_MUTEX_INITIALIZER;

ERROR_ENUM_BASE_INVALID_VALUE& InvalidValueError() {
  // Made on first use and kept to the end, so that lookups during any
  // unit's start-up or exit find it.
  static ERROR_ENUM_BASE_INVALID_VALUE* shared = new ERROR_ENUM_BASE_INVALID_VALUE();
  return *shared;
}

ERROR_ENUM_BASE_INVALID_VALUE& invalid_value_error = InvalidValueError();

STRING ERROR_ENUM_BASE_INVALID_VALUE::GetValidNames() const {
  pthread_mutex_lock(&enumeration_mutex);
  try {
    STRING copy(valid_names);
    pthread_mutex_unlock(&enumeration_mutex);
    return copy;
  } catch (...) {
    pthread_mutex_unlock(&enumeration_mutex);
    throw;
  }
}

ENUM_BASE::ENUM_BASE() : id(1), name("") {}
ENUM_BASE::ENUM_BASE(int id_, const STRING& name_) : id(id_), name(name_) {}
ENUM_BASE::ENUM_BASE(const ENUM_BASE& other) : id(other.id), name(other.name) {}

ENUM_BASE& ENUM_BASE::operator=(const ENUM_BASE& other) {
  id = other.id;
  name = other.name;
  return *this;
}

void ENUM_BASE::SetByName(const STRING&) {}

ENUM_BASE::~ENUM_BASE() {}

bool ENUM_BASE::operator==(const ENUM_BASE& other) const {
  // The run-time classes are compared first, since ids count per class: id 3 of one enumeration
  // and id 3 of another throw instead of comparing equal.
  if (typeid(*this) != typeid(other)) {
    throw ERROR_ENUM_BASE_TYPE_MISMATCH();
  }
  return id == other.id;
}

bool ENUM_BASE::operator!=(const ENUM_BASE& other) const {
  if (typeid(*this) != typeid(other)) {
    throw ERROR_ENUM_BASE_TYPE_MISMATCH();
  }
  return id != other.id;
}

ENUM_BASE& ENUM_BASE::operator++() {
  // An id equal to GetLastId may still step, onto the sentinel above it: with a last id of 28, 28
  // becomes 29, and a further step from 29 throws.
  if (id > GetLastId()) {
    throw ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED();
  }
  return GetById(id + 1, true);
}

ENUM_BASE& ENUM_BASE::operator--() {
  if (id <= 0) {
    throw ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED();
  }
  return GetById(id - 1, true);
}

ENUM_BASE& ENUM_BASE::operator++(int) {
  // The return is a reference, so the old value cannot be a local copy; the old id is looked up
  // again without assigning to this object.
  int old_id = id;
  ++*this;
  return GetById(old_id, false);
}

ENUM_BASE& ENUM_BASE::operator--(int) {
  int old_id = id;
  --*this;
  return GetById(old_id, false);
}

int ENUM_BASE::GetLastId() const { return 0; }

ENUM_BASE& ENUM_BASE::GetById(int, bool) { return *this; }

void ENUM_BASE::ReadNameFromPool(PARAMETER_POOL& pool, const STRING& prefix, const char* keyword) {
  char key[104];
  MakeParameterKey(key, prefix.data, keyword, "", "", "", "", "");
  // Through a copy: a rejected text must not stay beside the old id.
  STRING text;
  pool.Read_STR(key, text);
  SetByName(text);
}

void ENUM_BASE::WriteNameToPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix,
                                const char* keyword) const {
  char key[104];
  MakeParameterKey(key, prefix.data, keyword, "", "", "", "", "");
  pool.Change_STR(key, name, EMPTY_COMMENT_LIST);
}

const char* EnumClassName(const std::type_info& type) {
  const char* text = type.name();
  return text[0] == '*' ? text + 1 : text;
}

void ThrowInvalidValue(const STRING& rejected, const std::type_info& type, const std::string& valid_names) {
  // Copy first: the rejected text may be a field of the shared error.
  STRING rejected_copy(rejected);
  // Built before the lock and thrown after the unlock, so that a handler can take the mutex
  // itself.
  ERROR_ENUM_BASE_INVALID_VALUE copy;
  pthread_mutex_lock(&enumeration_mutex);
  try {
    ERROR_ENUM_BASE_INVALID_VALUE& shared = InvalidValueError();
    shared.rejected_text = rejected_copy;
    shared.class_name = EnumClassName(type);
    shared.valid_names = valid_names.c_str();
    copy = shared;
  } catch (...) {
    pthread_mutex_unlock(&enumeration_mutex);
    throw;
  }
  pthread_mutex_unlock(&enumeration_mutex);
  throw copy;
}

}  // namespace TYPES
}  // namespace BASIC
