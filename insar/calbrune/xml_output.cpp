/*
 * Builds the DOM tree that records a filter run: the block and filter settings, then two scenes,
 * each with nested lists of azimuth and range blocks. Control runs top down from
 * XML_OUTPUT::Write; a Write adds its own element below the given parent, fills it and returns it.
 * Leaves go through the appendElement overloads, which turn a value into text and store it as the
 * element's content. Children are appended in document order, with last set to true for the
 * closing child. Real values are formatted through a VALUE_FORMAT that the manipulators fill, not
 * through a stream.
 */
#include "insar/calbrune/xml_output.h"

#include <cstdio>
#include <typeinfo>

#include <xercesc/dom/DOM.hpp>

// Expands to a using directive for the versioned Xerces namespace, which lets DOMNode, DOMElement
// and DOMAttr stand unqualified below.
XERCES_CPP_NAMESPACE_USE

namespace {

// The names of the document, one constant per use.
const XML_STRING kRoot("spectralShiftFilter_Block");
const XML_STRING kBlockConfig("blockConfig");
const XML_STRING kRangeSize("rangeSize");
const XML_STRING kRangeOverlap("rangeOverlap");
const XML_STRING kAzimuthSize("azimuthSize");
const XML_STRING kAzimuthOverlap("azimuthOverlap");
const XML_STRING kFilteringConfig("filteringConfig");
// Under filteringConfig this name holds a text, Activated or Deactivated, while kRangeFiltering
// gives the same name to a container of values inside a range block. The azimuth pair works alike,
// so a reader of the document must tell them apart by their parent.
const XML_STRING kConfigRangeFiltering("rangeFiltering");
const XML_STRING kConfigAzimuthFiltering("azimuthFiltering");
const XML_STRING kScene("scene");
const XML_STRING kName("name");
const XML_STRING kStartRangeTime("startRangeTime");
const XML_STRING kStartAzimuthTime("startAzimuthTime");
const XML_STRING kNumberRangeSamples("numberRangeSamples");
const XML_STRING kNumberAzimuthSamples("numberAzimuthSamples");
const XML_STRING kNumberRangeBlocks("numberRangeBlocks");
const XML_STRING kNumberAzimuthBlocks("numberAzimuthBlocks");
const XML_STRING kCroppedArea("croppedArea");
const XML_STRING kFirstRangeSample("firstRangeSample");
const XML_STRING kLastRangeSample("lastRangeSample");
const XML_STRING kFirstAzimuthSample("firstAzimuthSample");
const XML_STRING kLastAzimuthSample("lastAzimuthSample");
const XML_STRING kAzimuthBlockList("azimuthBlockList");
const XML_STRING kAzimuthBlock("azimuthBlock");
// Written as an attribute of azimuthBlock, not as a child element; kRangeNum does the same for
// rangeBlock.
const XML_STRING kAzimuthNum("num");
const XML_STRING kAnnotationAzimuthTime("annotationAzimuthTime");
const XML_STRING kAnnotationAzimuthSample("annotationAzimuthSample");
const XML_STRING kStartAzimuthSample("startAzimuthSample");
const XML_STRING kEndAzimuthSample("endAzimuthSample");
const XML_STRING kRangeBlockList("rangeBlockList");
const XML_STRING kRangeBlock("rangeBlock");
const XML_STRING kRangeNum("num");
const XML_STRING kAnnotationRangeTime("annotationRangeTime");
const XML_STRING kAnnotationRangeSample("annotationRangeSample");
const XML_STRING kStartRangeSample("startRangeSample");
const XML_STRING kEndRangeSample("endRangeSample");
const XML_STRING kAzimuthFiltering("azimuthFiltering");
const XML_STRING kInputDopplerCentroid("inputDopplerCentroid");
const XML_STRING kDopplerOtherScene("dopplerOtherScene");
const XML_STRING kDopplerShift("dopplerShift");
const XML_STRING kOutputDopplerCentroid("outputDopplerCentroid");
const XML_STRING kOutputAzimuthBandwidth("outputAzimuthBandwidth");
const XML_STRING kRangeFiltering("rangeFiltering");
const XML_STRING kFringeFrequency("fringeFrequency");
const XML_STRING kFrequencyShift("frequencyShift");
const XML_STRING kNewCentralRangeFrequency("newCentralRangeFrequency");
const XML_STRING kNewRangeBandwidth("newRangeBandwidth");

// The manipulators of every real value: 17 digits, scientific.
class REAL_FORMAT {
public:
  // The list points at this object's own members, so it is valid only while the object lives. Both
  // members are declared after the list but are already constructed when this body runs.
  REAL_FORMAT() : list(RANGE<int>(0, 2)) {
    list[0] = &precision;
    list[1] = &scientific;
  }
  ARRAY<IOMANIP::BASE*> list;

private:
  IOMANIP::PRECISION precision{17};
  IOMANIP::SCIENTIFIC scientific;
};

// Writes 17 digits after the point, which is enough to read the same double back: 0.5 becomes
// 5.00000000000000000E-01. The format object stays alive until appendElement has used its
// pointers.
DOMElement* Real(DOMNode* parent, const XML_STRING& name, double value, bool last) {
  REAL_FORMAT format;
  return appendElement(parent, name, format.list, last, value);
}

// The value passes through int, so the range that prints unchanged is 0 to 2147483647.
DOMElement* Count(DOMNode* parent, const XML_STRING& name, std::uint32_t value, bool last) {
  return appendElement(parent, name, static_cast<int>(value), last);
}

}  // namespace

