// The reader: what files mean, and every parse error with its line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ppool/pool.h"
#include "ppool_test_util.h"
#include "support/test_support.h"

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

typedef std::vector<std::pair<int, int>> Errors;

// A file opened read-only for the test; closes itself.
class Parsed {
public:
  explicit Parsed(const std::string& text) {
    path_ = dir_.file("in.pp");
    writeFile(path_, text);
    parserr_t* errs = nullptr;
    id_ = PoolOpen(path_.c_str(), OMOD_RO, PPFMT_1, &errs);
    // Saved at once, before the second open below can change pperrno.
    errno_ = pperrno;
    for (int i = 0; i < get_parserr_len(errs); ++i) {
      errors_.push_back({errs[i].err_code, errs[i].line_number});
      texts_.push_back(errs[i].err_text ? errs[i].err_text : "");
    }
    free_parserr(&errs);
    // A file with errors is not opened; its keys are looked at through an
    // on-demand pool, which keeps what the reader inserted.
    if (id_ < 0 && !errors_.empty()) demand_ = PoolOpen(path_.c_str(), OMOD_RO | OMOD_DEMAND, PPFMT_1, &errs);
  }
  ~Parsed() {
    for (auto& k : keep_) {
      free_pool_value(k.value, k.type);
      pp_free(k.value);
      free_comment(k.comment);
      pp_free(k.comment);
    }
    if (id_ >= 0) PoolClose(id_);
    if (demand_ >= 0) PoolClose(demand_);
  }
  int id() const { return id_; }
  int pool() const { return id_ >= 0 ? id_ : demand_; }
  int pperr() const { return errno_; }
  const Errors& errors() const { return errors_; }
  const std::vector<std::string>& texts() const { return texts_; }

  // The value of a key, or none; released with the object.
  const pval_t* value(const char* key, ptype_t* type = nullptr, pcom_t* comment = nullptr) {
    ptype_t* t = nullptr;
    pval_t* v = nullptr;
    pcom_t* c = nullptr;
    if (PoolRead(pool(), key, &t, &v, &c) != 0) return nullptr;
    if (type) *type = *t;
    // Copies two pointers, not the texts: those belong to the kept comment and stay valid until
    // this object goes.
    if (comment) *comment = *c;
    keep_.push_back({v, *t, c});
    pp_free(t);
    return v;
  }

private:
  TempDir dir_;
  std::string path_;
  int id_ = -1, demand_ = -1, errno_ = 0;
  Errors errors_;
  std::vector<std::string> texts_;
  struct Kept {
    pval_t* value;
    ptype_t type;
    pcom_t* comment;
  };
  std::vector<Kept> keep_;
};

}  // namespace

