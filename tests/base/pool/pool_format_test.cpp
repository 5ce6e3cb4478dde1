// The pool text format: every value type written and read back, the written
// layout byte for byte, and the reader's line and key rules.
#include <cmath>
#include <cstring>
#include <functional>

#include "pool_test_support.h"

namespace {

typedef PARAMETER_POOL_READ_WRITE_CHANGE RWC;

// --- equality of pool values ---------------------------------------------

template <class T>
bool Same(const T& a, const T& b) {
  // Fallback for plain values: floating-point numbers have to match exactly, so a round trip that
  // loses a digit counts as a difference. NaN would never equal itself here.
  return a == b;
}
bool Same(const STRING& a, const STRING& b) { return std::strcmp(a.data, b.data) == 0; }
template <class T>
bool Same(const COMPLEX<T>& a, const COMPLEX<T>& b) {
  return a.re == b.re && a.im == b.im;
}
template <class T>
bool Same(const POINT<T>& a, const POINT<T>& b) {
  return a.x == b.x && a.y == b.y;
}
template <class T>
bool Same(const RANGE<T>& a, const RANGE<T>& b) {
  return a.first == b.first && a.size == b.size;
}
template <class T>
bool Same(const INDEX<int, T>& a, const INDEX<int, T>& b) {
  return a.index == b.index && a.value == b.value;
}
bool Same(const TUPLE<STRING>& a, const TUPLE<STRING>& b) { return Same(a.a, b.a) && Same(a.b, b.b); }
// Must stay below the overloads for the element types. Same(a[i], b[i]) finds those declared
// before this template, and argument-dependent lookup does not reach into this unnamed namespace
// for later ones. Placed higher, the elements would go to the == fallback.
template <class T>
bool Same(const ARRAY<T>& a, const ARRAY<T>& b) {
  // The first index is part of the value: equal elements starting at 0 and at 1 are different
  // arrays.
  if (a.GetFirst() != b.GetFirst() || a.GetSize() != b.GetSize()) return false;
  for (int i = a.GetFirst(); i <= a.GetLast(); ++i) {
    if (!Same(a[i], b[i])) return false;
  }
  return true;
}
template <class T>
bool Same(const MATRIX<T>& a, const MATRIX<T>& b) {
  // The ranges come first because the loop below takes its length from a alone and would run past
  // a smaller b.
  if (!(a.GetColumnRange() == b.GetColumnRange()) || !(a.GetRowRange() == b.GetRowRange())) return false;
  for (int k = 0; k < a.Width() * a.Height(); ++k) {
    if (!Same(a.data[k], b.data[k])) return false;
  }
  return true;
}

// --- values --------------------------------------------------------------

template <class T>
ARRAY<T> Vector(int first, std::initializer_list<T> elements) {
  // RANGE takes first index and size, not first and last: first 3 with two elements gives the
  // indices 3 and 4. An empty list gives a size of 0 that still carries the first index.
  ARRAY<T> v(RANGE<int>(first, static_cast<int>(elements.size())));
  int i = first;
  for (const T& e : elements) v[i++] = e;
  return v;
}

// Rows from first_row, columns from first_column, row-major elements.
template <class T>
MATRIX<T> Matrix(int first_column, int first_row, int width, int height, std::initializer_list<T> elements) {
  // The corners are inclusive and name the column before the row: first_column 3 and width 2 end
  // at column 4.
  MATRIX<T> m(POINT<int>(first_column, first_row), POINT<int>(first_column + width - 1, first_row + height - 1));
  int k = 0;
  // The list must have exactly width * height elements, since its length alone drives this loop.
  for (const T& e : elements) m.data[k++] = e;
  return m;
}

// Hides the value type behind two function objects, so that cases of different types fit into one
// vector. write puts the value into a pool, read_back_same reads it through another pool object
// and compares.
struct ROUND_TRIP {
  std::string key;
  int type_id;
  std::function<void(RWC&)> write;
  std::function<bool(PARAMETER_POOL&)> read_back_same;
};

// T is deduced from the value and from both member pointers, so a Change and a Read method of
// different types do not compile together. The value needs exactly that type too: a plain -32768
// is an int and would conflict with Change_INT_16, hence the casts in the list below.
template <class T>
ROUND_TRIP Case(const char* key, int type_id, const T& value,
                void (RWC::*change)(const char*, const T&, const COMMENT_LIST&),
                void (PARAMETER_POOL::*read)(const char*, T&)) {
  // [=] copies the object that value refers to; the temporaries passed in AllTypes are gone before
  // the function objects run. Of key just the pointer is copied here, so the text must outlive the
  // case, as a string literal does.
  return ROUND_TRIP{key, type_id, [=](RWC& pool) { (pool.*change)(key, value, EMPTY_COMMENT_LIST); },
                    [=](PARAMETER_POOL& pool) {
                      T got;
                      (pool.*read)(key, got);
                      return Same(got, value);
                    }};
}

typedef COMPLEX<float> CF;
typedef COMPLEX<double> CD;
typedef TUPLE<STRING> SS;

// One value of every type, each with something a careless writer or reader
// would lose: signs, extreme values, full precision, first indices other
// than 0, quotes and blanks in texts. The float parts of the pair, index and
// complex types carry 7 (float) or 16 (double) significant digits, the
// precision they are written with.
std::vector<ROUND_TRIP> AllTypes() {
  // The entries must stay in type_id order without gaps, because the test expects entry k to have
  // type_id k + 1. The smallest int is written as -2147483647 - 1: 2147483648 does not fit an int,
  // so its negative would have a wider type and not match Change_INT_32.
  return {
      Case("bol", 1, true, &RWC::Change_BOL, &PARAMETER_POOL::Read_BOL),
      Case("byt", 2, static_cast<unsigned char>(255), &RWC::Change_BYT, &PARAMETER_POOL::Read_BYT),
      Case("int_8", 3, static_cast<char>(-128), &RWC::Change_INT_8, &PARAMETER_POOL::Read_INT_8),
      Case("int_16", 4, static_cast<short>(-32768), &RWC::Change_INT_16, &PARAMETER_POOL::Read_INT_16),
      Case("int_32", 5, -2147483647 - 1, &RWC::Change_INT_32, &PARAMETER_POOL::Read_INT_32),
      Case("int_64", 6, 9223372036854775807LL, &RWC::Change_INT_64, &PARAMETER_POOL::Read_INT_64),
      Case("flt_6", 7, 0.1f, &RWC::Change_FLT_6, &PARAMETER_POOL::Read_FLT_6),
      Case("flt_15", 8, -1.0 / 3.0, &RWC::Change_FLT_15, &PARAMETER_POOL::Read_FLT_15),
      Case("str", 9, STRING("say \"hi\"  twice "), &RWC::Change_STR, &PARAMETER_POOL::Read_STR),
      Case("cpl_6", 10, CF(1.5f, -2.25e-3f), &RWC::Change_CPL_6, &PARAMETER_POOL::Read_CPL_6),
      Case("cpl_15", 11, CD(0.1, -1e300), &RWC::Change_CPL_15, &PARAMETER_POOL::Read_CPL_15),
      Case("i32i32", 12, POINT<int>(-7, 2147483647), &RWC::Change_INT_32_INT_32,
           &PARAMETER_POOL::Read_INT_32_INT_32),
      Case("i64i64", 13, POINT<long long>(-9223372036854775807LL, 5), &RWC::Change_INT_64_INT_64,
           &PARAMETER_POOL::Read_INT_64_INT_64),
      Case("f6f6", 14, POINT<float>(1234.5f, -0.125f), &RWC::Change_FLT_6_FLT_6, &PARAMETER_POOL::Read_FLT_6_FLT_6),
      Case("f15f15", 15, POINT<double>(0.1, 6378137.0), &RWC::Change_FLT_15_FLT_15,
           &PARAMETER_POOL::Read_FLT_15_FLT_15),
      Case("idx_i32", 16, INDEX<int, int>(-3, 4), &RWC::Change_IDX_INT_32, &PARAMETER_POOL::Read_IDX_INT_32),
      Case("idx_f6", 17, INDEX<int, float>(9, 2.5f), &RWC::Change_IDX_FLT_6, &PARAMETER_POOL::Read_IDX_FLT_6),
      Case("idx_f15", 18, INDEX<int, double>(0, 0.25), &RWC::Change_IDX_FLT_15, &PARAMETER_POOL::Read_IDX_FLT_15),
      Case("str_str", 19, SS(STRING("a b"), STRING("")), &RWC::Change_STR_STR, &PARAMETER_POOL::Read_STR_STR),
      Case("bol_v", 20, Vector<bool>(-1, {true, false}), &RWC::Change_BOL_V, &PARAMETER_POOL::Read_BOL_V),
      Case("byt_v", 21, Vector<unsigned char>(0, {0, 255}), &RWC::Change_BYT_V, &PARAMETER_POOL::Read_BYT_V),
      Case("int_8_v", 22, Vector<char>(3, {-128, 127}), &RWC::Change_INT_8_V, &PARAMETER_POOL::Read_INT_8_V),
      Case("int_16_v", 23, Vector<short>(0, {-1}), &RWC::Change_INT_16_V, &PARAMETER_POOL::Read_INT_16_V),
      Case("int_32_v", 24, Vector<int>(5, {}), &RWC::Change_INT_32_V, &PARAMETER_POOL::Read_INT_32_V),
      Case("int_64_v", 25, Vector<long long>(0, {-9223372036854775807LL - 1}), &RWC::Change_INT_64_V,
           &PARAMETER_POOL::Read_INT_64_V),
      Case("flt_6_v", 26, Vector<float>(1, {3.4028234e38f, -1e-30f}), &RWC::Change_FLT_6_V,
           &PARAMETER_POOL::Read_FLT_6_V),
      Case("flt_15_v", 27, Vector<double>(0, {1.7976931348623157e308, 4.9e-324, 0.1}), &RWC::Change_FLT_15_V,
           &PARAMETER_POOL::Read_FLT_15_V),
      Case("cpl_6_v", 28, Vector<CF>(0, {CF(1, 2), CF(-0.5f, 0)}), &RWC::Change_CPL_6_V, &PARAMETER_POOL::Read_CPL_6_V),
      Case("cpl_15_v", 29, Vector<CD>(2, {CD(0.1, 0.2)}), &RWC::Change_CPL_15_V, &PARAMETER_POOL::Read_CPL_15_V),
      Case("str_v", 30, Vector<STRING>(0, {STRING(""), STRING("x \"y\""), STRING("tab\there")}), &RWC::Change_STR_V,
           &PARAMETER_POOL::Read_STR_V),
      Case("i32i32_v", 31, Vector<POINT<int> >(0, {POINT<int>(1, 2), POINT<int>(-3, 4)}),
           &RWC::Change_INT_32_INT_32_V, &PARAMETER_POOL::Read_INT_32_INT_32_V),
      Case("i64i64_v", 32, Vector<POINT<long long> >(1, {POINT<long long>(1LL << 40, -1)}),
           &RWC::Change_INT_64_INT_64_V, &PARAMETER_POOL::Read_INT_64_INT_64_V),
      Case("f6f6_v", 33, Vector<POINT<float> >(0, {POINT<float>(0.5f, 1e10f)}), &RWC::Change_FLT_6_FLT_6_V,
           &PARAMETER_POOL::Read_FLT_6_FLT_6_V),
      Case("f15f15_v", 34, Vector<POINT<double> >(0, {POINT<double>(0.1, -0.2)}), &RWC::Change_FLT_15_FLT_15_V,
           &PARAMETER_POOL::Read_FLT_15_FLT_15_V),
      Case("idx_i32_v", 35, Vector<INDEX<int, int> >(0, {INDEX<int, int>(1, -1)}), &RWC::Change_IDX_INT_32_V,
           &PARAMETER_POOL::Read_IDX_INT_32_V),
      Case("idx_f6_v", 36, Vector<INDEX<int, float> >(0, {INDEX<int, float>(2, 0.75f)}), &RWC::Change_IDX_FLT_6_V,
           &PARAMETER_POOL::Read_IDX_FLT_6_V),
      Case("idx_f15_v", 37, Vector<INDEX<int, double> >(0, {INDEX<int, double>(3, 1e-100)}),
           &RWC::Change_IDX_FLT_15_V, &PARAMETER_POOL::Read_IDX_FLT_15_V),
      Case("str_str_v", 38, Vector<SS>(0, {SS(STRING("p q"), STRING("r")), SS(STRING("\""), STRING(" "))}),
           &RWC::Change_STR_STR_V, &PARAMETER_POOL::Read_STR_STR_V),
      Case("byt_m", 39, Matrix<unsigned char>(0, 0, 2, 1, {1, 255}), &RWC::Change_BYT_M, &PARAMETER_POOL::Read_BYT_M),
      Case("int_8_m", 40, Matrix<char>(-1, 2, 1, 2, {-5, 5}), &RWC::Change_INT_8_M, &PARAMETER_POOL::Read_INT_8_M),
      Case("int_16_m", 41, Matrix<short>(0, 0, 1, 1, {-32768}), &RWC::Change_INT_16_M, &PARAMETER_POOL::Read_INT_16_M),
      Case("int_32_m", 42, Matrix<int>(3, 1, 2, 2, {1, 2, 3, 4}), &RWC::Change_INT_32_M, &PARAMETER_POOL::Read_INT_32_M),
      Case("flt_6_m", 43, Matrix<float>(0, 0, 2, 1, {0.1f, -0.2f}), &RWC::Change_FLT_6_M, &PARAMETER_POOL::Read_FLT_6_M),
      Case("flt_15_m", 44, Matrix<double>(0, 1, 3, 2, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}), &RWC::Change_FLT_15_M,
           &PARAMETER_POOL::Read_FLT_15_M),
      Case("cpl_6_m", 45, Matrix<CF>(0, 0, 1, 1, {CF(0.5f, -0.5f)}), &RWC::Change_CPL_6_M, &PARAMETER_POOL::Read_CPL_6_M),
      Case("cpl_15_m", 46, Matrix<CD>(1, 0, 1, 2, {CD(0.1, 1), CD(2, 0.3)}), &RWC::Change_CPL_15_M,
           &PARAMETER_POOL::Read_CPL_15_M),
      Case("str_m", 47, Matrix<STRING>(0, 0, 2, 2, {STRING("a"), STRING(""), STRING("c d"), STRING("\"e\"")}),
           &RWC::Change_STR_M, &PARAMETER_POOL::Read_STR_M),
  };
}