namespace IOMANIP {

// The precision stays set on the stream until something else changes it; nothing here restores the
// old one.
std::ostream& PRECISION::Apply(std::ostream& stream) const {
  stream.precision(precision);
  return stream;
}
std::ios_base& PRECISION::Apply(std::ios_base& stream) const {
  stream.precision(precision);
  return stream;
}
// Only records the number; appendElement later builds its conversion pattern from it.
VALUE_FORMAT& PRECISION::Apply(VALUE_FORMAT& format) const {
  format.precision = precision;
  return format;
}
// The reference cast throws std::bad_cast when other is a different kind of manipulator, and this
// object then keeps its precision.
BASE& PRECISION::Assign(const BASE& other) {
  precision = dynamic_cast<const PRECISION&>(other).precision;
  return *this;
}

std::ostream& FLAGS::Apply(std::ostream& stream) const {
  // The cast selects the ios_base overload; without it the call would resolve to this same
  // function and recurse without end.
  Apply(static_cast<std::ios_base&>(stream));
  return stream;
}
std::ios_base& FLAGS::Apply(std::ios_base& stream) const {
  const int old = static_cast<int>(stream.flags());
  // Bits inside the mask come from flags and the rest keep their old state. With flags 4, mask 6
  // and old value 3 the result is 4 | 1 = 5. Replacing the whole group this way clears a competing
  // setting, which a plain OR would leave on.
  stream.flags(static_cast<std::ios_base::fmtflags>((flags & mask) | (old & ~mask)));
  return stream;
}
VALUE_FORMAT& FLAGS::Apply(VALUE_FORMAT& format) const {
  format.flags = (flags & mask) | (format.flags & ~mask);
  return format;
}
BASE& FLAGS::Assign(const BASE& other) {
  // The cast comes before both assignments, so a mismatched type throws with flags and mask still
  // unchanged. The two must be copied together, as the mask decides which of the flags count.
  const FLAGS& source = dynamic_cast<const FLAGS&>(other);
  flags = source.flags;
  mask = source.mask;
  return *this;
}

}  // namespace IOMANIP

namespace {

// A value element: created and laid out like a container, its content
// then replaced by the value's text.
DOMElement* ValueElement(DOMNode* parent, const XML_STRING& name, const char* text, bool last) {
  DOMElement* element = XML_ACCESS::add_element(parent, name, last);
  // Converts the text to the UTF-16 form that Xerces takes. The DOM keeps its own copy, so this
  // temporary may end with the function.
  XML_STRING value(text);
  element->setTextContent(value.xml);
  return element;
}

}  // namespace

DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, int value, bool last) {
  // The longest int, -2147483648, needs 11 characters and the terminator, so 16 bytes hold every
  // value.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return ValueElement(parent, name, text, last);
}

