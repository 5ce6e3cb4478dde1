// ActionType: what the pool shell tool does with an entry, READ, WRITE or
// CHANGE, found from free text as the workflow enumerations are ("read",
// "Change Action" and "WRITE_ACTION" all name one).
#pragma once

#include "insar/workflow/generated_enum.h"

class ActionType : public GENERATED_ENUM<ActionType> {
public:
  enum { LAST_ID = 3 };
  enum { READ = 1, WRITE = 2, CHANGE = 3 };
  using GENERATED_ENUM<ActionType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const ActionType first_value, last_value, undefined_value;
};
