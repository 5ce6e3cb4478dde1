/*
 * Checks the memory layout of COMPLEX, the 16-bit FLOAT_2 format, and arrays of small value types.
 * Tables of chosen values first pin down how FLOAT_2 decodes and encodes; a round trip over bit
 * patterns then ties the two directions together. Widen and Narrow are compared with FromBits and
 * Encode over large sets of patterns, so a change to one form must be matched in the other. The
 * remaining tests check default values, copying and resizing of pairs, index entries and flags
 * inside ARRAY.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/text.h"

TEST(Complex, RealPartFirstAndZeroByDefault) {
  COMPLEX<double> z;
  EXPECT_EQ(z.re, 0.0);
  EXPECT_EQ(z.im, 0.0);
  COMPLEX<short> s(3, -4);
  // Viewing the object as two shorts shows that the real part comes first with no gap before the
  // imaginary part.
  const short* parts = reinterpret_cast<const short*>(&s);
  EXPECT_EQ(parts[0], 3);
  EXPECT_EQ(parts[1], -4);
  EXPECT_EQ(sizeof(COMPLEX<float>), 8u);
  COMPLEX<FLOAT_2> h;
  EXPECT_EQ(h.re.bits, 0);
  EXPECT_EQ(h.im.bits, 0);
}

TEST(Float2, DecodingHasNoSubnormalForm) {
  struct Case {
    std::uint16_t bits;
    double value;
  };
  // An exponent field of 0 still gets the implied leading 1 and means 2^-15: 0x0001 is 2^-15 * (1
  // + 1/1024), where the IEEE half format has a subnormal. 0x0000 is zero, but 0x8000 is -2^-15
  // and not a negative zero.
  const Case cases[] = {
      {0x0000, 0.0},
      {0x3C00, 1.0},
      {0xC000, -2.0},
      {0x8000, -std::ldexp(1.0, -15)},
      {0x0001, std::ldexp(1.0 + 1.0 / 1024, -15)},
      {0x0400, std::ldexp(1.0, -14)},
      {0x7BFF, 65504.0},
      {0x3555, 0.333251953125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FLOAT_2::FromBits(c.bits).ToDouble(), c.value) << std::hex << c.bits;
    EXPECT_EQ(FLOAT_2::FromBits(c.bits).ToFloat(), static_cast<float>(c.value)) << std::hex << c.bits;
  }
  EXPECT_EQ(FLOAT_2::FromBits(0x7C00).ToDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(FLOAT_2::FromBits(0xFC00).ToDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(FLOAT_2::FromBits(0x7C01).ToDouble()));
  // The sign bit of a NaN pattern survives decoding.
  EXPECT_TRUE(std::signbit(FLOAT_2::FromBits(0xFE00).ToDouble()));
}

TEST(Float2, EncodingClampsRoundsAndFlushesSmallValues) {
  struct Case {
    double value;
    std::uint16_t bits;
  };
  // Magnitudes above 65504, infinity included, clamp to the largest finite pattern, and those
  // below 2^-14 become +0 whatever their sign. 1 + 2^-11 lies halfway between 0x3C00 and 0x3C01
  // and goes away from zero; 2 - 2^-11 rounds up past a full mantissa into 0x4000.
  const Case cases[] = {
      {70000.0, 0x7BFF},
      {-70000.0, 0xFBFF},
      {65504.0, 0x7BFF},
      {std::numeric_limits<double>::infinity(), 0x7BFF},
      {-std::numeric_limits<double>::infinity(), 0xFBFF},
      {1.0, 0x3C00},
      {-2.0, 0xC000},
      {1e-6, 0x0000},
      {-1e-6, 0x0000},
      {std::ldexp(1.0, -14), 0x0400},
      {std::ldexp(1.0, -14) * (1 - std::ldexp(1.0, -12)), 0x0000},  // below 2^-14 before rounding
      {1.0 + std::ldexp(1.0, -11), 0x3C01},                         // tie: away from zero
      {-(1.0 + std::ldexp(1.0, -11)), 0xBC01},
      {1.0 + std::ldexp(1.0, -11) - std::ldexp(1.0, -20), 0x3C00},  // below the tie
      {2.0 - std::ldexp(1.0, -11), 0x4000},                         // carry raises the exponent
      {0.1, 0x2E66},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FLOAT_2(c.value).bits, c.bits) << c.value;
    // Rounding to float first must not change the result. The tie cases and their near misses fit
    // a float exactly.
    EXPECT_EQ(FLOAT_2(static_cast<float>(c.value)).bits, c.bits) << c.value;
  }
  // A NaN encodes with all mantissa bits set and keeps its sign.
  EXPECT_EQ(FLOAT_2(std::numeric_limits<float>::quiet_NaN()).bits, 0x7FFF);
  EXPECT_EQ(FLOAT_2(-std::numeric_limits<float>::quiet_NaN()).bits, 0xFFFF);
  EXPECT_EQ(FLOAT_2(0.0).bits, 0x0000);
  // Negative zero must lose its sign, since 0x8000 would decode as -2^-15.
  EXPECT_EQ(FLOAT_2(-0.0).bits, 0x0000);
}

TEST(Float2, EveryFinitePatternAboveTheFlushSurvivesARoundTrip) {
  // The counter is wider than 16 bits, because a 16-bit one would wrap after 0xFFFF and the loop
  // would not end.
  for (unsigned pattern = 0; pattern <= 0xFFFF; ++pattern) {
    unsigned exponent = (pattern >> 10) & 0x1F;
    // Exponent 0 decodes to magnitudes below 2^-14, which encoding flushes to zero. Exponent 31
    // holds infinities, which clamp, and NaNs, which collapse into one pattern per sign.
    if (exponent == 0 || exponent == 31) continue;
    FLOAT_2 h = FLOAT_2::FromBits(static_cast<std::uint16_t>(pattern));
    ASSERT_EQ(FLOAT_2(h.ToFloat()).bits, pattern);
  }
}

TEST(PoolValues, NewElementsOfTheValueInstances) {
  ARRAY<COMPLEX<double> > complex(RANGE<int>(0, 3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(complex[i].re, 0.0);
    EXPECT_EQ(complex[i].im, 0.0);
  }
  ARRAY<INDEX<int, double> > indexed(RANGE<int>(0, 3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(indexed[i].index, 0);
    EXPECT_EQ(indexed[i].value, 0.0);
  }
  ARRAY<TUPLE<STRING> > pairs(RANGE<int>(0, 2));
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(pairs[i].a.data, nullptr);
    ASSERT_NE(pairs[i].b.data, nullptr);
    // An empty text still owns one byte, for its terminating zero, so its size is 1 and its
    // pointer is not null.
    EXPECT_EQ(pairs[i].a.size, 1);
    EXPECT_EQ(pairs[i].b.size, 1);
  }
  ARRAY<bool> flags(RANGE<int>(0, 5));
  EXPECT_EQ(sizeof(*flags.data), 1u);
  // Flags take one byte each and can be addressed singly, unlike the packed bits of
  // std::vector<bool>.
  EXPECT_EQ(reinterpret_cast<char*>(&flags[4]) - reinterpret_cast<char*>(&flags[0]), 4);
  // The signedness of plain char depends on the platform; this pins the signed choice.
  EXPECT_TRUE(std::is_signed<char>::value);
}

TEST(PoolValues, TextPairsResizeAndCopyTheirTexts) {
  ARRAY<TUPLE<STRING> > pairs(RANGE<int>(0, 2));
  pairs[0].a = "a0";
  pairs[0].b = "b0";
  pairs[1].a = "a1";
  pairs[1].b = "b1";
  const char* before = pairs[1].b.data;
  ASSERT_EQ(pairs.Resize(RANGE<int>(0, 2)), 0);
  // An unchanged range must not rebuild the pairs, so even the address of a text inside them stays
  // the same.
  EXPECT_EQ(pairs[1].b.data, before);

  ASSERT_EQ(pairs.Resize(RANGE<int>(0, 4)), 0);
  EXPECT_STREQ(pairs[0].a.data, "a0");
  EXPECT_STREQ(pairs[1].b.data, "b1");
  EXPECT_STREQ(pairs[2].a.data, "");
  EXPECT_STREQ(pairs[3].b.data, "");

  ARRAY<TUPLE<STRING> > copy;
  copy = pairs;
  pairs[0].a = "changed";
  EXPECT_STREQ(copy[0].a.data, "a0");
  EXPECT_NE(copy[1].b.data, pairs[1].b.data);

  ASSERT_EQ(pairs.Resize(RANGE<int>(0, 2)), 0);
  EXPECT_EQ(pairs.GetSize(), 2);
  EXPECT_STREQ(pairs[1].a.data, "a1");
}

TEST(Float2, BitFormsAgreeWithTheValueForms) {
  // Comparing bits instead of values lets NaNs match and tells the two zeros apart.
  auto bits_of = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  for (unsigned pattern = 0; pattern <= 0xFFFF; ++pattern) {
    const std::uint16_t p = static_cast<std::uint16_t>(pattern);
    ASSERT_EQ(bits_of(FLOAT_2::Widen(p)), bits_of(FLOAT_2::FromBits(p).ToFloat())) << std::hex << pattern;
  }
  // Every 251st float pattern (a prime stride, so every exponent and many
  // mantissa tails), and the edges of the half range on both sides.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 251) {
    float f;
    // The 64-bit loop counter can pass 0xFFFFFFFF and end the loop; the values used inside it
    // still fit 32 bits.
    const std::uint32_t b = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &b, sizeof f);
    ASSERT_EQ(FLOAT_2::Narrow(f), FLOAT_2::Encode(f)) << std::hex << b;
  }
  // These are the float patterns of 65504, 2^-14 and infinity, where clamping, flushing and NaN
  // handling set in.
  for (std::uint32_t edge : {0x477FE000u, 0x38800000u, 0x7F800000u}) {
    // Neighbouring half values lie 8192 float patterns apart, so going 4096 down from an edge
    // reaches the rounding tie below it.
    for (std::uint32_t b = edge - 4096; b != edge + 4096; ++b)
      for (std::uint32_t sign : {0u, 0x80000000u}) {
        float f;
        const std::uint32_t s = b | sign;
        std::memcpy(&f, &s, sizeof f);
        ASSERT_EQ(FLOAT_2::Narrow(f), FLOAT_2::Encode(f)) << std::hex << s;
      }
  }
}
