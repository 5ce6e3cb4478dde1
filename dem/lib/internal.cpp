#include "dem/lib/internal.h"

#include <cmath>
#include <cstdio>

std::string vstrformat(const char* format, va_list ap) {
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, format, ap);
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

std::string strformat(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vstrformat(format, ap);
  va_end(ap);
  return text;
}

void decideSpacing(double* res, double limit) {
  if (*res > limit)
    *res /= 3600.0;
  else
    *res = std::trunc(*res * 360000.0 + 0.5) / 360000.0;
}
