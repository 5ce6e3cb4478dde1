/*
 * Finds a mode by linear search of a constant table and returns a copy of its entry.
 */
#include "base/geometry/observation_mode.h"

#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

// The null name ends the search loop, so it must stay last.
const OBSERVATION_MODE_ENTRY kModes[] = {{1, "single_pass"}, {2, "dual_pass"}, {0, nullptr}};

}  // namespace

OBSERVATION_MODE_ENTRY convert_observation_mode(const char* text) {
  // Neither strcmp nor %s accepts a null pointer.
  const char* wanted = text != nullptr ? text : "";
  for (const OBSERVATION_MODE_ENTRY* mode = kModes; mode->name != nullptr; ++mode) {
    if (std::strcmp(mode->name, wanted) == 0) {
      return *mode;
    }
  }
  global_log.Message(ALARM, "can not convert >%s< to observation mode", wanted);
  throw ERROR_ARGUMENT();
}
