// GENERATED_ENUM<E>: the pattern of the workflow enumerations (and of the
// other enumerations built like them): a closed table of values 0 .. L+1
// with "-" at both ends, a table of description rows, a lenient lookup from
// free text, pool access under a fixed key and the description getter.
//
// A class E of the pattern derives from GENERATED_ENUM<E> and supplies its
// highest real id, its tables and its three class constants:
//
//     class CoregistrationType : public GENERATED_ENUM<CoregistrationType> {
//     public:
//       enum { LAST_ID = 3 };
//       using GENERATED_ENUM::GENERATED_ENUM;
//       static const GENERATED_ENUM_DEFINITION& Definition();
//       static const CoregistrationType first_value, last_value, undefined_value;
//     };
//
//     CoregistrationType mode;
//     mode.SetByName(STRING("ESD based Coregistration"));  // "esd"
//     mode.GetName(1);                                     // its description
//
// The value table is built on first use (safe from any unit's start-up and
// from several threads) and never changes afterwards, so values may be read
// and looked up from any thread. A failed lookup throws
// ERROR_ENUM_BASE_INVALID_VALUE with the rejected text, the class's run-time
// type name and the list of valid names, and leaves the value as it was.
#pragma once

#include <new>
#include <string>
#include <typeinfo>

#include "base/types/enum_base.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

// One row of a description table: the text and the id of its value.
struct ENUM_DESCRIPTION {
  const char* text;
  int id;
};

struct ENUM_DESCRIPTIONS {
  const ENUM_DESCRIPTION* rows;
  int count;
};

// The fixed data of one class of the pattern.
struct GENERATED_ENUM_DEFINITION {
  const char* const* names;  // ids 0 .. LAST_ID + 1, "-" at both ends
  ENUM_DESCRIPTIONS descriptions;
  const char* pool_key;
  // Whether SetByName(text) tries the exact name lookup before the lenient
  // ones.
  bool exact_step;
};

namespace generated_enum_detail {

// The id of the first description row whose text occurs in the text, both
// lower-cased unless case_sensitive and stripped of blanks, "-" and "_";
// -1 when none does (an empty stripped text contains no row).
int FindDescription(const ENUM_DESCRIPTIONS& descriptions, const STRING& text,
                    bool case_sensitive);
// The same over the names of ids 1 .. last_id; the lowest id wins.
int FindContainedName(const char* const* names, int last_id, const STRING& text,
                      bool case_sensitive);
// "Valid values are: " and 'name' plus a blank for ids 1 .. last_id.
std::string ValidNames(const char* const* names, int last_id);

}  // namespace generated_enum_detail

template <class E>
class GENERATED_ENUM : public BASIC::TYPES::ENUM_BASE {
public:
  GENERATED_ENUM() : ENUM_BASE() {}  // id 1 with an empty name
  // A copy of the entry; ids below 0 give entry 0, above L+1 entry L+1.
  GENERATED_ENUM(int id) : ENUM_BASE(Entry(id)) {}
  GENERATED_ENUM(int id, const STRING& name) : ENUM_BASE(id, name) {}

