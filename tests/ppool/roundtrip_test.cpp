// Whatever the writer writes reads back as the same values and comments.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ppool/pool.h"
#include "ppool/valarrays.h"
#include "ppool_test_util.h"
#include "support/test_support.h"

using pptest::Item;
using pptest::nocomment;
using pptest::writePool;
using pptest::zero;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Lets literals fill the non-const fields of the records; nothing may write through the result.
char* s(const char* t) { return const_cast<char*>(t); }

// Values of every type, their arrays kept alive for the test's duration.
struct Samples {
  unsigned char byt[3] = {0, 128, 255};
  signed char i8[3] = {-128, 0, 127};
  short i16[3] = {-32768, 1, 32767};
  // The smallest int is written as a difference because 2147483648 alone does not fit an int.
  int i32[3] = {-2147483647 - 1, 42, 2147483647};
  // The float arrays need at most six significant digits and the double arrays at most fifteen.
  // The writer keeps that many, so these numbers read back exactly.
  float f6[3] = {0.5f, -1.25f, 3.0e10f};
  double f15[3] = {0.125, -2.5e-3, 6.02214076e23};
  float f6b[3] = {1.0f, 2.0f, -0.0625f};
  double f15b[3] = {1.0e-300, 7.0, -1.5};
  int idx[3] = {-5, 0, 9};
  char* strs[3] = {s("a.ras"), s("with blank and \" quote"), s("two\nlines")};
  // Texts that are easily misread in a list: an empty one, one with a '#' that starts no comment,
  // and one whose last backslash stands right before the closing quote.
  char* strs2[3] = {s(""), s("x #not a comment"), s("ends with backslash\\")};
  ty_cpl6 mc6[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  ty_cpl15 mc15[4] = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}};
  ty_int_32_int_32 mii[4] = {{1, -1}, {2, -2}, {3, -3}, {4, -4}};
  ty_flt_6_flt_6 mff6[4] = {{1, 0.5f}, {2, 0.25f}, {3, 0.125f}, {4, 0.0625f}};
  ty_flt_15_flt_15 mff15[4] = {{1e10, 1e-10}, {2, 3}, {4, 5}, {6, 7}};
  ty_idx_int_32 mii32[4] = {{0, 10}, {1, 11}, {2, 12}, {3, 13}};
  ty_idx_flt_6 mif6[4] = {{0, 1.5f}, {1, 2.5f}, {2, 3.5f}, {3, 4.5f}};
  ty_idx_flt_15 mif15[4] = {{5, 1e100}, {6, -1e-100}, {7, 0}, {8, 1}};

  // The records point into the arrays above, so this object must stay in place and alive while
  // items is in use; a copy would still point into the original's arrays.
  std::vector<Item> items;

  void add(const char* key, ptype_t t, pval_t v, pcom_t c = nocomment()) { items.push_back({key, t, v, c}); }

  Samples() {
    pval_t v;
    // Each record starts again from zero(), because expectSameValue compares the whole record byte
    // for byte and anything left from the value before would count as a difference.
    v = zero(); v.bol.value = pp_true; add("bol", TY_BOL, v, {s("#a boolean\n"), s(" # yes")});
    v = zero(); v.bol.value = pp_false; add("bol_false", TY_BOL, v);
    v = zero(); v.string.value = s("N47E011.ras"); add("str", TY_STRING, v, {nullptr, s(" # file")});
    v = zero(); v.byt.value = 255; add("byt", TY_BYT, v);
    v = zero(); v.int_8.value = -128; add("int_8", TY_INT_8, v);
    v = zero(); v.int_16.value = -32768; add("int_16", TY_INT_16, v);
    v = zero(); v.int_32.value = 2147483647; add("int_32", TY_INT_32, v);
    v = zero(); v.flt_6.value = -0.75f; add("flt_6", TY_FLT_6, v);
    v = zero(); v.flt_15.value = 1.0 / 1200.0 * 1200.0; add("flt_15", TY_FLT_15, v);
    v = zero(); v.cpl_6 = {1.5f, -2.5f}; add("cpl_6", TY_CPL_6, v);
    v = zero(); v.cpl_15 = {1e-5, 2e5}; add("cpl_15", TY_CPL_15, v);
    v = zero(); v.int_32_int_32 = {-7, 7}; add("int_32_int_32", TY_INT_32_INT_32, v);
    v = zero(); v.flt_6_flt_6 = {0.25f, 4.0f}; add("flt_6_flt_6", TY_FLT_6_FLT_6, v);
    v = zero(); v.flt_15_flt_15 = {3.25, -8.5}; add("flt_15_flt_15", TY_FLT_15_FLT_15, v);
    v = zero(); v.idx_int_32 = {3, -9}; add("idx_int_32", TY_IDX_INT_32, v);
    v = zero(); v.idx_flt_6 = {0, 0.5f}; add("idx_flt_6", TY_IDX_FLT_6, v);
    v = zero(); v.idx_flt_15 = {3, 250.0}; add("idx_flt_15", TY_IDX_FLT_15, v);
    v = zero(); v.str_str = {s("left"), s("right side")}; add("str_str", TY_STR_STR, v, {nullptr, s(" # pair")});

    // A block comment is handed over with a line end after each line, and a line comment with the
    // blank before its '#'. The pool gives the block back without its last line end, which the
    // test allows for.
    v = zero(); v.byt_v = {0, 3, byt}; add("byt_v", TY_BYT_V, v, {s("#bytes\n#second line\n"), s(" # three")});
    v = zero(); v.int_8_v = {-1, 3, i8}; add("int_8_v", TY_INT_8_V, v);
    v = zero(); v.int_16_v = {1, 3, i16}; add("int_16_v", TY_INT_16_V, v);
    v = zero(); v.int_32_v = {-5, 3, i32}; add("int_32_v", TY_INT_32_V, v);
    v = zero(); v.flt_6_v = {0, 3, f6}; add("flt_6_v", TY_FLT_6_V, v);
    v = zero(); v.flt_15_v = {0, 3, f15}; add("flt_15_v", TY_FLT_15_V, v);
    v = zero(); v.cpl_6_v = {0, 3, f6, f6b}; add("cpl_6_v", TY_CPL_6_V, v);
    v = zero(); v.cpl_15_v = {0, 3, f15, f15b}; add("cpl_15_v", TY_CPL_15_V, v);
    v = zero(); v.str_v = {1, 3, strs}; add("str_v", TY_STR_V, v, {nullptr, s(" # names")});
    v = zero(); v.int_32_int_32_v = {0, 3, i32, idx}; add("int_32_int_32_v", TY_INT_32_INT_32_V, v);
    v = zero(); v.flt_6_flt_6_v = {0, 3, f6b, f6}; add("flt_6_flt_6_v", TY_FLT_6_FLT_6_V, v);
    v = zero(); v.flt_15_flt_15_v = {0, 3, f15b, f15}; add("flt_15_flt_15_v", TY_FLT_15_FLT_15_V, v);
    v = zero(); v.idx_int_32_v = {0, 3, idx, i32}; add("idx_int_32_v", TY_IDX_INT_32_V, v);
    v = zero(); v.idx_flt_6_v = {0, 3, idx, f6}; add("idx_flt_6_v", TY_IDX_FLT_6_V, v);
    v = zero(); v.idx_flt_15_v = {0, 3, idx, f15}; add("idx_flt_15_v", TY_IDX_FLT_15_V, v);
    v = zero(); v.str_str_v = {0, 3, strs, strs2}; add("str_str_v", TY_STR_STR_V, v);
    // A count of 0 goes with a null array. The start index 7 has to survive even though there is
    // no element it could apply to.
    v = zero(); v.int_32_v = {7, 0, nullptr}; add("empty_v", TY_INT_32_V, v);

    // Matrix records list both start indices first, then rows and columns, so {0, 0, 1, 3} is one
    // row of three. Rows times columns must not exceed the length of the array behind them.
    v = zero(); v.byt_m = {0, 0, 1, 3, byt}; add("byt_m", TY_BYT_M, v, {s("#matrix\n"), s(" # 1 x 3")});
    v = zero(); v.int_8_m = {1, 1, 3, 1, i8}; add("int_8_m", TY_INT_8_M, v);
    v = zero(); v.int_16_m = {0, 0, 3, 1, i16}; add("int_16_m", TY_INT_16_M, v);
    v = zero(); v.int_32_m = {-1, 2, 1, 3, i32}; add("int_32_m", TY_INT_32_M, v);
    v = zero(); v.flt_6_m = {0, 0, 1, 3, f6}; add("flt_6_m", TY_FLT_6_M, v);
    v = zero(); v.flt_15_m = {0, 0, 3, 1, f15}; add("flt_15_m", TY_FLT_15_M, v);
    v = zero(); v.cpl_6_m = {0, 0, 2, 2, mc6}; add("cpl_6_m", TY_CPL_6_M, v);
    v = zero(); v.cpl_15_m = {0, 0, 2, 2, mc15}; add("cpl_15_m", TY_CPL_15_M, v);
    v = zero(); v.int_32_int_32_m = {0, 0, 2, 2, mii}; add("int_32_int_32_m", TY_INT_32_INT_32_M, v);
    v = zero(); v.flt_6_flt_6_m = {0, 0, 2, 2, mff6}; add("flt_6_flt_6_m", TY_FLT_6_FLT_6_M, v);
    v = zero(); v.flt_15_flt_15_m = {0, 0, 4, 1, mff15}; add("flt_15_flt_15_m", TY_FLT_15_FLT_15_M, v);
    v = zero(); v.idx_int_32_m = {0, 0, 1, 4, mii32}; add("idx_int_32_m", TY_IDX_INT_32_M, v);
    v = zero(); v.idx_flt_6_m = {0, 0, 2, 2, mif6}; add("idx_flt_6_m", TY_IDX_FLT_6_M, v);
    v = zero(); v.idx_flt_15_m = {0, 0, 2, 2, mif15}; add("idx_flt_15_m", TY_IDX_FLT_15_M, v);
    // Two rows without columns hold no element, so the array is null, but the row count still has
    // to come back as 2.
    v = zero(); v.int_32_m = {0, 0, 2, 0, nullptr}; add("empty_m", TY_INT_32_M, v);

    // Texts the format must carry unchanged.
    const char* texts[] = {
        "",
        "a, blank and b",
        "a\"b",
        "ends with a backslash\\",
        "\\\\ two backslashes",
        "x #y is text",
        "  leading and trailing blanks\t ",
        "three \"\"\" quotes",
        "first line\nsecond line",
        "blank line follows\n\nand then this",
        "\n\nstarts with two line ends",
        "ends with a line end\n",
        "# a hash line\n#another\n  # indented",
        "quotes \"\n\" inside",
        "backslash at the end of a line\\\nand of the text\\",
        "x\"\"\"\n\"\"\"x",
    };
    // Numbers the keys text_0, text_1 and so on in the order of the array, so the key in a failure
    // message leads back to its text.
    int i = 0;
    for (const char* t : texts) {
      static std::vector<std::string> keys;
      keys.push_back("text_" + std::to_string(i++));
      v = zero();
      v.string.value = s(t);
      // The comment after each text shows that the reader found the true closing quote: stopping
      // at an inner quote or '#' would change the text, the comment or both.
      add(keys.back().c_str(), TY_STRING, v, {nullptr, s(" # after")});
    }
    // Static, because the records keep pointers to these arrays after the constructor has
    // returned.
    static char* ml1[2] = {s("one\n\ntwo"), s("plain")};
    static char* ml2[2] = {s("three\nfour"), s("five\n")};
    v = zero(); v.str_str_v = {0, 2, ml1, ml2}; add("ml_str_str_v", TY_STR_STR_V, v);
    v = zero(); v.str_v = {0, 2, ml2}; add("ml_str_v", TY_STR_V, v);
    v = zero(); v.str_str = {s("first\n\ntext"), s("second\ntext")}; add("ml_str_str", TY_STR_STR, v, {nullptr, s(" # two")});
    // This pair has its multi-line text in the first place and the next one in the second, so both
    // changes between single-line and multi-line texts inside one entry are read back.
    v = zero(); v.str_str = {s("multi\nline"), s("single")}; add("ml_str_single", TY_STR_STR, v);
    v = zero(); v.str_str = {s("single"), s("multi\nline")}; add("single_str_ml", TY_STR_STR, v);
  }
};

