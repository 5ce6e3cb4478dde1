/*
 * Pins down how time texts are cut into tokens and turned into numbers, from single tokens up to
 * whole mission and UTC texts. The lower tests load a text into a small scanner and call the token
 * and field readers by hand, so each call continues where the previous one stopped. The upper
 * tests run MET_SCANNER and UTC_SCANNER over tables of texts and compare fields, exception types
 * and captured log lines. Error wording is part of what is checked, so rewording a message in the
 * scanners breaks these tables.
 */
#include "base/time/time_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <string>

#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

// Gives the tests direct access to the token layer: Scan only loads the text and rewinds, and
// reads no token itself. The tests then call NextToken or the field readers in the order they
// want.
struct TestScanner : TIME_SCANNER {
  bool Scan(const char* t) override {
    text = t;
    position = 0;
    // One scanner serves several texts in a test, so a token pushed back from the former text must
    // not be handed out for the new one.
    has_pushed = false;
    return true;
  }
};

TEST(TimeScanner, TokensOfEveryKind) {
  TestScanner s;
  // The doubled backslash is a single character in the text. JANZ must split into a month and a
  // zulu token although no separator stands between them, and 0042 is one number token whose text
  // keeps the zeros while its value is 42.
  s.Scan("  -+0042.:T\\JANZ/");
  struct Expected {
    int type;
    int value;
    const char* text;
  } expected[] = {{token_white, 0, "  "},     {token_sign_minus, -1, "-"}, {token_sign_plus, 1, "+"},
                  {token_number, 42, "0042"}, {token_point, 0, "."},       {token_separator, 0, ":"},
                  {token_separator, 0, "T"},  {token_separator, 0, "\\"},  {token_month, 1, "JAN"},
                  {token_zulu, 0, "Z"},       {token_separator, 0, "/"}};
  for (const Expected& e : expected) {
    TIME_TOKEN token;
    ASSERT_TRUE(s.NextToken(token));
    EXPECT_EQ(token.type, e.type) << e.text;
    EXPECT_EQ(token.value, e.value) << e.text;
    EXPECT_STREQ(token.text, e.text);
    // The length must agree with the terminated text, so code may use either of the two.
    EXPECT_EQ(token.length, static_cast<int>(std::string(e.text).size()));
  }
  TIME_TOKEN token;
  // Running out of text is reported by a false result, not by an exception; it is the field
  // readers that turn the end into an error.
  EXPECT_FALSE(s.NextToken(token));

  s.Scan("12\nrest");
  EXPECT_TRUE(s.NextToken(token));
  EXPECT_FALSE(s.NextToken(token));  // a newline ends the text

  // The two refusals differ in kind: x cannot start a token at all, while JUNE begins with a
  // month's letters but is refused as a word on the first call, without giving JUN first.
  s.Scan("x");
  EXPECT_EQ(ThrownText([&] { s.NextToken(token); }), "TIME: scanner: unhandled character");
  s.Scan("JUNE");
  EXPECT_THROW(s.NextToken(token), ERROR_ARGUMENT);
  EXPECT_STREQ(TIME_SCANNER::token_type_name(token_zulu), "token_zulu");
  // The name lookup throws for a number outside the registered types instead of returning a
  // placeholder.
  EXPECT_EQ(ThrownText([] { TIME_SCANNER::token_type_name(8); }),
            "can not convert unregistered tokentype to string");
}

TEST(TimeScanner, PushBackHoldsOneToken) {
  TestScanner s;
  s.Scan("1 2");
  TIME_TOKEN token;
  s.NextToken(token);
  s.PushBack(token);
  // A second push without a read in between is refused, and the token already held survives: the
  // next GetNumber still returns 1.
  EXPECT_EQ(ThrownText([&] { s.PushBack(token); }),
            "TIME: scanner: internal error unget buffer overflow");
  EXPECT_EQ(s.GetNumber(), 1);
  // The blank between the numbers is skipped by the reader, although NextToken reports white space
  // as a token of its own.
  EXPECT_EQ(s.GetNumber(), 2);
  EXPECT_TRUE(s.IsEnd());
}

