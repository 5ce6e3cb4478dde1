// Block lengths: the worked examples of the search, the overlap divisors,
// the candidates and the default limits.
#include <gtest/gtest.h>

#include "base/frame/logging.h"
#include "insar/tirvanel/block_config.h"
#include "insar/tirvanel/tirvanel_run.h"

namespace {

using tirvanel::BLOCK_CONFIG;

struct SEARCH_CASE {
  const char* name;
  int min_out, max_out;
  double factor, tolerance, max_overlap;
  bool found;
  BLOCK_CONFIG expected;
};

class BlockSearch : public ::testing::TestWithParam<SEARCH_CASE> {};

TEST_P(BlockSearch, GivesTheConfiguration) {
  global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
  const SEARCH_CASE& c = GetParam();
  BLOCK_CONFIG r;
  ASSERT_EQ(tirvanel::OptimizeBlockProcessing(c.min_out, c.max_out, r, c.factor, c.tolerance, c.max_overlap), c.found);
  if (!c.found) return;
  EXPECT_DOUBLE_EQ(r.factor, c.expected.factor);
  EXPECT_EQ(r.block_in, c.expected.block_in);
  EXPECT_EQ(r.overlap_in, c.expected.overlap_in);
  EXPECT_EQ(r.block_out, c.expected.block_out);
  EXPECT_EQ(r.overlap_out, c.expected.overlap_out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSearch,
    ::testing::Values(
        // 254 and 258 are 2 x a prime: no divisor reaches 10.
        SEARCH_CASE{"Range512", 512, 512, 2.0, 0.01, 0.1, true, {2.0, 256, 16, 512, 32}},
        // 2592 = 2^5 3^4 is the only candidate; 1296 needs d = 16.
        SEARCH_CASE{"DefaultLimits1000", 2400, 2880, 2.0, 0.0, 0.1, true, {2.0, 1296, 81, 2592, 162}},
        // m = 486 = 2 3^5 and b = 252 = 2^2 3^2 7: d = 2, 6, 18.
        SEARCH_CASE{"NeedsThrees", 486, 486, 486.0 / 252.0, 0.0005, 0.1, true,
                    {486.0 / 252.0, 252, 14, 486, 27}},
        SEARCH_CASE{"LimitsCrossed", 600, 500, 2.0, 0.01, 0.1, false, {}},
        SEARCH_CASE{"NoCandidate", 100, 100, 2.0, 0.01, 0.1, false, {}},
        // Tolerance 0: 486 / 2 = 243 is odd, so no even input length is left.
        SEARCH_CASE{"ToleranceZeroOdd", 486, 486, 2.0, 0.0, 0.1, false, {}},
        // An overlap of the whole block when the largest overlap is 1 or more.
        SEARCH_CASE{"WholeBlockOverlap", 512, 512, 2.0, 0.0, 1.0, true, {2.0, 256, 256, 512, 512}}),
    [](const ::testing::TestParamInfo<SEARCH_CASE>& info) { return std::string(info.param.name); });

TEST(BlockConfig, OutputOverlapIsTheDivisorsShareOfTheOutputBlock) {
  global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
  // 196 = 2^2 7^2 under 512: d = 4, overlap 49; 49 x 512 / 196 computes to
  // just below 128, which truncated would move every later output block.
  BLOCK_CONFIG c;
  ASSERT_TRUE(tirvanel::Test_Candidate(512, c, 512.0 / 196.0, 0.001, 0.25));
  EXPECT_EQ(c.block_in, 196);
  EXPECT_EQ(c.overlap_in, 49);
  EXPECT_EQ(c.overlap_out, 128);
  EXPECT_LT(static_cast<int>(49 * (512.0 / 196.0)), 128);
}

TEST(BlockConfig, CandidatesAreEvenProductsOfTwosAndThrees) {
  EXPECT_EQ(tirvanel::NextCandidate(81, 81), -1);    // 3^4 is odd
  EXPECT_EQ(tirvanel::NextCandidate(243, 255), -1);  // 3^5 and nothing even of the form
  EXPECT_EQ(tirvanel::NextCandidate(243, 256), 256);
  EXPECT_EQ(tirvanel::NextCandidate(513, 600), 576);  // 2^6 3^2
  EXPECT_EQ(tirvanel::NextCandidate(0, 1), -1);
  EXPECT_EQ(tirvanel::NextCandidate(0, 2), 2);
  // Large limits: 2^i 3^j found without walking the range (python: the
  // least product of at least 1e9 is 1019215872).
  EXPECT_EQ(tirvanel::NextCandidate(1000000000, 2147483647), 1019215872);
}

TEST(BlockConfig, DefaultLimitsCoverTheLineWithOverlapOnBothSides) {
  int lo = 0, hi = 0;
  tirvanel::DefaultBlockLimits(1000, 2.0f, 0.1, lo, hi);
  EXPECT_EQ(lo, 2400);  // (int)(1.2 x 2000.5)
  EXPECT_EQ(hi, 2880);
  // Limits beyond int are clipped, not converted.
  tirvanel::DefaultBlockLimits(2000000000, 3.0e9f, 0.4, lo, hi);
  EXPECT_EQ(lo, 2147483647);
  EXPECT_EQ(hi, 2147483647);
}

}  // namespace
