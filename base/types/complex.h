// COMPLEX: complex sample, real part then imaginary part, without arithmetic
// of its own. FLOAT_2: the 16-bit floating sample part of half-float images.
#pragma once

#include <cstdint>
#include <cstring>

template <class T>
class COMPLEX {
public:
  T re;
  T im;
  COMPLEX() : re(), im() {}
  COMPLEX(const T& re_, const T& im_) : re(re_), im(im_) {}
};

// 16-bit floating value: bit 15 sign, bits 14-10 exponent (bias 15), bits
// 9-0 mantissa. Stored images use this system's own rules, which differ from
// IEEE binary16: there is no subnormal form (exponent 0 keeps the implicit
// one, so 0x8000 is -2^-15 and only 0x0000 is zero), magnitudes below 2^-14
// are written as +0 and magnitudes beyond 65504 are clamped to +-65504.
class FLOAT_2 {
public:
  std::uint16_t bits;

  FLOAT_2() : bits(0) {}
  explicit FLOAT_2(float value) : bits(Encode(value)) {}
  explicit FLOAT_2(double value) : bits(Encode(value)) {}

  static FLOAT_2 FromBits(std::uint16_t pattern) {
    FLOAT_2 h;
    h.bits = pattern;
    return h;
  }

  double ToDouble() const;
  float ToFloat() const;
  explicit operator double() const { return ToDouble(); }

  // The half-float pattern of a value: +-65504 beyond the range, 0x7FFF with
  // the sign for NaN, 0x0000 below 2^-14, else the value rounded to ten
  // mantissa bits on the next bit (ties away from zero).
  static std::uint16_t Encode(double value);

  // The same two conversions on the bits of a float, for pixel loops:
  // Widen(p) equals FromBits(p).ToFloat() and Narrow(v) equals Encode(v)
  // for every pattern and every float, without floating-point compares (a
  // NaN sample does not trip the invalid-operation trap).
  static float Widen(std::uint16_t pattern) {
    const std::uint32_t sign = static_cast<std::uint32_t>(pattern & 0x8000u) << 16;
    std::uint32_t bits;
    if (pattern == 0) {
      bits = 0u;  // exponent 0 keeps the implicit one: 0x8000 is -2^-15
    } else if ((pattern & 0x7C00u) == 0x7C00u) {
      bits = sign | ((pattern & 0x03FFu) != 0 ? 0x7FC00000u : 0x7F800000u);
    } else {
      bits = sign | ((static_cast<std::uint32_t>(pattern & 0x7FFFu) << 13) + 0x38000000u);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  static std::uint16_t Narrow(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    if (magnitude > 0x7F800000u) return static_cast<std::uint16_t>(sign | 0x7FFFu);  // NaN
    if (magnitude > 0x477FE000u) return static_cast<std::uint16_t>(sign | 0x7BFFu);  // beyond 65504
    if (magnitude < 0x38800000u) return 0x0000;                                      // below 2^-14
    // Exponent rebased by 112, ten mantissa bits, and the next bit added: a
    // carry out of the mantissa raises the exponent.
    const std::uint32_t half = ((magnitude - 0x38000000u) >> 13) + ((magnitude >> 12) & 1u);
    return static_cast<std::uint16_t>(sign | half);
  }
};

static_assert(sizeof(FLOAT_2) == 2, "FLOAT_2 is a two-byte sample part");
static_assert(sizeof(COMPLEX<FLOAT_2>) == 4, "COMPLEX<FLOAT_2> is a four-byte sample");
static_assert(sizeof(COMPLEX<short>) == 4, "COMPLEX<short> is a four-byte sample");