TEST(PoolReader, EveryParseErrorWithItsLineAndText) {
  // 80 lines of 101 characters fit a text of 8191; one more of 40 does not.
  std::string comment_lines, text_lines;
  // With a line end between them, 80 lines of 101 characters make 80 * 101 + 79 = 8159; one more
  // line end and 40 characters make 8200, which is past 8191.
  for (int i = 0; i < 80; ++i) comment_lines += "#" + std::string(100, 'h') + "\n";
  for (int i = 0; i < 80; ++i) text_lines += std::string(101, 't') + "\n";
  const std::string extra_comment = "#" + std::string(39, 'x') + "\n";
  std::string big_header = comment_lines + extra_comment;
  std::string big_block = "k INT_32 1\n\n" + comment_lines + extra_comment + "b INT_32 2\n";
  std::string big_text = "k INT_32 1\n\ns STR \"\"\"start\n" + text_lines + std::string(40, 'x') + "\nend\"\"\"\n";
  struct Case {
    std::string text;
    Errors errors;
  } cases[] = {
      {"v INT_32_V 1 2\n1 2 }\n", {{0, 2}}},
      {"v INT_32_V 0 2 { 1 2 x\nw INT_32 1\n", {{1, 1}}},
      {"v INT_32_V 1 3\n{ 1 2 }\nw INT_32 5\n", {{2, 2}}},
      {"v FLT_15_V 1 3\n{ 1.5 }\n", {{2, 2}}},
      {"k FOO 1\n", {{4, 1}}},
      {"b BOL true\n", {{4, 1}}},
      {"m IDX_INT_32_M 0 1 0 1 { { -1 7 } }\n", {{4, 1}}},
      {"k STR", {{5, 1}}},
      {"k INT_32\n", {{5, 1}}},
      {"s STR \"\"\"never\nclosed\n", {{5, 2}}},
      {"v INT_32_V 1 x\n", {{6, 1}}},
      {"m INT_32_M 0 -1 0 1 { }\n", {{6, 1}}},
      {"k INT_32 5\nk INT_32 6\n", {{7, 2}}},
      {big_header + "\nk INT_32 1\n", {{8, 81}}},
      {big_block, {{8, 83}}},
      {big_text, {{8, 84}}},
      {"k STR \"\"\"a\nb\nc\"\"\"\nx FOO 1\n", {{4, 4}}},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.id(), -1) << c.text;
    EXPECT_EQ(p.pperr(), 1) << c.text;
    EXPECT_EQ(p.errors(), c.errors) << c.text;
  }
  // The error code is the index here. The texts are padded with blanks to 19 characters, and the
  // comparison includes the padding.
  const char* texts[9] = {"missing {          ", "missing }          ", "few fields         ",
                          "too many fields    ", "value-type mismatch", "missing argument   ",
                          "invalid index      ", "repeated key       ", "max string exceeded"};
  Parsed p("v INT_32_V 1 3\n{ 1 x }\nk STR\n");
  ASSERT_EQ(p.errors(), (Errors{{4, 2}, {2, 2}, {5, 3}}));
  EXPECT_EQ(p.texts(), (std::vector<std::string>{texts[4], texts[2], texts[5]}));
  pperrno = 1;
  EXPECT_STREQ(pperrno_to_string(), "syntax error");
}

