/*
 * Checks RECORD_ITEM, a named and typed value, MDB_RECORD, a key with its items, and the line
 * moves of LINE_STREAM. The text of a value decides its type, which then governs copying,
 * subtraction, conversion to double and writing. Reading goes token by token into a record that
 * already has its key and items, so the number of items tells where a record ends. Relative reads
 * join both parts: they move through the stream by records and then read.
 */
#include "base/time/mdb_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

// time:met, x:double, y:double, n:int with name_width 4.
MDB_RECORD ExampleRecord() {
  MDB_RECORD r;
  // Names are padded to this width when written, which lines up the colons; 4 is the length of
  // "time".
  r.name_width = 4;
  r.key = Item("time", "+0001/12:00:00.000000");
  r.items.append(Item("x", "7000000.0"));
  r.items.append(Item("y", "-1250.0"));
  r.items.append(Item("n", "3"));
  return r;
}

// A padded record also writes a blank in the sign's place before a positive double, so the digits
// of positive and negative values line up.
const char kTwoRecords[] =
    "time : +0001/12:00:00.000000\n"
    "  x    :  7.0000000000000000e+06\n"
    "  y    : -1.2500000000000000e+03\n"
    "  n    : 3\n"
    "time : +0001/12:00:10.000000\n"
    "  x    :  7.0000750000000000e+06\n"
    "  y    : -1.2400000000000000e+03\n"
    "  n    : 4\n";

// A point makes a number a double and bare digits an int; a signed day count makes a time met and
// a calendar date makes it utc. Times are stored with six decimals, so 1.5 s becomes 01.500000.
TEST(RecordItem, ValueTextsGiveTheirTypes) {
  EXPECT_EQ(Item("a", "12").type, record_item_int);
  EXPECT_EQ(Item("a", "12").value.integer, 12);
  EXPECT_EQ(Item("a", "-3").value.integer, -3);
  EXPECT_EQ(Item("a", "12.0").type, record_item_double);
  EXPECT_DOUBLE_EQ(Item("a", "12.0").value.real, 12.0);
  EXPECT_DOUBLE_EQ(Item("a", "-1.2500000000000000e+03").value.real, -1250.0);
  const RECORD_ITEM met = Item("a", "+0001/00:00:01.5");
  EXPECT_EQ(met.type, record_item_met);
  EXPECT_STREQ(met.met, "+0001/00:00:01.500000");
  const RECORD_ITEM negative = Item("a", "-0001/00:00:01.000000");
  EXPECT_EQ(negative.type, record_item_met);
  EXPECT_STREQ(negative.met, "-0001/00:00:01.000000");
  const RECORD_ITEM utc = Item("a", "01-JAN-2000/00:00:00.000000");
  EXPECT_EQ(utc.type, record_item_utc);
  EXPECT_STREQ(utc.utc.GetText(), "01-JAN-2000/00:00:00.000000");
}

// Numbers are read whole: trailing characters, exponents without a point
// and values beyond the type are refused instead of cut.
TEST(RecordItem, IncompleteValuesAreRefused) {
  LogCapture log;
  // "1e5" has no point and is therefore tried as an int, as the alarm line below shows.
  // "99999999999" is beyond a 32-bit int, and hour 25 and minute 61 are out of range.
  for (const char* text : {"1e5", "12x", "99999999999", "1.5.5", "1.0e999", "+0001/25:00:00", "01-JAN-2000/00:61:00"}) {
    RECORD_ITEM item;
    EXPECT_THROW(item.SetFromText(text), ERROR_DATA) << text;
  }
  EXPECT_TRUE(HasLineEndingWith(log, "MDB: RECORD_ITEM: invalid int value >> 1e5 <<"));
}

