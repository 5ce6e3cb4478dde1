/*
 * Formats printf-style messages into strings and sends them to the log file and to the screen or,
 * for failures, the error output.
 */
#include "dem/lib/log_text.h"

#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"

#include <cstdarg>

std::string textf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string t = vstrformat(format, ap);
  va_end(ap);
  return t;
}

void logShow(int level, const std::string& text) {
  flog(text.c_str(), level);
  slog(text.c_str(), level);
}

void logFail(const std::string& text) {
  flog(text.c_str(), 0);
  elog(text.c_str());
}
