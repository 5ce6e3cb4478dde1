// Conversion of raster rows between the float samples of a matrix and the
// samples of a raster file (8-bit unsigned, 16-bit signed, 32-bit float), in
// the host's byte order or reversed. Internal to the raster file library.
//
//     floatsToInt16(row, buffer, cols, swap);  // then one write of the buffer
//
// The writes round halves away from zero and clip to the sample's range; a
// NaN becomes 0. The hot loops work on several samples at a time, with the
// results of one sample at a time.
#pragma once

#include <cstddef>

void floatsToBytes(const float* src, unsigned char* dst, size_t n);
void floatsToInt16(const float* src, unsigned char* dst, size_t n, bool swap);
// 32-bit samples: a copy of the bits, reversed when swap.
void floatsToWords(const float* src, unsigned char* dst, size_t n, bool swap);

void bytesToFloats(const unsigned char* src, float* dst, size_t n);
void int16ToFloats(const unsigned char* src, float* dst, size_t n, bool swap);
void wordsToFloats(const unsigned char* src, float* dst, size_t n, bool swap);