class PoolFormat : public PoolTest {};

TEST_F(PoolFormat, EveryTypeWrittenAndReadBackUnchanged) {
  std::vector<ROUND_TRIP> cases = AllTypes();
  ASSERT_EQ(cases.size(), 47u);
  {
    RWC out(File("all.pool").c_str());
    for (const ROUND_TRIP& c : cases) c.write(out);
    out.Commit();
  }
  PARAMETER_POOL in(File("all.pool").c_str());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const ROUND_TRIP& c = cases[k];
    // Guards the table itself; the next check takes the type from the file.
    EXPECT_EQ(c.type_id, static_cast<int>(k) + 1);
    EXPECT_EQ(in.GetType(c.key.c_str()), c.type_id) << c.key;
    EXPECT_TRUE(c.read_back_same(in)) << c.key << " (" << pool_types::TypeName(c.type_id) << ")";
  }
  // A second update with nothing pending reproduces the file byte for byte.
  std::string first = Read("all.pool");
  { RWC again(File("all.pool").c_str()); }
  EXPECT_EQ(Read("all.pool"), first);
}

TEST_F(PoolFormat, RangeFormsStoreFirstIndexAndSize) {
  {
    // No Commit here: the pending changes are written when out is destroyed at the end of the
    // block.
    RWC out(File("r.pool").c_str());
    // Stored as the pair 5 and 10, first index and size; the last index 14 does not appear.
    out.Change_INT_32_INT_32_Range("r", RANGE<int>(5, 10));
    ARRAY<RANGE<double> > ranges(RANGE<int>(1, 1));
    ranges[1] = RANGE<double>(0.5, 2.5);
    out.Write_FLT_15_FLT_15_V_Range("rv", ranges);
  }
  PARAMETER_POOL in(File("r.pool").c_str());
  POINT<int> point;
  in.Read_INT_32_INT_32("r", point);
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 10);
  RANGE<int> range;
  in.Read_INT_32_INT_32("r", range);
  EXPECT_EQ(range.first, 5);
  EXPECT_EQ(range.size, 10);
  ARRAY<RANGE<double> > ranges;
  in.Read_FLT_15_FLT_15_V("rv", ranges);
  ASSERT_EQ(ranges.GetFirst(), 1);
  EXPECT_EQ(ranges[1].first, 0.5);
  EXPECT_EQ(ranges[1].size, 2.5);
}

