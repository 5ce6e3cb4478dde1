// ENUM_BASE: base of every enumeration class. A value is an id with its name;
// each enumeration class keeps a static table of one value per id, 0 to N+1,
// with a "-" sentinel at both ends, and picks values by name (ignoring case
// unless asked otherwise), steps through them and reads and writes them in
// parameter pools.
//
// An enumeration class E follows one pattern: static entries table[0..N+1],
// first_value, last_value, constructors (default, from an id with clamping,
// copy), GetLastId, GetById and SetByName(name, case_sensitive), the last
// two built on EnumGetById and EnumSetByName below.
#pragma once

#include <pthread.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "base/types/errors.h"
#include "base/types/text.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

namespace BASIC {
namespace TYPES {

// Guards the texts of the shared invalid-value error; the top-level handler
// takes it while it copies the valid names of a caught error.
extern pthread_mutex_t enumeration_mutex;

// The shared invalid-value error that every failed name lookup fills (under
// enumeration_mutex) and throws a copy of. Usable during any unit's start-up.
ERROR_ENUM_BASE_INVALID_VALUE& InvalidValueError();
// The same object, for code that runs after start-up.
extern ERROR_ENUM_BASE_INVALID_VALUE& invalid_value_error;

class ENUM_BASE {
public:
  int id;
  STRING name;

  ENUM_BASE();  // id 1, empty name
  ENUM_BASE(int id, const STRING& name);
  ENUM_BASE(const ENUM_BASE& other);
  ENUM_BASE& operator=(const ENUM_BASE& other);

  virtual void SetByName(const STRING& name);
  virtual ~ENUM_BASE();
  // Values of different enumeration classes: ERROR_ENUM_BASE_TYPE_MISMATCH.
  virtual bool operator==(const ENUM_BASE& other) const;
  virtual bool operator!=(const ENUM_BASE& other) const;
  // Steps to the next or previous id; stepping off a sentinel throws
  // ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED.
  virtual ENUM_BASE& operator++();
  virtual ENUM_BASE& operator--();
  // Step, then the static table entry of the old id.
  virtual ENUM_BASE& operator++(int);
  virtual ENUM_BASE& operator--(int);
  virtual int GetLastId() const;
  virtual ENUM_BASE& GetById(int id, bool assign);

protected:
  // Pool access for the classes that have it: the key is the prefix and the
  // keyword joined by MakeParameterKey; the value is the name as STR. A
  // text that names no value leaves this value as it was.
  void ReadNameFromPool(PARAMETER_POOL& pool, const STRING& prefix, const char* keyword);
  void WriteNameToPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix,
                       const char* keyword) const;
};

// The class name of the invalid-value error: the run-time type name with a
// leading '*' skipped.
const char* EnumClassName(const std::type_info& type);
// Fills the shared invalid-value error under the mutex and throws a copy.
[[noreturn]] void ThrowInvalidValue(const STRING& rejected, const std::type_info& type,
                                    const std::string& valid_names);

// GetById of the pattern over the table entries 0 .. last_entry.
template <class E>
E& EnumGetById(E& value, E* const* table, int last_entry, int id, bool assign) {
  if (id < 0 || id > last_entry) {
    throw ERROR_ENUM_BASE_INVALID_ID();
  }
  if (!assign) {
    return *table[id];
  }
  value = *table[id];
  return value;
}

// The entry of an id, clamped to the sentinels 0 and last_entry; for the
// constructors from an id. Builds the table first when needed.
template <class E>
const E& EnumClampedEntry(E* const* table, int last_entry, int id) {
  E::InitStatics();
  return *table[id < 0 ? 0 : (id > last_entry ? last_entry : id)];
}

// "Valid values are: " and 'name' plus a blank for each proper value, the
// list of the invalid-value error.
template <class E>
std::string EnumValidNames(E* const* table, int last_entry) {
  std::string valid = "Valid values are: ";
  for (int i = 1; i < last_entry; ++i) {
    valid += '\'';
    valid += table[i]->name.data != nullptr ? table[i]->name.data : "";
    valid += "' ";
  }
  return valid;
}

// SetByName of the pattern: the first entry (sentinels included) whose name
// equals the text, lower-cased both unless case_sensitive.
template <class E>
void EnumSetByName(E& value, E* const* table, int last_entry, const STRING& text, bool case_sensitive) {
  const char* wanted = text.data != nullptr ? text.data : "";
  std::size_t length = std::strlen(wanted);
  for (int i = 0; i <= last_entry; ++i) {
    const char* candidate = table[i]->name.data;
    if (candidate == nullptr || std::strlen(candidate) != length) {
      continue;
    }
    bool equal = true;
    for (std::size_t k = 0; k < length && equal; ++k) {
      unsigned char a = static_cast<unsigned char>(wanted[k]);
      unsigned char b = static_cast<unsigned char>(candidate[k]);
      equal = case_sensitive ? a == b : std::tolower(a) == std::tolower(b);
    }
    if (equal) {
      value = *table[i];
      return;
    }
  }
  ThrowInvalidValue(text, typeid(E), EnumValidNames(table, last_entry));
}

// Builds the COUNT static entries of an enumeration class once, in storage
// of their own, and ends them at exit in reverse order. make(place, id)
// constructs entry id at place. Safe to call from any unit's start-up.
template <class E, int COUNT, class MAKE>
void BuildEnumTable(E** table, MAKE make) {
  alignas(E) static unsigned char storage[COUNT][sizeof(E)];
  static E** built = nullptr;
  if (built != nullptr) {
    return;
  }
  for (int i = 0; i < COUNT; ++i) {
    table[i] = make(static_cast<void*>(storage[i]), i);
  }
  built = table;
  std::atexit([] {
    for (int i = COUNT - 1; i >= 0; --i) {
      built[i]->~E();
    }
  });
}

}  // namespace TYPES
}  // namespace BASIC
