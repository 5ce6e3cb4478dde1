// Typed values from the DOM nodes of a parsed document.
//
//     DOMNode* node = ...;  // found by the caller's own path walk
//     double range_time;
//     if (!XML::readValueFromNode(node, XML_STRING("slantRangeTime"), range_time)) ...
//     UNIVERSAL_TIME t;
//     XML::readAttribute(element, XML_STRING("azimuthTime"), t);
//
// readValueFromNode takes the text content of a node whose name equals the
// given name ignoring case (prefixes count: "s1:x"); readAttribute the
// value of an attribute of exactly that name. False: no such node or
// attribute (a null node included), nothing changed or logged. True: the value is set and logged
// at TRACE as "name=value".
//
// Numbers take the leading part of the text as strtol and strtod read it
// (blanks skipped, "12abc" is 12, "abc" is 0); "true" and "false" are
// booleans, other texts a number that is true when not 0. A number beyond
// the range of the destination type is refused: ALARM "<name>: value
// "<text>" out of range of <type>" and ERROR_DATA, the value unchanged.
// Enumerations take the text by their SetByName (a rejected text throws
// its error and leaves the value whole), times by UNIVERSAL_TIME::Set.
#pragma once

#include <xercesc/dom/DOM.hpp>

#include "annotation/xml_access.h"
#include "annotation/xml_string.h"
#include "base/time/universal_time.h"
#include "base/types/enum_base.h"
#include "base/types/text.h"

namespace BASIC {

// Reading and writing one text value through some medium.
class READ_WRITE_IFC {
public:
  virtual ~READ_WRITE_IFC();
  // Both throw ERROR_NOT_IMPLEMENTED here.
  virtual void Read(STRING& value, const char* key);
  virtual void Write(const STRING& value);
};

}  // namespace BASIC

namespace UTIL {

// READ_WRITE_IFC over one DOM node (not owned): Read takes its text content
// (the key means nothing here), Write replaces its children by one text.
class READ_WRITE_XML : public BASIC::READ_WRITE_IFC {
public:
  explicit READ_WRITE_XML(DOMNode* node) : node_(node) {}
  void Read(STRING& value, const char* key) override;
  void Write(const STRING& value) override;

private:
  DOMNode* node_;
};

}  // namespace UTIL

namespace XML {

bool readValueFromNode(const DOMNode* node, const XML_STRING& name, bool& value);
// asCharacter: the first character; otherwise a number.
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, char& value, bool asCharacter);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, unsigned char& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, short& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, unsigned short& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, int& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, unsigned int& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, long& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, unsigned long& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, float& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, double& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, STRING& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, XML_STRING& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, BASIC::TYPES::ENUM_BASE& value);
bool readValueFromNode(const DOMNode* node, const XML_STRING& name, UNIVERSAL_TIME& value);

bool readAttribute(const DOMElement* element, const XML_STRING& name, bool& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, char& value, bool asCharacter);
bool readAttribute(const DOMElement* element, const XML_STRING& name, unsigned char& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, short& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, unsigned short& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, int& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, unsigned int& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, long& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, unsigned long& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, float& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, double& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, STRING& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, XML_STRING& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, BASIC::TYPES::ENUM_BASE& value);
bool readAttribute(const DOMElement* element, const XML_STRING& name, UNIVERSAL_TIME& value);

}  // namespace XML

template <class T>
bool XML_ACCESS::readValueFromNode(const DOMNode* node, const XML_STRING& name, T& value) {
  return XML::readValueFromNode(node, name, value);
}

template <class T>
bool XML_ACCESS::readAttribute(const DOMElement* element, const XML_STRING& name, T& value) {
  return XML::readAttribute(element, name, value);
}