TEST(TimeScanner, ReadersRejectWithTheirTexts) {
  LogCapture log;
  TestScanner s;
  // The blank is skipped first, so it is the colon that GetNumber refuses.
  s.Scan(" :");
  EXPECT_EQ(ThrownText([&] { s.GetNumber(); }), "unexpected token in GetNumber()");
  s.Scan("");
  EXPECT_EQ(ThrownText([&] { s.GetNumber(); }), "TIME: scanner: unexpected end of string");
  // A sign may be left out before a number, as the mission text 0001/00:00:00 shows further down,
  // but an empty text is still an error for GetSign.
  EXPECT_EQ(ThrownText([&] { s.GetSign(); }), "TIME: scanner: unexpected end of string");
  s.Scan("5");
  EXPECT_EQ(ThrownText([&] { s.GetSeparator(); }), "unexpected token in GetSeparator()");
  // NextToken gives this character the type token_sign_minus, so GetSeparator has to accept that
  // type besides token_separator. The check is that the call does not throw.
  s.Scan("-");
  s.GetSeparator();  // a minus separates the parts of a date
  s.Scan(".");
  EXPECT_EQ(ThrownText([&] { s.GetMonth(); }), "unexpected token in GetMonth()");
  // GetMonth takes a plain number as well as a month name and does no range check. The 13 passes
  // here and is refused later, when UTC_SCANNER checks the whole date.
  s.Scan("13");
  EXPECT_EQ(s.GetMonth(), 13);
  s.Scan("5");
  EXPECT_EQ(ThrownText([&] { s.GetPoint(); }), "unexpected token in GetPoint()");
  s.Scan(":");
  int ms = 0, us = 0;
  EXPECT_EQ(ThrownText([&] { s.GetMilliAndMicroSeconds(ms, us); }),
            "unexpected token in GetMilliAndMicroSeconds()");
  // Besides the thrown text, a rejection logs the type of the token it met, which is the only
  // place where that type shows up.
  EXPECT_TRUE(HasLineEndingWith(log, "found token: token_separator"));
}

TEST(TimeScanner, PointAndFractionReaders) {
  TestScanner s;
  // The result is not simply whether a point was found: Z followed by blanks alone gives true,
  // whereas Z followed by more text and an empty text give false. None of the three throws, unlike
  // the 5 in the test above.
  s.Scan("Z  ");
  EXPECT_TRUE(s.GetPoint());
  s.Scan("Z 1");
  EXPECT_FALSE(s.GetPoint());
  s.Scan("");
  EXPECT_FALSE(s.GetPoint());
  // Digits count from the left of the fraction, so 5 means 500 ms and 05 means 50 ms. Six digits
  // are split three and three, which makes 000001 one microsecond. Further digits are cut, not
  // rounded: 1234567 gives 123 and 456, not 457.
  struct Case {
    const char* text;
    int ms, us;
  } cases[] = {{"5", 500, 0}, {"05", 50, 0}, {"000001", 0, 1}, {"1234567", 123, 456}, {"", 0, 0}};
  for (const Case& c : cases) {
    s.Scan(c.text);
    // Starting from -1 shows that both outputs are written even for the empty text, which sets
    // them to zero.
    int ms = -1, us = -1;
    s.GetMilliAndMicroSeconds(ms, us);
    EXPECT_EQ(ms, c.ms) << c.text;
    EXPECT_EQ(us, c.us) << c.text;
  }
  // With a Z in place of digits the outputs keep their former values, so a caller has to set them
  // before the call.
  s.Scan("Z");
  int ms = 7, us = 8;
  s.GetMilliAndMicroSeconds(ms, us);
  EXPECT_EQ(ms, 7);
  EXPECT_EQ(us, 8);
}