TEST(RecordItem, TypedCopyAndMemberwiseAssignment) {
  RECORD_ITEM none;
  EXPECT_STREQ(none.name.data, "?");
  EXPECT_THROW(RECORD_ITEM copy(none), ERROR_UNHANDLED_CASE);
  RECORD_ITEM met = Item("t", "+0002/00:00:00");
  // The integer has no meaning in a met item; 99 is put there to tell the two ways of copying
  // apart. The copy constructor goes by the type and leaves 0, while assignment brings the 99
  // along.
  met.value.integer = 99;
  const RECORD_ITEM typed(met);
  EXPECT_STREQ(typed.met, "+0002/00:00:00.000000");
  EXPECT_EQ(typed.value.integer, 0);
  RECORD_ITEM assigned;
  assigned = met;
  EXPECT_EQ(assigned.value.integer, 99);
  EXPECT_STREQ(assigned.name.data, "t");
}

TEST(RecordItem, DifferencesAndNumbers) {
  const RECORD_ITEM d = Item("t", "+0001/12:00:10.000000") - Item("t", "+0001/12:00:09.000000");
  EXPECT_EQ(d.type, record_item_duration);
  EXPECT_EQ(d.duration.days, 0);
  EXPECT_EQ(d.duration.milliseconds, 1000);
  EXPECT_EQ(d.duration.microseconds, 0);
  EXPECT_DOUBLE_EQ(d.ToDouble(), 1.0);
  EXPECT_STREQ(d.name.data, "?");
  // The leap second 23:59:60 lies between these two times, so they are 2 s apart and not 1.
  EXPECT_DOUBLE_EQ((Item("t", "01-JAN-2017/00:00:00.000000") - Item("t", "31-DEC-2016/23:59:59.000000")).ToDouble(), 2.0);
  EXPECT_EQ((Item("n", "3") - Item("n", "5")).value.integer, -2);
  EXPECT_DOUBLE_EQ((Item("x", "2.5") - Item("x", "0.25")).value.real, 2.25);
  RECORD_ITEM a, b;
  // The type is set by hand because no value text is used for durations here. One day less 1 ms
  // and 1 us is 86400 - 0.001001 s.
  a.type = b.type = record_item_duration;
  a.duration = DURATION(1, 0, 0);
  b.duration = DURATION(0, 1, 1);
  EXPECT_NEAR((a - b).ToDouble(), 86400.0 - 0.001001, 1e-9);
  EXPECT_EQ(ThrownText([] { Item("t", "+0001/00:00:00").ToDouble(); }), "can not cast from MET to double");
  EXPECT_EQ(ThrownText([] { Item("t", "01-JAN-2000/00:00:00").ToDouble(); }), "can not cast from UTC to double");
  EXPECT_EQ(ThrownText([] { RECORD_ITEM().ToDouble(); }), "MDB: RECORD_ITEM: unknown type");
  EXPECT_EQ(ThrownText([] { RECORD_ITEM() - RECORD_ITEM(); }), "MDB: RECORD_ITEM: unknown type");
}

// The orbit reader converts items with a plain double conversion.
TEST(RecordItem, ConvertsToDouble) {
  const double n = Item("n", "-7");
  EXPECT_DOUBLE_EQ(n, -7.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(Item("x", "2.5")), 2.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(Item("t", "+0000/00:00:01.5") - Item("t", "+0000/00:00:00")), 1.5);
  EXPECT_EQ(ThrownText([] { static_cast<void>(static_cast<double>(Item("t", "+0001/00:00:00"))); }),
            "can not cast from MET to double");
  EXPECT_EQ(ThrownText([] { static_cast<void>(static_cast<double>(Item("t", "01-JAN-2000/00:00:00"))); }),
            "can not cast from UTC to double");
}

// The sign counts before the digits: among negative times the larger day count is the earlier one.
// A blank sign reads as plus, equal texts are not earlier, and a non-digit is an error.
TEST(RecordItem, MetOrder) {
  EXPECT_TRUE(met_is_earlier("+0001/00:00:00.000001", "+0001/00:00:00.000002"));
  EXPECT_FALSE(met_is_earlier("+0001/00:00:00.000002", "+0001/00:00:00.000001"));
  EXPECT_TRUE(met_is_earlier("-0001/00:00:00.000000", "+0000/00:00:00.000000"));
  EXPECT_TRUE(met_is_earlier("-0002/00:00:00.000000", "-0001/00:00:00.000000"));
  EXPECT_TRUE(met_is_earlier(" 0000/23:59:59.999999", "+0001/00:00:00.000000"));
  EXPECT_FALSE(met_is_earlier("+0001/00:00:00.000000", "+0001/00:00:00.000000"));
  EXPECT_THROW(met_is_earlier("+0001/0x:00:00.000000", "+0001/00:00:00.000001"), ERROR_ARGUMENT);
}

