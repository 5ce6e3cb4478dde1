// Opening pools, the typed reads' refusals with their ALARM lines, the
// access trace, and the pool error classes.
#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <functional>

#include "pool_test_support.h"

namespace {

// Gives these tests their own suite name; the pool files and the captured log come from PoolTest.
// The error class test below needs neither and is a plain TEST.
class PoolRead : public PoolTest {};

// --- error classes ---------------------------------------------------------

TEST(PoolErrors, TextsAndHierarchy) {
  // Each entry throws a default-constructed error, so the text compared is the one the class
  // itself supplies.
  struct {
    std::function<void()> raise;
    const char* text;
  } cases[] = {
      {[] { throw ERROR_PARAMETER_POOL(); }, "parameter pool error"},
      {[] { throw PARAMETER_KEY_NOT_FOUND(); }, "pool error - key not found"},
      {[] { throw PARAMETER_KEY_EXISTS(); }, "pool error - key already exists"},
      {[] { throw PARAMETER_KEY_TOO_LONG(); }, "pool error - key too long"},
      {[] { throw CAN_NOT_OPEN_POOL(); }, "pool error - can not open parameter pool"},
      {[] { throw NO_UPDATE_PERMISSION_FOR_POOL(); },
       "pool error - parameter pool update(): insufficient file permission"},
      {[] { throw CAN_NOT_RENAME_POOL(); }, "pool error - Update() : can not rename parameter file"},
      {[] { throw PARAMETER_OUT_OF_BOUNDS(); }, "pool error - parameter value out of bounds"},
      {[] { throw WRONG_PARAMETER_TYPE(); }, "pool error - wrong parameter type"},
      {[] { throw INVALID_PARAMETER_VALUE(); }, "pool error - no or invalid parameter value in file"},
      {[] { throw CORRUPTED_PARAMETER_POOL(); }, "pool error - corrupted parameter pool file"},
  };
  for (auto& c : cases) {
    // Only the common base is caught: a class that did not derive from ERROR_PARAMETER_POOL would
    // escape the loop and fail the test.
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const ERROR_PARAMETER_POOL& error) {
      EXPECT_STREQ(error.GetText(), c.text);
      // A handler that knows only ERROR_EXCEPTION has to get the same text as one for pool errors.
      const ERROR_EXCEPTION& base = error;
      EXPECT_STREQ(base.GetText(), c.text);
    }
  }
  // Siblings: a handler for one kind does not take another.
  bool wrong_caught_as_not_found = false;
  // The inner handler would run only if WRONG_PARAMETER_TYPE derived from PARAMETER_KEY_NOT_FOUND.
  // The outer one takes the error otherwise, so that the flag can be checked.
  try {
    try {
      throw WRONG_PARAMETER_TYPE();
    } catch (const PARAMETER_KEY_NOT_FOUND&) {
      wrong_caught_as_not_found = true;
    }
  } catch (const ERROR_PARAMETER_POOL&) {
  }
  EXPECT_FALSE(wrong_caught_as_not_found);
}

// --- opening ---------------------------------------------------------------

TEST_F(PoolRead, DirectoryIsRefused) {
  EXPECT_EQ(ErrorText([&] { PARAMETER_POOL pool(dir.path().c_str()); }), "pool error - can not open parameter pool");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"parameter file " + dir.path() + " is a directory!"});
}

TEST_F(PoolRead, MissingPoolIsRefusedAndNotCreated) {
  std::string missing = File("missing.pool");
  EXPECT_EQ(ErrorText([&] { PARAMETER_POOL pool(missing.c_str()); }), "pool error - can not open parameter pool");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"can not open parameter file " + missing});
  // Opening for reading must leave no empty file behind, or a mistyped path would look like a
  // valid pool the next time.
  EXPECT_FALSE(testsupport::fileExists(missing));
  // The update object makes a new output pool.
  { PARAMETER_POOL_READ_WRITE_CHANGE out(missing.c_str()); }
  EXPECT_TRUE(testsupport::fileExists(missing));
  EXPECT_EQ(Read("missing.pool"), "");
}