TEST(TimeScanner, DigitsToInt) {
  // The count decides how much is read, so the xx behind the four digits is never looked at, and
  // leading zeros do not make the number octal.
  EXPECT_EQ(digits_to_int("0042xx", 4), 42);
  EXPECT_EQ(digits_to_int("999999", 6), 999999);
  EXPECT_THROW(digits_to_int("12a", 3), ERROR_ARGUMENT);
  // Seven digits are refused for their count alone, although each of them is valid; a count of
  // zero is refused too.
  EXPECT_THROW(digits_to_int("1234567", 7), ERROR_ARGUMENT);
  EXPECT_THROW(digits_to_int("1", 0), ERROR_ARGUMENT);
}

TEST(MetScanner, AcceptedForms) {
  // The days are a magnitude and the sign is kept apart, so -0001 gives sign -1 and days 1. A
  // missing sign counts as plus and a missing fraction as zero. Field widths are free, as 12/3:4:5
  // shows, and a minus may stand between days and hours without being taken for a sign.
  struct Case {
    const char* text;
    int sign, days, hours, minutes, seconds, ms, us;
  } cases[] = {
      {"+0012/03:04:05.678901", 1, 12, 3, 4, 5, 678, 901},
      {" +0001/00:00:00", 1, 1, 0, 0, 0, 0, 0},
      {"   -0001/00:00:00", -1, 1, 0, 0, 0, 0, 0},
      {"0001/00:00:00", 1, 1, 0, 0, 0, 0, 0},
      {"12/3:4:5", 1, 12, 3, 4, 5, 0, 0},
      {"0012/03:04:05Z", 1, 12, 3, 4, 5, 0, 0},
      {"0001-00:00:00", 1, 1, 0, 0, 0, 0, 0},
      {"-1/0:0:0.5", -1, 1, 0, 0, 0, 500, 0},
      {"+0000/23:59:59.999999 ", 1, 0, 23, 59, 59, 999, 999},
  };
  for (const Case& c : cases) {
    MET_SCANNER s;
    ASSERT_TRUE(s.Scan(c.text)) << c.text;
    EXPECT_EQ(s.sign, c.sign) << c.text;
    EXPECT_EQ(s.days, c.days) << c.text;
    EXPECT_EQ(s.hours, c.hours) << c.text;
    EXPECT_EQ(s.minutes, c.minutes) << c.text;
    EXPECT_EQ(s.seconds, c.seconds) << c.text;
    EXPECT_EQ(s.milliseconds, c.ms) << c.text;
    EXPECT_EQ(s.microseconds, c.us) << c.text;
  }
}

// Partial texts and fields out of range are refused, and no partial fields
// are left behind.
TEST(MetScanner, RefusesPartialAndOutOfRangeTexts) {
  // The first refused values are tested at the limits: hour 24, minute 60 and second 60, since
  // mission time has no leap second here, and days of five digits. The other rows stop at a
  // missing part, a wrong separator or text left over after the time.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"+0001/12:30", "MET_SCANNER: TIME: scanner: unexpected end of string"},
      {"+0001/12:30.5", "MET_SCANNER: unexpected token in GetSeparator()"},
      {"+0001/12:30:00 junk", "MET_SCANNER: TIME: scanner: unhandled character"},
      {"+0001/12:30:00.5 7", "MET_SCANNER: TIME: scanner: unexpected text after the time"},
      {"+0001/12:30:00Z5", "MET_SCANNER: TIME: scanner: unexpected text after the time"},
      {"+0001/12:30:00 5", "MET_SCANNER: unexpected token in GetPoint()"},
      {"+0001/12:30:00:5", "MET_SCANNER: unexpected token in GetPoint()"},
      {"+0001/12:30:00./", "MET_SCANNER: unexpected token in GetMilliAndMicroSeconds()"},
      {"+0001/24:00:00", "MET_SCANNER: invalid hour: 24"},
      {"+0001/23:60:00", "MET_SCANNER: invalid minute: 60"},
      {"+0001/23:00:60", "MET_SCANNER: invalid second: 60"},
      {"+10000/00:00:00", "MET_SCANNER: invalid days: 10000"},
      {"", "MET_SCANNER: TIME: scanner: unexpected end of string"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MET_SCANNER s;
    // Whatever the token layer objects to, Scan reports it as ERROR_DATA, so callers have one type
    // to catch.
    EXPECT_THROW(s.Scan(c.text), ERROR_DATA) << c.text;
    // The fields are magnitudes without a sign, so a sum of zero means that each of them is zero.
    EXPECT_EQ(s.days + s.hours + s.minutes + s.seconds + s.milliseconds + s.microseconds, 0) << c.text;
    EXPECT_EQ(s.sign, 1);
    EXPECT_TRUE(HasLineEndingWith(log, c.line)) << c.text;
    // Two lines are expected for a refusal, one with the reason and one with the whole text that
    // was being read.
    EXPECT_TRUE(HasLineEndingWith(log, std::string("MET_SCANNER: Error during scan of: ") + c.text));
  }
  MET_SCANNER s;
  EXPECT_THROW(s.Scan("+0001/00:00:00 SEPT"), ERROR_DATA);  // a month-like word
}

