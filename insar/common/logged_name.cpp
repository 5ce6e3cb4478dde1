/*
 * Returns a pointer into name's own buffer, valid while name lives unchanged, after a subscript
 * that rejects an empty name.
 */
#include "insar/common/logged_name.h"

#include "base/types/text.h"

const char* LoggedName(const std::string& name) {
  const STRING text(name.c_str());
  (void)text[0];
  return name.c_str();
}
