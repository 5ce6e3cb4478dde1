// Byte-order reversal of file header words and of 16-bit sample parts.
//
//     SwapBytes32(&word);                      // one header word
//     SwapBytesComplexShort(samples, count);   // both parts of each sample
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/types/complex.h"

// Reverses the four bytes of the word in place.
inline void SwapBytes32(std::uint32_t* word) { *word = __builtin_bswap32(*word); }
inline void SwapBytes32(unsigned char* bytes) {
  unsigned char b0 = bytes[0], b1 = bytes[1];
  bytes[0] = bytes[3];
  bytes[1] = bytes[2];
  bytes[2] = b1;
  bytes[3] = b0;
}

// Reverses the two bytes of each of n 16-bit values in place.
inline void SwapBytes16(std::uint16_t* data, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) data[k] = __builtin_bswap16(data[k]);
}

// The same over both parts of n complex samples (2 n values), for 16-bit
// integer and half-float samples alike.
inline void SwapBytesComplexShort(COMPLEX<short>* samples, std::size_t n) {
  SwapBytes16(reinterpret_cast<std::uint16_t*>(samples), 2 * n);
}
inline void SwapBytesComplexShort(COMPLEX<FLOAT_2>* samples, std::size_t n) {
  SwapBytes16(reinterpret_cast<std::uint16_t*>(samples), 2 * n);
}