  // The lookup chain, always ignoring case: the exact name (classes whose
  // definition asks for it), then SetByAlias, then SetByContainedName.
  void SetByName(const STRING& text) override {
    if (E::Definition().exact_step) {
      try {
        SetByName(text, false);
        return;
      } catch (...) {
      }
    }
    try {
      SetByAlias(text, false);
      return;
    } catch (...) {
    }
    SetByContainedName(text, false);
  }
  ~GENERATED_ENUM() override {}
  int GetLastId() const override { return E::LAST_ID; }
  // Ids 0 .. L+1; without assign the table entry itself (read only).
  BASIC::TYPES::ENUM_BASE& GetById(int id, bool assign) override {
    return BASIC::TYPES::EnumGetById(Self(), Table(), E::LAST_ID + 1, id, assign);
  }
  // The STR entry under the prefix, "_" and the pool key (the key alone for
  // an empty prefix), resolved with SetByName. On a refused text the name
  // holds the text read and the id is unchanged.
  virtual void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) {
    ReadNameFromPool(pool, prefix, E::Definition().pool_key);
  }
  // The name as a STR change of the same key, without comment lines.
  virtual void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                    const STRING& prefix) const {
    WriteNameToPool(pool, prefix, E::Definition().pool_key);
  }
  // The text of the n-th description row of this value (n from 1), or the
  // stored name when there are fewer rows.
  virtual STRING GetName(int n) const {
    const ENUM_DESCRIPTIONS& d = Descriptions();
    int count = 0;
    for (int r = 0; r < d.count; ++r)
      if (*Table()[d.rows[r].id] == *this && ++count == n) return STRING(d.rows[r].text);
    return name;
  }

  // The exact lookup over ids 0 .. L+1, "-" included.
  void SetByName(const STRING& text, bool case_sensitive) {
    BASIC::TYPES::EnumSetByName(Self(), Table(), E::LAST_ID + 1, text, case_sensitive);
  }
  // The first description row that occurs in the text.
  void SetByAlias(const STRING& text, bool case_sensitive) {
    Take(generated_enum_detail::FindDescription(Descriptions(), text, case_sensitive), text);
  }
  // The lowest real id whose name occurs in the text.
  void SetByContainedName(const STRING& text, bool case_sensitive) {
    Take(generated_enum_detail::FindContainedName(E::Definition().names, E::LAST_ID, text,
                                                  case_sensitive),
         text);
  }

  // The entries 0 .. L+1, built on first use and ended at exit.
  static E* const* Table() {
    static E* table[E::LAST_ID + 2];
    static const bool built = [] {
      BASIC::TYPES::BuildEnumTable<E, E::LAST_ID + 2>(table, [](void* place, int id) {
        return new (place) E(id, STRING(E::Definition().names[id]));
      });
      return true;
    }();
    (void)built;
    return table;
  }
  static void InitStatics() { Table(); }

  // The description rows in use: the class's own unless a program chose
  // others with UseDescriptions.
  static const ENUM_DESCRIPTIONS& Descriptions() { return DescriptionSlot(); }
  // Lets a program give the class its own description texts (every row
  // naming an id 1 .. L). Call at start-up, before any thread runs; the
  // rows must live to the end of the program.
  static void UseDescriptions(const ENUM_DESCRIPTION* rows, int count) {
    DescriptionSlot() = ENUM_DESCRIPTIONS{rows, count};
  }

private:
  E& Self() { return static_cast<E&>(*this); }
  static const E& Entry(int id) {
    return *Table()[id < 0 ? 0 : (id > E::LAST_ID + 1 ? E::LAST_ID + 1 : id)];
  }
  static ENUM_DESCRIPTIONS& DescriptionSlot() {
    static ENUM_DESCRIPTIONS slot = E::Definition().descriptions;
    return slot;
  }
  void Take(int id, const STRING& text) {
    if (id < 0)
      BASIC::TYPES::ThrowInvalidValue(
          text, typeid(E), generated_enum_detail::ValidNames(E::Definition().names, E::LAST_ID));
    *this = *Table()[id];
  }
};

// Defines Definition() of a class from its name table, description rows
// and pool key, and the three class constants, in the class's own unit.
#define IQOV_GENERATED_ENUM_DEFINITION(CLASS, NAMES, ROWS, POOL_KEY, EXACT_STEP)            \
  static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == CLASS::LAST_ID + 2,                    \
                #CLASS ": one name per id 0 .. L+1");                                      \
  const GENERATED_ENUM_DEFINITION& CLASS::Definition() {                                   \
    static const GENERATED_ENUM_DEFINITION definition = {                                  \
        NAMES, {ROWS, static_cast<int>(sizeof(ROWS) / sizeof(ROWS[0]))}, POOL_KEY, EXACT_STEP}; \
    return definition;                                                                     \
  }                                                                                        \
  const CLASS CLASS::first_value(1);                                                       \
  const CLASS CLASS::last_value(CLASS::LAST_ID);                                           \
  const CLASS CLASS::undefined_value(0);
