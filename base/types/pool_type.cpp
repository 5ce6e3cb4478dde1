/*
 * Keeps one table entry per id, 0 to 7, with "-" sentinels at both ends. Construction by id copies
 * an entry, while SetByName and GetById call InitStatics before they search the table.
 */
#include "base/types/pool_type.h"

#include <new>

namespace BASIC {
namespace TYPES {

namespace {

const char* const kNames[PoolType::LAST_ENTRY + 1] = {"-", "PPOOL", "KVP", "RBN", "CFG", "ORDER", "GEOCODING", "-"};

const PoolType& Entry(int id) { return EnumClampedEntry(PoolType::table, PoolType::LAST_ENTRY, id); }

}  // namespace

// Static zero-initialisation comes before any start-up object runs, so no later initialiser here
// wipes entries already built.
PoolType* PoolType::table[PoolType::LAST_ENTRY + 1];

void PoolType::InitStatics() {
  BuildEnumTable<PoolType, LAST_ENTRY + 1>(
      table, [](void* place, int id) { return new (place) PoolType(id, STRING(kNames[id])); });
}

// The header's start-up object stands earlier in this unit and fills the table before these two
// copy from it.
PoolType PoolType::first_value(1);
PoolType PoolType::last_value(6);

PoolType::PoolType() : ENUM_BASE() {}
PoolType::PoolType(int id_) : ENUM_BASE(Entry(id_)) {}
PoolType::PoolType(int id_, const STRING& name_) : ENUM_BASE(id_, name_) {}
PoolType::PoolType(const PoolType& other) : ENUM_BASE(other) {}

PoolType& PoolType::operator=(const PoolType& other) {
  ENUM_BASE::operator=(other);
  return *this;
}

PoolType::~PoolType() {}

void PoolType::SetByName(const STRING& text) { SetByName(text, false); }

void PoolType::SetByName(const STRING& text, bool case_sensitive) {
  InitStatics();
  EnumSetByName(*this, table, LAST_ENTRY, text, case_sensitive);
}

int PoolType::GetLastId() const { return Entry(LAST_ENTRY).id - 1; }

ENUM_BASE& PoolType::GetById(int wanted, bool assign) {
  InitStatics();
  return EnumGetById(*this, table, LAST_ENTRY, wanted, assign);
}

}  // namespace TYPES
}  // namespace BASIC
