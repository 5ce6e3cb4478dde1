// The half floats of resample's type 9 images against IEEE 754 binary16,
// and the rounding of type 8 results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "insar/resample/half_float.h"
#include "insar/resample/resample_thread.h"

namespace {

std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// NaNs as one pattern of their sign, for comparisons by bits.
std::uint32_t CanonicalBits(float f) { return std::isnan(f) ? (Bits(f) & 0x80000000u) | 0x7fc00000u : Bits(f); }

// The compiler's own binary16 (libgcc's conversions), beside the code's.
float CompilerHalf(std::uint16_t bits) {
  _Float16 h;
  std::memcpy(&h, &bits, 2);
  return static_cast<float>(h);
}

// Every pattern, against the compiler's binary16 and against the table of
// numpy's float16 made once by
//   v = np.arange(65536, dtype=np.uint16).view(np.float16).astype(np.float32)
// stored as the FNV-1a 64 hash of the little-endian bytes of its float32
// patterns, each NaN as 0x7fc00000 with its sign.
TEST(HalfFloat, EveryPatternReadsAsBinary16) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (int p = 0; p < 65536; ++p) {
    const float v = HalfToFloat(static_cast<std::uint16_t>(p));
    ASSERT_EQ(CanonicalBits(v), CanonicalBits(CompilerHalf(static_cast<std::uint16_t>(p)))) << std::hex << p;
    const std::uint32_t b = CanonicalBits(v);
    for (int k = 0; k < 4; ++k) {
      hash ^= (b >> (8 * k)) & 0xff;
      hash *= 0x100000001b3ull;
    }
  }
  EXPECT_EQ(hash, 0xd87ea19efabf8d45ull);
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x03ff), std::ldexp(1023.0f, -24));
  EXPECT_EQ(HalfToFloat(0x0400), std::ldexp(1.0f, -14));
  EXPECT_EQ(HalfToFloat(0x7bff), 65504.0f);
  EXPECT_EQ(HalfToFloat(0x3555), 0.333251953125f);
  EXPECT_EQ(Bits(HalfToFloat(0x8000)), 0x80000000u);  // -0
  EXPECT_EQ(HalfToFloat(0xfc00), -INFINITY);
}

// The kernels' table: the values, but every infinity and NaN a quiet NaN
// of its sign.
TEST(HalfFloat, SampleTableReadsNoInfinity) {
  const float* table = HalfSampleTable();
  for (int p = 0; p < 65536; ++p) {
    const float v = HalfToFloat(static_cast<std::uint16_t>(p));
    if (std::isfinite(v)) {
      ASSERT_EQ(Bits(table[p]), Bits(v)) << std::hex << p;
    } else {
      ASSERT_TRUE(std::isnan(table[p])) << std::hex << p;
      ASSERT_EQ(std::signbit(table[p]), std::signbit(v)) << std::hex << p;
    }
  }
}

// Writing: each normal value gives its own pattern; the midpoint to the
// next value up in magnitude rounds away from zero, the double just below
// it down.
TEST(HalfFloat, RoundsToNearestWithTiesAwayFromZero) {
  for (int p = 0x0400; p < 0x7bff; ++p)
    for (std::uint16_t sign : {std::uint16_t(0), std::uint16_t(0x8000)}) {
      const double v = HalfToFloat(static_cast<std::uint16_t>(p | sign));
      const double next = HalfToFloat(static_cast<std::uint16_t>((p + 1) | sign));
      const double mid = (v + next) / 2;
      ASSERT_EQ(HalfFromDouble(v), p | sign) << std::hex << p;
      ASSERT_EQ(HalfFromDouble(mid), (p + 1) | sign) << std::hex << p;
      ASSERT_EQ(HalfFromDouble(std::nextafter(mid, 0.0)), p | sign) << std::hex << p;
    }
}

TEST(HalfFloat, ClampsNaNsAndSmallMagnitudes) {
  const double below = std::ldexp(1.0, -14) - std::ldexp(1.0, -26);  // rounds up to 2^-14
  struct CASE {
    double value;
    std::uint16_t bits;
  } cases[] = {{70000.0, 0x7bff},
               {-70000.0, 0xfbff},
               {65504.0, 0x7bff},
               {65519.0, 0x7bff},
               {INFINITY, 0x7bff},
               {-INFINITY, 0xfbff},
               {NAN, 0x7fff},
               {-NAN, 0xffff},
               {1e-6, 0x0000},
               {-1e-6, 0x0000},
               {-0.0, 0x0000},
               {std::ldexp(1.0, -24), 0x0000},
               {below, 0x0400},
               {-below, 0x8400},
               {std::nextafter(below, 0.0), 0x0000},
               {1.0, 0x3c00},
               {-2.0, 0xc000},
               {1.0 / 3.0, 0x3555}};
  for (const CASE& c : cases) EXPECT_EQ(HalfFromDouble(c.value), c.bits) << c.value;
}

TEST(ShortResult, ClampsAndRoundsHalfAwayFromZero) {
  struct CASE {
    double value;
    short result;
  } cases[] = {{40000.0, 32767}, {-40000.0, -32768}, {2.5, 3},         {-2.5, -3},   {32767.4, 32767},
               {32767.6, 32767}, {-32768.4, -32768}, {0.49, 0},        {-0.49, 0},  {1.5, 2},
               {-0.5, -1},       {0.0, 0},           {-32767.5, -32768}, {-0.0, 0},  {1e-300, 0},
               {-1e-300, 0}};
  for (const CASE& c : cases) EXPECT_EQ(ShortFromDouble(c.value), c.result) << c.value;
}

}  // namespace
