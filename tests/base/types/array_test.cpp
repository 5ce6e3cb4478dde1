/*
 * Checks how ARRAY and VECTOR manage a storage block together with an index range that need not
 * start at 0. Create, CreateRaw and Resize answer 0 for success, 2 for storage that cannot be had
 * and 3 for a negative size, while failed copies and VECTOR operators throw a text. MakeInts and
 * Values convert between arrays and plain lists, so contents are compared by position and the
 * first index is checked apart. Element types that log or throw on demand show when elements are
 * built and ended; their state is static, so a test sets it before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/types/array.h"
#include "base/types/text.h"
#include "base/types/vector_extremes.h"
#include "test_elements.h"

#include "support/sanitizer.h"
#ifdef IQOV_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Element k of the list lands at index first + k: MakeInts(-4, {42, 43, 44}) fills the indices -4,
// -3 and -2.
ARRAY<int> MakeInts(int first, std::vector<int> values) {
  ARRAY<int> a(RANGE<int>(first, static_cast<int>(values.size())));
  for (size_t k = 0; k < values.size(); ++k) a[first + static_cast<int>(k)] = values[k];
  return a;
}

// Drops the indices, so arrays with different first indices can compare equal. An empty array has
// its last index one below its first, and the loop does not run.
std::vector<int> Values(const ARRAY<int>& a) {
  std::vector<int> out;
  for (int i = a.GetFirst(); i <= a.GetLast(); ++i) out.push_back(a[i]);
  return out;
}

}  // namespace

TEST(Array, ResizeToCurrentRangeKeepsStorageAndRawFlag) {
  ARRAY<int> a;
  ASSERT_EQ(a.CreateRaw(RANGE<int>(4, 3)), 0);
  int* before = a.data;
  // Asking for the range already held is a no-op: the block and the raw flag both stay, so
  // elements that were not constructed are not mistaken for built ones.
  EXPECT_EQ(a.Resize(RANGE<int>(4, 3)), 0);
  EXPECT_EQ(a.data, before);
  EXPECT_TRUE(a.raw);

  ARRAY<int> b = MakeInts(0, {1, 2});
  int* storage = b.data;
  EXPECT_EQ(b.Resize(b.GetRange()), 0);
  EXPECT_EQ(b.data, storage);
  EXPECT_FALSE(b.raw);
}

TEST(Array, NegativeSizeIsRefusedWithResultThree) {
  ARRAY<int> a = MakeInts(2, {7, 8, 9});
  int* storage = a.data;
  // The second RANGE argument is a size, not a last index, so this asks for -1 elements. The
  // refusal comes before any change to storage or range.
  EXPECT_EQ(a.Resize(RANGE<int>(0, -1)), 3);
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.GetFirst(), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{7, 8, 9}));

  ARRAY<int> empty;
  EXPECT_EQ(empty.Create(RANGE<int>(5, -1)), 3);
  EXPECT_EQ(empty.data, nullptr);
  // A refused range is not stored: the first index stays 0, not 5. This differs from a failed
  // allocation or construction, where Create keeps the new range.
  EXPECT_EQ(empty.GetFirst(), 0);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.CreateRaw(RANGE<int>(5, -1)), 3);
  EXPECT_FALSE(empty.raw);
}

TEST(Array, ResizeKeepsStoragePositionsNotIndices) {
  ARRAY<int> a = MakeInts(0, {10, 11, 12, 13, 14});
  // The ranges 0..4 and 10..12 share no index, so matching by index would keep nothing. Position 0
  // moves from index 0 to index 10, and the values 13 and 14 are dropped.
  ASSERT_EQ(a.Resize(RANGE<int>(10, 3)), 0);
  EXPECT_EQ(a.GetFirst(), 10);
  EXPECT_EQ(a.GetLast(), 12);
  EXPECT_EQ(Values(a), (std::vector<int>{10, 11, 12}));

  ARRAY<int> grown = MakeInts(0, {5, 6});
  ASSERT_EQ(grown.Resize(RANGE<int>(0, 4)), 0);
  EXPECT_EQ(grown[0], 5);
  EXPECT_EQ(grown[1], 6);

  ARRAY<POINT<double> > points(RANGE<int>(0, 1));
  points[0] = POINT<double>(1.5, 2.5);
  ASSERT_EQ(points.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(points[0].x, 1.5);
  EXPECT_EQ(points[0].y, 2.5);
  // Positions 1 and 2 are new and hold default-built points, hence the zeros.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(points[i].x, 0.0);
    EXPECT_EQ(points[i].y, 0.0);
  }
}

TEST(Array, EmptyStorageDiffersFromNoStorage) {
  ARRAY<double> a;
  EXPECT_EQ(a.GetPointer(0), nullptr);
  // A size of 0 still allocates a block, so a non-null pointer tells a created empty array from
  // one without storage.
  ASSERT_EQ(a.Create(RANGE<int>(0, 0)), 0);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_NE(a.GetPointer(0), nullptr);
  a.Free();
  EXPECT_EQ(a.GetPointer(0), nullptr);
  EXPECT_EQ(a.GetBase(), nullptr);
  EXPECT_EQ(a.GetFirst(), 0);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetLast(), -1);

  // The last index is first + size - 1, here 7 + 0 - 1 = 6, and -1 for a freed array.
  ARRAY<int> seven(RANGE<int>(7, 0));
  EXPECT_EQ(seven.GetLast(), 6);
}

// An empty block's element pointer must lie inside its allocation: one past
// its end, the leak checker took every long-lived empty array for a leak
// (found by fuzzing). Only a sanitizer build can see it.
TEST(Array, EmptyStorageIsReachableForTheLeakChecker) {
#ifdef IQOV_TEST_ASAN
  // A static pointer is a root for the leak checker, so the array object, and through it the
  // block, counts as reachable while the check runs.
  static ARRAY<double>* held = nullptr;
  held = new ARRAY<double>;
  ASSERT_EQ(held->Create(RANGE<int>(3, 0)), 0);
  // The recoverable check returns nonzero if it finds leaks and lets the process go on, so a
  // failure is reported like any other expectation.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  delete held;
  held = nullptr;
#else
  GTEST_SKIP() << "needs the leak checker of a sanitizer build";
#endif
}

TEST(Array, PointerAccessorsAgreeOnTheFirstElement) {
  ARRAY<int> a = MakeInts(-4, {42, 43, 44});
  // GetPointer(k) acts as data shifted back by k, so indexing it with k gives the first element.
  // GetBase does the same with the array's own first index: data + 4 here, and [-4] leads back to
  // data.
  EXPECT_EQ(&a.GetPointer(1)[1], a.data);
  EXPECT_EQ(&a.GetBase()[-4], a.data);
  EXPECT_EQ(&a.GetPointer(0)[0], a.data);
  EXPECT_EQ(a.GetPointer(-2)[0], 44);  // storage from position 2 on
  EXPECT_EQ(a.GetBase()[-2], 44);
  RANGE<int> r = a.GetRange();
  EXPECT_EQ(r.first, -4);
  EXPECT_EQ(r.size, 3);
}

TEST(Array, AlignedStorageHeaderAndBoundary) {
  ARRAY<char> bytes(RANGE<int>(3, 5));
  ARRAY<double> doubles(RANGE<int>(0, 7));
  ARRAY<STRING> texts(RANGE<int>(1, 2));
  // An array of size 0 is included because its element pointer must meet the same 32-byte
  // boundary.
  ARRAY<char> none(RANGE<int>(0, 0));
  for (const void* p : {static_cast<const void*>(bytes.data), static_cast<const void*>(doubles.data),
                        static_cast<const void*>(texts.data), static_cast<const void*>(none.data)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
  }
  // Four 64-bit words fill the 32 bytes just before the elements. The first holds the element
  // count, 7, not the 56 bytes the doubles take; the others are zero.
  std::uint64_t header[4];
  std::memcpy(header, reinterpret_cast<const char*>(doubles.data) - 32, sizeof header);
  EXPECT_EQ(header[0], 7u);
  EXPECT_EQ(header[1], 0u);
  EXPECT_EQ(header[2], 0u);
  EXPECT_EQ(header[3], 0u);
}

TEST(Array, CopiesAreDeepAndKeepTheFirstIndex) {
  ARRAY<int> source = MakeInts(-3, {1, 2, 3});
  ARRAY<int> copy(source);
  EXPECT_EQ(copy.GetFirst(), -3);
  EXPECT_EQ(Values(copy), Values(source));
  EXPECT_NE(copy.data, source.data);
  // Writing through the copy and reading the source at the same index would expose shared storage.
  copy[-3] = 99;
  EXPECT_EQ(source[-3], 1);

  ARRAY<STRING> names(RANGE<int>(0, 2));
  names[0] = "alpha";
  names[1] = "beta";
  ARRAY<STRING> other;
  // The target has no storage yet, so assignment must create it and copy the texts themselves;
  // copied text pointers would follow the change to names[0].
  other = names;
  names[0] = "changed";
  EXPECT_STREQ(other[0].data, "alpha");
  EXPECT_STREQ(other[1].data, "beta");
  EXPECT_NE(other[1].data, names[1].data);

  // Self-assignment must not release the elements before they have been read.
  other = other;
  EXPECT_STREQ(other[0].data, "alpha");
}

TEST(Array, ElementsAreBuiltInOrderAndEndedLastFirst) {
  Tracked::events().clear();
  {
    ARRAY<Tracked> a(RANGE<int>(0, 3));
    // Ids are given after construction so that the destructor entries can be told apart; the log
    // is then cleared of what building the array wrote.
    for (int i = 0; i < 3; ++i) a[i].id = i + 1;
    Tracked::events().clear();
    a.Free();
    EXPECT_EQ(Tracked::events(), (std::vector<std::string>{"dtor 3", "dtor 2", "dtor 1"}));
  }
  Tracked::events().clear();
  {
    ARRAY<Tracked> raw;
    // Raw storage runs no constructors, so Free must run no destructors either. The log is checked
    // again after the block, which covers the array's own destructor too.
    ASSERT_EQ(raw.CreateRaw(RANGE<int>(0, 3)), 0);
    EXPECT_TRUE(Tracked::events().empty());
    raw.Free();
    EXPECT_FALSE(raw.raw);
  }
  EXPECT_TRUE(Tracked::events().empty());
}

namespace {
struct FailingConstruction {
  static int budget;
  static std::vector<int> ended;
  int serial;
  FailingConstruction() {
    // The test sees the value before the decrement. With a budget of 3, three constructions pass
    // with serials 1, 2 and 3, and the fourth throws; its destructor does not run, so it leaves no
    // entry in ended.
    if (budget-- == 0) throw "no more";
    serial = 3 - budget;
  }
  ~FailingConstruction() { ended.push_back(serial); }
};
int FailingConstruction::budget = 0;
std::vector<int> FailingConstruction::ended;
}  // namespace

TEST(Array, FailedElementConstructionEndsTheBuiltOnes) {
  FailingConstruction::budget = 3;
  FailingConstruction::ended.clear();
  ARRAY<FailingConstruction> a;
  // Three of the six elements get built. They are ended last first, the block is given up, and the
  // element's own exception reaches the caller.
  EXPECT_THROW(a.Create(RANGE<int>(5, 6)), const char*);
  EXPECT_EQ(FailingConstruction::ended, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.GetFirst(), 5);
  EXPECT_EQ(a.GetSize(), 6);
  // The kept range without storage is built anew by Resize.
  FailingConstruction::budget = 100;
  // The range equals the one already held, but there is no storage, so the no-op for an unchanged
  // range must not apply.
  EXPECT_EQ(a.Resize(RANGE<int>(5, 6)), 0);
  EXPECT_NE(a.data, nullptr);
}

TEST(Array, FailedElementAssignmentLeavesTheArrayUnchanged) {
  ARRAY<Bomb> a(RANGE<int>(0, 2));
  a[0].value = 1;
  a[1].value = 2;
  Bomb* storage = a.data;
  Bomb::armed = true;
  // Elements are copied into the new block while the old one is still whole; a throw halfway
  // therefore costs the array nothing.
  EXPECT_THROW(a.Resize(RANGE<int>(0, 5)), const char*);
  // The flag is static and would make later uses of Bomb throw as well.
  Bomb::armed = false;
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[1].value, 2);
}

TEST(Array, StorageThatCannotBeHadGivesResultTwo) {
  const int kBillion = 1 << 30;
  ARRAY<Huge> a;
  EXPECT_EQ(a.Create(RANGE<int>(1, kBillion)), 2);
  EXPECT_EQ(a.data, nullptr);
  // Create keeps the requested range when storage fails, leaving a size without data. Copying such
  // an array tries the same size again, and having no result code to return, it throws.
  EXPECT_EQ(a.GetFirst(), 1);
  EXPECT_EQ(a.GetSize(), kBillion);
  try {
    ARRAY<Huge> copy(a);
    FAIL() << "copy of an unobtainable size succeeded";
  } catch (const char* text) {
    EXPECT_STREQ(text, "ARRAY : can not copy array");
  }

  ARRAY<Huge> raw;
  EXPECT_EQ(raw.CreateRaw(RANGE<int>(0, kBillion)), 2);
  EXPECT_FALSE(raw.raw);

  ARRAY<Huge> small(RANGE<int>(0, 2));
  Huge* storage = small.data;
  // Unlike Create, a failed Resize leaves both the old storage and the old range in place.
  EXPECT_EQ(small.Resize(RANGE<int>(0, kBillion)), 2);
  EXPECT_EQ(small.data, storage);
  EXPECT_EQ(small.GetSize(), 2);
  try {
    ARRAY<Huge> big;
    big.range = RANGE<int>(0, kBillion);  // as left by a failed Create
    small = big;
    FAIL() << "assignment of an unobtainable size succeeded";
  } catch (const char* text) {
    EXPECT_STREQ(text, "ARRAY : can not copy array");
  }
}

TEST(Array, AppendItemsAndArrays) {
  ARRAY<int> a;
  a.append(5);
  EXPECT_EQ(a.GetFirst(), 0);
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0], 5);

  ARRAY<int> b = MakeInts(3, {1, 2});
  ARRAY<int> c = MakeInts(-9, {7, 8, 9});
  // The appended array's first index, -9, plays no part: its elements follow at b's next indices,
  // 5 to 7.
  b.append(c);
  EXPECT_EQ(b.GetFirst(), 3);
  EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 7, 8, 9}));

  // Index 4 is position 1, with value 2. The value must survive even though growing replaces the
  // storage it sits in.
  b.append(b[4]);  // an element of the array itself
  EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 7, 8, 9, 2}));
  ARRAY<int> d = MakeInts(0, {4, 5});
  // Source and target grow together, so the count to append is the size before growth, 2.
  d.append(d);
  EXPECT_EQ(Values(d), (std::vector<int>{4, 5, 4, 5}));

  ARRAY<STRING> words;
  words.append(STRING("x"));
  words.append(words[0]);
  EXPECT_STREQ(words[1].data, "x");
}

TEST(Vector, OperatorsPairByStoragePosition) {
  VECTOR<double> a = MakeVector(1, {1, 2, 3});
  VECTOR<double> b = MakeVector(0, {10, 20, 30});
  // The result takes the first index of the left operand. Position 0 pairs a[1] with b[0], giving
  // 1 + 10 = 11 at index 1; b - a starts at 0 for the same reason.
  VECTOR<double> sum = a + b;
  EXPECT_EQ(sum.GetFirst(), 1);
  EXPECT_EQ(sum[1], 11);
  EXPECT_EQ(sum[3], 33);
  VECTOR<double> diff = b - a;
  EXPECT_EQ(diff.GetFirst(), 0);
  EXPECT_EQ(diff[2], 27);
  a += b;
  EXPECT_EQ(a[2], 22);
  a -= b;
  EXPECT_EQ(a[2], 2);
}

TEST(Vector, SizeMismatchThrowsBeforeAnyChange) {
  struct Case {
    const char* expected;
    // A plain function pointer takes only lambdas without captures, which is why the vectors they
    // use are static.
    void (*op)();
  };
  static VECTOR<double> a, b;
  a = MakeVector(1, {1, 2, 3});
  b = MakeVector(0, {1, 2});
  const Case cases[] = {
      {"VECTOR operator + : vectors have different dimensions", [] { (void)(a + b); }},
      {"VECTOR operator += : vectors have different dimensions", [] { a += b; }},
      {"VECTOR operator - : vectors have different dimensions", [] { (void)(a - b); }},
      {"VECTOR operator -= : vectors have different dimensions", [] { a -= b; }},
      {"VECTOR operator /= : division by 0.0", [] { a /= 0.0; }},
      {"VECTOR operator /= : division by 0.0", [] { a /= -0.0; }},
  };
  // Checking the first and last element after each case proves that the operator threw before it
  // touched a. Negative zero compares equal to 0.0 and is refused too.
  for (const Case& c : cases) {
    EXPECT_EQ(ThrownText(c.op), c.expected);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[3], 3);
  }
}

TEST(Vector, DivisionByNaNPassesTheCheck) {
  VECTOR<double> a = MakeVector(0, {1, -2});
  // NaN compares unequal to 0.0, so the zero check lets it through and the quotients become NaN.
  a /= std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(a[0]));
  EXPECT_TRUE(std::isnan(a[1]));
  VECTOR<double> b = MakeVector(0, {3, 6});
  b /= 3.0;
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
}

TEST(ArrayOfArrays, ResizeCopiesElementArraysDeeply) {
  ARRAY<ARRAY<double> > outer(RANGE<int>(0, 2));
  for (int i = 0; i < 2; ++i) {
    // The inner arrays get different first indices: outer[1] holds 10 at index 2 and 11 at index
    // 3. Resize must carry these ranges along with the values.
    ASSERT_EQ(outer[i].Create(RANGE<int>(i + 1, 2)), 0);
    outer[i][i + 1] = 10.0 * i;
    outer[i][i + 2] = 10.0 * i + 1;
  }
  const double* old_storage[2] = {outer[0].data, outer[1].data};
  ASSERT_EQ(outer.Resize(RANGE<int>(0, 3)), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(outer[i].GetFirst(), i + 1);
    EXPECT_EQ(outer[i].GetSize(), 2);
    EXPECT_EQ(outer[i][i + 1], 10.0 * i);
    EXPECT_EQ(outer[i][i + 2], 10.0 * i + 1);
    // The old and new inner blocks exist at the same time during the resize, so a deep copy is
    // sure to have another address.
    EXPECT_NE(outer[i].data, old_storage[i]);
  }
  EXPECT_EQ(outer[2].data, nullptr);
  EXPECT_EQ(outer[2].GetSize(), 0);
  EXPECT_FALSE(outer[2].raw);

  ARRAY<ARRAY<double> > copy(outer);
  copy[0][1] = -1;
  EXPECT_EQ(outer[0][1], 0.0);
  EXPECT_NE(copy[1].data, outer[1].data);

  ARRAY<double>* before = outer.data;
  EXPECT_EQ(outer.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(outer.data, before);
}

TEST(Vector, MinAndMaxOverTheIndexRange) {
  VECTOR<int> v(RANGE<int>(-2, 5));
  const int values[5] = {4, -7, 9, -7, 9};
  // Index k - 2 maps positions 0..4 to -2..2. A search starting at index 0 would miss the first
  // -7, and the repeated extremes check that duplicates do no harm.
  for (int k = 0; k < 5; ++k) v[k - 2] = values[k];
  EXPECT_EQ(GetMin(v), -7);
  EXPECT_EQ(GetMax(v), 9);
  VECTOR<int> one(RANGE<int>(3, 1));
  one[3] = 12;
  EXPECT_EQ(GetMin(one), 12);
  EXPECT_EQ(GetMax(one), 12);
}