// --- written layout --------------------------------------------------------

TEST_F(PoolFormat, VectorEntryIsTheSixLinesOfTheFormat) {
  { RWC(File("v.pool").c_str()).Change_INT_32_V("a", Vector<int>(0, {5, 7})); }
  // Key and padding fill 33 columns, type name and padding 16 more, so values start after column
  // 49. The header holds first index and element count. Elements are indented to the value column,
  // braces two columns less, and the closing empty line belongs to the entry.
  std::string expected = "a" + Blanks(32) + "INT_32_V" + Blanks(8) + "0\t2\n" + Blanks(47) + "{\n" + Blanks(49) +
                         "5\n" + Blanks(49) + "7\n" + Blanks(47) + "}\n" + "\n";
  EXPECT_EQ(Read("v.pool"), expected);
}

TEST_F(PoolFormat, ScalarEntriesAndComments) {
  {
    RWC out(File("s.pool").c_str());
    // The comment text follows the # directly, so the leading blank in " first" is what separates
    // the two in the file.
    out.Change_INT_32("k", 5, COMMENT_LIST(" first", "second"));
    out.Change_FLT_6("f", 1.5f);
    out.Change_FLT_15("d", -0.1);
    out.Change_CPL_6("c", CF(1.0f, -2.0f));
    out.Change_IDX_FLT_15("i", INDEX<int, double>(3, 0.5));
    out.Change_STR_STR("t", SS(STRING("a"), STRING("b c")));
    out.Change_BYT("b", 7);
  }
  std::string pad = Blanks(31) + " ";
  // The entries come out by type number and not in call order: b (BYT, 2) leads although it was
  // changed last, then k (INT_32, 5), f (FLT_6, 7) and so on. A single FLT_15 has 17 decimals,
  // which shows the double nearest to -0.1, while the floating-point parts of CPL_6 and IDX_FLT_15
  // have 6 and 15.
  std::string expected = "b" + pad + "BYT" + Blanks(13) + "7\n\n" +
                         "# first\n#second\n"
                         "k" + pad + "INT_32" + Blanks(10) + "5\n\n" +
                         "f" + pad + "FLT_6" + Blanks(11) + "1.5000000000E+00\n\n" +
                         "d" + pad + "FLT_15" + Blanks(10) + "-1.00000000000000006E-01\n\n" +
                         "c" + pad + "CPL_6" + Blanks(11) + "1.000000E+00\t-2.000000E+00\n\n" +
                         "i" + pad + "IDX_FLT_15" + Blanks(6) + "3\t5.000000000000000E-01\n\n" +
                         "t" + pad + "STR_STR" + Blanks(9) + "\"a\" \"b c\"\n\n";
  EXPECT_EQ(Read("s.pool"), expected);
}

