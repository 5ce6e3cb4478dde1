// Small routines of the spectral shift filter.
//
//     int n = FindGoodFFTLength(100, 110, 1);            // 108 = 2^2 3^3
//     bool same = truncateBits(a, 31) == truncateBits(b, 31);
//     MovingAverage(profile, 5, n, smoothed);
#pragma once

#include <cstring>

#include "base/frame/mem_mgr.h"
#include "base/types/complex.h"
#include "insar/calbrune/block_matrix.h"

// A double that can be handled as its eight bytes (on this little-endian
// system the least significant mantissa bits first).
struct FLOAT_8 {
  double value = 0.0;

  FLOAT_8() = default;
  FLOAT_8(double v) : value(v) {}
  operator double() const { return value; }
  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(&value); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(&value); }
};

// The value with its lowest bits mantissa bits cleared, so that two values
// compare at reduced precision; sign and exponent are never touched (with
// 52 only the sign and the power of two remain). More than 52 bits logs
// "truncateBits::Mantissa of FLOAT_8 has a mantissa length of 52 bits" at
// WARNING and throws ERROR_ARGUMENT; a negative count clears nothing.
FLOAT_8 truncateBits(const FLOAT_8& value, int bits);

// A transform length from from to to by step: from, or the first candidate
// whose largest prime factor is a power of two's (2), else the candidate of
// strictly smallest largest prime factor, the lower one of a tie. step >= 1,
// from >= 1.
int FindGoodFFTLength(int from, int to, int step);

// output[i] = the mean of input[max(0, i - window / 2)] to
// input[min(n - 1, i + window / 2)], summed in float in index order: the
// window shrinks at both ends, an even window acts as the next odd one.
// input and output are distinct arrays of n floats; nothing for n <= 0.
void MovingAverage(const float* input, int window, int n, float* output);

// Creates the Sun raster file of a half-float complex image (pixel type
// 9, raster type 92) at its full size with the MEM_MGR and maps it; the
// output matrix then reaches its lines through the MEM_MGR's row pointers
// (output_matrix[line][sample], flag 1, owning nothing). With a width or
// height below 1 the matrix stays empty with flag 0. The MEM_MGR's
// errors pass unchanged and leave the matrix as it was.
void InitializeMemoryMapping(const char* path, Mat<COMPLEX<FLOAT_2> >& output_matrix, MEM_MGR& mem_mgr, int width,
                             int height);