// Compares two value records of one type: the fixed fields byte for byte,
// then every owned text and array.
void expectSameValue(ptype_t t, pval_t a, pval_t b, const std::string& key) {
  if (t == TY_IDX_FLT_15) {
    // Padding follows the index: field by field (its bytes are whatever an
    // assignment left there).
    EXPECT_EQ(a.idx_flt_15.idx, b.idx_flt_15.idx) << key;
    EXPECT_EQ(a.idx_flt_15.value, b.idx_flt_15.value) << key;
    return;
  }
  // Each entry describes one pointer inside a record: where it is stored, what kind of array it
  // leads to, how many elements that has and how large they are. ra and rb refer to the parameters
  // and are used for the contents.
  pp_array_ref ra[2], rb[2];
  int n = pp_value_arrays(&a, t, ra);
  pp_value_arrays(&b, t, rb);
  // Copies whose array pointers are set to null below. The two sides own different arrays, so
  // their addresses would differ even for equal values, while a and b keep the pointers for the
  // second pass.
  pval_t fa = a, fb = b;
  pp_array_ref za[2], zb[2];
  pp_value_arrays(&fa, t, za);
  pp_value_arrays(&fb, t, zb);
  for (int i = 0; i < n; ++i) *za[i].ptr = *zb[i].ptr = nullptr;
  // Covers counts, start indices and plain numbers at once. Comparing bytes also tells -0 from 0,
  // which == would treat as equal.
  EXPECT_EQ(memcmp(&fa, &fb, sizeof fa), 0) << key;
  for (int i = 0; i < n; ++i) {
    void* pa = *ra[i].ptr;
    void* pb = *rb[i].ptr;
    switch (ra[i].kind) {
      case pp_array_ref::TEXT:
        // Both texts must be present, since EXPECT_STREQ accepts two null pointers as equal.
        ASSERT_TRUE(pa && pb) << key;
        EXPECT_STREQ(static_cast<char*>(pa), static_cast<char*>(pb)) << key;
        break;
      case pp_array_ref::TEXTS:
        // An array may be null, as for a count of 0, but then it has to be null on both sides; the
        // loop is skipped in that case.
        ASSERT_EQ(pa == nullptr, pb == nullptr) << key;
        for (long long k = 0; pa && k < ra[i].count; ++k)
          EXPECT_STREQ(static_cast<char**>(pa)[k], static_cast<char**>(pb)[k]) << key << " element " << k;
        break;
      case pp_array_ref::PLAIN:
        ASSERT_EQ(pa == nullptr, pb == nullptr) << key;
        if (pa && t == TY_IDX_FLT_15_M) {
          // Elements with padding: field by field.
          for (long long k = 0; k < ra[i].count; ++k) {
            EXPECT_EQ(a.idx_flt_15_m.matrix[k].idx, b.idx_flt_15_m.matrix[k].idx) << key;
            EXPECT_EQ(a.idx_flt_15_m.matrix[k].value, b.idx_flt_15_m.matrix[k].value) << key;
          }
        } else if (pa) {
          // The size is the number of elements times the bytes of one. For the three matrix
          // elements this is 3 * elem, whatever the type.
          EXPECT_EQ(memcmp(pa, pb, static_cast<size_t>(ra[i].count) * ra[i].elem), 0) << key;
        }
        break;
    }
  }
}

}  // namespace

