// The text the writer produces, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ppool/pool.h"
#include "ppool/writegen.h"
#include "ppool_test_util.h"
#include "support/test_support.h"

using pptest::Item;
using pptest::nocomment;
using pptest::writePool;
using pptest::zero;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Writes a pool of one item and returns the whole file. Each call uses the same path in dir, so a
// test can call it repeatedly and sees the latest text only.
std::string writeOne(const TempDir& dir, Item item, const char* header = nullptr) {
  std::string path = dir.file("one.pp");
  writePool(path, {item}, header);
  return readFile(path);
}

}  // namespace

TEST(PoolFormat, ExamplePoolIsWrittenByteForByte) {
  TempDir dir;
  float lat[2] = {47.0f, 48.0f};
  pval_t corner = zero();
  // The 1 and the 2 are written in this order on the key's line; the 2 is also the number of
  // values taken from lat.
  corner.flt_6_v = {1, 2, lat};
  pval_t file = zero();
  file.string.value = const_cast<char*>("N47E011.ras");
  // A comment pair holds the block comment first, printed above the key and followed by a blank
  // line, then the comment that ends the key's line, as in degrees below.
  pcom_t tile{const_cast<char*>("#the tile\n"), nullptr};
  pval_t rows = zero();
  rows.int_32.value = 3601;
  pval_t spacing = zero();
  spacing.flt_15_flt_15 = {1.0 / 1200.0, 1.0 / 1200.0};
  pcom_t degrees{nullptr, const_cast<char*>(" # degrees")};
  pval_t geoid = zero();
  geoid.bol.value = pp_true;

  std::string path = dir.file("job.pp");
  // Written in another order than the file lists them.
  writePool(path,
            {{"use_geoid", TY_BOL, geoid, nocomment()},
             {"nrows", TY_INT_32, rows, nocomment()},
             {"dem_file", TY_STRING, file, tile},
             {"pixel_spacing", TY_FLT_15_FLT_15, spacing, degrees},
             {"corner_lat", TY_FLT_6_V, corner, nocomment()}},
            "#DEM job\n#second header line");
  // Entries come out sorted by key. The key column is the longest key plus two blanks, here 13 + 2
  // = 15 for pixel_spacing, and the type name is padded to 15 characters before the tab.
  const std::string expected =
      "#DEM job\n"
      "#second header line\n"
      "\n"
      "corner_lat     FLT_6_V        \t1\t\t2\t\t\n"
      "\t\t{\n"
      "\t\t\t4.70000E+01\n"
      "\t\t\t4.80000E+01\n"
      "\t\t}\n"
      "\n"
      "#the tile\n"
      "\n"
      "dem_file       STR            \t\"N47E011.ras\"\n"
      "\n"
      "nrows          INT_32         \t3601\t\t\n"
      "\n"
      "pixel_spacing  FLT_15_FLT_15  \t8.33333333333333E-04\t\t8.33333333333333E-04\t\t # degrees\n"
      "\n"
      "use_geoid      BOL            \tTRUE\t\t\n"
      "\n";
  EXPECT_EQ(readFile(path), expected);
}

