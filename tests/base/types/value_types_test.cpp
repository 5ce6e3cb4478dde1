/*
 * Checks the small value types' defaults, copies and double member names, then the vector
 * functions built on VECTOR. CrossProduct and DotProduct pair elements by storage position,
 * whatever first index each vector has. Mismatched sizes throw a plain text, which ThrownText
 * returns for comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/types/text.h"
#include "base/types/value_types.h"
#include "base/types/vector_math.h"
#include "test_elements.h"

TEST(ValueTypes, DefaultsAreZeroAndCopiesTakeEveryMember) {
  POINT<double> p;
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  DPOINT<float> d;
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
  EXPECT_EQ(d.dy, 0.0f);
  RANGE<int> r;
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.size, 0);
  URANGE<unsigned int> u;
  EXPECT_EQ(u.first, 0u);
  EXPECT_EQ(u.size, 0u);
  INDEX<int, double> idx;
  EXPECT_EQ(idx.index, 0);
  EXPECT_EQ(idx.value, 0.0);
  VECTOR_2D<double> v2;
  EXPECT_EQ(v2.x, 0.0);
  EXPECT_EQ(v2.y, 0.0);
  TUPLE<STRING> texts;
  ASSERT_NE(texts.a.data, nullptr);
  EXPECT_EQ(texts.a.size, 1);
  EXPECT_EQ(texts.b.size, 1);

  DPOINT<double> source(1.0, 2.0, 3.0);
  DPOINT<double> target;
  target = source;
  EXPECT_EQ(target.x, 1.0);
  EXPECT_EQ(target.y, 2.0);
  EXPECT_EQ(target.dy, 3.0);

  // The same members under both names.
  RANGE<float> range(1.5f, 2.0f);
  EXPECT_EQ(range.index, 1.5f);
  EXPECT_EQ(range.value, 2.0f);
  POINT<int> corner(4, 5);
  EXPECT_EQ(corner.a, 4);
  EXPECT_EQ(corner.b, 5);

  // A negative size is stored as given, not clamped to 0.
  RANGE<int> negative(3, -2);
  EXPECT_EQ(negative.size, -2);
  EXPECT_TRUE(RANGE<int>(1, 2) == RANGE<int>(1, 2));
  EXPECT_TRUE(RANGE<int>(1, 2) != RANGE<int>(2, 2));

  TUPLE<STRING> pair(STRING("left"), STRING("right"));
  TUPLE<STRING> pair_copy(pair);
  // Changing the original after the copy shows that the copy has its own text.
  pair.a = "changed";
  EXPECT_STREQ(pair_copy.a.data, "left");
  EXPECT_STREQ(pair_copy.b.data, "right");
}

TEST(VectorMath, CrossProduct) {
  VECTOR<double> r;
  CrossProduct(r, MakeVector(0, {1, 0, 0}), MakeVector(0, {0, 1, 0}));
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 1);
  CrossProduct(r, MakeVector(0, {0, 1, 0}), MakeVector(0, {1, 0, 0}));
  EXPECT_EQ(r[2], -1);

  // By storage position; r takes a's range whatever it held.
  VECTOR<double> held = MakeVector(-5, {9, 9, 9, 9});
  CrossProduct(held, MakeVector(1, {1, 2, 3}), MakeVector(0, {4, 5, 6}));
  EXPECT_EQ(held.GetFirst(), 1);
  EXPECT_EQ(held.GetSize(), 3);
  // The inputs start at 1 and 0, so a's 2 and 3 meet b's 5 and 6: 12 - 15 = -3.
  EXPECT_EQ(held[1], 2 * 6 - 3 * 5);
  EXPECT_EQ(held[2], 3 * 4 - 1 * 6);
  EXPECT_EQ(held[3], 1 * 5 - 4 * 2);

  // The result may be one of the inputs.
  VECTOR<double> a = MakeVector(0, {1, 2, 3});
  // Writing a[0] = -3 before the other components are computed would make a[1] = 3 * 4 - (-3) * 6
  // = 30 instead of 6.
  CrossProduct(a, a, MakeVector(0, {4, 5, 6}));
  EXPECT_EQ(a[0], -3);
  EXPECT_EQ(a[1], 6);
  EXPECT_EQ(a[2], -3);
}

TEST(VectorMath, CrossProductChecksSizesBeforeWriting) {
  VECTOR<double> r = MakeVector(0, {7, 7, 7});
  // Both sizes are wrong here, and the text names a because it is checked first.
  EXPECT_EQ(ThrownText([&] { CrossProduct(r, MakeVector(0, {1, 2}), MakeVector(0, {1})); }),
            "CrossProduct: vector a has not dimension of 3");
  EXPECT_EQ(ThrownText([&] { CrossProduct(r, MakeVector(0, {1, 2, 3}), MakeVector(0, {1, 2, 3, 4})); }),
            "CrossProduct: vector b has not dimension of 3");
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[2], 7);
}

TEST(VectorMath, DotProductAndNorms) {
  // First indices 0 and 5 do not matter: 4 + 10 + 18 = 32.
  EXPECT_EQ(DotProduct(MakeVector(0, {1, 2, 3}), MakeVector(5, {4, 5, 6})), 32.0);
  EXPECT_EQ(DotProduct(VECTOR<double>(), VECTOR<double>()), 0.0);
  EXPECT_EQ(ThrownText([] { DotProduct(MakeVector(0, {1, 2, 3}), MakeVector(0, {1, 2, 3, 4})); }),
            "DotProduct: vectors have different dimensions");
  EXPECT_EQ(Norm(MakeVector(0, {3, 4})), 5.0);
  EXPECT_EQ(Norm(VECTOR<double>()), 0.0);
  VECTOR_3D<double> v;
  v.x = 1;
  v.y = 2;
  v.z = 2;
  EXPECT_EQ(Norm(v), 3.0);
  // Summed from the last element to the first: 1e16 + 1 + 1 keeps the ones
  // only in that order.
  EXPECT_EQ(DotProduct(MakeVector(0, {1e16, 1, 1}), MakeVector(0, {1, 1, 1})), 1e16 + 2);
}