TEST(PoolRoundTrip, EveryTypeCommentAndTextReadsBackAsWritten) {
  TempDir dir;
  Samples samples;
  std::string path = dir.file("all.pp");
  writePool(path, samples.items, "#round trip\n#of every type");
  // Taken before the pool is opened again, as the reference for the byte comparison at the end.
  std::string first = readFile(path);

  std::vector<std::pair<int, int>> errs;
  int id = pptest::openRO(path, &errs);
  ASSERT_GE(id, 0) << "pperrno " << pperrno;
  EXPECT_TRUE(errs.empty());
  for (const Item& it : samples.items) {
    ptype_t* type = nullptr;
    pval_t* value = nullptr;
    pcom_t* com = nullptr;
    ASSERT_EQ(PoolRead(id, it.key.c_str(), &type, &value, &com), 0) << it.key;
    EXPECT_EQ(*type, it.type) << it.key;
    expectSameValue(it.type, it.value, *value, it.key);
    // A missing comment counts as an empty one, because the pool reports it as null. One line end
    // is taken off the written block: "#matrix\n" must come back as "#matrix".
    std::string block = it.comment.block_comment ? it.comment.block_comment : "";
    if (!block.empty() && block.back() == '\n') block.pop_back();
    EXPECT_EQ(com->block_comment ? com->block_comment : "", block) << it.key;
    EXPECT_STREQ(com->line_comment ? com->line_comment : "", it.comment.line_comment ? it.comment.line_comment : "")
        << it.key;
    pptest::releaseRead(type, value, com);
  }
  pinfo_t* info = nullptr;
  ASSERT_EQ(PoolInfo(id, &info), 0);
  EXPECT_STREQ(info->header_comment, "#round trip\n#of every type");
  free_pool_info(&info);

  // Written again from what was read, the file is the same to the byte.
  std::string copy = dir.file("copy.pp");
  // The pool is open read-only, so the update goes to another path. The null header keeps the one
  // that was read, as the comparison with the first file shows.
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, copy.c_str()), 0);
  EXPECT_EQ(readFile(copy), first);
  EXPECT_EQ(PoolClose(id), 0);
}

