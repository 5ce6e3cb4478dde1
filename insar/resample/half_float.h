// The half floats of resample's complex images of pixel type 9: IEEE 754
// binary16 (sign, 5 exponent bits of bias 15, 10 fraction bits). Read with
// subnormals (0x0001 .. 0x03FF are m 2^-24) and signed zeros; written
// rounded to nearest with ties away from zero, +-65504 for magnitudes
// beyond it, NaN as its sign and 0x7FFF, and +0 for every magnitude that is
// still below 2^-14 after rounding (no subnormal is written). The base
// library's FLOAT_2 follows other rules (no subnormals, flushed before
// rounding) for its own users.
#pragma once

#include <cstdint>

// The value of a pattern, exact in single precision; exponent 31 is an
// infinity (fraction 0) or a NaN.
float HalfToFloat(std::uint16_t bits);
// The pattern of a value by the writing rule above.
std::uint16_t HalfFromDouble(double value);

// The values of all 65536 patterns as the resampling kernels read them:
// HalfToFloat, but infinities and NaNs as quiet NaNs of their sign, so that
// a product with a weight of 0 gives a NaN instead of trapping.
const float* HalfSampleTable();