// The tolerant reading of orbit pools: what a text holds before its error
// counts, text after the fraction is not read; no field at all is false.
TEST(MetScanner, LenientReadingKeepsTheFieldsBeforeAnError) {
  // The strict limits do not apply here: hour 25 is kept. What bounds a value is the width of the
  // written form, with four digits for days and two for hours, so 10000 days and 100 hours are
  // refused. In +0001/1x:00:00 the hour 1 was complete before the bad character and therefore
  // counts.
  struct Case {
    const char* text;
    const char* met;    // nullptr: refused
    const char* line;   // the last EXCEP line, nullptr for none
  } cases[] = {
      {"+0001/12:30", "+0001/12:30:00.000000", "MET_SCANNER: TIME: scanner: unexpected end of string"},
      {"+0001/12:30.5", "+0001/12:30:00.000000", "MET_SCANNER: unexpected token in GetSeparator()"},
      {"0001-12-00-00.1234567", "+0001/12:00:00.123456", nullptr},
      {"-0012/06:30:00.25", "-0012/06:30:00.250000", nullptr},
      {" \t-0001/00:00:00.000000", "-0001/00:00:00.000000", nullptr},
      {"1/2:3:4", "+0001/02:03:04.000000", nullptr},
      {"0001T12:30:00.25Z", "+0001/12:30:00.250000", nullptr},
      {"+0001/25:00:00", "+0001/25:00:00.000000", nullptr},
      {"+0001/12:30:00.5 trailing", "+0001/12:30:00.500000", nullptr},
      {"+0001/12:30:00 5", "+0001/12:30:00.000000", "MET_SCANNER: unexpected token in GetPoint()"},
      {"+0001/1x:00:00", "+0001/01:00:00.000000", "MET_SCANNER: TIME: scanner: unhandled character"},
      {"", nullptr, "MET_SCANNER: TIME: scanner: unexpected end of string"},
      {"+", nullptr, "MET_SCANNER: TIME: scanner: unexpected end of string"},
      {"x", nullptr, "MET_SCANNER: TIME: scanner: unhandled character"},
      {"+10000/00:00:00", nullptr, "MET_SCANNER: days beyond the MET text in: +10000/00:00:00"},
      {"+0001/100:00:00", nullptr, "MET_SCANNER: hour beyond the MET text in: +0001/100:00:00"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MET_SCANNER s;
    const bool read = s.ScanLenient(c.text);
    EXPECT_EQ(read, c.met != nullptr) << c.text;
    // The written form has a fixed width: sign, four digits, slash, eight characters of time,
    // point and six digits make 21, and the terminator fills the array.
    char text[22];
    s.Write(text);
    // A refused text must leave the scanner at zero time, so Write gives the zero form rather than
    // leftovers.
    EXPECT_STREQ(text, c.met ? c.met : "+0000/00:00:00.000000") << c.text;
    const std::vector<std::string> lines = log.Lines();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty()) << c.text;
    } else {
      // Must stop the test here, because back() on an empty vector is undefined.
      ASSERT_FALSE(lines.empty()) << c.text;
      EXPECT_EQ(lines.back().substr(lines.back().size() - std::strlen(c.line)), c.line) << c.text;
    }
  }
  {
    LogCapture log;
    MET_SCANNER s;
    s.ScanLenient("+0001/12:30.5");
    const std::vector<std::string> lines = log.Lines();
    // The order of the two lines matters: the type of the offending token comes first and the
    // message naming the reader second, which is why the table above compares the last line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "EXCEP : types : found token: token_point");
  }
  LogCapture log;
  MET_SCANNER s;
  // Letters that form no month still escape as ERROR_ARGUMENT, while an x in the table only ends
  // the reading. Callers of the lenient form have to expect both outcomes.
  EXPECT_THROW(s.ScanLenient("+0001/AB:00:00"), ERROR_ARGUMENT);
}

