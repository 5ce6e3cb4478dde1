#include "insar/resample/half_float.h"

#include <cmath>
#include <limits>

float HalfToFloat(std::uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1f;
  const int fraction = bits & 0x3ff;
  const float sign = (bits & 0x8000) ? -1.0f : 1.0f;
  if (exponent == 31)
    return fraction == 0 ? sign * std::numeric_limits<float>::infinity()
                         : std::copysign(std::numeric_limits<float>::quiet_NaN(), sign);
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(fraction), -24);
  return sign * std::ldexp(static_cast<float>(1024 + fraction), exponent - 25);
}

std::uint16_t HalfFromDouble(double value) {
  if (std::isnan(value)) return std::signbit(value) ? 0xffff : 0x7fff;
  if (value > 65504.0) return 0x7bff;
  if (value < -65504.0) return 0xfbff;
  const std::uint16_t sign = std::signbit(value) ? 0x8000 : 0;
  const double magnitude = std::fabs(value);
  if (magnitude == 0.0) return 0;
  int e;
  // magnitude = m 2^e with m in [0.5, 1): eleven significant bits are
  // m 2^11, rounded with ties away from zero (exact: m 2^11 < 2^11 holds no
  // bits below 2^-42, so adding one half rounds nothing).
  const double m = std::frexp(magnitude, &e);
  double significand = std::floor(m * 2048.0 + 0.5);
  if (significand == 2048.0) {
    significand = 1024.0;
    ++e;
  }
  const int biased = e - 1 + 15;
  // Still below 2^-14 after rounding; beyond 30 cannot be reached under
  // the clamp.
  if (biased < 1) return 0;
  return static_cast<std::uint16_t>(sign | (biased << 10) | (static_cast<int>(significand) - 1024));
}

const float* HalfSampleTable() {
  static const struct TABLE {
    float values[65536];
    TABLE() {
      for (int bits = 0; bits < 65536; ++bits) {
        const float v = HalfToFloat(static_cast<std::uint16_t>(bits));
        values[bits] = std::isfinite(v) ? v : std::copysign(std::numeric_limits<float>::quiet_NaN(), v);
      }
    }
  } table;
  return table.values;
}