TEST_F(PoolRead, ReadOnlyPoolIsReadButNotUpdated) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  std::string path = Pool("k INT_32 4\n");
  chmod(path.c_str(), 0444);
  PARAMETER_POOL in(path.c_str());
  // Opening a pool for reading succeeds without write permission and only records that in
  // writable; it is the update object that refuses the file.
  EXPECT_FALSE(in.writable);
  int k = 0;
  in.Read_INT_32("k", k);
  EXPECT_EQ(k, 4);
  // Drops what was logged so far, the trace line of the read included, so that the next check sees
  // only the refused update.
  LogLines();
  EXPECT_EQ(ErrorText([&] { PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str()); }),
            "pool error - can not open parameter pool");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"can not open pool file for update " + path});
}

TEST_F(PoolRead, FileNamesAndClose) {
  std::string path = Pool("", "c.pool");
  PARAMETER_POOL pool(path.c_str());
  // true gives the name without its directory, false the path as it was passed to the constructor.
  EXPECT_STREQ(pool.GetFileName(true).data, "c.pool");
  EXPECT_STREQ(pool.GetFileName(false).data, path.c_str());
  // The form that fills the caller's text.
  STRING name("old");
  pool.GetFileName(name, true);
  EXPECT_STREQ(name.data, "c.pool");
  pool.GetFileName(name, false);
  EXPECT_STREQ(name.data, path.c_str());
  // Close empties the full path but keeps the short name, so the pool can still be named
  // afterwards. A read then fails with "algorithm error", which is none of the pool error texts,
  // and logs its own ALARM line.
  pool.Close();
  EXPECT_STREQ(pool.GetFileName(false).data, "");
  EXPECT_STREQ(pool.GetFileName(true).data, "c.pool");
  int k;
  LogLines();
  EXPECT_EQ(ErrorText([&] { pool.Read_INT_32("k", k); }), "algorithm error");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"No file pointer given for parameter pool"});
}

// The programs that handle several beams keep one pool per beam in an
// array, sized first and opened afterwards.
TEST_F(PoolRead, ArraysOfPoolsAreSizedAndThenOpened) {
  Pool("k INT_32 1\n", "a.pool");
  Pool("k INT_32 2\n", "b.pool");
  ARRAY<PARAMETER_POOL> pools;
  // One pool, index 0, not opened yet; Resize returns 0 when it succeeds.
  ASSERT_EQ(pools.Resize(RANGE<int>(0, 1)), 0);
  // Set before the pool is opened, so that the next Resize has a setting to carry over that
  // differs from a new pool's.
  pools[0].SetNotFoundLevel(DEBUG);
  ASSERT_EQ(pools.Resize(RANGE<int>(0, 2)), 0);  // carries the unopened pool over
  EXPECT_EQ(pools[0].not_found_level, DEBUG);
  pools[0].Open(File("a.pool").c_str());
  pools[1].Open(File("b.pool").c_str());
  int a = 0, b = 0;
  pools[0].Read_INT_32("k", a);
  pools[1].Read_INT_32("k", b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  // An open pool is never copied.
  EXPECT_EQ(ErrorText([&] { pools.Resize(RANGE<int>(0, 3)); }), "fct or algorithm not implemented");
  EXPECT_EQ(pools.GetSize(), 2);
  pools[1].Read_INT_32("k", b);
  EXPECT_EQ(b, 2);
}

// --- lookups, trace and not-found level -------------------------------------

TEST_F(PoolRead, TraceLineForEachSuccessfulReadOnly) {
  PARAMETER_POOL in(Pool("k INT_32 5\nf FLT_6 1.0\n").c_str());
  // LogLines returns the lines logged since the last call and forgets them, so a call whose result
  // is dropped clears what opening the pool logged. LogTexts uses up the lines too: the TRACE line
  // checked below is not seen again by the later LogLines.
  LogLines();
  int k = 0;
  in.Read_INT_32("k", k);
  EXPECT_EQ(LogTexts("TRACE"), std::vector<std::string>{"PP.Read p.pool k INT_32"});
  // The key exists but has another type. Only the ALARM line may follow: a trace line for a
  // refused read would make two.
  EXPECT_EQ(ErrorText([&] { in.Read_INT_32("f", k); }), "pool error - wrong parameter type");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "ALARM : pooltest : parameter pool: parameter key >> f << type INT_32 expected");
}