TEST_F(PoolFormat, MatrixBlocksNestRowsInBraces) {
  {
    RWC out(File("m.pool").c_str());
    out.Change_INT_32_M("m", Matrix<int>(0, 1, 2, 1, {8, 9}));
    out.Change_INT_32_M("e", MATRIX<int>());
  }
  // The header gives first row, row count, first column and column count: 1, 1, 0, 2. Each nesting
  // level adds two columns: 47 for the outer braces, 49 for a row's braces, 51 for its elements.
  // The empty matrix has four zeros and no row block.
  std::string expected = "m" + Blanks(32) + "INT_32_M" + Blanks(8) + "1\t1\t0\t2\n" + Blanks(47) + "{\n" +
                         Blanks(49) + "{\n" + Blanks(51) + "8\n" + Blanks(51) + "9\n" + Blanks(49) + "}\n" +
                         Blanks(47) + "}\n\n" +
                         "e" + Blanks(32) + "INT_32_M" + Blanks(8) + "0\t0\t0\t0\n" + Blanks(47) + "{\n" +
                         Blanks(47) + "}\n\n";
  EXPECT_EQ(Read("m.pool"), expected);
}

TEST_F(PoolFormat, LongKeyIsWrittenWholeAndMovesTheBlock) {
  std::string key(40, 'k');
  { RWC(File("k.pool").c_str()).Change_INT_32_V(key.c_str(), Vector<int>(0, {1})); }
  // The key and one blank take 41 columns instead of 33, and the indents move by the same 8:
  // braces from 47 to 55, elements from 49 to 57.
  std::string expected = key + " " + "INT_32_V" + Blanks(8) + "0\t1\n" + Blanks(55) + "{\n" + Blanks(57) + "1\n" +
                         Blanks(55) + "}\n\n";
  EXPECT_EQ(Read("k.pool"), expected);
}

