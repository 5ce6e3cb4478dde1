// ENUM_CLASS: the table-driven enumeration classes (reference ellipsoids,
// SAR and annotation enumerations) on ENUM_BASE. A class names its proper
// values 1..N in a constant ENUM_TEXTS; the template keeps the static table
// of the entries 0..N+1 ("-" at both ends), the two constants, the lookups
// by name (aliases first where the class has any), by id and inside a
// longer text, and pool access under the class's key.
//
//     namespace SAR {
//     class MapProjection : public BASIC::TYPES::ENUM_CLASS<MapProjection, 3> {
//     public:
//       using ENUM_CLASS::ENUM_CLASS;
//       static const BASIC::TYPES::ENUM_TEXTS texts;  // names, aliases, key
//     };
//     }
//     SAR::MapProjection m;
//     m.SetByName("ups");                  // "UPS", id 2
//     m.WriteToParameterPool(pool, "dem");  // dem_map_projection STR UPS
//
// A class whose entries carry more than an id and a name defines its own
// MakeEntry, constructors and assignment. The table is built on first use,
// also from any unit's start-up, and never changes afterwards, so any thread
// may read it. The constants are ready when main starts. A value belongs to
// one thread at a time.
#pragma once

#include <new>

#include "base/types/enum_base.h"

namespace BASIC {
namespace TYPES {

// An alias text and the id of the value it stands for.
struct ENUM_ALIAS {
  const char* text;
  int id;
};

// What a class declares of itself, constant-initialised so that it is
// readable during any unit's start-up.
struct ENUM_TEXTS {
  const char* const* names;  // ids 0 .. N+1
  const ENUM_ALIAS* aliases;  // in search order; null when none
  int alias_count;
  int first_id;  // the two constants
  int last_id;
  const char* key;  // last word of the pool key
};

// Id of the first alias equal to the text, ignoring case; -1 for none.
int FindEnumAlias(const ENUM_TEXTS& texts, const char* text);
// Id of the first alias, else of the first name 1..last_id, that occurs in
// the text once both are lower-cased and stripped of ' ', '-' and '_'; an
// alias or name that strips to nothing never matches. -1 for none.
int FindEnumInText(const ENUM_TEXTS& texts, int last_id, const char* text);
// Text of the count-th alias (from 1) of the id, null when it has fewer.
const char* EnumAliasOf(const ENUM_TEXTS& texts, int id, int count);

template <class E, int N, class BASE = ENUM_BASE>
class ENUM_CLASS : public BASE {
public:
  enum { LAST_ENTRY = N + 1 };

  static E* table[N + 2];  // entry i has id i
  static E firstValue;
  static E lastValue;

  ENUM_CLASS() : BASE() {}  // id 1, empty name
  // A copy of the entry; ids outside 0..N+1 take the nearer "-" entry.
  ENUM_CLASS(int id) : BASE(Entry(id)) {}
  ENUM_CLASS(int id, const STRING& name) : BASE(id, name) {}  // table entries
  ENUM_CLASS(const ENUM_CLASS& other) : BASE(other) {}
  ENUM_CLASS& operator=(const ENUM_CLASS& other) {
    BASE::operator=(other);
    return *this;
  }

  // Aliases first, then the names; case is ignored in both.
  void SetByName(const STRING& name) override {
    InitStatics();
    int id = FindEnumAlias(E::texts, name.data != nullptr ? name.data : "");
    if (id >= 0) {
      Self() = *table[id];
      return;
    }
    SetByName(name, false);
  }
  // The names only; "-" selects entry 0. A rejected text throws
  // ERROR_ENUM_BASE_INVALID_VALUE and leaves the value as it was.
  void SetByName(const STRING& name, bool case_sensitive) {
    InitStatics();
    EnumSetByName(Self(), table, LAST_ENTRY, name, case_sensitive);
  }
  int GetLastId() const override { return N; }
  ENUM_BASE& GetById(int id, bool assign) override {
    InitStatics();
    return EnumGetById(Self(), table, LAST_ENTRY, id, assign);
  }

  // The STR entry under the prefix joined with the class's key ("-" and
  // aliases accepted). Pool errors pass unchanged; a rejected text leaves
  // the value as it was.
  virtual void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) {
    this->ReadNameFromPool(pool, prefix, E::texts.key);
  }
  // The name (never an alias) under the same key, without comment lines.
  virtual void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const {
    this->WriteNameToPool(pool, prefix, E::texts.key);
  }

  static void InitStatics() {
    BuildEnumTable<E, N + 2>(table, [](void* place, int id) { return E::MakeEntry(place, id); });
  }
  static E* MakeEntry(void* place, int id) { return new (place) E(id, STRING(E::texts.names[id])); }

protected:
  static const E& Entry(int id) { return EnumClampedEntry(table, LAST_ENTRY, id); }

  // For the classes with aliases: the count-th alias (from 1) of this
  // value, its name when it has fewer.
  STRING GetAliasName(int count) const {
    const char* alias = EnumAliasOf(E::texts, this->id, count);
    return STRING(alias != nullptr ? alias : this->name.data);
  }

  // The value whose alias or name stands inside the text, as in an
  // annotation label ("MEDIUM_RES_QUICKLOOK"); no hit throws
  // ERROR_ENUM_BASE_INVALID_VALUE with the whole text.
  void matchName(const STRING& text) {
    InitStatics();
    int id = FindEnumInText(E::texts, N, text.data != nullptr ? text.data : "");
    if (id < 0) {
      ThrowInvalidValue(text, typeid(E), EnumValidNames(table, LAST_ENTRY));
    }
    Self() = *table[id];
  }

private:
  E& Self() { return static_cast<E&>(*this); }
};

template <class E, int N, class BASE>
E* ENUM_CLASS<E, N, BASE>::table[N + 2];
template <class E, int N, class BASE>
E ENUM_CLASS<E, N, BASE>::firstValue(E::texts.first_id);
template <class E, int N, class BASE>
E ENUM_CLASS<E, N, BASE>::lastValue(E::texts.last_id);

}  // namespace TYPES
}  // namespace BASIC
