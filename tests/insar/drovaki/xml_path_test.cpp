// The import's path readers on small documents: placeholders, indexed and
// attribute components, the search order and every refusal with its text
// and log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/xml_path.h"
#include "support/fp_traps.h"
#include "support/test_support.h"

namespace {

const char* const kDocument =
    "<product>\n"
    "  <swathTiming>\n"
    "    <burstList count=\"3\">\n"
    "      <burst><azimuthTime>2021-04-01T05:26:24.209990</azimuthTime><n>1</n></burst>\n"
    "      <burst><azimuthTime>2021-04-01T05:26:26.966491</azimuthTime><n>2</n></burst>\n"
    "      <burst><azimuthTime>2021-04-01T05:26:29.725048</azimuthTime><n>3</n></burst>\n"
    "    </burstList>\n"
    "  </swathTiming>\n"
    "  <a><b>x</b><b>y</b></a>\n"
    "  <c1><d>in c1</d></c1><c2><e>in c2</e></c2>\n"
    "  <Mixed>m</Mixed>\n"
    "  <t1><t2><t3><t4><t5><v>five</v></t5></t4></t3></t2></t1>\n"
    "  <time>no time</time>\n"
    "  <huge>1e999</huge>\n"
    "</product>\n";

class XmlPath : public ::testing::Test {
protected:
  void SetUp() override {
    global_log.SetScreenLevel(NO_MESSAGE);
    testsupport::writeFile(dir.file("doc.xml"), kDocument);
    xml.reset(new XML_ACCESS(dir.file("doc.xml").c_str(), false));
    CreateDataRegistry(nullptr);
  }
  void TearDown() override { DestroyDataRegistry(); }

  template <class T>
  std::string Failure(const char* pattern, T* destination, const XML_INDICES& indices = {}) {
    try {
      readXE(*xml, pattern, destination, indices, 0);
    } catch (const char* text) {
      return text;
    }
    return "";
  }