TEST_F(PoolFormat, QuotesAndBackslashesAreEscapedAndReadBackExactly) {
  // Each text with what broke it: a backslash before an ordinary letter was
  // dropped, one before the closing quote swallowed the quote.
  const std::vector<std::string> texts = {"say \"hi\"", "C:\\tmp\\x", "end\\", "\\", "\\\\", "\\\"", "a\\\\\"b\\", ""};
  ARRAY<STRING> vector(RANGE<int>(0, static_cast<int>(texts.size())));
  ARRAY<SS> pairs(RANGE<int>(1, static_cast<int>(texts.size())));
  MATRIX<STRING> matrix(POINT<int>(0, 0), POINT<int>(1, static_cast<int>(texts.size()) - 1));
  {
    RWC out(File("q.pool").c_str());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      STRING text(texts[i].c_str());
      out.Change_STR(("s" + std::to_string(i)).c_str(), text);
      out.Change_STR_STR(("t" + std::to_string(i)).c_str(), SS(text, text));
      vector[static_cast<int>(i)] = text;
      pairs[static_cast<int>(i) + 1] = SS(STRING("x"), text);
      // Row-major storage with two columns puts text i at 2 * i and its neighbour after it: text 3
      // goes to element 6, "y" to element 7.
      matrix.data[2 * i] = text;
      matrix.data[2 * i + 1] = STRING("y");
    }
    out.Change_STR_V("v", vector);
    out.Change_STR_STR_V("w", pairs);
    out.Change_STR_M("m", matrix);
  }
  std::string file = Read("q.pool");
  // The escapes as written; a text without either keeps its bytes.
  EXPECT_NE(file.find("STR" + Blanks(13) + "\"say \\\"hi\\\"\"\n"), std::string::npos) << file;
  // Each backslash of the text is doubled in the file, and the C++ literal doubles it once more.
  EXPECT_NE(file.find("STR" + Blanks(13) + "\"C:\\\\tmp\\\\x\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("STR" + Blanks(13) + "\"\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"y\"\n"), std::string::npos) << file;

  PARAMETER_POOL in(File("q.pool").c_str());
  ARRAY<STRING> vector_back;
  ARRAY<SS> pairs_back;
  MATRIX<STRING> matrix_back;
  in.Read_STR_V("v", vector_back);
  in.Read_STR_STR_V("w", pairs_back);
  in.Read_STR_M("m", matrix_back);
  EXPECT_TRUE(Same(vector_back, vector));
  EXPECT_TRUE(Same(pairs_back, pairs));
  EXPECT_TRUE(Same(matrix_back, matrix));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    STRING value;
    in.Read_STR(("s" + std::to_string(i)).c_str(), value);
    EXPECT_EQ(std::string(value.data), texts[i]);
    SS pair;
    in.Read_STR_STR(("t" + std::to_string(i)).c_str(), pair);
    EXPECT_EQ(std::string(pair.a.data), texts[i]);
    EXPECT_EQ(std::string(pair.b.data), texts[i]);
  }
}

