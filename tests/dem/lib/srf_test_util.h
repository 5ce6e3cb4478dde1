// Small raster fixtures shared by the DEM library tests.
#pragma once

#include "dem/lib/demtools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace demtest {

// Big-endian 32-bit word of a byte string.
inline uint32_t be32(const std::string& b, size_t off) {
  // Each byte goes through unsigned char first, since a plain char may be signed and 0xff would
  // then set all the higher bits. Widening to 32 bits before the shift by 24 keeps a high first
  // byte out of an int's sign bit.
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[off])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[off + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[off + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[off + 3]));
}

inline uint16_t be16(const std::string& b, size_t off) {
  // The bytes 0x12 0x34 give 0x1234 here and 0x3412 in le16.
  return static_cast<uint16_t>((static_cast<unsigned char>(b[off]) << 8) | static_cast<unsigned char>(b[off + 1]));
}

inline uint16_t le16(const std::string& b, size_t off) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[off + 1]) << 8) | static_cast<unsigned char>(b[off]));
}

inline uint32_t le32(const std::string& b, size_t off) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[off + 3])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[off + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[off + 1])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[off]));
}

// A float matrix owned by the test.
struct Raster {
  int cols, rows;
  float** m;
  // Columns come before rows in matrix, and the rows lie one after the other in a single block.
  Raster(int c, int r) : cols(c), rows(r), m(matrix(static_cast<long>(c), static_cast<long>(r), 4)) {}
  ~Raster() { freeMatrix(m); }
  // A copy would share m and free it a second time.
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;
};

// A footer of blanks with the given geocode and unit, NUL-padded.
inline RFFOOTER blankFooter(const char* geocode, const char* unit) {
  RFFOOTER f;
  std::memset(&f, 0, sizeof f);
  std::memset(f.remainder, ' ', sizeof f.remainder);
  // The clearing above supplies the NUL padding; a text that fills its field has no NUL after it,
  // so read it by length.
  std::memcpy(f.geocode, geocode, std::min(std::strlen(geocode), sizeof f.geocode));
  std::memcpy(f.unit, unit, std::min(std::strlen(unit), sizeof f.unit));
  return f;
}

}  // namespace demtest