// The text goes in as plain character data; markup characters such as < need no escaping by the
// caller, since that is the serializer's task.
DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, const char* text, bool last) {
  return ValueElement(parent, name, text, last);
}

// Formats in three steps: the manipulators fill a fresh state, the value is printed into the
// state's buffer from its position onwards, and fill characters pad the result on the right up to
// the width.
DOMElement* appendElement(DOMNode* parent, const XML_STRING& name, const ARRAY<IOMANIP::BASE*>& format,
                          bool last, double value) {
  VALUE_FORMAT state;
  // Entries act in index order, so a later one overrides an earlier one that sets the same field.
  // Every entry is dereferenced and must be non-null.
  for (int k = format.GetFirst(); k <= format.GetLast(); ++k) format[k]->Apply(state);
  char pattern[32];
  // The doubled percent sign leaves one in the pattern: precision 17 gives "%.17E". The notation
  // is fixed here, and the number of digits comes from the list.
  std::snprintf(pattern, sizeof pattern, "%%.%dE", state.precision);
  const int room = static_cast<int>(sizeof state.buffer) - state.position;
  int written = std::snprintf(state.buffer + state.position, static_cast<size_t>(room), pattern, value);
  // snprintf returns the length the full text would have had, even when it cut the text. Clamping
  // to room - 1 brings end back to the terminator it really wrote; a negative return counts as
  // nothing written.
  if (written > room - 1) written = room - 1;
  // The width is counted from the start of the buffer, position included. With position 0, a text
  // of 23 characters and a width of 30, seven fill characters follow; the padding stops one byte
  // early to leave room for the terminator.
  int end = state.position + (written > 0 ? written : 0);
  while (end < state.width && end < static_cast<int>(sizeof state.buffer) - 1) state.buffer[end++] = state.fill;
  state.buffer[end] = '\0';
  return ValueElement(parent, name, state.buffer, last);
}

void appendAttribute(DOMElement* element, const XML_STRING& name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  appendAttribute(element, name, STRING(text));
}

void appendAttribute(DOMElement* element, const XML_STRING& name, const STRING& text) {
  // Checked before the first use of element, and it covers the int overload too, which ends up
  // here. What is thrown is a string literal, so a handler must catch const char*.
  if (element == nullptr) throw "appendAttribute: Can't append attribute to NIL.";
  // A DOM attribute can only be attached within the document that created it, hence the owner
  // document of the element. setAttributeNode below replaces an attribute of the same name, so a
  // repeated call leaves the last value.
  DOMAttr* attribute = element->getOwnerDocument()->createAttribute(name.xml);
  XML_STRING value(text.data);
  attribute->setValue(value.xml);
  element->setAttributeNode(attribute);
}

DOMElement* XML_OUTPUT::BLOCK_CONFIG::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kBlockConfig, last);
  Count(element, kRangeSize, rangeSize, false);
  Count(element, kRangeOverlap, rangeOverlap, false);
  Count(element, kAzimuthSize, azimuthSize, false);
  // The closing child carries true. A child added after this one must take over that flag, and
  // this call must then pass false; the same holds for the other Write methods.
  Count(element, kAzimuthOverlap, azimuthOverlap, true);
  return element;
}

DOMElement* XML_OUTPUT::FILTERING_CONFIG::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kFilteringConfig, last);
  // The switches are stored as words, so a reader must compare text and not expect 0 and 1.
  appendElement(element, kConfigRangeFiltering, rangeFiltering ? "Activated" : "Deactivated", false);
  appendElement(element, kConfigAzimuthFiltering, azimuthFiltering ? "Activated" : "Deactivated", true);
  return element;
}

DOMElement* XML_OUTPUT::CROPPED_AREA::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kCroppedArea, last);
  Count(element, kFirstRangeSample, firstRangeSample, false);
  Count(element, kLastRangeSample, lastRangeSample, false);
  Count(element, kFirstAzimuthSample, firstAzimuthSample, false);
  Count(element, kLastAzimuthSample, lastAzimuthSample, true);
  return element;
}