// --- reader rules ----------------------------------------------------------

TEST_F(PoolFormat, KeysAreFoundByTheFirstEntryLineOnly) {
  std::string key120(120, 'x');
  PARAMETER_POOL in(Pool("# only a comment\n"
                         "dup INT_32 1\n"
                         "dup INT_32 2\n"
                         "Dup INT_32 3\n"
                         " ind INT_32 4\n"
                         "#com INT_32 5\n"
                         "\n" +
                         key120 + " INT_32 6\n"
                         "last INT_32 7")
                        .c_str());
  int value = 0;
  in.Read_INT_32("dup", value);
  EXPECT_EQ(value, 1);
  in.Read_INT_32("Dup", value);
  EXPECT_EQ(value, 3);
  // A line that starts with a blank is no entry, and one that starts with # is a comment, whether
  // or not the key asked for includes the #.
  EXPECT_FALSE(in.KeyExists("ind"));
  EXPECT_FALSE(in.KeyExists("#com"));
  EXPECT_FALSE(in.KeyExists("com"));
  // The reader keeps the first 100 characters of a key from the file but does not shorten the key
  // asked for: the 100-character prefix finds the entry, the full 120 characters do not.
  in.Read_INT_32(key120.substr(0, 100).c_str(), value);
  EXPECT_EQ(value, 6);
  EXPECT_FALSE(in.KeyExists(key120.c_str()));
  in.Read_INT_32("last", value);  // no line end at the end of the file
  EXPECT_EQ(value, 7);

  PARAMETER_POOL empty(Pool("", "empty.pool").c_str());
  EXPECT_FALSE(empty.KeyExists(""));
  EXPECT_FALSE(empty.KeyExists("dup"));
}

