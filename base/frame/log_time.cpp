/*
 * Reads the clock once, at construction, and formats that moment on request into buffers inside
 * the object.
 */
#include "base/frame/log_time.h"

#include <cstring>

LOG_TIME::LOG_TIME() : time_(time(nullptr)) {
  text_[0] = '\0';
  iso_text_[0] = '\0';
}

const char* LOG_TIME::AsText() const {
  // ctime_r needs 26 bytes; the buffer has 41.
  if (ctime_r(&time_, text_) == nullptr) {
    text_[0] = '\0';
    return text_;
  }
  size_t n = strlen(text_);
  // The newline would otherwise end a log line in the middle.
  if (n > 0 && text_[n - 1] == '\n') text_[n - 1] = '\0';
  return text_;
}

const char* LOG_TIME::AsIsoText() const {
  struct tm local;
  if (localtime_r(&time_, &local) == nullptr ||
      strftime(iso_text_, sizeof iso_text_, "%Y-%m-%dT%H:%M:%S", &local) == 0)
    iso_text_[0] = '\0';
  return iso_text_;
}