TEST(PoolRoundTrip, WhatTheFormatCannotHoldIsRefused) {
  TempDir dir;
  parserr_t* errs = nullptr;
  int id = PoolOpen(dir.file("r.pp").c_str(), OMOD_CREATE | OMOD_RW, PPFMT_1, &errs);
  ASSERT_GE(id, 0);
  pval_t v = zero();
  v.int_32.value = 1;
  // Three keys that a line could not carry: a blank would split the first into key and type, '#'
  // would start a comment, and an empty key leaves nothing to find. Then come a block line without
  // '#', an empty line inside a block, a line comment without its leading blank, and one that
  // spans two lines.
  struct Case {
    const char* key;
    pcom_t comment;
  } cases[] = {
      {"two words", nocomment()},
      {"#hash", nocomment()},
      {"", nocomment()},
      {"k", {s("no hash\n"), nullptr}},
      {"k", {s("#a\n\n#b\n"), nullptr}},
      {"k", {nullptr, s("# no blank before")}},
      {"k", {nullptr, s(" # two\nlines")}},
  };
  for (const Case& c : cases) {
    // Cleared so that the 18 below must come from this write and not from the one before it.
    pperrno = 0;
    EXPECT_EQ(PoolWrite(id, c.key, TY_INT_32, v, c.comment, WMOD_OVWRT_M), -1) << c.key;
    EXPECT_EQ(pperrno, 18) << c.key;
  }
  // A text longer than one line of the file can hold.
  std::string huge(9000, 'x');
  v = zero();
  v.string.value = &huge[0];
  // The write into the pool accepts the long text, as the limit belongs to the file; the update
  // that has to put it on a line is what fails.
  ASSERT_EQ(PoolWrite(id, "huge", TY_STRING, v, nocomment(), WMOD_OVWRT_M), 0);
  EXPECT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr), -1);
  // The refused update must leave nothing behind, not even the beginning of the text.
  EXPECT_EQ(readFile(dir.file("r.pp")), "");
  // A header with a line that is not a comment line.
  ASSERT_EQ(PoolDeleteKey(id, "huge", DMOD_MEM), 0);
  header_t bad{s("#fine\nnot a comment")};
  EXPECT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, &bad, nullptr), -1);
  EXPECT_EQ(PoolClose(id), 0);
}