TEST_F(PoolRead, MissingKeys) {
  PARAMETER_POOL in(Pool("k INT_32 5\n").c_str());
  LogLines();
  // KeyExists is the quiet way to ask: it neither throws nor logs for a missing key, while GetType
  // does both.
  EXPECT_FALSE(in.KeyExists("x"));
  EXPECT_TRUE(LogLines().empty());
  EXPECT_EQ(ErrorText([&] { in.GetType("x"); }), "pool error - key not found");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"parameter pool: parameter key >> x << not found"});
  // Changes only the level of the log line; the missing key is still an error that the caller has
  // to catch.
  in.SetNotFoundLevel(DEBUG);
  int x;
  EXPECT_EQ(ErrorText([&] { in.Read_INT_32("x", x); }), "pool error - key not found");
  EXPECT_EQ(LogTexts("DEBUG"), std::vector<std::string>{"parameter pool: parameter key >> x << not found"});
  in.SetTraceLevel(INFO);
  in.Read_INT_32("k", x);
  // Level names are padded to five characters in the log, hence the blank after INFO. The trace
  // text is the same as at level TRACE.
  EXPECT_EQ(LogTexts("INFO "), std::vector<std::string>{"PP.Read p.pool k INT_32"});
}

// --- refusals --------------------------------------------------------------

struct REFUSAL {
  const char* entry;  // the pool file
  // A std::function, so that readers of different value types fit into one table.
  std::function<void(PARAMETER_POOL&)> read;
  const char* error;  // GetText of the thrown error
  const char* alarm;  // the ALARM text after "parameter pool: parameter key >> k"
};

// Wraps a typed read in a call that needs only the pool. T is deduced from the member pointer,
// except for an overloaded method such as Read_INT_32_INT_32, where the table names it. The value
// read is local and dropped, since only the refusal counts, and the key is fixed, so each table
// entry has to call its key k.
template <class T>
std::function<void(PARAMETER_POOL&)> Reads(void (PARAMETER_POOL::*read)(const char*, T&)) {
  return [read](PARAMETER_POOL& pool) {
    T value;
    (pool.*read)("k", value);
  };
}

const char* const kInvalid = "pool error - no or invalid parameter value in file";
const char* const kBounds = "pool error - parameter value out of bounds";
// The text of the base class. The table expects it where the layout is broken, such as a missing
// type, brace or element, and kInvalid where a value or range is missing or malformed.
const char* const kPool = "parameter pool error";
// Not a pool error text: it is expected when a vector or matrix declares a negative size, as in
// "INT_32_V 0 -1".
const char* const kMemory = "not enough memory";