TEST(MdbRecord, WritesTheTextForm) {
  std::ostringstream out;
  MDB_RECORD r = ExampleRecord();
  r.Write(out);
  r.key.SetFromText("+0001/12:00:10.000000");
  r.items[0].SetFromText("7000075.0");
  r.items[1].SetFromText("-1240.0");
  r.items[2].SetFromText("4");
  r.Write(out);
  EXPECT_EQ(out.str(), kTwoRecords);

  MDB_RECORD plain;
  // A width of -1 turns off the padding and also the blank before positive doubles.
  plain.name_width = -1;
  plain.key = Item("k", "1");
  plain.items.append(Item("value", "0.0"));
  plain.items.append(Item("when", "01-JAN-2000/00:00:00"));
  std::ostringstream flat;
  plain.Write(flat);
  EXPECT_EQ(flat.str(), "k : 1\n  value : 0.0000000000000000e+00\n  when : 01-JAN-2000/00:00:00.000000\n");

  RECORD_ITEM bad;
  std::ostringstream sink;
  EXPECT_EQ(ThrownText([&] { bad.WriteValue(sink); }), "MDB: RECORD_ITEM: unknown type");
}

TEST(MdbRecord, ReadsRecordsTokenByToken) {
  std::istringstream in(kTwoRecords);
  MDB_RECORD r = ExampleRecord();
  // Each call takes the key and as many items as the record holds, so the first four lines make
  // one record and the next four the second.
  ASSERT_TRUE(r.Read(in));
  ASSERT_TRUE(r.Read(in));
  EXPECT_STREQ(r.key.met, "+0001/12:00:10.000000");
  EXPECT_DOUBLE_EQ(r["x"].value.real, 7000075.0);
  EXPECT_EQ(r["n"].value.integer, 4);
  EXPECT_FALSE(r.Read(in));
  EXPECT_EQ(ThrownText([&] { r["z"]; }), "MDB: RECORD_ITEM: can not find key_name in record");
  EXPECT_STREQ(r["time"].name.data, "time");

  // The last value of a file without its final line end is read.
  std::string cut(kTwoRecords);
  cut.pop_back();
  std::istringstream short_in(cut);
  ASSERT_TRUE(r.Read(short_in));
  ASSERT_TRUE(r.Read(short_in));
  EXPECT_EQ(r["n"].value.integer, 4);
  EXPECT_FALSE(r.Read(short_in));

  // A record broken off after the name of an item keeps the new name.
  std::istringstream partial("time : +0001/00:00:00\n  w");
  // A false return does not mean an untouched record: the item name read before the break has
  // already replaced "x".
  ASSERT_FALSE(r.Read(partial));
  EXPECT_STREQ(r.items[0].name.data, "w");

  MDB_RECORD twice;
  twice.key = Item("k", "1");
  twice.items.append(Item("a", "1"));
  twice.items.append(Item("a", "2"));
  EXPECT_EQ(twice["a"].value.integer, 1);
}

// Keeps a LINE_STREAM on a file in a temporary directory. The stream is declared after the
// directory and is therefore destroyed first, so the file is closed before the directory object
// goes.
class LineStreamTest : public ::testing::Test {
protected:
  void Open(const std::string& content) {
    testsupport::writeFile(dir_.file("f"), content);
    stream_.open(dir_.file("f"), std::ios::in);
    ASSERT_TRUE(stream_.is_open());
  }
  testsupport::TempDir dir_;
  LINE_STREAM stream_;
};

