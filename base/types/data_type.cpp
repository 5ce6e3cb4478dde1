/*
 * Keeps the fixed list of data types, each with an id, a name and an element size. InitStatics
 * turns kEntries into the objects of DataType::table; SetByName and GetById call it before they
 * search, while the id constructor and GetLastId look up through Entry.
 */
#include "base/types/data_type.h"

#include <new>

namespace BASIC {
namespace TYPES {

namespace {

struct DATA_TYPE_ENTRY {
  // A c_ entry with a plain counterpart has twice its size: flt_15 takes 8 and c_flt_15 takes 16.
  const char* name;
  unsigned long element_size;
};

// The position is the id, so inserting a row shifts the ids after it. The "-" rows at 0 and 29
// enclose the ids 1 (int_8) to 28 (others).
const DATA_TYPE_ENTRY kEntries[DataType::LAST_ENTRY + 1] = {
    {"-", 0},          {"int_8", 1},       {"int_16", 2},      {"int_32", 4},      {"int_64", 8},
    {"u_int_8", 1},    {"u_int_16", 2},    {"u_int_32", 4},    {"u_int_64", 8},    {"flt_2", 2},
    {"flt_6", 4},      {"flt_15", 8},      {"flt_30", 16},     {"c_int_4", 1},     {"c_int_8", 2},
    {"c_int_16", 4},   {"c_int_32", 8},    {"c_int_64", 16},   {"c_u_int_4", 1},   {"c_u_int_8", 2},
    {"c_u_int_16", 4}, {"c_u_int_32", 8},  {"c_u_int_64", 16}, {"c_flt_2", 4},     {"c_flt_6", 8},
    {"c_flt_15", 16},  {"c_flt_30", 32},   {"rgb", 3},         {"others", 0},      {"-", 0},
};

const char kKeyName[] = "data_type";

const DataType& Entry(int id) { return EnumClampedEntry(DataType::table, DataType::LAST_ENTRY, id); }

}  // namespace

DataType* DataType::table[DataType::LAST_ENTRY + 1];

void DataType::InitStatics() {
  BuildEnumTable<DataType, LAST_ENTRY + 1>(table, [](void* place, int id) {
    // Uses the three-argument constructor because the id constructor would read the table being
    // filled.
    return new (place) DataType(id, STRING(kEntries[id].name), kEntries[id].element_size);
  });
}

DataType DataType::first_value(1);
// Must follow kEntries when a type is added before the closing row.
DataType DataType::last_value(28);
STRING DataType::key_name(kKeyName);

DataType::DataType() : ENUM_BASE(), element_size(1) {}

// Size and base come from the same entry, so they agree even if Entry returns a different id from
// the one asked for.
DataType::DataType(int id_) : ENUM_BASE(Entry(id_)), element_size(Entry(id_).element_size) {}

DataType::DataType(int id_, const STRING& name_, unsigned long element_size_)
    : ENUM_BASE(id_, name_), element_size(element_size_) {}

DataType::DataType(const DataType& other) : ENUM_BASE(other), element_size(other.element_size) {}

DataType& DataType::operator=(const DataType& other) {
  ENUM_BASE::operator=(other);
  element_size = other.element_size;
  return *this;
}

DataType::~DataType() {}

void DataType::SetByName(const STRING& text) { SetByName(text, false); }

void DataType::SetByName(const STRING& text, bool case_sensitive) {
  InitStatics();
  EnumSetByName(*this, table, LAST_ENTRY, text, case_sensitive);
}

// The last row is the closing "-", so the last real id is one less.
int DataType::GetLastId() const { return Entry(LAST_ENTRY).id - 1; }

ENUM_BASE& DataType::GetById(int wanted, bool assign) {
  InitStatics();
  return EnumGetById(*this, table, LAST_ENTRY, wanted, assign);
}

void DataType::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const {
  WriteNameToPool(pool, prefix, kKeyName);
}

}  // namespace TYPES
}  // namespace BASIC
