// The in-memory pool: order, unique keys, key length, copies and the type
// check of Get_.
#include <cstring>

#include "pool_test_support.h"

namespace {

// Follows the next pointers from GetFirst() until it meets the GetEnd() node, whose element is not
// read, so an empty list gives an empty vector. The keys come out in list order, which is what the
// tests compare.
std::vector<std::string> Keys(PARAMETER_POOL_LIST& list) {
  std::vector<std::string> keys;
  for (PARAMETER_POOL_LIST::NODE* n = list.GetFirst(); n != list.GetEnd(); n = n->next) keys.push_back(n->element.key);
  return keys;
}

TEST(PoolList, BoolAndByteEntriesGoToTheFront) {
  PARAMETER_POOL_LIST list;
  EXPECT_FALSE(list.Find("x"));
  // A failed Find leaves the cursor on the end node, so GetCurrent() stands for no entry here.
  EXPECT_EQ(list.GetCurrent(), list.GetEnd());
  list.Add_INT_32("alpha", 1, EMPTY_COMMENT_LIST);
  list.Add_BOL("beta", true, EMPTY_COMMENT_LIST);
  list.Add_BYT("gamma", 3, EMPTY_COMMENT_LIST);
  list.Add_FLT_15("delta", 4.0, EMPTY_COMMENT_LIST);
  // alpha goes in first, beta (BOL) before it, gamma (BYT) before beta, and delta (FLT_15) after
  // alpha at the back.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"gamma", "beta", "alpha", "delta"}));
  EXPECT_EQ(list.GetCurrent(), list.GetEnd());

  // A present key is refused, leaving everything as it was and the cursor
  // on the entry; keys differ in case.
  EXPECT_EQ(ErrorText([&] { list.Add_INT_32("alpha", 9, EMPTY_COMMENT_LIST); }), "pool error - key already exists");
  EXPECT_STREQ(list.GetCurrent()->element.key, "alpha");
  // Reading alpha back as 1 shows that the refused Add did not store its 9.
  int alpha = 0;
  list.Get_INT_32("alpha", alpha);
  EXPECT_EQ(alpha, 1);
  list.Add_INT_32("ALPHA", 2, EMPTY_COMMENT_LIST);
  EXPECT_EQ(list.GetCount(), 5);

  ASSERT_TRUE(list.Find("beta"));
  // Removes the entry the cursor is on, so the Find before it has to succeed; hence the ASSERT.
  list.RemoveCurrent();
  EXPECT_EQ(list.GetCurrent(), list.GetEnd());
  EXPECT_FALSE(list.Find("beta"));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"gamma", "alpha", "delta", "ALPHA"}));
}

TEST(PoolList, KeysOfUpTo100Characters) {
  PARAMETER_POOL_LIST list;
  std::string key100(100, 'k');
  std::string key101(101, 'k');
  list.Add_INT_32(key100.c_str(), 1, EMPTY_COMMENT_LIST);
  EXPECT_EQ(ErrorText([&] { list.Add_INT_32(key101.c_str(), 1, EMPTY_COMMENT_LIST); }), "pool error - key too long");
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(PoolList, GetChecksTheTypeAndCopiesDeep) {
  PARAMETER_POOL_LIST list;
  // RANGE takes the first index and the size, not the last index: (2, 2) covers indices 2 and 3.
  ARRAY<double> v(RANGE<int>(2, 2));
  v[2] = 1.5;
  v[3] = 2.5;
  list.Add_FLT_15_V("v", v, COMMENT_LIST("c1", "c2"));
  v[2] = 0;  // the entry holds its own copy
  ARRAY<double> got;
  list.Get_FLT_15_V("v", got);
  ASSERT_EQ(got.GetFirst(), 2);
  ASSERT_EQ(got.GetSize(), 2);
  EXPECT_EQ(got[2], 1.5);
  // Changes only the array that Get_ filled; the entry must still hold 2.5 at index 3 below.
  got[3] = 0;
  ASSERT_TRUE(list.Find("v"));
  const PARAMETER_POOL_ITEM& item = list.GetCurrent()->element;
  // 27 is the type number of an FLT_15_V entry, and the same number selects the stored array in
  // Value<27>().
  EXPECT_EQ(item.type, 27);
  EXPECT_EQ(item.Value<27>()[3], 2.5);
  EXPECT_EQ(item.comments.count, 2);
  EXPECT_STREQ(item.comments.lines[1].data, "c2");

  ARRAY<float> wrong;
  EXPECT_EQ(ErrorText([&] { list.Get_FLT_6_V("v", wrong); }), "pool error - wrong parameter type");
  int missing = 7;
  EXPECT_EQ(ErrorText([&] { list.Get_INT_32("missing", missing); }), "pool error - key not found");
  EXPECT_EQ(missing, 7);

  // A range is read back as a point: x is the first index 5, y the size 10.
  list.Add_INT_32_INT_32_Range("r", RANGE<int>(5, 10), EMPTY_COMMENT_LIST);
  POINT<int> point;
  list.Get_INT_32_INT_32("r", point);
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 10);

  // An empty array still has a first index. Get_ has to turn the target from indices 0 to 3 into
  // size 0 at index 5.
  ARRAY<int> empty(RANGE<int>(5, 0));
  list.Add_INT_32_V("e", empty, EMPTY_COMMENT_LIST);
  VECTOR<int> e_got(RANGE<int>(0, 4));
  list.Get_INT_32_V("e", e_got);
  EXPECT_EQ(e_got.GetFirst(), 5);
  EXPECT_EQ(e_got.GetSize(), 0);
}

