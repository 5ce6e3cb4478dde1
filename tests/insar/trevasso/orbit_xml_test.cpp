// The orbit XML reading and the selection of the state vector window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "insar/trevasso/orbit_xml.h"
#include "orbit_xml_file.h"
#include "support/test_support.h"

namespace {

// The text a call threw, "" when it threw nothing.
template <class F>
std::string Thrown(F f) {
  // Both catch forms are needed because the code under test throws plain text as well as
  // ERROR_EXCEPTION. The text is copied into the returned string, so it outlives the exception
  // object. Any other exception type passes through and fails the test that made the call.
  try {
    f();
  } catch (const char* text) {
    return text;
  } catch (const ERROR_EXCEPTION& e) {
    return e.GetText();
  }
  return "";
}

// Blanks are treated unevenly: leading ones are skipped, trailing ones are refused, and a string
// of nothing but a blank is an error although the empty string converts to 0.
TEST(OrbitXml, NumberConversions) {
  struct Case {
    const char* text;
    int value;
    const char* error;
  };
  const Case ints[] = {
      {"", 0, ""},
      {"12", 12, ""},
      {"  -3", -3, ""},
      {"+7", 7, ""},
      {"2147483647", 2147483647, ""},
      {"-2147483648", -2147483647 - 1, ""},
      {"12 ", 0, "STRING2INT_4: failed converting (bad input)\n"},
      {"1.5", 0, "STRING2INT_4: failed converting (bad input)\n"},
      {" ", 0, "STRING2INT_4: failed converting (bad input)\n"},
      {"x", 0, "STRING2INT_4: failed converting (bad input)\n"},
      // A cut to 32 bits would make 2^32 + 2 an offset of 2.
      {"4294967298", 0, "STRING2INT_4: failed converting (out of range)\n"},
      {"2147483648", 0, "STRING2INT_4: failed converting (out of range)\n"},
  };
  for (const Case& c : ints) {
    // No row expects -99, so a value left unassigned cannot pass for a converted one. The value
    // column counts only in rows whose error is empty.
    int v = -99;
    EXPECT_EQ(Thrown([&] { v = STRING2INT_4(STRING(c.text)); }), c.error) << c.text;
    if (!*c.error) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(STRING2FLOAT_8(STRING("")), 0.0);
  EXPECT_EQ(STRING2FLOAT_8(STRING("-2.5e3")), -2500.0);
  // The comparison is exact on purpose: the text must convert to the same double that the compiler
  // makes of the literal, with no loss of the last digits.
  EXPECT_EQ(STRING2FLOAT_8(STRING("6755184.314607")), 6755184.314607);
  for (const char* bad : {"1.5 ", "abc", " "}) {
    EXPECT_EQ(Thrown([&] { STRING2FLOAT_8(STRING(bad)); }), "STRING2FLOAT_8: failed converting (bad input)\n")
        << bad;
  }
}

// UTCs 10:00:00, 10:00:10, ..., 10:01:40.
ARRAY<UNIVERSAL_TIME> ElevenTimes() {
  // The indices run from 1, so element k lies 10 * (k - 1) seconds after 10:00:00: t[3] is
  // 10:00:20 and t[7] is 10:01:00.
  ARRAY<UNIVERSAL_TIME> t(RANGE<int>(1, 11));
  for (int k = 0; k < 11; ++k) t[k + 1] = scenegen::AddSeconds("2014-10-03T10:00:00", 10.0 * k).c_str();
  return t;
}

// Negative seconds give times before the first vector, which the coverage cases need.
UNIVERSAL_TIME At(double seconds) {
  return UNIVERSAL_TIME(scenegen::AddSeconds("2014-10-03T10:00:00", seconds).c_str());
}

TEST(OrbitXml, SelectionOfTheWindow) {
  struct Case {
    double start, end;
    int offset;
    int a, b;
    const char* error;
  };
  // The run goes from the last vector at or before start to the first at or after end, then grows
  // by offset on both sides. For 25 to 55 that is 3 (20 s) to 7 (60 s); offset 2 gives 1 to 9, and
  // offset 3 would need index 0. Offset -2 leaves only 5, and -3 would cross over to 6 and 4. With
  // the two extreme offsets, plain int arithmetic on the indices would overflow, yet the ordinary
  // refusals are expected. In rows with an error, a and b are not compared.
  const Case cases[] = {
      {25, 55, 0, 3, 7, ""},
      {25, 55, 2, 1, 9, ""},
      {25, 55, 3, 0, 0, "Not enough state vectors (on the early side)."},
      // Both bounds are inclusive.
      {20, 60, 0, 3, 7, ""},
      {25, 85, 1, 2, 11, ""},
      {25, 85, 2, 1, 0, "Not enough state vectors (on the late side)."},
      {35, 85, 3, 1, 0, "Not enough state vectors (on the late side)."},
      {25, 105, 0, 0, 0, "A problem with the UTC coverage has been encountered, wrong file?"},
      {-5, 55, 0, 0, 0, "A problem with the UTC coverage has been encountered, wrong file?"},
      // A negative offset narrows the run; one that leaves nothing is refused.
      {25, 55, -2, 5, 5, ""},
      {25, 55, -3, 0, 0, "The extraction offset leaves no state vector."},
      {25, 55, -2147483647 - 1, 0, 0, "The extraction offset leaves no state vector."},
      {25, 55, 2147483647, 0, 0, "Not enough state vectors (on the early side)."},
  };
  LogCapture log;
  const ARRAY<UNIVERSAL_TIME> t = ElevenTimes();
  for (const Case& c : cases) {
    int a = -1, b = -1;
    EXPECT_EQ(Thrown([&] { SelectStateVectors(t, At(c.start), At(c.end), c.offset, a, b); }), c.error)
        << c.start << " " << c.end << " " << c.offset;
    if (!*c.error) {
      EXPECT_EQ(a, c.a) << c.start << " " << c.end << " " << c.offset;
      EXPECT_EQ(b, c.b) << c.start << " " << c.end << " " << c.offset;
    }
  }
  // These two lines come from the first row of the table, so that row has to stay first and the
  // capture has to exist before the loop runs.
  std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(lines[0], "INFO  : types : first_index = 3");
  EXPECT_EQ(lines[1], "INFO  : types : last_index = 7");
}

TEST(OrbitXml, EqualNeighboursAnywhereAreRefusedFirst) {
  ARRAY<UNIVERSAL_TIME> t = ElevenTimes();
  // Elements 10 and 11 lie outside the run 3 to 7 that this window would select, so the refusal
  // shows that the whole list is checked, not just the selected part.
  t[11] = t[10];
  LogCapture log;
  int a, b;
  EXPECT_EQ(Thrown([&] { SelectStateVectors(t, At(25), At(55), 0, a, b); }),
            "Degenerate / bad ordered state vector elements in the XML.");
  // An empty log shows that the order check comes before the selected indices are logged.
  EXPECT_TRUE(log.Lines().empty());
  ARRAY<UNIVERSAL_TIME> none;
  EXPECT_EQ(Thrown([&] { SelectStateVectors(none, At(25), At(55), 0, a, b); }),
            "A problem with the UTC coverage has been encountered, wrong file?");
}

class OrbitDocument : public ::testing::Test {
protected:
  // The document of the vectors with its UTC elements and components edited.
  std::string Load(const std::string& text) {
    // Each call overwrites the same file and loads it into the same orbit object, so a later
    // document must fully replace the earlier one.
    testsupport::writeFile(dir.file("o.xml"), text);
    return orbit.Load(dir.file("o.xml").c_str()) ? "" : "parse";
  }
  // Only the first occurrence is changed. A missing pattern is recorded as a failure, but the
  // unchanged text is still returned and the test goes on.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  testsupport::TempDir dir;
  ORBIT_XML_FILE orbit;
  std::vector<scenegen::StateVector> vectors = scenegen::OrbitStateVectors(scenegen::OrbitXmlSpec());
  LogCapture log;
};

TEST_F(OrbitDocument, TimeTokensOfTheUtcElements) {
  const std::string text = scenegen::OrbitXmlText(vectors);
  std::string edited = Replace(text, "UTC=2014-10-03T10:00:10.000000", "2014-10-03T10:00:10.000000");
  // The time is neither at a fixed position nor in the last token here, so the reader has to find
  // it among the parts between the equals signs.
  edited = Replace(edited, "UTC=2014-10-03T10:00:20.000000", "A=B=2014-10-03T10:00:20.000000=");
  ASSERT_EQ(Load(edited), "");
  ARRAY<UNIVERSAL_TIME> utc;
  orbit.ReadUtcList(orbit.ReadCount(), utc);
  // The UTC list is indexed from 1, unlike the component arrays, which start at 0.
  ASSERT_EQ(utc.GetFirst(), 1);
  ASSERT_EQ(utc.GetSize(), 11);
  EXPECT_STREQ(utc[1].GetText(), "03-OCT-2014/10:00:00.000000");
  EXPECT_STREQ(utc[2].GetText(), "03-OCT-2014/10:00:10.000000");
  EXPECT_STREQ(utc[3].GetText(), "03-OCT-2014/10:00:20.000000");
  EXPECT_STREQ(utc[11].GetText(), "03-OCT-2014/10:01:40.000000");
}

TEST_F(OrbitDocument, DocumentsThatCannotBeReadWhole) {
  const std::string text = scenegen::OrbitXmlText(vectors);
  struct Case {
    std::string document;
    const char* error;
  };
  // All these documents are well-formed XML, so loading succeeds and the refusal comes from the
  // reading calls. In the row with the moved UTC, the list would still have 11 times, but its
  // fourth would be 10:00:35 beside the vector of 10:00:30.
  const Case cases[] = {
      {scenegen::OrbitXmlText(vectors, "UTC=", 10), "The count of the OSV list differs from its OSV or UTC elements."},
      {scenegen::OrbitXmlText(vectors, "UTC=", 12), "The count of the OSV list differs from its OSV or UTC elements."},
      {Replace(text, "count=\"11\"", "count=\"eleven\""), "STRING2INT_4: failed converting (bad input)\n"},
      {Replace(Replace(text, "<List_of_OSVs", "<List_of_Vectors"), "</List_of_OSVs", "</List_of_Vectors"),
       "Error determining the number of OSV elements"},
      {Replace(text, "UTC=2014-10-03T10:00:30.000000", "="), "A UTC element of the XML holds no time."},
      {Replace(text, "UTC=2014-10-03T10:00:30.000000", ""), "A UTC element of the XML holds no time."},
      // One OSV without its UTC and one with two: the counts agree, the pairs do not.
      {Replace(Replace(text, "<UTC>UTC=2014-10-03T10:00:30.000000</UTC>", ""),
               "<UTC>UTC=2014-10-03T10:00:40.000000</UTC>",
               "<UTC>UTC=2014-10-03T10:00:35.000000</UTC><UTC>UTC=2014-10-03T10:00:40.000000</UTC>"),
       "An OSV element of the XML does not hold exactly one UTC element."},
      {Replace(text, "UTC=2014-10-03T10:00:30.000000", "UTC=2014-10-03T25:00:30.000000"), "data error"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(c.document), "");
    ARRAY<UNIVERSAL_TIME> utc;
    // ReadCount runs first as the argument, so an unreadable or absent count throws before
    // ReadUtcList is entered.
    EXPECT_EQ(Thrown([&] { orbit.ReadUtcList(orbit.ReadCount(), utc); }), c.error);
  }
  // No count attribute and no vectors: an empty list, refused later by the
  // coverage test.
  ASSERT_EQ(Load(scenegen::OrbitXmlText({}, "UTC=", 0)), "");
  ARRAY<UNIVERSAL_TIME> utc;
  orbit.ReadUtcList(orbit.ReadCount(), utc);
  EXPECT_EQ(utc.GetSize(), 0);
  EXPECT_EQ(Load("<Earth_Explorer_File><Data_Block>"), "parse");
}

TEST_F(OrbitDocument, ComponentsOfTheWindow) {
  const std::string text = scenegen::OrbitXmlText(vectors);
  char x4[32];
  // The expected value is taken from the six-decimal text, since the rounded number in the
  // document may differ from the double it was printed from.
  snprintf(x4, sizeof x4, "%.6f", vectors[3].x);
  char vy2[32];
  snprintf(vy2, sizeof vy2, "%.6f", vectors[1].vy);
  ASSERT_EQ(Load(Replace(text, std::string(">") + vy2 + "<", "><")), "");
  ARRAY<double> values;
  // The window is inclusive and counts vectors from 1, while the result counts from 0: values[2]
  // is vector 4, which is vectors[3] here.
  orbit.ReadOsvComponent(2, 4, "X", values);
  ASSERT_EQ(values.GetFirst(), 0);
  ASSERT_EQ(values.GetSize(), 3);
  EXPECT_EQ(values[2], std::strtod(x4, nullptr));
  // An empty component counts as 0.
  orbit.ReadOsvComponent(2, 2, "VY", values);
  EXPECT_EQ(values[0], 0.0);

  struct Case {
    std::string document;
    int a, b;
    const char* component;
    const char* error;
  };
  const std::string missing = Replace(text, std::string("<X unit=\"m\">") + x4 + "</X>", "");
  const std::string doubled =
      Replace(text, std::string("<X unit=\"m\">") + x4 + "</X>",
              std::string("<X unit=\"m\">") + x4 + "</X><X>1.0</X>");
  // The edited X belongs to vector 4, inside the window 1 to 9 but outside 5 to 9.
  const Case cases[] = {
      {missing, 1, 9, "X", "Missing or doubled state vector component in the XML."},
      {doubled, 1, 9, "X", "Missing or doubled state vector component in the XML."},
      // Outside the window the fault does not matter.
      {missing, 5, 9, "X", ""},
      {Replace(text, std::string(">") + x4 + "<", std::string(">") + x4 + " <"), 1, 9, "X",
       "STRING2FLOAT_8: failed converting (bad input)\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(c.document), "");
    EXPECT_EQ(Thrown([&] { orbit.ReadOsvComponent(c.a, c.b, c.component, values); }), c.error);
  }
}

TEST(OrbitXml, TimesOfTheWindow) {
  const ARRAY<UNIVERSAL_TIME> t = ElevenTimes();
  ARRAY<double> times;
  // The reference lies on another date, so the difference has to include whole days and not just
  // the time of day. Vector 3, at 20 s, becomes 172815 and vector 5 becomes 172835.
  StateVectorTimes(t, 3, 5, At(-3600 * 24 * 2), 5.0, times);
  ASSERT_EQ(times.GetSize(), 3);
  // Two days before the first vector, less the reference offset.
  EXPECT_EQ(times[0], 172800.0 + 20 - 5);
  EXPECT_EQ(times[2], 172800.0 + 40 - 5);
}

}  // namespace
