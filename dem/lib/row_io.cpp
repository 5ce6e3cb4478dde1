/*
 * Moves whole buffers through file descriptors by repeating partial transfers, and turns a
 * raster's gathered sums into its mean and deviation.
 */
#include "dem/lib/row_io.h"

#include <cerrno>
#include <cmath>

#include <unistd.h>

size_t preadSome(int fd, void* buf, size_t n, int64_t at) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    // Both pointer and offset advance by done, so a resumed read continues right behind the bytes
    // already placed.
    const ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

bool preadFull(int fd, void* buf, size_t n, int64_t at) { return preadSome(fd, buf, n, at) == n; }

bool writeFull(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void SampleStats::finish() {
  if (n_valid > 0.5) {
    mean = sum / n_valid;
    // Samples 1 and 3 give 10 / 2 - 16 / 4 = 1, hence a deviation of 1.
    const double var = sum_sq / n_valid - sum * sum / (n_valid * n_valid);
    std = var > 0 ? std::sqrt(var) : 0;
  } else {
    mean = 0;
    std = 0;
  }
}