DOMElement* XML_OUTPUT::AZIMUTH_FILTERING::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kAzimuthFiltering, last);
  Real(element, kInputDopplerCentroid, inputDopplerCentroid, false);
  Real(element, kDopplerOtherScene, dopplerOtherScene, false);
  Real(element, kDopplerShift, dopplerShift, false);
  Real(element, kOutputDopplerCentroid, outputDopplerCentroid, false);
  Real(element, kOutputAzimuthBandwidth, outputAzimuthBandwidth, true);
  return element;
}

DOMElement* XML_OUTPUT::RANGE_FILTERING::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kRangeFiltering, last);
  Real(element, kFringeFrequency, fringeFrequency, false);
  Real(element, kFrequencyShift, frequencyShift, false);
  Real(element, kNewCentralRangeFrequency, newCentralRangeFrequency, false);
  Real(element, kNewRangeBandwidth, newRangeBandwidth, true);
  return element;
}

// The two filtering parts are optional, so which child closes the element depends on both flags.
// With only azimuth filtering present, endRangeSample passes false and azimuthFiltering passes
// true; with both, only rangeFiltering passes true; with neither, endRangeSample does.
DOMElement* XML_OUTPUT::RANGE_BLOCK::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kRangeBlock, last);
  appendAttribute(element, kRangeNum, num);
  Real(element, kAnnotationRangeTime, annotationRangeTime, false);
  Count(element, kAnnotationRangeSample, annotationRangeSample, false);
  Count(element, kStartRangeSample, startRangeSample, false);
  Count(element, kEndRangeSample, endRangeSample, !hasAzimuthFiltering && !hasRangeFiltering);
  if (hasAzimuthFiltering) azimuthFiltering.Write(element, !hasRangeFiltering);
  if (hasRangeFiltering) rangeFiltering.Write(element, true);
  return element;
}

DOMElement* XML_OUTPUT::RANGE_BLOCK_LIST::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kRangeBlockList, last);
  // Runs over the array's own bounds, so the first index need not be 0. If GetLast is below
  // GetFirst the loop does not run and the list element stays without blocks.
  for (int k = block.GetFirst(); k <= block.GetLast(); ++k) block[k].Write(element, k == block.GetLast());
  return element;
}

DOMElement* XML_OUTPUT::AZIMUTH_BLOCK::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kAzimuthBlock, last);
  appendAttribute(element, kAzimuthNum, num);
  Real(element, kAnnotationAzimuthTime, annotationAzimuthTime, false);
  Count(element, kAnnotationAzimuthSample, annotationAzimuthSample, false);
  Count(element, kStartAzimuthSample, startAzimuthSample, false);
  // Passes false without a condition, because the range block list is written after it even when
  // it holds no blocks.
  Count(element, kEndAzimuthSample, endAzimuthSample, false);
  rangeBlockList.Write(element, true);
  return element;
}

DOMElement* XML_OUTPUT::AZIMUTH_BLOCK_LIST::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kAzimuthBlockList, last);
  for (int k = block.GetFirst(); k <= block.GetLast(); ++k) block[k].Write(element, k == block.GetLast());
  return element;
}

DOMElement* XML_OUTPUT::SCENE::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kScene, last);
  appendAttribute(element, kName, name);
  Real(element, kStartRangeTime, startRangeTime, false);
  Real(element, kStartAzimuthTime, startAzimuthTime, false);
  Count(element, kNumberRangeSamples, numberRangeSamples, false);
  Count(element, kNumberAzimuthSamples, numberAzimuthSamples, false);
  // The block counts come from their own fields and are not compared with the lists written below,
  // so whoever fills the record must keep the two in step.
  Count(element, kNumberRangeBlocks, numberRangeBlocks, false);
  Count(element, kNumberAzimuthBlocks, numberAzimuthBlocks, false);
  croppedArea.Write(element, false);
  azimuthBlockList.Write(element, true);
  return element;
}

DOMElement* XML_OUTPUT::Write(DOMNode* parent, bool last) const {
  DOMElement* element = XML_ACCESS::add_element(parent, kRoot, last);
  blockConfig.Write(element, false);
  filteringConfig.Write(element, false);
  // Master and slave produce elements of the same name, so their order and the name attribute are
  // what distinguish them; swapping these calls would change the meaning of the document.
  master.Write(element, false);
  slave.Write(element, true);
  return element;
}
