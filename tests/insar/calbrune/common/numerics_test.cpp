// Prime factors, FFT lengths, the Bessel function and the sine and cosine
// table of the FFT layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "insar/calbrune/common/bessel.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "support/test_support.h"

namespace {

std::vector<unsigned int> Factors(unsigned int n) {
  ARRAY<unsigned int> factors;
  GetPrimeFactors(n, factors);
  EXPECT_EQ(factors.GetFirst(), 1);
  std::vector<unsigned int> list;
  for (int i = factors.GetFirst(); i <= factors.GetLast(); ++i) list.push_back(factors[i]);
  return list;
}

}  // namespace

TEST(PrimeFactors, SmallAndSpecialValues) {
  struct CASE {
    unsigned int n;
    std::vector<unsigned int> factors;
  };
  const CASE cases[] = {
      {0, {0}},
      {1, {1}},
      {2, {2}},
      {3, {3}},
      {4, {2, 2}},
      {1024, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {1000, {2, 2, 2, 5, 5, 5}},
      {2310, {2, 3, 5, 7, 11}},
      {9973u * 9973u, {9973, 9973}},
      {10007, {10007}},
      {10007u * 10009u, {10007, 10009}},
      {4294967295u, {3, 5, 17, 257, 65537}},
      {4294967291u, {4294967291u}},
      {65521u * 65521u, {65521, 65521}},
  };
  for (const CASE& c : cases) EXPECT_EQ(Factors(c.n), c.factors) << c.n;
}

// coreutils factor as the independent factorisation of random values.
TEST(PrimeFactors, AgreeWithCoreutilsFactor) {
  testsupport::RunResult where = testsupport::shell("command -v factor");
  ASSERT_EQ(where.exitCode, 0) << "coreutils factor not found";
  std::string path = where.out.substr(0, where.out.find('\n'));
  std::mt19937 random(19);
  std::vector<std::string> argv = {path};
  std::vector<unsigned int> values;
  for (int i = 0; i < 300; ++i) {
    // Spread over the magnitudes: small lengths as well as 32-bit values.
    unsigned int bits = 2 + random() % 31;
    unsigned int value = static_cast<unsigned int>(random() >> (32 - bits)) | 1u << (bits - 1);
    values.push_back(i % 3 == 0 ? value & ~1u : value);
  }
  for (unsigned int v : values) argv.push_back(std::to_string(v));
  testsupport::RunResult r = testsupport::run(argv);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream out(r.out);
  for (unsigned int v : values) {
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    std::istringstream words(line);
    std::string head;
    words >> head;
    ASSERT_EQ(head, std::to_string(v) + ":");
    std::vector<unsigned int> expected;
    for (unsigned long p; words >> p;) expected.push_back(static_cast<unsigned int>(p));
    EXPECT_EQ(Factors(v), expected) << v;
  }
}

TEST(OptimiseFftSize, TheSurfaceSizesOfCommonWindows) {
  const unsigned int n[] = {1, 11, 15, 31, 63, 121, 127, 131, 199};
  const unsigned int expected[] = {1, 11, 15, 32, 63, 125, 128, 132, 200};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(OptimiseFftSize(n[i], 1, 7, 13), expected[i]) << n[i];
  EXPECT_EQ(OptimiseFftSize(121, 0, 7, 13), 121u);
  // Odd steps only from 101: 101 and 103 are primes, 105 = 3 5 7.
  EXPECT_EQ(OptimiseFftSize(101, 2, 7, 13), 105u);
  // 11 x 13 holds two factors above 7.
  EXPECT_EQ(OptimiseFftSize(143, 1, 7, 13), 144u);
}

// Every n to 10^5 against the 2^a 3^b 5^c 7^d 11^e 13^f (e + f <= 1)
// enumerated apart.
TEST(OptimiseFftSize, LeastFriendlyLengthUpTo100000) {
  const std::uint64_t top = 200000;
  std::vector<std::uint64_t> friendly;
  for (std::uint64_t a = 1; a <= top; a *= 2)
    for (std::uint64_t b = a; b <= top; b *= 3)
      for (std::uint64_t c = b; c <= top; c *= 5)
        for (std::uint64_t d = c; d <= top; d *= 7)
          for (std::uint64_t e : {std::uint64_t(1), std::uint64_t(11), std::uint64_t(13)})
            if (d * e <= top) friendly.push_back(d * e);
  std::sort(friendly.begin(), friendly.end());
  for (unsigned int n = 1; n <= 100000; ++n) {
    std::uint64_t expected = *std::lower_bound(friendly.begin(), friendly.end(), n);
    ASSERT_EQ(OptimiseFftSize(n, 1, 7, 13), expected) << n;
  }
}

// I0(x) = sum over k of ((x/2)^k / k!)^2, summed in long double until the
// terms no longer count.
TEST(BesselI0, AgainstItsPowerSeries) {
  EXPECT_FLOAT_EQ(BesselI0(0.0f), 1.0f);
  EXPECT_NEAR(BesselI0(1.0f), 1.2660658f, 1e-6);
  EXPECT_NEAR(BesselI0(3.75f), 9.118946f, 1e-5);
  for (float x = -30.0f; x <= 30.0f; x += 0.125f) {
    long double term = 1, sum = 1, q = static_cast<long double>(x) * x / 4;
    for (int k = 1; term > 1e-22L * sum; ++k) {
      term *= q / (static_cast<long double>(k) * k);
      sum += term;
    }
    EXPECT_NEAR(BesselI0(x) / static_cast<double>(sum), 1.0, 1e-6) << x;
  }
}

TEST(SinCosTable, EntriesAndLookups) {
  InitSinCosTable();
  float* built = sin_table;
  ASSERT_NE(built, nullptr);
  InitSinCosTable();
  EXPECT_EQ(sin_table, built);
  EXPECT_DOUBLE_EQ(sin_cos_scale, 8192 / (2 * 3.141592653589793));
  auto index = [](double phi) {
    return phi >= 0 ? static_cast<int>(phi * sin_cos_scale + 0.5) & 8191
                    : static_cast<int>(0.5 - phi * sin_cos_scale) & 8191;
  };
  const double pi = 3.141592653589793;
  EXPECT_EQ(index(0), 0);
  EXPECT_EQ(sin_table[0], 0.0f);
  EXPECT_EQ(cos_table[0], 1.0f);
  EXPECT_EQ(index(pi / 2), 2048);
  EXPECT_FLOAT_EQ(sin_table[2048], 1.0f);
  EXPECT_EQ(index(-pi / 2), 2048);
  EXPECT_EQ(index(2 * pi), 0);
  EXPECT_EQ(index(1000.0), 1269);
  // Within half a step (pi / 8192) of the phase over a few turns.
  for (double phi = -20; phi <= 20; phi += 0.01) {
    int i = index(phi);
    float s = phi >= 0 ? sin_table[i] : -sin_table[i];
    EXPECT_NEAR(s, std::sin(phi), 4e-4) << phi;
    EXPECT_NEAR(cos_table[i], std::cos(phi), 4e-4) << phi;
  }
  // Two users: the first release leaves the tables to the second.
  FreeSinCosTable();
  EXPECT_EQ(sin_table, built);
  FreeSinCosTable();
  EXPECT_EQ(sin_table, nullptr);
  FreeSinCosTable();  // no user left: nothing
  EXPECT_EQ(sin_table, nullptr);
  InitSinCosTable();
  EXPECT_NE(sin_table, nullptr);
  FreeSinCosTable();
  EXPECT_EQ(sin_table, nullptr);
}
