// The annotation-like document of the scene generator through the XML
// layer: well-formed, and every grid point and valid-sample list read back
// as its closed form gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "annotation/xml_read.h"
#include "annotation_doc.h"
#include "annotation_test_support.h"

namespace {

// 16 significant digits are written ("%.15e"): a relative error up to
// 5e-16, taken as 1e-15.
void ExpectPrinted(double read, double value) { EXPECT_NEAR(read, value, 1e-15 * std::fabs(value)); }

// The expected values come from the same closed-form functions and the same doc the writer was
// given, so the test checks the trip through the text, not the formulas themselves.
TEST(AnnotationDocument, GridAndBurstsReadBack) {
  testsupport::TempDir dir;
  ANNOTATION_DOC doc;
  ASSERT_TRUE(WriteAnnotationDocument(dir.file("annotation.xml"), doc));
  // Where xmllint is not installed, the file is still parsed below, but this outside check is
  // skipped.
  if (testsupport::fileExists("/usr/bin/xmllint")) {
    EXPECT_EQ(XmllintErrors(dir.file("annotation.xml")), "");
  }

  XML_ACCESS in(dir.file("annotation.xml").c_str(), false);
  DOMElement* product = in.document->getDocumentElement();
  XML_STRING point_name("geolocationGridPoint");
  XERCES_CPP_NAMESPACE::DOMNodeList* points = in.document->getElementsByTagName(point_name.xml);
  // This has to be an assertion that stops the test: item() returns null past the end, and Child
  // would then follow that null node.
  ASSERT_EQ(points->getLength(), static_cast<XMLSize_t>(doc.grid_lines * doc.grid_pixels));
  for (int i = 0; i < doc.grid_lines; ++i) {
    for (int j = 0; j < doc.grid_pixels; ++j) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
      ANNOTATION_GRID_POINT expected = AnnotationGridPoint(doc, i, j);
      DOMNode* p = points->item(i * doc.grid_pixels + j);
      UNIVERSAL_TIME t;
      double range = 0, latitude = 0, height = 0, incidence = 0;
      int line = -1, pixel = -1;
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "azimuthTime"), XML_STRING("azimuthTime"), t));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "slantRangeTime"), XML_STRING("slantRangeTime"), range));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "line"), XML_STRING("line"), line));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "pixel"), XML_STRING("pixel"), pixel));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "latitude"), XML_STRING("latitude"), latitude));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "height"), XML_STRING("height"), height));
      EXPECT_TRUE(XML::readValueFromNode(Child(p, "incidenceAngle"), XML_STRING("incidenceAngle"), incidence));
      // Time is compared as text and must match exactly. The doubles below get a tolerance
      // relative to their value, so an expected 0 must read back as exactly 0.
      EXPECT_EQ(std::string(t.ToIso(6, false).data), expected.azimuth_time);
      ExpectPrinted(range, expected.slant_range_time);
      EXPECT_EQ(line, expected.line);
      EXPECT_EQ(pixel, expected.pixel);
      ExpectPrinted(latitude, expected.latitude);
      ExpectPrinted(height, expected.height);
      ExpectPrinted(incidence, expected.incidence_angle);
    }
  }

  DOMElement* bursts = Child(Child(product, "swathTiming"), "burstList");
  int count = 0;
  ASSERT_TRUE(XML::readAttribute(bursts, XML_STRING("count"), count));
  EXPECT_EQ(count, doc.bursts);
  int b = 0;
  for (DOMNode* burst = bursts->getFirstChild(); burst != nullptr; burst = burst->getNextSibling()) {
    // Line breaks and indentation between elements are text nodes of their own. Skipping them
    // before ++b keeps b equal to the burst's index.
    if (burst->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    STRING list;
    ASSERT_TRUE(XML::readValueFromNode(Child(burst, "firstValidSample"), XML_STRING("firstValidSample"), list));
    std::istringstream values(list.data);
    // If the list ends early, the extraction fails and v stays 0 for the remaining lines.
    for (int k = 0; k < doc.lines_per_burst; ++k) {
      int v = 0;
      values >> v;
      EXPECT_EQ(v, AnnotationFirstValidSample(doc, b, k)) << b << " " << k;
    }
    ++b;
  }
  // Counts the burst elements actually present, apart from the count attribute checked above, so
  // the two cannot disagree unnoticed.
  EXPECT_EQ(b, doc.bursts);
}

// The directory does not exist, so the file cannot be created. The writer has to return false for
// this; an exception would fail the test too.
TEST(AnnotationDocument, UnwritableFileIsReported) {
  EXPECT_FALSE(WriteAnnotationDocument("/nonexistent-directory/annotation.xml", ANNOTATION_DOC()));
}

}  // namespace