TEST_F(PoolRead, RefusedValuesAndBlocks) {
  typedef PARAMETER_POOL P;
  // Ranges in the entries are first index and size, so "INT_32_V 0 2" with one element lacks index
  // 1. "2147483647 2" would end at 2147483648, one past the largest INT_32. The matrix of 100000
  // by 100000 has to be reported as 10000000000 elements, a product that does not fit into 32
  // bits. Some alarms name the block type differently from the file, such as FLT_8_V for FLT_15_V;
  // the texts are compared exactly.
  const REFUSAL cases[] = {
      {"k\n", Reads(&P::Read_INT_32), kPool, " << no type information found"},
      {"k INT_32\n", Reads(&P::Read_INT_32), kInvalid, " << no parameter value in file"},
      {"k BOL true\n", Reads(&P::Read_BOL), kInvalid, " << read value is : true but TRUE or FALSE are expected"},
      {"k BYT 256\n", Reads(&P::Read_BYT), kBounds, " << read value is : 256 (value is out of range) BYT expected"},
      {"k BYT -1\n", Reads(&P::Read_BYT), kInvalid, " << read value is : -1 BYT (unsigned) value expected"},
      {"k INT_8 128\n", Reads(&P::Read_INT_8), kBounds,
       " << read value is : 128 (value is out of range) INT_8 expected"},
      {"k INT_16 1.5E3\n", Reads(&P::Read_INT_16), kInvalid,
       " << read value is : 1.5E3 INT_16 (no floating) value expected"},
      {"k INT_16 1.5\n", Reads(&P::Read_INT_16), kInvalid,
       " << read value is : 1.5 INT_16 (no additional character) value expected"},
      {"k INT_16 12a\n", Reads(&P::Read_INT_16), kInvalid,
       " << read value is : 12a INT_16 (no additional character) value expected"},
      // Whole tokens: a sign inside is no number, and overflow is refused.
      {"k INT_32 5-3\n", Reads(&P::Read_INT_32), kInvalid,
       " << read value is : 5-3 INT_32 (no additional character) value expected"},
      {"k INT_32 2147483648\n", Reads(&P::Read_INT_32), kBounds,
       " << read value is : 2147483648 (value is out of range) INT_32 expected"},
      {"k INT_64 -9223372036854775809\n", Reads(&P::Read_INT_64), kBounds,
       " << read value is : -9223372036854775809 (value is out of range) INT_64 expected"},
      {"k FLT_6 3.5E38\n", Reads(&P::Read_FLT_6), kBounds,
       " << read value is : 3.5E38 (value is out of range) FLT_6 expected"},
      {"k FLT_15 1E309\n", Reads(&P::Read_FLT_15), kBounds,
       " << read value is : 1E309 (value is out of range) FLT_15 expected"},
      {"k FLT_15 abc\n", Reads(&P::Read_FLT_15), kInvalid, " << read value is : abc FLT_15 (number) value expected"},
      {"k FLT_6 1.5x\n", Reads(&P::Read_FLT_6), kInvalid, " << read value is : 1.5x FLT_6 (number) value expected"},
      {"k CPL_6 1.0\n", Reads(&P::Read_CPL_6), kInvalid, " << no imaginary part in CPL_6"},
      {"k INT_32_INT_32 1\n", Reads<POINT<int> >(&P::Read_INT_32_INT_32), kPool, " << no second coordinate"},
      {"k IDX_FLT_6 1\n", Reads(&P::Read_IDX_FLT_6), kPool, " << no value"},
      {"k STR_STR \"a\"\n", Reads(&P::Read_STR_STR), kInvalid,
       " << no correct string tuple format (missing >>\"<< ?)"},
      {"k INT_32_V 0\n", Reads(&P::Read_INT_32_V), kInvalid, " << no correct range for VECTOR or MATRIX"},
      {"k INT_32_M 0 1\n", Reads(&P::Read_INT_32_M), kInvalid, " << no correct range for MATRIX"},
      {"k INT_32_V 0 -1\n{\n}\n", Reads(&P::Read_INT_32_V), kMemory, " << not enough memory to create ARRAY"},
      {"k FLT_15_M 0 -2 0 1\n", Reads(&P::Read_FLT_15_M), kMemory, " << not enough memory to create ARRAY"},
      // Declared sizes are checked before storage is allocated (found by
      // fuzzing): indices past INT_32, and more elements than the rest of the
      // file could hold at a line each.
      {"k INT_32_V 2147483647 2\n", Reads(&P::Read_INT_32_V), kInvalid, " << no correct range for VECTOR or MATRIX"},
      {"k FLT_6_V 0 100000000\n {\n 1\n }\n", Reads(&P::Read_FLT_6_V), kPool,
       " << 100000000 elements declared, more than the rest of the file holds"},
      {"k FLT_15_M 0 100000 0 100000\n {\n {\n 1\n }\n }\n", Reads(&P::Read_FLT_15_M), kPool,
       " << 10000000000 elements declared, more than the rest of the file holds"},
      {"k INT_32_V 0 1\n", Reads(&P::Read_INT_32_V), kPool, " << no { due to end of file"},
      {"k FLT_6_V 0 1\n 1.0\n }\n", Reads(&P::Read_FLT_6_V), kPool, " << { expected instead of 1.0 for FLT_4_V"},
      {"k FLT_15_V 0 1\n\n", Reads(&P::Read_FLT_15_V), kPool, " << { expected for FLT_8_V"},
      {"k INT_32_V 0 2\n {\n 1\n", Reads(&P::Read_INT_32_V), kPool, " << no value for index 1 due to end of file"},
      {"k INT_32_V 0 2\n {\n 1\n\n", Reads(&P::Read_INT_32_V), kPool, " << no value for index 1"},
      {"k INT_32_V 0 1\n {\n 1\n", Reads(&P::Read_INT_32_V), kPool, " << no } due to end of file"},
      {"k INT_32_V 0 1\n {\n 1\n\n", Reads(&P::Read_INT_32_V), kPool, " << no } at end of INT_32_V"},
      // Count 3, two elements: the closing brace is taken for the third.
      {"k INT_32_V 0 3\n {\n 1\n 2\n }\n", Reads(&P::Read_INT_32_V), kInvalid,
       " << read value is : } INT_32 (no additional character) value expected"},
      // More elements than the count: refused for every vector type.
      {"k INT_32_V 0 1\n {\n 1\n 2\n }\n", Reads(&P::Read_INT_32_V), kPool, " << } expected instead of 2 for INT_32_V"},
      {"k STR_V 0 1\n {\n a\n b\n }\n", Reads(&P::Read_STR_V), kPool, " << STR_V length does not match entry count"},
      {"k IDX_INT_32_V 0 1\n {\n 1 2\n 3 4\n }\n", Reads(&P::Read_IDX_INT_32_V), kPool,
       " << } expected instead of 3 for IDX_INT_32_V"},
      {"k BYT_M 0 1 0 1\n {\n {\n 1\n }\n", Reads(&P::Read_BYT_M), kPool, " << no } due to end of file"},
      {"k BYT_M 0 1 0 1\n {\n {\n 1\n }\n x\n", Reads(&P::Read_BYT_M), kPool, " << } expected instead of x for BYT_M"},
      {"k BYT_M 0 1 0 1\n x\n", Reads(&P::Read_BYT_M), kPool, " << { expected instead of x for BYT_M"},
      {"k FLT_15_M 0 1 0 1\n {\n {\n 1\n 2\n }\n }\n", Reads(&P::Read_FLT_15_M), kPool,
       " << } expected instead of 2 for FLT_8_V"},
  };
  for (const REFUSAL& c : cases) {
    // Each case writes its entry to the same default file and opens it with a new pool object, so
    // nothing read for one case reaches the next.
    PARAMETER_POOL pool(Pool(c.entry).c_str());
    // Clears the log after opening, so that only lines of the read itself are compared.
    LogLines();
    EXPECT_EQ(ErrorText([&] { c.read(pool); }), c.error) << c.entry;
    std::vector<std::string> lines = LogLines();
    // The full list of lines is compared, not just searched: a refusal logs exactly one ALARM
    // line, with no trace line and no second alarm from an outer parser.
    std::vector<std::string> expected{std::string("ALARM : pooltest : parameter pool: parameter key >> k") +
                                      c.alarm};
    EXPECT_EQ(lines, expected) << c.entry;
  }
}