TEST(UtcScanner, DetectsTheSixLayouts) {
  UTC_SCANNER s;
  // The character between date and time decides between layouts 1 and 6 and between 3 and 4. A
  // numeric date followed by a blank belongs to no layout, and the compact form needs all six time
  // digits, so 12000 gives 0.
  EXPECT_EQ(s.DetectFormat("06-JAN-1980/00:00:00.000000"), 1);
  EXPECT_EQ(s.DetectFormat("Wed Jun 30 21:49:08 1993"), 2);
  EXPECT_EQ(s.DetectFormat("2010-03-01/12:00:00.5"), 3);
  EXPECT_EQ(s.DetectFormat("2010-03-01T12:00:00.123456Z"), 4);
  EXPECT_EQ(s.DetectFormat("20100301T120000"), 5);
  EXPECT_EQ(s.DetectFormat("06-JAN-1980 00:00:00"), 6);
  EXPECT_EQ(s.DetectFormat("20100301T12000"), 0);
  EXPECT_EQ(s.DetectFormat("2010-03-01 12:00:00"), 0);
  EXPECT_EQ(s.DetectFormat(""), 0);
}

TEST(UtcScanner, ReadsEveryLayout) {
  // Layout 2 is the form of asctime: the year comes last, a one-digit day is padded with a blank
  // and a newline may follow. It also accepts lower-case names, which layout 1 refuses in the next
  // test. Second 60 is accepted at 23:59, and 29 February 2000 is valid because 2000 is divisible
  // by 400.
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second, ms, us;
  } cases[] = {
      {"06-JAN-1980/00:00:00.000000", 1980, 1, 6, 0, 0, 0, 0, 0},
      {"Wed Jun 30 21:49:08 1993", 1993, 6, 30, 21, 49, 8, 0, 0},
      {"Sat Jan  1 00:00:00 2000", 2000, 1, 1, 0, 0, 0, 0, 0},
      {"sat jan  1 00:00:00 2000\n", 2000, 1, 1, 0, 0, 0, 0, 0},
      {"2010-03-01/12:00:00.5", 2010, 3, 1, 12, 0, 0, 500, 0},
      {"2010-03-01T12:00:00.123456Z", 2010, 3, 1, 12, 0, 0, 123, 456},
      {"2010-03-01T12:00:00Z", 2010, 3, 1, 12, 0, 0, 0, 0},
      {"2010-03-01T12:00:00 Z", 2010, 3, 1, 12, 0, 0, 0, 0},
      {"20100301T120000", 2010, 3, 1, 12, 0, 0, 0, 0},
      {"06-JAN-1980 00:00:00", 1980, 1, 6, 0, 0, 0, 0, 0},
      {"31-DEC-2016/23:59:60.000000", 2016, 12, 31, 23, 59, 60, 0, 0},
      {"2000-02-29T00:00:00", 2000, 2, 29, 0, 0, 0, 0, 0},
      {"2010-03-01T12:00:00.1234567", 2010, 3, 1, 12, 0, 0, 123, 456},
  };
  for (const Case& c : cases) {
    UTC_SCANNER s;
    ASSERT_TRUE(s.Scan(c.text)) << c.text;
    EXPECT_EQ(s.year, c.year) << c.text;
    EXPECT_EQ(s.month, c.month) << c.text;
    EXPECT_EQ(s.day, c.day) << c.text;
    EXPECT_EQ(s.hour, c.hour) << c.text;
    EXPECT_EQ(s.minute, c.minute) << c.text;
    EXPECT_EQ(s.second, c.second) << c.text;
    EXPECT_EQ(s.milliseconds, c.ms) << c.text;
    EXPECT_EQ(s.microseconds, c.us) << c.text;
  }
}

