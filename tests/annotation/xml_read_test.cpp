// Typed reads from nodes and attributes: name rules, every value type with
// its conversions and log line, the range refusals, enumerations and times.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "annotation/xml_read.h"
#include "annotation_test_support.h"
#include "base/enumerations/sar_enumerations.h"
#include "base/types/errors.h"

namespace {

// Fixture that owns what the parsed nodes depend on. Its members are built in the order dir,
// library, documents and destroyed in reverse, so the XML library outlives every element a test
// makes with Element().
class XmlRead : public ::testing::Test {
protected:
  // Must stay ahead of library, whose initialiser already calls dir.file().
  testsupport::TempDir dir;
  XML_ACCESS library{dir.file("unused.xml").c_str(), true};  // keeps the library initialised
  std::vector<DOMDocument*> documents;

  ~XmlRead() override {
    // A destructor's body runs before the members are destroyed, so the documents are released
    // while library still exists.
    for (DOMDocument* d : documents) d->release();
  }

  // A root element of that name holding the text.
  DOMElement* Element(const char* name, const char* text) {
    // With no parent given, the element becomes the root of a document of its own. That document
    // is recorded on the next line because the caller gets only the element and would have nothing
    // to release it by.
    DOMElement* e = XML_ACCESS::add_element(nullptr, XML_STRING(name), false);
    documents.push_back(e->getOwnerDocument());
    UTIL::READ_WRITE_XML(e).Write(STRING(text));
    return e;
  }
};

// A node reader checks the name of the node it is handed and returns false on a mismatch, so
// callers can offer one node to several readers. Node names match in any case, attribute names
// only in their exact spelling.
TEST_F(XmlRead, NodeNamesIgnoreCaseAttributeNamesDoNot) {
  int value = 7;
  LogCapture log;
  EXPECT_TRUE(XML::readValueFromNode(Element("Mode", "3"), XML_STRING("mode"), value));
  EXPECT_EQ(value, 3);
  // A leading part of the name is not enough: "mod" does not match "Mode".
  EXPECT_FALSE(XML::readValueFromNode(Element("Mode", "4"), XML_STRING("mod"), value));
  // Names keep their prefixes.
  PARSED prefixed(dir, "<s1:leapSecond>5</s1:leapSecond>", "prefixed.xml");
  EXPECT_TRUE(XML::readValueFromNode(prefixed.root(), XML_STRING("S1:LEAPSECOND"), value));
  EXPECT_FALSE(XML::readValueFromNode(prefixed.root(), XML_STRING("leapSecond"), value));
  EXPECT_EQ(value, 5);
  // The line carries the name as the caller spelled it, "mode" and not "Mode". The two misses
  // above add no TRACE line.
  EXPECT_EQ(LevelTexts(log.Lines(), "TRACE"), (std::vector<std::string>{"mode=3", "S1:LEAPSECOND=5"}));

  PARSED doc(dir, "<a Name=\"8\" xsi:count=\"9\"><plain>1</plain></a>");
  EXPECT_FALSE(XML::readAttribute(doc.root(), XML_STRING("name"), value));
  EXPECT_TRUE(XML::readAttribute(doc.root(), XML_STRING("Name"), value));
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(XML::readAttribute(doc.root(), XML_STRING("xsi:count"), value));
  EXPECT_EQ(value, 9);
  // An element without attributes is an ordinary miss that returns false and leaves the 9 from the
  // previous read in place.
  EXPECT_FALSE(XML::readAttribute(Child(doc.root(), "plain"), XML_STRING("Name"), value));  // no attributes
  EXPECT_EQ(value, 9);

  // The same readers under the names the product import calls them by.
  double range = 0;
  EXPECT_TRUE(XML_ACCESS::readValueFromNode(Child(doc.root(), "plain"), XML_STRING("PLAIN"), range));
  EXPECT_EQ(range, 1);
  EXPECT_TRUE(XML_ACCESS::readAttribute(doc.root(), XML_STRING("Name"), value));
  EXPECT_EQ(value, 8);
}

// One read of a text into a type: the value or a refusal, and the log line.
struct CASE {
  // Only labels the failure message; the type actually read is fixed by the function in read.
  const char* type;
  const char* text;
  std::function<bool(const DOMNode*, std::string&)> read;  // the value as text; false: refused
  // Since empty means refusal here, a read whose correct result is an empty text cannot be a row
  // of this table; texts are tested separately below.
  std::string value;   // empty: refused with ERROR_DATA
  std::string logged;  // the TRACE line, or the ALARM line of a refusal; empty: not checked
};

// Builds the read function of a row for type T. The node must be named "v", because a name
// mismatch returns false and fails the expectation inside. show is captured by copy, so the result
// stays usable after this call returns.
template <class T>
std::function<bool(const DOMNode*, std::string&)> Reads(std::function<std::string(T)> show) {
  return [show](const DOMNode* node, std::string& out) {
    T value{};
    try {
      EXPECT_TRUE(XML::readValueFromNode(node, XML_STRING("v"), value));
    } catch (const ERROR_DATA&) {
      EXPECT_EQ(value, T{});  // unchanged
      return false;
    }
    out = show(value);
    return true;
  };
}

// Separate from Reads because the char reader takes one more argument, which chooses between the
// first character and a number: "xyz" read as a character gives 'x', shown as 120. The start value
// 'q' is not zero, so a refusal that cleared the value would be noticed.
std::function<bool(const DOMNode*, std::string&)> ReadsChar(bool as_character) {
  return [as_character](const DOMNode* node, std::string& out) {
    char value = 'q';
    try {
      EXPECT_TRUE(XML::readValueFromNode(node, XML_STRING("v"), value, as_character));
    } catch (const ERROR_DATA&) {
      EXPECT_EQ(value, 'q');
      return false;
    }
    out = std::to_string(static_cast<int>(value));
    return true;
  };
}

// std::to_string is overloaded and cannot be passed by name alone; Number<int> names exactly one
// function. A short is promoted to int on the way.
template <class T>
std::string Number(T v) {
  return std::to_string(v);
}

TEST_F(XmlRead, EveryValueTypeWithItsConversionAndRange) {
  // Only the exact word "true" counts as the word. Other texts are judged as numbers, where
  // non-zero is true, so "TRUE" and " true" come out as 0 and thus false.
  auto boolean = Reads<bool>([](bool v) { return std::string(v ? "true" : "false"); });
  // Integers are read from the front of the text: leading blanks are skipped, reading stops at the
  // first foreign character, and no digits at all gives 0. Hence " 42" is 42, "12abc" is 12 and
  // "abc" is 0.
  auto integer = Reads<int>(Number<int>);
  auto word = Reads<unsigned int>(Number<unsigned int>);
  auto shorts = Reads<short>(Number<short>);
  auto ushorts = Reads<unsigned short>(Number<unsigned short>);
  auto bytes = Reads<unsigned char>([](unsigned char v) { return std::to_string(v); });
  auto longs = Reads<long>(Number<long>);
  auto ulongs = Reads<unsigned long>(Number<unsigned long>);
  // Only overflow is refused for floating point. 1e39 exceeds the largest float, about 3.4e38,
  // while 1e-400 is too small for a double and reads as 0.
  auto floats = Reads<float>([](float v) { return std::to_string(v); });
  auto doubles = Reads<double>([](double v) { return std::to_string(v); });
  // The rows sit on both sides of each limit. 9223372036854775808 is 2^63, one too many for long
  // but fine for unsigned long, which refuses 2^64. Unsigned types refuse "-1" instead of wrapping
  // it. The limits assume a 64-bit long and a signed char.
  std::vector<CASE> cases = {
      {"bool", "true", boolean, "true", "v=true"},
      {"bool", "1", boolean, "true", "v=true"},
      {"bool", "-1", boolean, "true", "v=true"},
      {"bool", "false", boolean, "false", "v=false"},
      {"bool", "0", boolean, "false", "v=false"},
      {"bool", "", boolean, "false", "v=false"},
      {"bool", "TRUE", boolean, "false", "v=false"},
      {"bool", " true", boolean, "false", "v=false"},
      {"bool", "4294967296", boolean, "", "v: value \"4294967296\" out of range of bool"},  // was false
      {"int", " 42", integer, "42", "v=42"},
      {"int", "12abc", integer, "12", "v=12"},
      {"int", "abc", integer, "0", "v=0"},
      {"int", "-2147483648", integer, "-2147483648", "v=-2147483648"},
      {"int", "3000000000", integer, "", "v: value \"3000000000\" out of range of int"},  // was -1294967296
      {"int", "99999999999999999999", integer, "", "v: value \"99999999999999999999\" out of range of int"},
      {"unsigned int", "4294967295", word, "4294967295", "v=4294967295"},
      {"unsigned int", "-1", word, "", "v: value \"-1\" out of range of unsigned int"},  // was 4294967295
      {"short", "-32768", shorts, "-32768", "v=-32768"},
      {"short", "32768", shorts, "", "v: value \"32768\" out of range of short"},
      {"unsigned short", "65535", ushorts, "65535", "v=65535"},
      {"unsigned short", "70000", ushorts, "", "v: value \"70000\" out of range of unsigned short"},  // was 4464
      {"unsigned char", "255", bytes, "255", "v=255"},
      {"unsigned char", "256", bytes, "", "v: value \"256\" out of range of unsigned char"},
      {"char", "65", ReadsChar(false), "65", "v=65"},
      {"char", "-128", ReadsChar(false), "-128", "v=-128"},
      {"char", "200", ReadsChar(false), "", "v: value \"200\" out of range of char"},
      {"char", "xyz", ReadsChar(true), "120", "v=x"},
      {"long", "-9223372036854775808", longs, "-9223372036854775808", "v=-9223372036854775808"},
      {"long", "9223372036854775808", longs, "", "v: value \"9223372036854775808\" out of range of long"},
      {"unsigned long", "18446744073709551615", ulongs, "18446744073709551615", "v=18446744073709551615"},
      {"unsigned long", "9223372036854775808", ulongs, "9223372036854775808", "v=9223372036854775808"},
      {"unsigned long", "18446744073709551616", ulongs, "",
       "v: value \"18446744073709551616\" out of range of unsigned long"},
      {"unsigned long", "-1", ulongs, "", "v: value \"-1\" out of range of unsigned long"},
      {"float", "1.5e3", floats, "1500.000000", "v=1500.000000"},
      {"float", "-3.4e38", floats, std::to_string(-3.4e38f), ""},
      {"float", "1e39", floats, "", "v: value \"1e39\" out of range of float"},
      {"double", "2.5x", doubles, "2.500000", "v=2.500000"},
      {"double", "1e-400", doubles, "0.000000", "v=0.000000"},
      {"double", "-1e400", doubles, "", "v: value \"-1e400\" out of range of double"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.text + "\"");
    // A fresh capture for each row, so the comparisons below see the lines of this read alone.
    LogCapture log;
    std::string got;
    bool read = c.read(Element("v", c.text), got);
    std::vector<std::string> lines = log.Lines();
    if (c.value.empty()) {
      EXPECT_FALSE(read);
      // A refusal logs exactly one ALARM line, and no TRACE line that would suggest a value was
      // taken.
      EXPECT_EQ(LevelTexts(lines, "ALARM"), std::vector<std::string>{c.logged});
      EXPECT_TRUE(LevelTexts(lines, "TRACE").empty());
    } else {
      EXPECT_TRUE(read);
      EXPECT_EQ(got, c.value);
      if (!c.logged.empty()) {
        EXPECT_EQ(LevelTexts(lines, "TRACE"), std::vector<std::string>{c.logged});
      }
    }
  }
}

TEST_F(XmlRead, TextsNamesEnumerationsAndTimes) {
  LogCapture log;
  // Starts non-empty so that reading an empty element is seen to replace the text.
  STRING text("old");
  EXPECT_TRUE(XML::readValueFromNode(Element("s", ""), XML_STRING("s"), text));
  EXPECT_STREQ(text.data, "");
  PARSED doc(dir, "<outer>\n  <in>a</in>\n  <in>b</in>\n</outer>");
  EXPECT_TRUE(XML::readValueFromNode(doc.root(), XML_STRING("outer"), text));
  // The text of an element with children is the text of all its descendants in document order,
  // including the line breaks and indentation between the tags.
  EXPECT_STREQ(text.data, "\n  a\n  b\n");

  XML_STRING x("x");
  EXPECT_TRUE(XML::readValueFromNode(Element("n", "caf\xC3\xA9"), XML_STRING("n"), x));
  // Lengths count bytes, not characters: three for "caf" and two for the UTF-8 form of the
  // accented letter.
  EXPECT_EQ(x.length, 5u);
  EXPECT_STREQ(x.text, "caf\xC3\xA9");
  // Each byte is widened to one 16-bit unit with its sign: 0xC3 as a signed char is -61, which
  // becomes 0xFFC3.
  EXPECT_EQ(x.xml[3], 0xFFC3);

  // Starts at 2, "D", so that arriving at "A" proves the read changed it.
  SAR::OrbitDirection pass(2);
  EXPECT_TRUE(XML::readValueFromNode(Element("pass", "ascending"), XML_STRING("pass"), pass));
  EXPECT_STREQ(pass.name.data, "A");
  // Mended: a rejected text leaves the value whole.
  EXPECT_THROW(XML::readValueFromNode(Element("pass", "sideways"), XML_STRING("pass"), pass),
               BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_EQ(pass.id, 1);
  EXPECT_STREQ(pass.name.data, "A");
  PARSED attributes(dir, "<p look=\"LEFT\" bad=\"up\"/>", "attributes.xml");
  SAR::AntennaLookDirection look;
  EXPECT_TRUE(XML::readAttribute(attributes.root(), XML_STRING("look"), look));
  EXPECT_STREQ(look.name.data, "L");
  EXPECT_THROW(XML::readAttribute(attributes.root(), XML_STRING("bad"), look),
               BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_STREQ(look.name.data, "L");

  UNIVERSAL_TIME t;
  EXPECT_TRUE(XML::readValueFromNode(Element("t", "2021-03-04T05:06:07.123456"), XML_STRING("t"), t));
  EXPECT_STREQ(t.ToIso(6, true).data, "2021-03-04T05:06:07.123456Z");
  EXPECT_THROW(XML::readValueFromNode(Element("t", "yesterday"), XML_STRING("t"), t), ERROR_DATA);
  // The refused text left the earlier time intact. The second argument of ToIso decides whether
  // the closing Z is written.
  EXPECT_STREQ(t.ToIso(6, false).data, "2021-03-04T05:06:07.123456");

  // Only successful reads appear here. Enumerations log the name they resolved to, so "ascending"
  // shows as A and "LEFT" as L.
  std::vector<std::string> trace = LevelTexts(log.Lines(), "TRACE");
  // The joined text of <outer> runs over lines of its own.
  EXPECT_EQ(trace, (std::vector<std::string>{"s=", "outer=", "n=caf\xC3\xA9", "pass=A", "look=L",
                                             "t=2021-03-04T05:06:07.123456"}));
}

TEST_F(XmlRead, NodeWritesAndTheBaseInterface) {
  PARSED doc(dir, "<a><b/>text<c>more</c></a>");
  UTIL::READ_WRITE_XML node(doc.root());
  node.Write(STRING("abc"));
  ASSERT_NE(doc.root()->getFirstChild(), nullptr);
  // First and last child being the same node shows that Write replaced the element, the text and
  // the second element by a single text node.
  EXPECT_EQ(doc.root()->getFirstChild(), doc.root()->getLastChild());
  EXPECT_EQ(doc.root()->getFirstChild()->getNodeType(), DOMNode::TEXT_NODE);
  STRING back;
  node.Read(back, "ignored");
  EXPECT_STREQ(back.data, "abc");
  node.Write(STRING(""));
  // Writing an empty text leaves no child at all, not an empty text node, and node_text must still
  // return "" for such an element.
  EXPECT_EQ(doc.root()->getFirstChild(), nullptr);
  EXPECT_STREQ(XML_ACCESS::node_text(doc.root()).data, "");

  BASIC::READ_WRITE_IFC base;
  EXPECT_THROW(base.Read(back, ""), ERROR_NOT_IMPLEMENTED);
  EXPECT_THROW(base.Write(back), ERROR_NOT_IMPLEMENTED);
}

// The files of a real product parse without a warning (none names a DTD),
// keep their prefixes and give their values.
TEST_F(XmlRead, RealProductFiles) {
  // Beside the repository, whose root this file's path gives.
  const std::string here = __FILE__;
  // rfind takes the last match, so a checkout below another directory of the same name still
  // resolves to this repository.
  const std::string product = here.substr(0, here.rfind("/tests/annotation/")) +
                              "/../shared/data/sentinel1/"
                              "S1B_IW_SLC__1SDV_20210401T052622_20210401T052650_026269_032297_EFA4.SAFE/";
  const std::string annotation = "s1b-iw1-slc-vv-20210401t052624-20210401t052649-026269-032297-004.xml";
  if (!testsupport::fileExists(product + "manifest.safe")) GTEST_SKIP() << "no product at " << product;
  LogCapture log;
  {
    XML_ACCESS manifest((product + "manifest.safe").c_str(), false);
    EXPECT_EQ(NARROWED_XML_TEXT(manifest.document->getDocumentElement()->getNodeName()).get(),
              std::string("xfdu:XFDU"));
  }
  // None of its values is read. It is opened only so that a warning from parsing it would reach
  // the log check at the end.
  XML_ACCESS calibration((product + "annotation/calibration/calibration-" + annotation).c_str(), false);
  XML_ACCESS in((product + "annotation/" + annotation).c_str(), false);
  XML_STRING range_time("slantRangeTime"), pass("pass");
  double range = 0;
  EXPECT_TRUE(XML::readValueFromNode(in.document->getElementsByTagName(range_time.xml)->item(0), range_time, range));
  // Exact equality is intended: the text and the literal must convert to the same double.
  EXPECT_EQ(range, 5.343035814454385e-03);
  SAR::OrbitDirection direction;
  EXPECT_TRUE(XML::readValueFromNode(in.document->getElementsByTagName(pass.xml)->item(0), pass, direction));
  EXPECT_STREQ(direction.name.data, "D");
  // Level names are padded to five characters, hence the blank after WARN.
  for (const char* level : {"WARN ", "ALARM"}) EXPECT_TRUE(LevelTexts(log.Lines(), level).empty()) << level;
}

}  // namespace
