// DataType: the sample data types of raster images, each with its size in
// bytes. Usable during the start-up of any unit that includes this header.
#pragma once

#include <cstdint>

#include "base/types/enum_base.h"

namespace BASIC {
namespace TYPES {

class DataType : public ENUM_BASE {
public:
  enum { LAST_ENTRY = 29 };

  std::uint64_t element_size;  // bytes of one sample; 0 for the sentinels and "others"

  static DataType* table[LAST_ENTRY + 1];  // ids 0 ("-") .. 28 ("others"), 29 ("-")
  static DataType first_value;             // "int_8"
  static DataType last_value;              // "others"
  static STRING key_name;                  // "data_type"

  DataType();          // id 1, empty name, element_size 1
  DataType(int id);  // a copy of the entry; ids outside clamp to a sentinel
  DataType(int id, const STRING& name, unsigned long element_size);  // table entries
  DataType(const DataType& other);
  DataType& operator=(const DataType& other);
  ~DataType() override;

  void SetByName(const STRING& name) override;
  void SetByName(const STRING& name, bool case_sensitive);
  int GetLastId() const override;
  ENUM_BASE& GetById(int id, bool assign) override;
  // Stores the name as STR under prefix + "_data_type" ("data_type" alone
  // for an empty prefix).
  virtual void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const;

  // Fills the table once; every unit that includes this header runs it
  // before its own static objects are built.
  static void InitStatics();
};

namespace {
struct DATATYPE_STARTUP {
  DATATYPE_STARTUP() { DataType::InitStatics(); }
};
DATATYPE_STARTUP datatype_startup;
}  // namespace

}  // namespace TYPES
}  // namespace BASIC
