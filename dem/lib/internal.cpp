#include "dem/lib/internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

double roundToGrid(double s, double perDegree) {
  const double steps = s * perDegree;
  const double g = std::trunc(steps + 0.5) / perDegree;
  // From ten steps on the rounding moves a spacing by at most 5 %: hand-typed
  // spacings such as 0.00083 are meant for their grid value.
  if (steps >= 10) return g;
  // Finer ones would become 0 or another spacing: only what a footer's
  // digits cut off a grid value is given back. The margin takes the binary
  // rounding of the two numbers.
  return g != 0 && std::fabs(g - s) <= kFooterDigit * (1 + 1e-6) ? g : s;
}

void decideSpacing(double* res, double limit) {
  if (*res > limit)
    *res /= 3600.0;
  else
    *res = roundToGrid(*res, 360000.0);
}

std::string resolvedPath(const char* path) {
  char* r = realpath(path, nullptr);
  if (r) {
    std::string s(r);
    free(r);
    return s;
  }
  return path;
}

int createBeside(const std::string& target, std::string* tmpPath) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string tmpl = dir + "." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return -1;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  *tmpPath = buf.data();
  return fd;
}
