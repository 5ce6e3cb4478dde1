/*
 * Writes a matrix as eight header words, swapped to big-endian, and then its rows straight from
 * memory. The kind code only picks table entries for the header, while the bytes written per row
 * follow from the element type.
 */
#include "insar/meltravo/debug_dump.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "base/types/complex.h"
#include "base/types/errors.h"

namespace {

struct KIND {
  std::uint32_t depth, type;
};
const KIND kKinds[10] = {{8, 1},  {8, 1},   {16, 1},  {32, 1}, {32, 99},
                         {64, 98}, {32, 97}, {64, 96}, {128, 95}, {24, 1}};

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a result of 0
// or an error ends it with false.
bool WriteAll(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

template <class E>
void SaveMatrixSunRaster(const MATRIX<E>& matrix, const char* path, unsigned int kind) {
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (kind > 9) {
    if (fd >= 0) close(fd);
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  const std::uint32_t width = static_cast<std::uint32_t>(matrix.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(matrix.Height());
  // A 128 x 256 matrix of kind 8 gets depth 128 and length 128 x 256 x 16 = 524288.
  const std::uint32_t header[8] = {0x59a66a95u, width, height, kKinds[kind].depth,
                                   width * height * (kKinds[kind].depth / 8), kKinds[kind].type, 0, 0};
  std::uint32_t big_endian[8];
  for (int i = 0; i < 8; ++i) big_endian[i] = htonl(header[i]);
  if (fd < 0 || !WriteAll(fd, big_endian, sizeof big_endian)) {
    std::printf(" Error when saving header \n");
    std::fflush(stdout);
    if (fd >= 0) close(fd);
    return;
  }
  const size_t row_bytes = sizeof(E) * width;
  for (std::uint32_t y = 0; y < height; ++y)
    if (!WriteAll(fd, matrix.data + static_cast<size_t>(y) * width, row_bytes)) {
      close(fd);
      throw " DataWriteError when saving image\n";
    }
  close(fd);
}

// The template body is in this source file, so another element type needs its own line here to
// link.
template void SaveMatrixSunRaster(const MATRIX<COMPLEX<double> >&, const char*, unsigned int);
template void SaveMatrixSunRaster(const MATRIX<double>&, const char*, unsigned int);