TEST(UtcScanner, RefusesBadTextsWithDataError) {
  // Second 60 passes the range check but is refused at 23:58 as a misplaced leap second, while 61
  // is out of range anywhere. The date message shows day, month and year as plain numbers, so
  // month 13 appears as 1.13.2000.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"01-jan-2000/00:00:00", "UTC_SCANNER: TIME: scanner: unhandled character: 01-jan-2000/00:00:00"},
      {"2000-02-30T00:00:00", "UTC_SCANNER: Invalid date: 30.2.2000"},
      {"1900-02-29T00:00:00", "UTC_SCANNER: Invalid date: 29.2.1900"},
      {"2000-02-00T00:00:00", "UTC_SCANNER: Invalid date: 0.2.2000"},
      {"2000-13-01T00:00:00", "UTC_SCANNER: Invalid date: 1.13.2000"},
      {"31-DEC-2016/23:58:60", "UTC_SCANNER: invalid leap second: 60"},
      {"31-DEC-2016/23:59:61", "UTC_SCANNER: invalid second: 61"},
      {"31-DEC-2016/23:59:63", "UTC_SCANNER: invalid second: 63"},
      {"2010-03-01T24:00:00", "UTC_SCANNER: invalid hour: 24"},
      {"2010-03-01T23:60:00", "UTC_SCANNER: invalid minute: 60"},
      {"20100301T12000", "UTC_SCANNER: invalid or unsupported format: 20100301T12000"},
      {"2010-03-01T12:00:00.5 7", "TIME: scanner: unexpected text after the time: 2010-03-01T12:00:00.5 7"},
      {"2010-03-01T12:00:00Z5", "TIME: scanner: unexpected text after the time: 2010-03-01T12:00:00Z5"},
      {"2010-03-01T12:00:00:5", "UTC_SCANNER: unexpected token in GetPoint(): 2010-03-01T12:00:00:5"},
      {"2010-03-01/12:00:00-5", "UTC_SCANNER: unexpected token in GetPoint(): 2010-03-01/12:00:00-5"},
      {"06-JAN-1980/00:00:00..5",
       "UTC_SCANNER: unexpected token in GetMilliAndMicroSeconds(): 06-JAN-1980/00:00:00..5"},
      {"Wed Jun 30 21:49:08 1993 1", "TIME: scanner: unexpected text after the time: Wed Jun 30 21:49:08 1993 1"},
      {"Wed Jun 30 21:49:08", "TIME: scanner: unexpected end of string: Wed Jun 30 21:49:08"},
      {"06-JAN-1980/00:00", "TIME: scanner: unexpected end of string: 06-JAN-1980/00:00"},
      {"06-XYZ-1980/00:00:00", "UTC_SCANNER: Error during scan of: 06-XYZ-1980/00:00:00"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    UTC_SCANNER s;
    EXPECT_THROW(s.Scan(c.text), ERROR_DATA) << c.text;
    // The year stays zero even where the date was fine and only the time failed, as with hour 24,
    // so no half-read date is left behind.
    EXPECT_EQ(s.year, 0) << c.text;
    EXPECT_TRUE(HasLineEndingWith(log, c.line)) << c.text;
  }
  LogCapture log;
  UTC_SCANNER s;
  // Seven fraction digits are accepted and cut, but two hundred are refused. The logged text ends
  // after 127 characters, here the 20 up to the point and 107 ones.
  const std::string long_text = "2010-03-01T12:00:00." + std::string(200, '1');
  EXPECT_THROW(s.Scan(long_text.c_str()), ERROR_DATA);
  EXPECT_TRUE(HasLineEndingWith(log, "UTC_SCANNER: Error during scan of: " + long_text.substr(0, 127)));
}

}  // namespace
