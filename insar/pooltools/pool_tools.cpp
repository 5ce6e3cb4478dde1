/*
 * Checks values before they are calculated with and splits times into pixels. The checkers return
 * a good value unchanged, so they can stand inside an expression, and otherwise log the key and
 * throw. TimingOffset divides by its rate, which must therefore not be 0, as CheckedRate ensures.
 */
#include "insar/pooltools/pool_tools.h"

#include <climits>
#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"

bool IsBurstMode(const QMA::ImageMode& mode) { return mode.isScanSAR() || mode == QMA::ImageMode::TS; }

const char* LogText(const STRING& text) { return &text[0]; }

double CheckedRate(double value, const char* key) {
  // isfinite first: comparing a NaN would raise the invalid trap.
  if (!std::isfinite(value) || value == 0.0) {
    global_log.Message(ALARM, "%s must be a number other than 0, not %g", key, value);
    throw ERROR_INVALID_VALUE();
  }
  return value;
}

int CheckedSampleCount(int count, const char* key) {
  if (count < 2) {
    global_log.Message(ALARM, "%s must be at least 2, not %d", key, count);
    throw ERROR_INVALID_VALUE();
  }
  return count;
}

// For time 10.26, start 10 and rate 10 the offset is 2.6 pixels: whole is 3, jitter -0.4 and
// jitter_seconds -0.04.
TIMING_OFFSET TimingOffset(double time, double start, double rate, const char* key) {
  TIMING_OFFSET o;
  o.offset = (time - start) * rate;
  const double whole = std::rint(o.offset);
  // Tested before the cast, because converting a double that does not fit an int is undefined.
  if (!std::isfinite(whole) || std::fabs(whole) > INT_MAX) {
    global_log.Message(ALARM, "%s lies %g pixels from the first one", key, o.offset);
    throw ERROR_INVALID_VALUE();
  }
  o.whole = static_cast<int>(whole);
  o.jitter = o.offset - whole;
  o.jitter_seconds = o.jitter / rate;
  return o;
}
