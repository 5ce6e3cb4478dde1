// A FLT_15 pool entry that must be a finite number: a time or a frequency
// that a program goes on to divide or compare by, with the traps on.
//
//     fdc.t_az_start = ReadFiniteFLT_15(insar_pool, "slave_first_az_time", "InSAR pool");
#pragma once

#include <cmath>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"

// The pool's errors for a missing or mistyped entry; ALARM "The <pool>
// key <key> is no finite number" and ERROR_DATA for an infinity or a NaN.
inline double ReadFiniteFLT_15(PARAMETER_POOL& pool, const char* key, const char* pool_name) {
  double value;
  pool.Read_FLT_15(key, value);
  if (!std::isfinite(value)) {
    global_log.Message(ALARM, "The %s key %s is no finite number", pool_name, key);
    throw ERROR_DATA();
  }
  return value;
}
