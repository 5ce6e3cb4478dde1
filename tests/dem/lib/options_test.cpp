// Checked numbers of option values: every spelling atoi and atof read as a
// number still reads the same; texts with anything else are refused.
#include "dem/lib/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Accepted texts may carry blanks around the number, a sign and leading zeros, and the range is
// exactly that of int: 2147483647 passes, 2147483648 is refused rather than wrapped. Digits
// followed by other text, as in "10m", are refused although atoi would read 10.
TEST(OptionValues, WholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},           {"+5", true, 5},       {"-32767", true, -32767},
      {"007", true, 7},         {" 12 ", true, 12},    {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"x", false, 0},       {"10m", false, 0},
      {"1.5", false, 0},        {"1e2", false, 0},     {"", false, 0},
      {"  ", false, 0},         {"+", false, 0},       {"+-5", false, 0},
      {"0x10", false, 0},       {"5 6", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted case has the value 77, so finding it afterwards shows that a refusal left the
    // output untouched.
    int v = 77;
    EXPECT_EQ(parseWhole(c.text, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.ok ? c.value : 77) << "'" << c.text << "'";
    // Where it takes a value, atoi gave the same.
    if (c.ok) {
      // Compared only for accepted texts, since atoi has no defined result for a number outside
      // int.
      EXPECT_EQ(v, std::atoi(c.text)) << c.text;
    }
  }
  int v = 0;
  EXPECT_FALSE(parseWhole(nullptr, &v));
}

// Overflow and underflow differ: "1e400" is refused, while "1e-400" is taken and reads as 0, as
// with atof. Spelled-out nan and infinity are refused.
TEST(OptionValues, Numbers) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"10", true},     {"-2.5", true},  {"+.5", true},    {"5.", true},     {"1e-3", true},
      {"-1E+03", true}, {"0x1p4", true}, {" 3.25\t", true}, {"1e-400", true}, {"-32767", true},
      {"10m", false},   {"x", false},    {"", false},      {" ", false},     {"nan", false},
      {"inf", false},   {"-infinity", false}, {"1e400", false}, {"1.2.3", false}, {"1,5", false},
      {"3 4", false},
  };
  for (const Case& c : cases) {
    double v = 77;
    EXPECT_EQ(parseNumber(c.text, &v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      // Exact equality is meant: "0x1p4" must give 16 both ways, with no tolerance for rounding.
      EXPECT_EQ(v, std::atof(c.text)) << c.text;
    } else {
      EXPECT_EQ(v, 77) << c.text;
    }
  }
  double v = 0;
  EXPECT_FALSE(parseNumber(nullptr, &v));
}

// Decimal numbers: what parseNumber takes but hexadecimal notation.
TEST(OptionValues, DecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"10", true},     {"-2.5", true},   {"+.5", true},   {"5.", true},    {"1e-3", true},  {"-1E+03", true},
      {" 3.25\t", true}, {"1e-400", true}, {"0x1p4", false}, {"0x10", false}, {"0X1A", false}, {"-0x1", false},
      {"nan", false},   {"inf", false},   {"1e400", false}, {"1e", false},   {".", false},    {"-", false},
      {"", false},      {"10m", false},   {"3 4", false},
  };
  for (const Case& c : cases) {
    double v = 77;
    EXPECT_EQ(parseDecimal(c.text, &v), c.ok) << "'" << c.text << "'";
    // For "0x10" this expects 77, not the 16 that atof reads.
    EXPECT_EQ(v, c.ok ? std::atof(c.text) : 77) << c.text;
  }
  double v = 0;
  EXPECT_FALSE(parseDecimal(nullptr, &v));
}

// EXPECT_EXIT runs each refusal in a child process and matches the text against its stderr, so the
// plain value checks in between still run here.
TEST(OptionValuesDeathTest, RefusalEndsTheRunWithTheOptionAndItsText) {
  // Hexadecimal gets its own wording, "a decimal number", whereas "two" on the next line is no
  // number in any notation.
  EXPECT_EXIT(decimalOption("-w", "0x10"), testing::ExitedWithCode(255), " option -w needs a decimal number, not '0x10'");
  EXPECT_EXIT(decimalOption("-w", "two"), testing::ExitedWithCode(255), " option -w needs a number, not 'two'");
  EXPECT_EQ(decimalOption("-w", "1e3"), 1000);
  EXPECT_EXIT(wholeOption("-lsl", "x"), testing::ExitedWithCode(255), " option -lsl needs a whole number, not 'x'");
  EXPECT_EXIT(numberOption("-h", "10m"), testing::ExitedWithCode(255), " option -h needs a number, not '10m'");
  EXPECT_EQ(wholeOption("-lsl", "3"), 3);
  EXPECT_EQ(numberOption("-h", "-0.25"), -0.25);
}

}  // namespace