TEST(PoolReader, WhatIsReadAfterAnError) {
  // A vector short of its third value is kept with the two it has, and the reader carries on with
  // the next key.
  Parsed p2("v INT_32_V 1 3\n{ 1 2 }\nw INT_32 5\n");
  const pval_t* v = p2.value("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->int_32_v.vector[0], 1);
  EXPECT_EQ(v->int_32_v.vector[1], 2);
  ASSERT_NE(p2.value("w"), nullptr);
  EXPECT_EQ(p2.value("w")->int_32.value, 5);

  Parsed p0("v INT_32_V 1 2\n1 2 }\n");
  v = p0.value("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->int_32_v.vector[0], 1);
  EXPECT_EQ(v->int_32_v.vector[1], 2);

  // Of a repeated key the first value stays and the second is dropped.
  Parsed p7("k INT_32 5\nk INT_32 6\n");
  ASSERT_NE(p7.value("k"), nullptr);
  EXPECT_EQ(p7.value("k")->int_32.value, 5);
}

// A vector or matrix declared larger than the rest of the file could hold
// (a value or a matrix row takes a byte at least) is an invalid index, and
// none of it is allocated; one that the file could hold keeps its few
// values.
TEST(PoolReader, DeclaredSizeBeyondTheFile) {
  // In the second text 40 values would need 40 bytes, but only 19 follow the declaration line: 8
  // for the braces line and 11 for w. The last matrix has 5000000 rows of no columns, so it is the
  // row count alone that is too large.
  const char* refused[] = {"v STR_V 0 9999999\n{ \"a\" }\nw INT_32 5\n",
                           "v INT_32_V 0 40\n{ 1 2 }\nw INT_32 5\n",
                           "m FLT_6_M 0 2999 0 2999\n{ { 1 } }\nw INT_32 5\n",
                           "m INT_32_M 0 5000000 7 0\n{ }\nw INT_32 5\n"};
  for (const char* text : refused) {
    Parsed p(text);
    EXPECT_EQ(p.id(), -1) << text;
    ASSERT_FALSE(p.errors().empty()) << text;
    EXPECT_EQ(p.errors()[0], std::make_pair(6, 1)) << text;
    EXPECT_EQ(p.value(text[0] == 'm' ? "m" : "v"), nullptr) << text;
    ASSERT_NE(p.value("w"), nullptr) << text;
    EXPECT_EQ(p.value("w")->int_32.value, 5) << text;
  }
  // Nine values could fit in the 19 bytes that follow, so the vector is allocated. Its two values
  // are stored, the other seven stay zero, and the one error is too few fields.
  Parsed kept("v INT_32_V 0 9\n{ 1 2 }\nw INT_32 5\n");
  EXPECT_EQ(kept.errors(), (Errors{{2, 2}}));
  const pval_t* v = kept.value("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->int_32_v.vector[1], 2);
  EXPECT_EQ(v->int_32_v.vector[8], 0);
}

TEST(PoolReader, HeadersAndBlockComments) {
  {
    Parsed p("#a\n#b\n\nk INT_32 5\n");
    ASSERT_GE(p.id(), 0);
    pinfo_t* info = nullptr;
    ASSERT_EQ(PoolInfo(p.id(), &info), 0);
    EXPECT_STREQ(info->header_comment, "#a\n#b");
    free_pool_info(&info);
    pcom_t c;
    ASSERT_NE(p.value("k", nullptr, &c), nullptr);
    EXPECT_EQ(c.block_comment, nullptr);
  }
  {
    // No empty line after the '#' lines: no header, and the lines are lost.
    Parsed p("#x\n#y\nk INT_32 1\n");
    ASSERT_GE(p.id(), 0);
    pinfo_t* info = nullptr;
    ASSERT_EQ(PoolInfo(p.id(), &info), 0);
    EXPECT_EQ(info->header_comment, nullptr);
    free_pool_info(&info);
    pcom_t c;
    ASSERT_NE(p.value("k", nullptr, &c), nullptr);
    EXPECT_EQ(c.block_comment, nullptr);
  }
  {
    // The empty line in front keeps these '#' lines from being the header, so they go to the next
    // key. The line comment keeps the blank before its '#'.
    Parsed p("\n#one\n#two\n\nk INT_32 1 # line\n");
    ASSERT_GE(p.id(), 0);
    pcom_t c;
    ASSERT_NE(p.value("k", nullptr, &c), nullptr);
    EXPECT_STREQ(c.block_comment, "#one\n#two");
    EXPECT_STREQ(c.line_comment, " # line");
  }
  // A file without a complete entry still opens, even with a lone word in it. PoolKeys then
  // succeeds and leaves the list null.
  for (const char* empty : {"", "#h\n\n", "#only\n#comments\n", "solo\n"}) {
    Parsed p(empty);
    ASSERT_GE(p.id(), 0) << empty;
    keylist_t* kl = nullptr;
    ASSERT_EQ(PoolKeys(p.id(), ".*", &kl), 0);
    EXPECT_EQ(kl, nullptr) << empty;
  }
}

TEST(PoolReader, FieldsAndTexts) {
  // Numbers are read as far as they make sense, so 12abc gives 12 and abc gives 0 without an
  // error. The tail of INT_32xyz is ignored, and the last line counts although no line end closes
  // it.
  Parsed p(
      "last INT_32 42\n"
      "f1 FLT_15 12abc\n"
      "f2 FLT_15 abc\n"
      "blank STR \"a b\"\n"
      "esc STR \"a\\\"b\"\n"
      "hash STR \"x #y\" # real\n"
      "bs STR \"a\\\\\"\n"
      "mlq STR \"\"\"a\nb\\\"\"\"\"\n"
      "note STR \"\"\"text\nend\"\"\" # note\n"
      "pre INT_32xyz 7\n"
      "neg INT_32_V -5 2 { 1 2 }\n"
      "iv IDX_INT_32_V 0 1 { -1 7 }\n"
      "row INT_32_V 1 3 { 10 20 30 }\n"
      "cv INT_32_V 0 2\n{\n# a comment line\n1 # one\n\n2\n}\n"
      "s STR_V 1 2\n{\n\"a\\\"b\"\n\"cd\"\n}\n"
      "final INT_32 42");
  ASSERT_GE(p.id(), 0) << p.errors().size();
  EXPECT_EQ(p.value("final")->int_32.value, 42);
  EXPECT_EQ(p.value("f1")->flt_15.value, 12.0);
  EXPECT_EQ(p.value("f2")->flt_15.value, 0.0);
  EXPECT_STREQ(p.value("blank")->string.value, "a b");
  EXPECT_STREQ(p.value("esc")->string.value, "a\"b");
  pcom_t c;
  EXPECT_STREQ(p.value("hash", nullptr, &c)->string.value, "x #y");
  EXPECT_STREQ(c.line_comment, " # real");
  // The file has two backslashes before the quote. They read as one, which leaves the quote
  // unescaped, so it closes the text.
  EXPECT_STREQ(p.value("bs")->string.value, "a\\");
  // After b come a backslash and four quotes: the first quote is escaped and belongs to the text,
  // the other three close it.
  EXPECT_STREQ(p.value("mlq")->string.value, "a\nb\"");
  EXPECT_STREQ(p.value("note", nullptr, &c)->string.value, "text\nend");
  EXPECT_STREQ(c.line_comment, " # note");
  ptype_t t;
  EXPECT_EQ(p.value("pre", &t)->int_32.value, 7);
  EXPECT_EQ(t, TY_INT_32);
  const pval_t* v = p.value("neg");
  EXPECT_EQ(v->int_32_v.start_idx, -5);
  EXPECT_EQ(v->int_32_v.n, 2);
  EXPECT_EQ(p.value("iv")->idx_int_32_v.idx_vector[0], -1);
  v = p.value("row");
  EXPECT_EQ(v->int_32_v.n, 3);
  EXPECT_EQ(v->int_32_v.vector[2], 30);
  v = p.value("cv");
  EXPECT_EQ(v->int_32_v.vector[0], 1);
  EXPECT_EQ(v->int_32_v.vector[1], 2);
  v = p.value("s");
  EXPECT_STREQ(v->str_v.vector[0], "a\"b");
  EXPECT_STREQ(v->str_v.vector[1], "cd");
}

TEST(PoolReader, AStringFieldEndingInAQuoteIsTheWholeField) {
  // A field that ends with an unescaped quote is taken whole, inner quotes
  // included; one that does not runs on to the next unescaped quote.
  Parsed p(
      "inner STR \"a\"b\"\n"
      "commented STR \"a\"b\" # c\n"
      "pair STR_STR \"x\"y\"   \"z\"\n"
      "spaced STR \"x y\"z\"\n"
      "lead STR \" b\"\n");
  ASSERT_GE(p.id(), 0) << p.errors().size();
  EXPECT_STREQ(p.value("inner")->string.value, "a\"b");
  pcom_t c;
  EXPECT_STREQ(p.value("commented", nullptr, &c)->string.value, "a\"b");
  EXPECT_STREQ(c.line_comment, " # c");
  const pval_t* v = p.value("pair");
  EXPECT_STREQ(v->str_str.str1, "x\"y");
  EXPECT_STREQ(v->str_str.str2, "z");
  // The blank ends the first field at "x, which has no closing quote, so the text runs on to the
  // quote after y and z" is dropped.
  EXPECT_STREQ(p.value("spaced")->string.value, "x y");
  // Here the first field is a single quote. It opens the text and must not be taken for its end as
  // well, or the value would be empty.
  EXPECT_STREQ(p.value("lead")->string.value, " b");
}