TEST(PoolFormat, FurtherEntryForms) {
  TempDir dir;
  short w[4] = {1, 2, 3, 4};
  pval_t weights = zero();
  // The struct holds 0, 0 and then 2, 2, but the text pairs them by dimension as 0 2 0 2. The flat
  // array w is read row by row: 1 2, then 3 4.
  weights.int_16_m = {0, 0, 2, 2, w};
  EXPECT_EQ(writeOne(dir, {"weights", TY_INT_16_M, weights, nocomment()}),
            "weights  INT_16_M       \t0\t\t2\t\t0\t\t2\t\t\n"
            "\t\t{\n\t\t\t{\n\t\t\t\t1\n\t\t\t\t2\n\t\t\t}\n\t\t\t{\n\t\t\t\t3\n\t\t\t\t4\n\t\t\t}\n\t\t}\n\n");

  char* names[2] = {const_cast<char*>("a.ras"), const_cast<char*>("b.ras")};
  pval_t files = zero();
  files.str_v = {1, 2, names};
  EXPECT_EQ(writeOne(dir, {"files", TY_STR_V, files, nocomment()}),
            "files  STR_V          \t1\t\t2\t\t\n\t\t{\n\t\t\t\"a.ras\"\n\t\t\t\"b.ras\"\n\t\t}\n\n");

  pval_t pair = zero();
  pair.str_str = {const_cast<char*>("left"), const_cast<char*>("right")};
  // Two strings on one line are parted by three blanks, not tabs, and no tabs follow the second.
  EXPECT_EQ(writeOne(dir, {"pair", TY_STR_STR, pair, nocomment()}),
            "pair  STR_STR        \t\"left\"   \"right\"\n\n");

  pval_t note = zero();
  // A line break inside a string switches the writer to triple quotes, and the break is written as
  // it is.
  note.string.value = const_cast<char*>("first line\nsecond line");
  EXPECT_EQ(writeOne(dir, {"note", TY_STRING, note, nocomment()}),
            "note  STR            \t\"\"\"first line\nsecond line\"\"\"\n\n");

  pval_t idx = zero();
  idx.idx_flt_15 = {3, 250.0};
  EXPECT_EQ(writeOne(dir, {"i", TY_IDX_FLT_15, idx, nocomment()}),
            "i  IDX_FLT_15     \t3\t\t2.50000000000000E+02\t\t\n\n");
}

TEST(PoolFormat, KeyAndTypeColumns) {
  TempDir dir;
  pval_t one = zero();
  one.int_32.value = 1;
  std::string path = dir.file("cols.pp");
  // The longest key has 3 letters, so the types start after 5 characters: "a" gets four blanks,
  // "abc" two.
  writePool(path, {{"a", TY_INT_32, one, nocomment()}, {"abc", TY_INT_32, one, nocomment()}}, nullptr);
  EXPECT_EQ(readFile(path), "a    INT_32         \t1\t\t\n\nabc  INT_32         \t1\t\t\n\n");

  // The column stops at 67; a key as long or longer is followed by one blank.
  std::string longKey(70, 'k');
  // "b" is padded with 66 blanks to the limit of 67, although the other key has 70 letters. It is
  // also written first, though it is given second.
  writePool(path, {{longKey, TY_INT_32, one, nocomment()}, {"b", TY_INT_32, one, nocomment()}}, nullptr);
  EXPECT_EQ(readFile(path), "b" + std::string(66, ' ') + "INT_32         \t1\t\t\n\n" + longKey +
                                " INT_32         \t1\t\t\n\n");

  int i1[1] = {1}, i2[1] = {2};
  pval_t pairs = zero();
  // The two arrays run in parallel: element n of i1 and element n of i2 share one line, with a tab
  // between them.
  pairs.int_32_int_32_v = {0, 1, i1, i2};
  // This type name has exactly 15 characters and fills its column, so the tab follows it directly.
  EXPECT_EQ(writeOne(dir, {"p", TY_INT_32_INT_32_V, pairs, nocomment()}),
            "p  INT_32_INT_32_V\t0\t\t1\t\t\n\t\t{\n\t\t\t1\t2\n\t\t}\n\n");
  ty_idx_flt_15 e[1] = {{4, 0.5}};
  pval_t m = zero();
  m.idx_flt_15_m = {0, 0, 1, 1, e};
  EXPECT_EQ(writeOne(dir, {"m", TY_IDX_FLT_15_M, m, nocomment()}),
            "m  IDX_FLT_15_M   \t0\t\t1\t\t0\t\t1\t\t\n\t\t{\n\t\t\t{\n\t\t\t\t4\t5.00000000000000E-01\n\t\t\t}\n\t\t}\n\n");
}