// The declared-size check refuses only what the file cannot hold: blocks
// beyond its small-block allowance, laid out as tightly as a pool can be
// (one digit and a line end per element, no line end after the last brace),
// are read, and one element short keeps the element parser's message.
TEST_F(PoolRead, LargeBlocksAtTheirTightestLayoutAreRead) {
  const int count = 70000;
  std::string elements;
  for (int i = 0; i < count; ++i) elements += "7\n";
  // Each element takes two bytes, a digit and its line end, so the block holds 140000 bytes of
  // elements for 70000 declared. A size check that assumed more than two bytes per element would
  // refuse it.
  PARAMETER_POOL in(Pool("v INT_32_V 0 70000\n{\n" + elements + "}").c_str());
  ARRAY<int> v;
  in.Read_INT_32_V("v", v);
  ASSERT_EQ(v.GetSize(), count);
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[count - 1], 7);

  std::string rows;
  // 600 characters of elements are 300 values, one matrix row; 300 such rows give 90000 elements,
  // each row with braces of its own.
  for (int r = 0; r < 300; ++r) rows += "{\n" + elements.substr(0, 600) + "}\n";
  // Uses a second file name because the first pool is still open on the default one.
  PARAMETER_POOL square(Pool("m BYT_M 0 300 0 300\n{\n" + rows + "}", "m.pool").c_str());
  MATRIX<unsigned char> m;
  square.Read_BYT_M("m", m);
  EXPECT_EQ(m.GetRowRange().size, 300);
  EXPECT_EQ(m.GetColumnRange().size, 300);

  // Without its first two characters the text holds 69999 elements for 70000 declared. The size
  // check has to let this through, since the braces also take up room in the file. The closing
  // brace is then parsed as the last element, which gives the message about an invalid value.
  PARAMETER_POOL short_block(
      Pool("v INT_32_V 0 70000\n{\n" + elements.substr(2) + "}\n", "short.pool").c_str());
  LogLines();
  EXPECT_EQ(ErrorText([&] { short_block.Read_INT_32_V("v", v); }), kInvalid);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"ALARM : pooltest : parameter pool: parameter key >> v << read "
                                                 "value is : } INT_32 (no additional character) value expected"});
}