TEST_F(PoolFormat, CarriageReturnsEndLines) {
  // A CR ends the line by itself and the LF ends a second, empty one. Between single-line entries
  // such empty lines do no harm, but a vector needs its lines directly after each other.
  PARAMETER_POOL in(Pool("a INT_32 5\r\nb STR \"x y\"\r\nv INT_32_V 0 1\r\n {\r\n 1\r\n }\r\n").c_str());
  int a = 0;
  in.Read_INT_32("a", a);
  EXPECT_EQ(a, 5);
  STRING b;
  in.Read_STR("b", b);
  EXPECT_STREQ(b.data, "x y");
  ARRAY<int> v;
  // The LF after the CR is an empty line where the "{" line must be.
  EXPECT_EQ(ErrorText([&] { in.Read_INT_32_V("v", v); }), "parameter pool error");
  EXPECT_EQ(LogTexts("ALARM").back(), "parameter pool: parameter key >> v << { expected for INT_32_V");
}

TEST_F(PoolFormat, TextValues) {
  PARAMETER_POOL in(Pool("plain STR two  blanks  \n"
                         "open STR \"no closing quote\n"
                         "esc STR \"a\\\"b\\c\"  ignored\n"
                         "old STR \"end\\\"\n"
                         "pair STR_STR \"x y\" \"z\"\n"
                         "bare STR_STR a b\n")
                        .c_str());
  STRING text;
  in.Read_STR("plain", text);
  // Without quotes the value runs to the line end, inner and trailing blanks included.
  EXPECT_STREQ(text.data, "two  blanks  ");
  in.Read_STR("open", text);
  EXPECT_STREQ(text.data, "no closing quote");
  in.Read_STR("esc", text);
  // The escaped quote becomes a quote, the backslash before c is dropped, and the text after the
  // closing quote is ignored.
  EXPECT_STREQ(text.data, "a\"bc");
  // An older writer's text that ended in a backslash: its closing quote
  // still reads as a quote of the text.
  in.Read_STR("old", text);
  EXPECT_STREQ(text.data, "end\"");
  TUPLE<STRING> pair;
  in.Read_STR_STR("pair", pair);
  EXPECT_STREQ(pair.a.data, "x y");
  EXPECT_STREQ(pair.b.data, "z");
  // An unquoted first text runs to the line end; the second starts at the
  // next token.
  in.Read_STR_STR("bare", pair);
  EXPECT_STREQ(pair.a.data, "a b");
  EXPECT_STREQ(pair.b.data, "b");
}

