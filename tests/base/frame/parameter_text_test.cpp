// The leading decimal number of a run parameter's text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "base/frame/parameter_text.h"

namespace {

// Only the longest decimal prefix counts. "0x10" stops at the x and gives 0 where strtod would
// give 16, an exponent without digits is dropped ("2e-" gives 2), and nan or inf has no leading
// digits and gives 0.
TEST(LeadingDecimal, ReadsOnlyTheDecimalPrefix) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.25", 0.25},     {"  -1.5e2abc", -150}, {"+.5", 0.5},     {"7.", 7},       {"\t3e+1", 30},
      {"2e", 2},          {"2e-", 2},            {"1.5E-3x", 1.5e-3}, {"0x10", 0},  {"0x1p4", 0},
      {"nan", 0},         {"-inf", 0},           {"infinity", 0},  {"", 0},         {".", 0},
      {"-", 0},           {"+-3", 0},            {"e5", 0},        {"abc", 0},      {"1,5", 1},
  };
  for (const auto& c : cases) {
    const double v = LeadingDecimal(c.text);
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    EXPECT_EQ(errno, 0) << c.text;
  }
  // A sign of its own and a negative zero read as zero either way.
  EXPECT_FALSE(std::signbit(LeadingDecimal("-x")));
}

// Overflow is not clamped: the result is negative infinity with ERANGE. errno is looked at first,
// before another call can change it.
TEST(LeadingDecimal, BeyondTheDoublesAsStrtod) {
  const double v = LeadingDecimal("-1e999");
  EXPECT_EQ(errno, ERANGE);
  EXPECT_TRUE(std::isinf(v) && v < 0);
}

// 1e39 fits a double but lies above the largest float, about 3.4e38, so the narrowing refuses it;
// 1e999 is already infinite as a double.
TEST(ParameterDecimalFloat, NarrowsOrRefuses) {
  EXPECT_EQ(ParameterDecimalFloat("K", "0x10"), 0.0f);
  EXPECT_EQ(ParameterDecimalFloat("K", " 0.9e0x"), 0.9f);
  EXPECT_THROW(ParameterDecimalFloat("K", "1e39"), ERROR_PARAMETER);
  EXPECT_THROW(ParameterDecimalFloat("K", "1e999"), ERROR_PARAMETER);
}

}  // namespace
