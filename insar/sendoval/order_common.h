// What the order units share: the order type ids, pool keys under a
// prefix, and the refusal of the order types the chain does not run.
#pragma once

#include <vector>

#include "base/frame/logging.h"
#include "base/geometry/parameter_key.h"
#include "base/types/errors.h"
#include "base/types/text.h"
#include "insar/sendoval/order_info.h"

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

// One input of an order: its member, its pool key, the fixed name of its
// link in the working directory (a directory is linked at the name, the
// calibration table, a file, under the name) and its label in messages.
struct ORDER_INPUT {
  STRING ORDER_INFO::*member;
  const char* key;
  const char* link;
  bool is_file;
  const char* label;
};

// The inputs of the order's type, in the order they are read, resolved,
// linked and written; the calibration table only with deformation
// calibration. IQOV-SIMU-PSI and IQOV-MONITOR: NotImplemented.
std::vector<const ORDER_INPUT*> OrderInputs(const ORDER_INFO& order);

}  // namespace order_detail