TEST_F(PoolRead, BlocksEndingAtTheLastIndexAreRead) {
  // The vector starts at 2147483646 with size 2, so its last index is 2147483647, the largest
  // INT_32. The index after it can't be represented: a loop that counts an int up to first + size
  // would overflow here. The matrix has the same row range and a single column at 2147483647.
  PARAMETER_POOL in(Pool("v INT_32_V 2147483646 2\n{\n1\n2\n}\n"
                         "m INT_32_M 2147483646 2 2147483647 1\n{\n{\n3\n}\n{\n4\n}\n}\n")
                        .c_str());
  ARRAY<int> v;
  in.Read_INT_32_V("v", v);
  ASSERT_EQ(v.GetSize(), 2);
  EXPECT_EQ(v[2147483646], 1);
  EXPECT_EQ(v[2147483647], 2);
  MATRIX<int> m;
  in.Read_INT_32_M("m", m);
  ASSERT_EQ(m.GetRowRange().size, 2);
  ASSERT_EQ(m.GetColumnRange().size, 1);
  // Takes the first column index, then the first row index, the reverse of the order in the file.
  // The pointers it returns are indexed by row and then column, with the file's own indices.
  int** rows = m.GetNumRecMatrix(2147483647, 2147483646);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[2147483646][2147483647], 3);
  EXPECT_EQ(rows[2147483647][2147483647], 4);
}