TEST_F(LineStreamTest, LineMoves) {
  // The lines start at offsets 0, 3 and 6. Moving back n lines ends at the start of a line, 0
  // meaning the current one, and fails when fewer than n lines lie above. Moving forward counts
  // line starts from the position on, so a position already at a start counts as the first.
  Open("ab\ncd\nef\n");
  stream_.seekg(4);  // end of the second line's text
  EXPECT_TRUE(stream_.SeekLinesBack(1));
  EXPECT_EQ(stream_.tellg(), 0);
  stream_.seekg(1);
  EXPECT_FALSE(stream_.SeekLinesBack(1));
  stream_.seekg(7);
  EXPECT_TRUE(stream_.SeekLinesBack(2));
  EXPECT_EQ(stream_.tellg(), 0);
  stream_.seekg(7);
  EXPECT_TRUE(stream_.SeekLinesBack(0));
  EXPECT_EQ(stream_.tellg(), 6);
  stream_.seekg(3);  // start of a line
  EXPECT_TRUE(stream_.SeekLinesForward(1));
  EXPECT_EQ(stream_.tellg(), 3);
  stream_.seekg(4);
  EXPECT_TRUE(stream_.SeekLinesForward(1));
  EXPECT_EQ(stream_.tellg(), 6);
  stream_.seekg(4);
  EXPECT_FALSE(stream_.SeekLinesForward(3));

  // Long files are read back in blocks.
  std::string big;
  for (int i = 0; i < 300; ++i) big += "line " + std::to_string(i) + "\n";
  stream_.close();
  Open(big);
  stream_.seekg(static_cast<std::streamoff>(big.size() - 1));
  EXPECT_TRUE(stream_.SeekLinesBack(250));
  std::string line;
  std::getline(stream_, line);
  EXPECT_EQ(line, "line 49");
}

TEST_F(LineStreamTest, RelativeReads) {
  std::string text;
  for (int i = 1; i <= 4; ++i) text += "k : " + std::to_string(i * 10) + "\n  v : " + std::to_string(i) + ".5\n";
  Open(text);
  MDB_RECORD r;
  r.key = Item("k", "0");
  r.items.append(Item("v", "0.0"));
  ASSERT_TRUE(r.Read(stream_));
  ASSERT_TRUE(r.Read(stream_));  // 20
  // Offsets count from the position behind the last record read: -1 repeats that record, -2 gives
  // the one before, 0 the next, and 1 skips one. The keys from here on are 20, 10, 20, 40 and 40.
  ASSERT_TRUE(r.ReadRelative(stream_, -1));
  EXPECT_EQ(r.key.value.integer, 20);
  ASSERT_TRUE(r.ReadRelative(stream_, -2));
  EXPECT_EQ(r.key.value.integer, 10);
  ASSERT_TRUE(r.ReadRelative(stream_, 0));
  EXPECT_EQ(r.key.value.integer, 20);
  ASSERT_TRUE(r.ReadRelative(stream_, 1));
  EXPECT_EQ(r.key.value.integer, 40);
  ASSERT_TRUE(r.ReadRelative(stream_, -1));
  EXPECT_EQ(r.key.value.integer, 40);
  EXPECT_FALSE(r.ReadRelative(stream_, 0));  // nothing after the last record
}

// One-line records step back onto themselves and their predecessor too.
TEST_F(LineStreamTest, RelativeReadsOfOneLineRecords) {
  Open("k : 10\nk : 20\nk : 30");
  MDB_RECORD r;
  // The record has no items, so one step is one line here instead of two.
  r.key = Item("k", "0");
  ASSERT_TRUE(r.Read(stream_));
  ASSERT_TRUE(r.Read(stream_));
  ASSERT_TRUE(r.ReadRelative(stream_, -1));
  EXPECT_EQ(r.key.value.integer, 20);
  ASSERT_TRUE(r.ReadRelative(stream_, -2));
  EXPECT_EQ(r.key.value.integer, 10);
  ASSERT_TRUE(r.ReadRelative(stream_, 1));
  EXPECT_EQ(r.key.value.integer, 30);
  // The last line has no line end; stepping back from the end of the file still finds that record.
  ASSERT_TRUE(r.ReadRelative(stream_, -1));
  EXPECT_EQ(r.key.value.integer, 30);
}

}  // namespace
