#include "base/types/complex.h"

#include <cmath>
#include <cstring>
#include <limits>

double FLOAT_2::ToDouble() const {
  if (bits == 0) {
    return 0.0;
  }
  int sign = (bits >> 15) & 1;
  int exponent = (bits >> 10) & 0x1F;
  int mantissa = bits & 0x3FF;
  if (exponent == 31) {
    if (mantissa != 0) {
      return sign ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    }
    return sign ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  double magnitude = std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
  return sign ? -magnitude : magnitude;
}

float FLOAT_2::ToFloat() const {
  // Every pattern is exact in float.
  return static_cast<float>(ToDouble());
}

std::uint16_t FLOAT_2::Encode(double value) {
  if (value > 65504.0) {
    return 0x7BFF;
  }
  if (value < -65504.0) {
    return 0xFBFF;
  }
  std::uint64_t raw;
  std::memcpy(&raw, &value, sizeof raw);
  std::uint16_t sign = static_cast<std::uint16_t>((raw >> 63) << 15);
  if (std::isnan(value)) {
    return static_cast<std::uint16_t>(sign | 0x7FFF);
  }
  // Below 2^-14 (a float exponent field of 112 or less) the sample is +0.
  if (std::fabs(value) < 0.00006103515625) {
    return 0x0000;
  }
  int exponent = static_cast<int>((raw >> 52) & 0x7FF) - 1023;  // unbiased, -14 .. 15
  std::uint64_t mantissa = raw & 0xFFFFFFFFFFFFFull;             // 52 bits
  // Implicit one and the ten upper mantissa bits, rounded on the next bit.
  std::uint32_t significand = static_cast<std::uint32_t>((1ull << 10) | (mantissa >> 42));
  if ((mantissa >> 41) & 1) {
    ++significand;
  }
  if (significand == (1u << 11)) {
    significand >>= 1;
    ++exponent;
  }
  return static_cast<std::uint16_t>(sign | ((exponent + 15) << 10) | (significand & 0x3FF));
}
