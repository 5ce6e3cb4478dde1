// What the order units share: the order type ids, pool keys under a
// prefix, and the refusal of the order types the chain does not run.
#pragma once

#include "base/frame/logging.h"
#include "base/geometry/parameter_key.h"
#include "base/types/errors.h"
#include "base/types/text.h"

namespace order_detail {

enum { IMPORT = 1, INSAR = 2, INSAR_PSI = 3, PSI = 4, SIMU_PSI = 5, MONITOR = 6 };

// The key of a name under the prefix ("HVK" gives "HVK_name").
struct KEY {
  char text[104];
  KEY(const STRING& prefix, const char* name) { MakeParameterKey(text, prefix.data, name); }
};

[[noreturn]] inline void NotImplemented() {
  global_log << ALARM << "Option not implemented yet" << "\n";
  throw ERROR_UNHANDLED_CASE();
}

}  // namespace order_detail