TEST_F(PoolRead, AcceptedNumbers) {
  // Values at the limits, as counterparts to the refused ones: BYT 255 against 256, INT_8 -128
  // against 128. 3.5E38 is too large for FLT_6 but is accepted as FLT_15. A leading plus sign is
  // allowed for BYT, though a minus sign is not.
  PARAMETER_POOL in(Pool("b1 BYT 255\nb2 BYT +7\ni8 INT_8 -128\nf FLT_6 3.40282347E+38\nd FLT_15 3.5E38\n"
                         "n FLT_15 nan\ni64 INT_64 -9223372036854775808\n")
                        .c_str());
  unsigned char b = 0;
  in.Read_BYT("b1", b);
  EXPECT_EQ(b, 255);
  in.Read_BYT("b2", b);
  EXPECT_EQ(b, 7);
  char c = 0;
  in.Read_INT_8("i8", c);
  EXPECT_EQ(c, -128);
  float f = 0;
  in.Read_FLT_6("f", f);
  EXPECT_EQ(f, 3.40282347e38f);
  double d = 0;
  in.Read_FLT_15("d", d);
  EXPECT_EQ(d, 3.5e38);
  in.Read_FLT_15("n", d);
  // Only a NaN differs from itself.
  EXPECT_NE(d, d);
  long long ll = 0;
  in.Read_INT_64("i64", ll);
  // Written as a difference because 9223372036854775808 without its sign does not fit into long
  // long.
  EXPECT_EQ(ll, -9223372036854775807LL - 1);
}

// The programs run with the invalid-operation trap on: a "nan" entry is
// read without an ordered comparison, which would trap.
TEST_F(PoolRead, NotANumberUnderFloatingPointTraps) {
  PARAMETER_POOL in(Pool("n FLT_15 nan\nf FLT_6 -nan\n").c_str());
  double d = 0;
  float f = 0;
  // Remembers the traps that were on, so the test can put them back. The floating-point
  // environment belongs to the thread and would otherwise carry over into later tests.
  const int traps = fegetexcept();
  // From here until the traps are turned off, an invalid operation raises SIGFPE and ends the test
  // program instead of failing one check. So only the two reads run in between, one for double and
  // one for float, and the checks come after.
  feenableexcept(FE_INVALID);
  in.Read_FLT_15("n", d);
  in.Read_FLT_6("f", f);
  // feenableexcept only adds traps, so all are turned off first and then the remembered ones
  // turned on again.
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(traps);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_TRUE(std::isnan(f));
}

TEST_F(PoolRead, FailedReadsLeaveScalarsAndFillVectorsPartly) {
  PARAMETER_POOL in(Pool("k INT_32 x\nc CPL_15 2.5\nv INT_32_V 3 3\n {\n 1\n 2\n y\n }\n").c_str());
  // Starts with a value the file does not contain, so that a read that stored something before
  // failing would show.
  int k = 42;
  EXPECT_NE(ErrorText([&] { in.Read_INT_32("k", k); }), "");
  EXPECT_EQ(k, 42);
  // A complex number is not all or nothing: the real part 2.5 is stored before the missing
  // imaginary part is noticed, and the imaginary part keeps its old 9. After a failed read the
  // caller must not take the value as unchanged.
  COMPLEX<double> c(0, 9);
  EXPECT_NE(ErrorText([&] { in.Read_CPL_15("c", c); }), "");
  EXPECT_EQ(c.re, 2.5);
  EXPECT_EQ(c.im, 9);
  // The array gets its declared range, indices 3 to 5, before the elements are parsed. 1 and 2 are
  // stored at 3 and 4, and "y" fails at index 5. The new size therefore does not tell the caller
  // that the read succeeded; only the absence of an error does.
  ARRAY<int> v;
  EXPECT_NE(ErrorText([&] { in.Read_INT_32_V("v", v); }), "");
  ASSERT_EQ(v.GetFirst(), 3);
  ASSERT_EQ(v.GetSize(), 3);
  EXPECT_EQ(v[3], 1);
  EXPECT_EQ(v[4], 2);
}

}  // namespace