TEST(PoolFormat, ValueForms) {
  TempDir dir;
  // One value and the text expected after the first tab. The key and type columns are left out, as
  // other tests cover them.
  struct Case {
    ptype_t type;
    pval_t value;
    const char* fields;
  };
  pval_t f6 = zero();
  // 0.1f is not exactly 0.1, but the six digits written for this type round the difference away.
  f6.flt_6.value = 0.1f;
  pval_t f15 = zero();
  f15.flt_15.value = -2.5;
  pval_t byt = zero();
  // 200 would turn negative in a signed byte; the -100 below checks the signed type and that a
  // number, not a character, is written.
  byt.byt.value = 200;
  pval_t i8 = zero();
  i8.int_8.value = -100;
  pval_t quote = zero();
  quote.string.value = const_cast<char*>("a\"b\\");
  pval_t empty = zero();
  // With a count of 0 the array pointer may be null. The braces are still written, with nothing
  // between them.
  empty.int_32_v = {5, 0, nullptr};
  const Case cases[] = {
      {TY_FLT_6, f6, "1.00000E-01\t\t\n\n"},
      {TY_FLT_15, f15, "-2.50000000000000E+00\t\t\n\n"},
      {TY_BYT, byt, "200\t\t\n\n"},
      {TY_INT_8, i8, "-100\t\t\n\n"},
      {TY_STRING, quote, "\"a\\\"b\\\\\"\n\n"},
      {TY_INT_32_V, empty, "5\t\t0\t\t\n\t\t{\n\t\t}\n\n"},
  };
  for (const Case& c : cases) {
    std::string text = writeOne(dir, {"k", c.type, c.value, nocomment()});
    // Key column (3), type column (15) and tab make 19 characters, so a longer text has something
    // after the tab. It also stops a text without content here, before find() could return npos,
    // which plus 1 wraps to 0.
    ASSERT_GT(text.size(), 20u);
    EXPECT_EQ(text.substr(text.find('\t') + 1), c.fields) << "type " << c.type;
  }
}

TEST(PoolFormat, EmptyPools) {
  TempDir dir;
  std::string path = dir.file("empty.pp");
  writePool(path, {}, nullptr);
  // With neither keys nor header the file exists but holds no bytes, not even a line end.
  EXPECT_EQ(readFile(path), "");
  writePool(path, {}, "#only a header");
  EXPECT_EQ(readFile(path), "#only a header\n\n");
  // An empty header is still a header: it is followed by its two line ends,
  // and the first key's block comment after them stays the key's.
  pval_t one = zero();
  one.int_32.value = 1;
  pcom_t c{const_cast<char*>("#about a\n"), nullptr};
  writePool(path, {{"a", TY_INT_32, one, c}}, "");
  EXPECT_EQ(readFile(path), "\n\n#about a\n\na  INT_32         \t1\t\t\n\n");
}

TEST(PoolFormat, FirstBlockCommentWithoutHeaderStaysTheKeys) {
  TempDir dir;
  pval_t one = zero();
  one.int_32.value = 1;
  pcom_t c{const_cast<char*>("#about a\n"), nullptr};
  std::string path = dir.file("c.pp");
  // The leading line end appears because the first key has a block comment; without a header and
  // without such a comment the text starts directly with the key.
  writePool(path, {{"a", TY_INT_32, one, c}}, nullptr);
  // An empty first line tells the reader the file has no header.
  EXPECT_EQ(readFile(path), "\n#about a\n\na  INT_32         \t1\t\t\n\n");
}

TEST(PoolFormat, AnyNonZeroBooleanIsWrittenTrue) {
  pool_item_t item;
  // The item is filled by hand and passed straight to write_pool_item, without writePool, to see
  // its return value.
  initialize_pool_item(&item);
  item.key = const_cast<char*>("b");
  item.type = TY_BOL;
  item.value = zero();
  item.value.bol.value = static_cast<bool_t>(2);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(write_pool_item(f, &item), 0);
  // A stream open for update needs a reposition between writing and reading; without it the fgets
  // below would be undefined.
  rewind(f);
  char buf[64] = {};
  ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
  // Only the end of the line is searched for, so the check does not depend on the column widths.
  EXPECT_NE(strstr(buf, "\tTRUE\t\t\n"), nullptr) << buf;
  item.type = TY_UINT_8;
  // A type the writer cannot handle is reported by -1.
  EXPECT_EQ(write_pool_item(f, &item), -1);
  fclose(f);
}