namespace {

// One value at a limit of its type: refused by the write, or read back as
// back (the value itself unless the written digits round it).
struct Limit {
  std::string what;
  ptype_t type;
  pval_t value;
  // Compared after a successful write. Refused rows fill it too, but it is not looked at for them.
  pval_t back;
  bool refused;
};

// Collects the limit cases as rows, each built from a zeroed record. The rows point into the
// member arrays, so the table must not be copied or destroyed while they are in use.
struct LimitTable {
  // Arrays of the vector and matrix cases, alive as long as the table.
  int ints[2] = {-2147483647 - 1, 2147483647};
  int negIdx[2] = {-1, 4};
  float floats[2] = {FLT_MAX, -FLT_TRUE_MIN};
  // The array floats as it reads back: FLT_MAX loses digits, while the smallest subnormal comes
  // back unchanged.
  float floatsBack[2] = {3.40282e38f, -FLT_TRUE_MIN};
  // 1.79769313486231e308 has exactly the fifteen digits that are written, so it returns unchanged
  // where DBL_MAX would be rounded up.
  double doubles[2] = {1.79769313486231e308, -DBL_TRUE_MIN};
  // The number to refuse comes second here, as it does in mIdxIntNeg and mCplMax, so a test of the
  // first one alone would let it through.
  double doublesMax[2] = {0.0, DBL_MAX};
  unsigned char bytes[2] = {0, 255};
  ty_idx_int_32 mIdxInt[2] = {{0, -2147483647 - 1}, {2147483647, 2147483647}};
  ty_idx_int_32 mIdxIntNeg[2] = {{1, 1}, {-1, 1}};
  ty_idx_flt_6 mIdxFlt6Neg[1] = {{-4, 0.5f}};
  ty_idx_flt_15 mIdxFlt15[1] = {{2147483647, 1.79769313486231e308}};
  ty_idx_flt_15 mIdxFlt15Neg[1] = {{-2147483647 - 1, 1.0}};
  ty_cpl15 mCplMax[1] = {{1.0, -DBL_MAX}};