TEST(PoolList, GetMatrixKeepsAMatchingBlock) {
  PARAMETER_POOL_LIST list;
  MATRIX<double> m(POINT<int>(0, 0), POINT<int>(1, 1));
  for (int k = 0; k < 4; ++k) m.data[k] = k;
  list.Add_FLT_15_M("m", m, EMPTY_COMMENT_LIST);
  MATRIX<double> target(POINT<int>(0, 0), POINT<int>(1, 1));
  // The target already has the ranges of the entry, so Get_ must fill the block in place; pointers
  // into it stay valid.
  double* block = target.data;
  list.Get_FLT_15_M("m", target);
  EXPECT_EQ(target.data, block);
  EXPECT_EQ(target.data[3], 3.0);
}

TEST(PoolList, EntryCopies) {
  // Declared outside the block so that it outlives the list it is copied from; the checks below
  // read it after that list is gone.
  PARAMETER_POOL_ITEM source;
  {
    PARAMETER_POOL_LIST list;
    ARRAY<TUPLE<STRING> > pairs(RANGE<int>(0, 3));
    pairs[2].a = "x";
    list.Add_STR_STR_V("s", pairs, COMMENT_LIST("note"));
    ASSERT_TRUE(list.Find("s"));
    source = list.GetCurrent()->element;
  }
  PARAMETER_POOL_ITEM target;
  PARAMETER_POOL_LIST ints;
  ints.Add_INT_32("i", 1, EMPTY_COMMENT_LIST);
  ints.Find("i");
  // Gives target an INT_32 value first, so that the next assignment has to replace a value of
  // another type.
  target = ints.GetCurrent()->element;
  target = source;
  EXPECT_EQ(target.type, 38);
  ASSERT_EQ(target.Value<38>().GetSize(), 3);
  target.Value<38>()[2].a = "changed";
  target.comments.lines[0] = "changed";
  EXPECT_STREQ(source.Value<38>()[2].a.data, "x");
  EXPECT_STREQ(source.comments.lines[0].data, "note");

  // A new item holds no value of a known type, and assigning from it throws instead of clearing
  // the target.
  PARAMETER_POOL_ITEM empty;
  EXPECT_EQ(ErrorText([&] { target = empty; }), "case not handled in if or switch block");
}

TEST(PoolList, CommentLists) {
  COMMENT_LIST none;
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(EMPTY_COMMENT_LIST.count, 0);
  EXPECT_EQ(EMPTY_COMMENT_LIST.lines.GetSize(), 0);
  COMMENT_LIST gap;
  gap.SetCommentLines("one", nullptr, "three");
  EXPECT_EQ(gap.count, 2);
  ASSERT_EQ(gap.lines.GetSize(), 2);
  EXPECT_STREQ(gap.lines[0].data, "one");
  EXPECT_STREQ(gap.lines[1].data, "");
}

}  // namespace