  testsupport::TempDir dir;
  std::unique_ptr<XML_ACCESS> xml;
};

TEST_F(XmlPath, IndexedElementsAndAttributes) {
  UNIVERSAL_TIME t;
  readXE(*xml, "/product/swathTiming/burstList/burst[]/azimuthTime", &t, {3}, 0);
  EXPECT_STREQ(t.GetText(), "01-APR-2021/05:26:29.725048");
  int count = 0;
  readXE(*xml, "/product/swathTiming/burstList/@count", &count, {}, 0);
  EXPECT_EQ(count, 3);
  int n = 0;
  // An index text is reduced to its digits.
  readXE(*xml, "/product/swathTiming/burstList/burst[ 2 ]/n", &n, {}, 0);
  EXPECT_EQ(n, 2);
  // A leading slash and doubled slashes mean nothing; the slash before "@" is optional.
  double d = 0;
  readXE(*xml, "product//swathTiming/burstList@count", &d, {}, 0);
  EXPECT_EQ(d, 3.0);
  STRING s;
  readXE(*xml, "/product/t1/t2/t3/t4/t5/v", &s, {}, 0);
  EXPECT_STREQ(s.data, "five");
  // Five placeholders take the five indices in order.
  readXE(*xml, "/product/t1[]/t2[]/t3[]/t4[]/t5[]/v", &s, {1, 1, 1, 1, 1}, 0);
  EXPECT_STREQ(s.data, "five");
}

TEST_F(XmlPath, SearchOrder) {
  STRING s;
  // A missing child is looked for below the following siblings too.
  readXE(*xml, "/product/c1/e", &s, {}, 0);
  EXPECT_STREQ(s.data, "in c2");
  // Deeper than one level below its predecessor.
  readXE(*xml, "/product/burstList/burst[2]/n", &s, {}, 0);
  EXPECT_STREQ(s.data, "2");
  // The indexed element is found, but its name is not the last component.
  EXPECT_EQ(Failure("/product/a/b[2]", &s), "XML::readValueFromNode() returned FALSE");
}

TEST_F(XmlPath, Refusals) {
  struct CASE {
    const char* pattern;
    XML_INDICES indices;
    const char* failure;
    const char* warning;  // the WARN line before it, or null for none
  };
  const CASE cases[] = {
      {"/product/swathTiming/burstList/burst[]/azimuthTime", {0}, "bad index in XML Path", nullptr},
      {"/product/swathTiming/burstList/burst[-1]/azimuthTime", {}, "bad index in XML Path", nullptr},
      {"/product/swathTiming/burstList/[1]/azimuthTime", {}, "bad index in XML Path", nullptr},
      {"/product/swathTiming/burstList/burst[]/azimuthTime", {4},
       "error searching nodes when looking for indexed elements", nullptr},
      {"/product/t1[]/t2[]/t3[]/t4[]/t5[]/v[]", {1, 1, 1, 1, 1}, "too many parameters for readXEVal()", nullptr},
      {"/product/t1[]/t2[]/t3[]/t4[]/t5[]/v[]@x", {1, 1, 1, 1, 1}, "too many parameters for readXEAtt()", nullptr},
      {"/a@b@c", {}, "bad XML path", "XML path \"/a@b@c\" has more than one \"@\" - don't know ho to handle that"},
      {"///", {}, "bad XML path", "path /// has no components"},
      {"/product/mixed", {}, "Error accessig XML path", "Failed accessing XML path to /product/mixed"},
      {"/product/swathTiming/burstList/@size", {}, "XML::readAttribute() returned FALSE",
       "Could not read attribute from /product/swathTiming/burstList/@size"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pattern);
    LogCapture log;
    STRING s("unchanged");
    EXPECT_EQ(Failure(c.pattern, &s, c.indices), c.failure);
    EXPECT_STREQ(s.data, "unchanged");
    const std::vector<std::string> warnings = LevelTexts(log.Lines(), "WARN ");
    if (c.warning != nullptr) {
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
  // A number beyond the double range is the XML layer's refusal, also
  // with the floating-point traps of the programs on.
  double d = 1;
  {
    FpTraps traps;
    EXPECT_THROW(readXE(*xml, "/product/huge", &d, {}, 0), ERROR_DATA);
  }
  EXPECT_EQ(d, 1);
  // A time text the scanner refuses leaves the time as it was.
  UNIVERSAL_TIME t("2020-01-01T00:00:00");
  readXE(*xml, "/product/time", &t, {}, 0);
  EXPECT_STREQ(t.GetText(), "01-JAN-2020/00:00:00.000000");
}

TEST_F(XmlPath, Verbosity) {
  LogCapture log;
  int count = 0;
  readXE(*xml, "/product/swathTiming/burstList/@count", &count, {}, 0);
  readXE(*xml, "/product/swathTiming/burstList/@count", &count, {}, 1);
  readXE(*xml, "/product/swathTiming/burstList/@count", &count, {}, 2);
  UNIVERSAL_TIME t;
  readXE(*xml, "/product/swathTiming/burstList/burst[]/azimuthTime", &t, {2}, 2);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(LevelTexts(lines, "INFO "),
            (std::vector<std::string>{"/product/swathTiming/burstList/@count= [...OK]",
                                      "/product/swathTiming/burstList/@count=3",
                                      "/product/swathTiming/burstList/burst[2]/azimuthTime=01-APR-2021/05:26:26.966491"}));
  // The XML layer's own line at every verbosity.
  std::vector<std::string> traces = LevelTexts(lines, "TRACE");
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "count=3"), 3);
  EXPECT_NE(std::find(traces.begin(), traces.end(), "Going to look up an indexed element in XML: burst,2"),
            traces.end());
}

TEST(FindNamedNode, CompareAndDescend) {
  global_log.SetScreenLevel(NO_MESSAGE);
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("doc.xml"), "<r><x/><y><z>1</z></y><z>2</z></r>");
  XML_ACCESS xml(dir.file("doc.xml").c_str(), false);
  DOMNode* x = xml.document->getDocumentElement()->getFirstChild();
  const XML_STRING z("z");
  // The sibling run first, then the subtrees.
  DOMNode* found = findNamedNode(x, z, true, true, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(XML_ACCESS::node_text(found).data, std::string("2"));
  found = findNamedNode(x, z, true, false, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(XML_ACCESS::node_text(found).data, std::string("1"));
  EXPECT_EQ(findNamedNode(x, XML_STRING("x"), false, true, false), nullptr);
  EXPECT_EQ(findNamedNode(x, XML_STRING("X"), true, true, true), nullptr);
}

}  // namespace