  std::vector<Limit> rows;

  // Three kinds of row: ok expects the value itself back, rounded expects the given replacement,
  // and refused expects the write to fail.
  void ok(const char* what, ptype_t t, pval_t v) { rows.push_back({what, t, v, v, false}); }
  void rounded(const char* what, ptype_t t, pval_t v, pval_t back) { rows.push_back({what, t, v, back, false}); }
  void refused(const char* what, ptype_t t, pval_t v) { rows.push_back({what, t, v, v, true}); }

  LimitTable() {
    const int imin = -2147483647 - 1, imax = 2147483647;
    pval_t v, b;
    v = zero(); v.bol.value = 1; ok("BOL 1", TY_BOL, v);
    v = zero(); v.bol.value = 2; refused("BOL 2", TY_BOL, v);
    v = zero(); v.byt.value = 255; ok("BYT 255", TY_BYT, v);
    v = zero(); v.int_8.value = -128; ok("INT_8 -128", TY_INT_8, v);
    v = zero(); v.int_8.value = 127; ok("INT_8 127", TY_INT_8, v);
    v = zero(); v.int_16.value = -32768; ok("INT_16 -32768", TY_INT_16, v);
    v = zero(); v.int_32.value = imin; ok("INT_32 min", TY_INT_32, v);
    v = zero(); v.int_32_int_32 = {imin, imax}; ok("INT_32_INT_32 min max", TY_INT_32_INT_32, v);

    // "%.5E" keeps six digits: FLT_MAX is written 3.40282E+38.
    v = zero(); v.flt_6.value = FLT_MAX; b = zero(); b.flt_6.value = 3.40282e38f; rounded("FLT_6 max", TY_FLT_6, v, b);
    // Written with six digits this is -1.40130E-45, and the nearest float to that is the same
    // subnormal, so nothing is lost.
    v = zero(); v.flt_6.value = -FLT_TRUE_MIN; ok("FLT_6 smallest subnormal", TY_FLT_6, v);
    // Passes only if the sign of zero is written and read, because expectSameValue compares the
    // bytes.
    v = zero(); v.flt_6.value = -0.0f; ok("FLT_6 -0", TY_FLT_6, v);
    v = zero(); v.flt_6.value = INFINITY; refused("FLT_6 inf", TY_FLT_6, v);
    v = zero(); v.cpl_6 = {-FLT_MAX, FLT_TRUE_MIN}; b = zero(); b.cpl_6 = {-3.40282e38f, FLT_TRUE_MIN};
    rounded("CPL_6 max", TY_CPL_6, v, b);
    // "%.14E" of DBL_MAX is 1.79769313486232E+308, beyond the largest double:
    // it would read back as infinity.
    v = zero(); v.flt_15.value = DBL_MAX; refused("FLT_15 max", TY_FLT_15, v);
    v = zero(); v.flt_15.value = 1.79769313486231e308; ok("FLT_15 largest written finite", TY_FLT_15, v);
    v = zero(); v.flt_15.value = -DBL_TRUE_MIN; ok("FLT_15 smallest subnormal", TY_FLT_15, v);
    v = zero(); v.flt_15.value = NAN; refused("FLT_15 NaN", TY_FLT_15, v);
    // The first number is harmless, so the refusal has to come from the second, and from its size
    // regardless of the sign.
    v = zero(); v.flt_15_flt_15 = {1.0, -DBL_MAX}; refused("FLT_15_FLT_15 -max", TY_FLT_15_FLT_15, v);
    v = zero(); v.cpl_15 = {DBL_MAX, 0.0}; refused("CPL_15 max", TY_CPL_15, v);

    // Indices of single indexed values are natural numbers in the file.
    v = zero(); v.idx_int_32 = {0, imin}; ok("IDX_INT_32 0", TY_IDX_INT_32, v);
    v = zero(); v.idx_int_32 = {imax, imax}; ok("IDX_INT_32 max", TY_IDX_INT_32, v);
    v = zero(); v.idx_int_32 = {-4, 1}; refused("IDX_INT_32 -4", TY_IDX_INT_32, v);
    v = zero(); v.idx_int_32 = {imin, 1}; refused("IDX_INT_32 min", TY_IDX_INT_32, v);
    v = zero(); v.idx_flt_6 = {-1, 0.5f}; refused("IDX_FLT_6 -1", TY_IDX_FLT_6, v);
    v = zero(); v.idx_flt_15 = {-4, 2.5}; refused("IDX_FLT_15 -4", TY_IDX_FLT_15, v);
    v = zero(); v.idx_flt_15 = {imax, 1.79769313486231e308}; ok("IDX_FLT_15 max", TY_IDX_FLT_15, v);
    v = zero(); v.idx_flt_15 = {0, DBL_MAX}; refused("IDX_FLT_15 value max", TY_IDX_FLT_15, v);

    // Vector start indices and the indices of vector elements are any
    // integer; counts are natural numbers.
    v = zero(); v.int_32_v = {imin, 2, ints}; ok("INT_32_V from min", TY_INT_32_V, v);
    // The second element would have an index one past the largest int. That is accepted, because
    // the file holds the start and the count but no index for each element.
    v = zero(); v.byt_v = {imax, 2, bytes}; ok("BYT_V from max", TY_BYT_V, v);
    v = zero(); v.int_32_v = {0, -1, nullptr}; refused("INT_32_V count -1", TY_INT_32_V, v);
    v = zero(); v.idx_int_32_v = {0, 2, ints, ints}; ok("IDX_INT_32_V indices min max", TY_IDX_INT_32_V, v);
    // b begins as a copy of v, so both share the index array and differ just in the floats
    // expected back.
    v = zero(); v.idx_flt_6_v = {0, 2, negIdx, floats}; b = v; b.idx_flt_6_v.float_vector = floatsBack;
    rounded("IDX_FLT_6_V index -1", TY_IDX_FLT_6_V, v, b);
    v = zero(); v.idx_flt_15_v = {imin, 2, negIdx, doubles}; ok("IDX_FLT_15_V index -1", TY_IDX_FLT_15_V, v);
    v = zero(); v.flt_15_v = {0, 2, doublesMax}; refused("FLT_15_V element max", TY_FLT_15_V, v);

    // Matrix start indices are any integer; the indices of indexed matrix
    // elements are natural numbers.
    v = zero(); v.int_32_m = {imin, imax, 1, 2, ints}; ok("INT_32_M starts min max", TY_INT_32_M, v);
    v = zero(); v.int_32_m = {0, 0, -1, 2, ints}; refused("INT_32_M rows -1", TY_INT_32_M, v);
    v = zero(); v.idx_int_32_m = {0, 0, 2, 1, mIdxInt}; ok("IDX_INT_32_M indices 0 max", TY_IDX_INT_32_M, v);
    v = zero(); v.idx_int_32_m = {0, 0, 1, 2, mIdxIntNeg}; refused("IDX_INT_32_M index -1", TY_IDX_INT_32_M, v);
    v = zero(); v.idx_flt_6_m = {0, 0, 1, 1, mIdxFlt6Neg}; refused("IDX_FLT_6_M index -4", TY_IDX_FLT_6_M, v);
    v = zero(); v.idx_flt_15_m = {0, 0, 1, 1, mIdxFlt15}; ok("IDX_FLT_15_M index max", TY_IDX_FLT_15_M, v);
    v = zero(); v.idx_flt_15_m = {0, 0, 1, 1, mIdxFlt15Neg}; refused("IDX_FLT_15_M index min", TY_IDX_FLT_15_M, v);
    v = zero(); v.cpl_15_m = {0, 0, 1, 1, mCplMax}; refused("CPL_15_M -max", TY_CPL_15_M, v);
  }
};

}  // namespace

