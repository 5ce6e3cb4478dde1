/*
 * Builds XML_OUTPUT records in memory, writes them to a file in a temporary directory and compares
 * the file's text with a text composed by hand. Record() supplies the values and Expected() the
 * matching bytes, so a changed value, tag or blank in one needs the same change in the other.
 * WriteRecord() carries a record through Write() and XML_ACCESS to the file. The later tests use
 * the same path for a copy and for a nearly empty record, then call the element and attribute
 * helpers and the number manipulators directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "annotation/xml_access.h"
#include "insar/calbrune/xml_output.h"
#include "support/test_support.h"

namespace {

// The doubles reach the text with 17 digits after the point, which makes rounding visible: 0.1 has
// no exact binary form and comes out as 1.00000000000000006E-01, while 1.5, -2.5, 100 and 1e10 are
// exact.
XML_OUTPUT::AZIMUTH_FILTERING Azimuth() {
  XML_OUTPUT::AZIMUTH_FILTERING a;
  a.inputDopplerCentroid = 1.5;
  a.dopplerOtherScene = -2.5;
  a.dopplerShift = 100;
  a.outputDopplerCentroid = 0.1;
  a.outputAzimuthBandwidth = 1e10;
  return a;
}

// Here -3e-9 is the inexact value, written as -2.99999999999999998E-09; the other three are exact
// in binary.
XML_OUTPUT::RANGE_FILTERING Range() {
  XML_OUTPUT::RANGE_FILTERING r;
  r.fringeFrequency = -3e-9;
  r.frequencyShift = 6.25e7;
  r.newCentralRangeFrequency = 0.5;
  r.newRangeBandwidth = 2e6;
  return r;
}

// The master with one block row of four blocks: without filtering record,
// with the azimuth one, with the range one, with both; the slave without
// blocks.
XML_OUTPUT Record() {
  XML_OUTPUT record;
  record.blockConfig.rangeSize = 128;
  record.blockConfig.rangeOverlap = 16;
  record.blockConfig.azimuthSize = 64;
  record.blockConfig.azimuthOverlap = 8;
  record.filteringConfig.rangeFiltering = true;
  record.filteringConfig.azimuthFiltering = false;

  XML_OUTPUT::SCENE& m = record.master;
  m.name = "master_filtered.ras";
  m.startRangeTime = 1234.5;
  m.startAzimuthTime = -0.00025;
  m.numberRangeSamples = 400;
  m.numberAzimuthSamples = 100;
  m.numberRangeBlocks = 4;
  m.numberAzimuthBlocks = 1;
  m.croppedArea.firstRangeSample = 0;
  m.croppedArea.lastRangeSample = 399;
  m.croppedArea.firstAzimuthSample = 0;
  m.croppedArea.lastAzimuthSample = 99;
  m.azimuthBlockList.count = 1;
  // RANGE takes the first index and the number of elements, so (1, 1) is the single index 1 and
  // (1, 4) below gives 1 to 4. The count beside each array is a field of its own and has to be set
  // to the same number.
  m.azimuthBlockList.block.Create(RANGE<int>(1, 1));
  XML_OUTPUT::AZIMUTH_BLOCK& row = m.azimuthBlockList.block[1];
  row.num = 1;
  row.annotationAzimuthTime = 0.0;
  row.annotationAzimuthSample = 24;
  // The field is unsigned, so -8 is held as 4294967288, yet the expected text has -8: the writer
  // must print it as a signed number. The row covers -8 .. 55, which is azimuthSize 64, and its
  // annotation sample 24 is the start plus 32.
  row.startAzimuthSample = static_cast<std::uint32_t>(-8);
  row.endAzimuthSample = 55;
  row.rangeBlockList.count = 4;
  row.rangeBlockList.block.Create(RANGE<int>(1, 4));
  // Blocks are 128 samples long and advance by 128 - 16 = 112, the size less the overlap. Block 1
  // covers -16 .. 111 with its annotation at 48, block 4 covers 320 .. 447 with its annotation at
  // 384, so the first and the last reach beyond the cropped samples 0 .. 399.
  for (int k = 1; k <= 4; ++k) {
    XML_OUTPUT::RANGE_BLOCK& b = row.rangeBlockList.block[k];
    b.num = k;
    b.annotationRangeTime = 1.0 + (k - 1) * 0.5;
    b.annotationRangeSample = static_cast<std::uint32_t>(48 + 112 * (k - 1));
    b.startRangeSample = static_cast<std::uint32_t>(-16 + 112 * (k - 1));
    b.endRangeSample = static_cast<std::uint32_t>(111 + 112 * (k - 1));
    // The two flags alone decide what is written. Both filtering records are filled in for every
    // block, so block 1, with both flags off, would show them if the writer looked at the data
    // instead.
    b.hasAzimuthFiltering = k == 2 || k == 4;
    b.hasRangeFiltering = k == 3 || k == 4;
    b.azimuthFiltering = Azimuth();
    b.rangeFiltering = Range();
  }

  // The block counts, the cropped area and the block list of the slave stay as constructed;
  // Expected() has zeros for them, which holds the constructors to clearing these fields.
  XML_OUTPUT::SCENE& s = record.slave;
  s.name = "slave_filtered.ras";
  s.startRangeTime = 1200.0;
  s.startAzimuthTime = 7.75;
  s.numberRangeSamples = 400;
  s.numberAzimuthSamples = 100;
  return record;
}

// The first line has no indentation because Expected() puts the twelve blanks in front of it; the
// following lines carry theirs. There is no line feed at the end either, so the caller adds it.
const char* const kAzimuthFiltering =
    "<azimuthFiltering>\n"
    "              <inputDopplerCentroid>1.50000000000000000E+00</inputDopplerCentroid>\n"
    "              <dopplerOtherScene>-2.50000000000000000E+00</dopplerOtherScene>\n"
    "              <dopplerShift>1.00000000000000000E+02</dopplerShift>\n"
    "              <outputDopplerCentroid>1.00000000000000006E-01</outputDopplerCentroid>\n"
    "              <outputAzimuthBandwidth>1.00000000000000000E+10</outputAzimuthBandwidth>\n"
    "            </azimuthFiltering>";
const char* const kRangeFiltering =
    "<rangeFiltering>\n"
    "              <fringeFrequency>-2.99999999999999998E-09</fringeFrequency>\n"
    "              <frequencyShift>6.25000000000000000E+07</frequencyShift>\n"
    "              <newCentralRangeFrequency>5.00000000000000000E-01</newCentralRangeFrequency>\n"
    "              <newRangeBandwidth>2.00000000000000000E+06</newRangeBandwidth>\n"
    "            </rangeFiltering>";

// Computes the sample numbers again from k instead of taking them from Record(): for k = 2 the
// start is 96, the annotation 96 + 64 = 160 and the end 96 + 127 = 223. The time comes in as
// finished text. The result ends with a line feed, so an indented end tag or filtering record can
// follow directly.
std::string RangeBlockHead(int k, const char* time) {
  const int start = -16 + 112 * (k - 1);
  return "<rangeBlock num=\"" + std::to_string(k) + "\">\n" +
         "            <annotationRangeTime>" + time + "</annotationRangeTime>\n" +
         "            <annotationRangeSample>" + std::to_string(start + 64) + "</annotationRangeSample>\n" +
         "            <startRangeSample>" + std::to_string(start) + "</startRangeSample>\n" +
         "            <endRangeSample>" + std::to_string(start + 127) + "</endRangeSample>\n";
}

// The Activated and Deactivated texts come from filteringConfig and not from the blocks: azimuth
// filtering reads Deactivated although blocks 2 and 4 hold azimuth records. The order of the
// elements counts too, with range before azimuth in the configuration but azimuth before range in
// block 4. The text starts at the root element, without an XML declaration, and ends with one line
// feed.
std::string Expected() {
  return std::string(
             "<spectralShiftFilter_Block>\n"
             "  <blockConfig>\n"
             "    <rangeSize>128</rangeSize>\n"
             "    <rangeOverlap>16</rangeOverlap>\n"
             "    <azimuthSize>64</azimuthSize>\n"
             "    <azimuthOverlap>8</azimuthOverlap>\n"
             "  </blockConfig>\n"
             "  <filteringConfig>\n"
             "    <rangeFiltering>Activated</rangeFiltering>\n"
             "    <azimuthFiltering>Deactivated</azimuthFiltering>\n"
             "  </filteringConfig>\n"
             "  <scene name=\"master_filtered.ras\">\n"
             "    <startRangeTime>1.23450000000000000E+03</startRangeTime>\n"
             "    <startAzimuthTime>-2.50000000000000005E-04</startAzimuthTime>\n"
             "    <numberRangeSamples>400</numberRangeSamples>\n"
             "    <numberAzimuthSamples>100</numberAzimuthSamples>\n"
             "    <numberRangeBlocks>4</numberRangeBlocks>\n"
             "    <numberAzimuthBlocks>1</numberAzimuthBlocks>\n"
             "    <croppedArea>\n"
             "      <firstRangeSample>0</firstRangeSample>\n"
             "      <lastRangeSample>399</lastRangeSample>\n"
             "      <firstAzimuthSample>0</firstAzimuthSample>\n"
             "      <lastAzimuthSample>99</lastAzimuthSample>\n"
             "    </croppedArea>\n"
             "    <azimuthBlockList>\n"
             "      <azimuthBlock num=\"1\">\n"
             "        <annotationAzimuthTime>0.00000000000000000E+00</annotationAzimuthTime>\n"
             "        <annotationAzimuthSample>24</annotationAzimuthSample>\n"
             "        <startAzimuthSample>-8</startAzimuthSample>\n"
             "        <endAzimuthSample>55</endAzimuthSample>\n"
             "        <rangeBlockList>\n"
             "          ") +
         RangeBlockHead(1, "1.00000000000000000E+00") +
         // Neither record: the block's end tag under its start tag.
         "          </rangeBlock>\n"
         "          " +
         RangeBlockHead(2, "1.50000000000000000E+00") + "            " + kAzimuthFiltering +
         "\n"
         "          </rangeBlock>\n"
         "          " +
         RangeBlockHead(3, "2.00000000000000000E+00") + "            " + kRangeFiltering +
         "\n"
         "          </rangeBlock>\n"
         "          " +
         RangeBlockHead(4, "2.50000000000000000E+00") + "            " + kAzimuthFiltering + "\n" +
         "            " + kRangeFiltering +
         "\n"
         "          </rangeBlock>\n"
         "        </rangeBlockList>\n"
         "      </azimuthBlock>\n"
         "    </azimuthBlockList>\n"
         "  </scene>\n"
         "  <scene name=\"slave_filtered.ras\">\n"
         "    <startRangeTime>1.20000000000000000E+03</startRangeTime>\n"
         "    <startAzimuthTime>7.75000000000000000E+00</startAzimuthTime>\n"
         "    <numberRangeSamples>400</numberRangeSamples>\n"
         "    <numberAzimuthSamples>100</numberAzimuthSamples>\n"
         "    <numberRangeBlocks>0</numberRangeBlocks>\n"
         "    <numberAzimuthBlocks>0</numberAzimuthBlocks>\n"
         "    <croppedArea>\n"
         "      <firstRangeSample>0</firstRangeSample>\n"
         "      <lastRangeSample>0</lastRangeSample>\n"
         "      <firstAzimuthSample>0</firstAzimuthSample>\n"
         "      <lastAzimuthSample>0</lastAzimuthSample>\n"
         "    </croppedArea>\n"
         // No blocks: a line feed and six blanks, no last child to set the
         // end tag's indentation.
         "    <azimuthBlockList>\n"
         "      </azimuthBlockList>\n"
         "  </scene>\n"
         "</spectralShiftFilter_Block>\n";
}

// With a null parent, Write() returns the record's element as the root of a document, and
// write_node() puts it into the file. The XML_ACCESS is destroyed on return, before the caller
// reads the file.
void WriteRecord(const XML_OUTPUT& record, const std::string& path) {
  XML_ACCESS out(path.c_str(), true);
  out.write_node(record.Write(nullptr, false), true);
}

}  // namespace

TEST(XmlOutput, TheRecordByteForByte) {
  testsupport::TempDir dir;
  const std::string path = dir.file("frequencies.xml");
  WriteRecord(Record(), path);
  EXPECT_EQ(testsupport::readFile(path), Expected());

  // Needs xmllint at this path. With --noout it prints no document and its exit code tells whether
  // the file is well-formed, a check that does not rest on the text in Expected().
  testsupport::RunResult lint = testsupport::run({"/usr/bin/xmllint", "--noout", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  testsupport::RunResult count =
      testsupport::run({"/usr/bin/xmllint", "--xpath", "count(/spectralShiftFilter_Block/scene)", path});
  EXPECT_EQ(count.exitCode, 0) << count.err;
  // xmllint ends its answer with a line feed, so the first character is compared. If the output is
  // empty, substr(0, 1) gives an empty string and the check fails without throwing.
  EXPECT_EQ(count.out.substr(0, 1), "2") << count.out;
}

TEST(XmlOutput, CopiesAreDeep) {
  XML_OUTPUT record = Record();
  XML_OUTPUT copy = record;
  // Changes the original three levels down, in a block whose azimuth record is written. If the
  // copy shared an array with it at any level, the file would show a shift of -1 instead of 100.
  record.master.azimuthBlockList.block[1].rangeBlockList.block[2].azimuthFiltering.dopplerShift = -1;
  record.master.name = "changed";
  testsupport::TempDir dir;
  WriteRecord(copy, dir.file("copy.xml"));
  EXPECT_EQ(testsupport::readFile(dir.file("copy.xml")), Expected());
  // The copied array has to keep its lower bound of 1 as well, since the blocks are addressed from
  // 1.
  EXPECT_EQ(copy.master.azimuthBlockList.block.GetFirst(), 1);
}

TEST(XmlOutput, BothFiltersOffAndAnEmptyRecord) {
  XML_OUTPUT record;
  record.master.name = "m";
  record.slave.name = "s";
  testsupport::TempDir dir;
  WriteRecord(record, dir.file("empty.xml"));
  const std::string text = testsupport::readFile(dir.file("empty.xml"));
  EXPECT_NE(text.find("  <filteringConfig>\n"
                      "    <rangeFiltering>Deactivated</rangeFiltering>\n"
                      "    <azimuthFiltering>Deactivated</azimuthFiltering>\n"
                      "  </filteringConfig>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<startRangeTime>0.00000000000000000E+00</startRangeTime>"), std::string::npos);
  // Would match a filter flag written as the number 1 instead of as a word.
  EXPECT_EQ(text.find("Filtering>1"), std::string::npos);
}

TEST(XmlOutput, RealValuesByTheManipulators) {
  IOMANIP::PRECISION precision(17);
  IOMANIP::SCIENTIFIC scientific;
  // The array holds pointers, so the manipulators have to live until the last appendElement() call
  // that uses them. RANGE (0, 2) means the two entries 0 and 1.
  ARRAY<IOMANIP::BASE*> format(RANGE<int>(0, 2));
  format[0] = &precision;
  format[1] = &scientific;
  testsupport::TempDir dir;
  XML_ACCESS out(dir.file("v.xml").c_str(), true);
  XML_STRING name("v");
  DOMElement* root = XML_ACCESS::add_element(nullptr, name, false);
  appendElement(root, name, format, true, 1234.5);
  IOMANIP::PRECISION three(3);
  ARRAY<IOMANIP::BASE*> short_format(RANGE<int>(0, 1));
  short_format[0] = &three;
  // Three digits after the point: -1234.5 lies exactly between -1.234E+03 and -1.235E+03, and the
  // tie goes to the even digit. The exponent form is expected although this array holds nothing
  // but a precision.
  appendElement(root, name, short_format, true, -1234.5);
  out.write_node(root, true);
  // The file is read while out still exists, so write_node() must have delivered the whole text by
  // itself. The first child stands on an indented line of its own, the second has no indentation.
  EXPECT_EQ(testsupport::readFile(dir.file("v.xml")),
            "<v>\n  <v>1.23450000000000000E+03</v>\n<v>-1.234E+03</v>\n</v>\n");

  // Assign copies settings of its own class only.
  IOMANIP::PRECISION other(5);
  other.Assign(precision);
  EXPECT_EQ(other.precision, 17);
  // Assign() takes any manipulator but tests its class at run time; a SCIENTIFIC given to a
  // PRECISION ends in std::bad_cast.
  EXPECT_THROW(other.Assign(scientific), std::bad_cast);
  IOMANIP::FLAGS flags;
  flags.Assign(scientific);
  EXPECT_EQ(flags.flags, 256);
  // The mask covers the scientific bit alone and not the whole floatfield group, which also
  // contains fixed. The last check ties the literal 256 to the standard library in use; a library
  // with other bit values fails there.
  EXPECT_EQ(flags.mask, 256);
  EXPECT_EQ(static_cast<int>(std::ios_base::scientific), 256);
}

TEST(XmlOutput, AttributeOnNothing) {
  testsupport::TempDir dir;
  XML_ACCESS out(dir.file("a.xml").c_str(), true);
  try {
    // The error is thrown as a plain character pointer, so a handler for std::exception would not
    // catch it. If nothing is thrown, the next line records the failure and the test runs on to
    // its end.
    appendAttribute(nullptr, XML_STRING("num"), 1);
    ADD_FAILURE() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "appendAttribute: Can't append attribute to NIL.");
  }
}
