// Text checks of file fields and value checks of writes.
#include <gtest/gtest.h>

#include <cstring>

#include "ppool/pool.h"
#include "ppool/typechk.h"

// Feeds texts to the check functions and compares both the verdict and the value left in the
// destination. Integer texts run through a table that gives one text to four widths, so a row
// shows where the accepted ranges part. Index, boolean, floating-point and string texts follow,
// with the quoting rules last. The tests share no state.
TEST(PoolTypeCheck, IntegerAndBooleanTexts) {
  struct Case {
    const char* text;
    bool byt, int1, int2, int4;
  } cases[] = {
      {"0", true, true, true, true},         {"+255", true, false, true, true},
      {"256", false, false, true, true},     {"-1", false, true, true, true},
      {"+", false, false, false, false},     {"-128", false, true, true, true},
      {"128", true, false, true, true},      {"+-5", false, false, false, false},
      {"--5", false, false, false, false},   {"4294967296", false, false, false, false},
      {"2147483648", false, false, false, false}, {"-2147483648", false, false, false, true},
      {"32768", false, false, false, true},  {"12abc", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    // No accepted row yields 77, so finding it afterwards proves that nothing was stored.
    unsigned char b = 77;
    signed char i1 = 77;
    short i2 = 77;
    int i4 = 77;
    EXPECT_EQ(check_byt(c.text, &b) == pp_true, c.byt) << c.text;
    EXPECT_EQ(check_int1(c.text, &i1) == pp_true, c.int1) << c.text;
    EXPECT_EQ(check_int2(c.text, &i2) == pp_true, c.int2) << c.text;
    EXPECT_EQ(check_int4(c.text, &i4) == pp_true, c.int4) << c.text;
    // A refused text leaves the destination as it was.
    if (!c.byt) {
      EXPECT_EQ(b, 77) << c.text;
    }
    // For 2147483648, one above the largest int, this shows that no wrapped value such as
    // -2147483648 was stored.
    if (!c.int4) {
      EXPECT_EQ(i4, 77) << c.text;
    }
  }
  unsigned char b = 0;
  ASSERT_TRUE(check_byt("+255", &b));
  EXPECT_EQ(b, 255);
  signed char i1 = 0;
  ASSERT_TRUE(check_int1("-128", &i1));
  EXPECT_EQ(i1, -128);
  int idx = 0;
  EXPECT_TRUE(check_idx("+5", &idx));
  EXPECT_EQ(idx, 5);
  // The sign separates the two index checks: -5 is refused here but accepted as a start index.
  EXPECT_FALSE(check_idx("-5", &idx));
  EXPECT_TRUE(check_start_idx("-5", &idx));
  EXPECT_EQ(idx, -5);
  bool_t v = pp_false;
  EXPECT_TRUE(check_bool("TRUE", &v));
  EXPECT_EQ(v, pp_true);
  EXPECT_TRUE(check_bool("FALSE", &v));
  EXPECT_EQ(v, pp_false);
  EXPECT_FALSE(check_bool("true", &v));
  EXPECT_FALSE(check_bool(nullptr, &v));
}

TEST(PoolTypeCheck, FloatAndStringTexts) {
  double d = 1;
  // A text without a number still passes and stores zero; d starts at 1 so that the store shows.
  EXPECT_TRUE(check_flt15("abc", &d));
  EXPECT_EQ(d, 0.0);
  // Trailing characters are tolerated, unlike 12abc in the integer table: 2.5e3x gives 2500.
  EXPECT_TRUE(check_flt15("2.5e3x", &d));
  EXPECT_EQ(d, 2500.0);
  float f = 0;
  EXPECT_TRUE(check_flt6("0.1", &f));
  EXPECT_EQ(f, 0.1f);
  struct Case {
    const char* text;
    const char* value;  // none: refused
  } cases[] = {
      {"\"abc\"", "abc"}, {"\"\"", ""}, {"\"\"\"two\nlines\"\"\"", "two\nlines"},
      {"\"open", nullptr}, {"close\"", nullptr}, {"\"", nullptr}, {"\"\"\"\"", nullptr}, {"plain", nullptr},
  };
  for (const Case& c : cases) {
    // Starts null because pp_free below also runs for refused texts.
    char* out = nullptr;
    bool ok = check_string(c.text, &out);
    EXPECT_EQ(ok, c.value != nullptr) << c.text;
    if (ok) {
      EXPECT_STREQ(out, c.value);
    }
    pp_free(out);
  }
  EXPECT_TRUE(check_astring(""));
  EXPECT_TRUE(check_astring("plain"));
  EXPECT_TRUE(check_astring("\"both\""));
  // Quotes must stand at both ends or at neither.
  EXPECT_FALSE(check_astring("\"one"));
  EXPECT_FALSE(check_astring(nullptr));
}
