/*
 * Builds texts and directory paths in buffers the caller owns. The variadic forms walk their
 * arguments up to a null pointer, moving each piece onto the terminator of the last.
 */
#include "dem/lib/kalvo_string.h"

#include "dem/lib/demtools.h"

#include <cstdarg>
#include <cstring>

#include <unistd.h>

namespace {

// Appends the texts up to the first null pointer at end.
void appendList(char* end, va_list ap) {
  const char* t;
  while ((t = va_arg(ap, const char*)) != nullptr) {
    const size_t m = std::strlen(t);
    std::memmove(end, t, m + 1);
    end += m;
  }
}

}  // namespace

char* string_init(char* dst, ...) {
  va_list ap;
  va_start(ap, dst);
  const char* t = va_arg(ap, const char*);
  if (t) {
    const size_t n = std::strlen(t);
    // memmove, since t may be dst itself; a null first text leaves dst as it was.
    std::memmove(dst, t, n + 1);
    appendList(dst + n, ap);
  }
  va_end(ap);
  return dst;
}

char* string_append(char* dst, ...) {
  va_list ap;
  va_start(ap, dst);
  appendList(dst + std::strlen(dst), ap);
  va_end(ap);
  return dst;
}

char* norm_path(char* path) {
  const unsigned char second = static_cast<unsigned char>(path[1]);
  // A control or non-ASCII byte after the dot counts as the end of the text; "./x" is not
  // replaced.
  if (path[0] == '.' && (second == '\0' || second < 32 || second >= 128)) {
    char cwd[256];
    if (getcwd(cwd, sizeof cwd))
      std::memcpy(path, cwd, std::strlen(cwd) + 1);
    else
      path[1] = '\0';
  }
  const size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '/') {
    // With cwd at most 255 characters long, the slash and terminator take bytes 256 and 257.
    path[n] = '/';
    path[n + 1] = '\0';
  }
  return path;
}

char* norm_wdir(char* buf) {
  std::memcpy(buf, "./", 3);
  return buf;
}

char* ccsds_time(char* buf) { return ccsdsTime(buf); }
char* crop_path(char* dst, const char* path) { return cropPath(dst, path); }
char* find_path(char* dst, const char* path) { return findPath(dst, path); }
