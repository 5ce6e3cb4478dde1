// PoolType: the kinds of parameter pools. Usable during the start-up of any
// unit that includes this header.
#pragma once

#include "base/types/enum_base.h"

namespace BASIC {
namespace TYPES {

class PoolType : public ENUM_BASE {
public:
  enum { LAST_ENTRY = 7 };

  static PoolType* table[LAST_ENTRY + 1];  // "-", PPOOL, KVP, RBN, CFG, ORDER, GEOCODING, "-"
  static PoolType first_value;             // "PPOOL"
  static PoolType last_value;              // "GEOCODING"

  PoolType();                 // id 1, empty name
  PoolType(int id);  // a copy of the entry; ids outside clamp to a sentinel
  PoolType(int id, const STRING& name);  // table entries
  PoolType(const PoolType& other);
  PoolType& operator=(const PoolType& other);
  ~PoolType() override;

  void SetByName(const STRING& name) override;
  void SetByName(const STRING& name, bool case_sensitive);
  int GetLastId() const override;
  ENUM_BASE& GetById(int id, bool assign) override;

  static void InitStatics();
};

namespace {
struct POOLTYPE_STARTUP {
  POOLTYPE_STARTUP() { PoolType::InitStatics(); }
};
POOLTYPE_STARTUP pooltype_startup;
}  // namespace

}  // namespace TYPES
}  // namespace BASIC
