// Fuzz target: an XML file parsed by XML_ACCESS in read mode; every element
// of the document (up to a bound) is read by readValueFromNode under its own
// name with each value type, and each of its attributes by readAttribute.
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "annotation/qma_enumerations.h"
#include "annotation/xml_access.h"
#include "annotation/xml_read.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// Element and attribute reads per input; enough for every node of a seed.
const int kMaxReads = 2000;

using fuzz::Try;

// Every typed read of one node or attribute through read(name, value).
template <class READ>
void ReadEveryType(READ read) {
  Try([&] { bool v; read(v); });
  Try([&] { unsigned char v; read(v); });
  Try([&] { short v; read(v); });
  Try([&] { unsigned short v; read(v); });
  Try([&] { int v; read(v); });
  Try([&] { unsigned int v; read(v); });
  Try([&] { long v; read(v); });
  Try([&] { unsigned long v; read(v); });
  Try([&] { float v; read(v); });
  Try([&] { double v; read(v); });
  Try([&] { STRING v; read(v); });
  Try([&] { XML_STRING v; read(v); });
  Try([&] { UNIVERSAL_TIME v; read(v); });
  Try([&] { QMA::PolarizationMode v; read(static_cast<BASIC::TYPES::ENUM_BASE&>(v)); });
  Try([&] { QMA::ImageMode v; read(static_cast<BASIC::TYPES::ENUM_BASE&>(v)); });
}

void ReadNode(const DOMNode* node, int& reads) {
  for (; node != nullptr && reads < kMaxReads; node = node->getNextSibling()) {
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    ++reads;
    const XML_STRING name(node->getNodeName());
    ReadEveryType([&](auto& v) { XML::readValueFromNode(node, name, v); });
    Try([&] { char v; XML::readValueFromNode(node, name, v, true); });
    Try([&] { char v; XML::readValueFromNode(node, name, v, false); });
    (void)XML_ACCESS::node_text(node);
    (void)XML_ACCESS::node_depth(node);
    const DOMElement* element = static_cast<const DOMElement*>(node);
    const DOMNamedNodeMap* attributes = node->getAttributes();
    for (XMLSize_t k = 0; attributes != nullptr && k < attributes->getLength() && reads < kMaxReads; ++k) {
      ++reads;
      const XML_STRING attribute(attributes->item(k)->getNodeName());
      ReadEveryType([&](auto& v) { XML::readAttribute(element, attribute, v); });
      Try([&] { char v; XML::readAttribute(element, attribute, v, true); });
    }
    ReadNode(node->getFirstChild(), reads);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  // Kept initialised, so that each input does not set the library up anew.
  XMLPlatformUtils::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("annotation.xml", data, size);
  FpTraps traps;
  Try([&] {
    XML_ACCESS in(path.c_str(), false);
    int reads = 0;
    ReadNode(in.document->getDocumentElement(), reads);
  });
  return 0;
}