TEST_F(PoolFormat, LinesLongerThanTheBufferContinueAsNextLine) {
  // 1024 characters without line end, then "k INT_32 3" read as a line of
  // its own.
  std::string filler = "f STR " + std::string(1018, 'y');
  PARAMETER_POOL in(Pool(filler + "k INT_32 3\n").c_str());
  int k = 0;
  in.Read_INT_32("k", k);
  EXPECT_EQ(k, 3);
  STRING f;
  in.Read_STR("f", f);
  EXPECT_EQ(std::strlen(f.data), 1018u);
}

TEST_F(PoolFormat, UnknownTypeNamesReadAsTypeZero) {
  PARAMETER_POOL in(Pool("u FLOAT 1.0\nb BOL true\n").c_str());
  EXPECT_EQ(in.GetType("u"), 0);
  float f = 0;
  // FLOAT is no type name of the pool, so this read fails on the type. BOL is known, so there it
  // is the value true that is refused, with a different error.
  EXPECT_EQ(ErrorText([&] { in.Read_FLT_6("u", f); }), "pool error - wrong parameter type");
  bool b = false;
  EXPECT_EQ(ErrorText([&] { in.Read_BOL("b", b); }), "pool error - no or invalid parameter value in file");
}

TEST_F(PoolFormat, EmptyVectorKeepsItsFirstIndex) {
  PARAMETER_POOL in(Pool("v FLT_15_V 5 0\n {\n }\n").c_str());
  // Starts with three elements from index 0, so the read has to replace both the first index and
  // the size.
  ARRAY<double> v(RANGE<int>(0, 3));
  in.Read_FLT_15_V("v", v);
  EXPECT_EQ(v.GetFirst(), 5);
  EXPECT_EQ(v.GetSize(), 0);
}

TEST_F(PoolFormat, MatrixRowsAndColumnsFollowTheHeader) {
  // First row 1, two rows, first column 0, three columns. The lines carry no indentation, so the
  // braces and the order of the lines alone shape the matrix.
  PARAMETER_POOL in(Pool("m FLT_15_M 1 2 0 3\n{\n{\n1\n2\n3\n}\n{\n4\n5\n6\n}\n}\n").c_str());
  MATRIX<double> m;
  in.Read_FLT_15_M("m", m);
  EXPECT_EQ(m.GetRowRange(), RANGE<int>(1, 2));
  EXPECT_EQ(m.GetColumnRange(), RANGE<int>(0, 3));
  // First column 0 and first row 1 make the row pointers take the header's own indices, row before
  // column: rows[2][0] is the first element of the second row.
  double** rows = m.GetNumRecMatrix(0, 1);
  EXPECT_EQ(rows[2][0], 4.0);
  EXPECT_EQ(rows[1][2], 3.0);
}

}  // namespace