// Whatever a write accepts reads back; what the file could not give back is
// refused with the value error, and the file and its other keys stay as
// they were.
TEST(PoolRoundTrip, LimitsOfEveryTypeReadBackOrAreRefused) {
  TempDir dir;
  LimitTable table;
  for (const Limit& c : table.rows) {
    std::string path = dir.file("limit.pp");
    pval_t keep = zero();
    keep.int_32.value = 7;
    // The neighbour key that each case must leave alone. writePool removes the file of the case
    // before, so all rows can use one name.
    writePool(path, {{"other", TY_INT_32, keep, nocomment()}}, nullptr);
    // Already the result of an update, so updating again without a change has to give the same
    // bytes.
    const std::string before = readFile(path);

    int id = pptest::openPool(path, OMOD_RW);
    ASSERT_GE(id, 0) << c.what;
    pperrno = 0;
    int rc = PoolWrite(id, "limit", c.type, c.value, nocomment(), WMOD_OVWRT_M);
    if (c.refused) {
      EXPECT_EQ(rc, -1) << c.what;
      EXPECT_EQ(pperrno, 18) << c.what;
    } else {
      EXPECT_EQ(rc, 0) << c.what << " pperrno " << pperrno;
    }
    // Must succeed after a refused write as well, which shows that the refused value did not stay
    // in the pool and spoil the update.
    EXPECT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr), 0) << c.what;
    EXPECT_EQ(PoolClose(id), 0) << c.what;
    if (c.refused) {
      EXPECT_EQ(readFile(path), before) << c.what;
    }

    std::vector<std::pair<int, int>> errs;
    // Opened afresh, so what follows is read from the file and not from the memory of the pool
    // that wrote it.
    id = pptest::openRO(path, &errs);
    ASSERT_GE(id, 0) << c.what << ": the file no longer opens, pperrno " << pperrno << "\n" << readFile(path);
    EXPECT_TRUE(errs.empty()) << c.what;
    EXPECT_EQ(pptest::readInt(id, "other"), 7) << c.what;
    if (!c.refused) {
      ptype_t* type = nullptr;
      pval_t* value = nullptr;
      pcom_t* com = nullptr;
      ASSERT_EQ(PoolRead(id, "limit", &type, &value, &com), 0) << c.what;
      EXPECT_EQ(*type, c.type) << c.what;
      // Compares with back rather than value: FLT_MAX went in, but 3.40282e38 is what the file can
      // return.
      expectSameValue(c.type, c.back, *value, c.what);
      pptest::releaseRead(type, value, com);
    }
    EXPECT_EQ(PoolClose(id), 0);
  }
}
