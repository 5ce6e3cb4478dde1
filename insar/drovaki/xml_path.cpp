/*
 * Resolves textual element paths against a parsed XML document and stores what it finds in a typed
 * destination. A read first chooses between element text and attribute by the "@" in the pattern,
 * then fills in the repeat indices, walks the tree from the document element to the named node and
 * leaves the conversion to XML_ACCESS. The templates hold the logic and a macro at the end wraps
 * them as plain overloads, so a change in a template reaches each destination type. Failures
 * raised here are thrown as string literals, so a handler has to catch const char*.
 */
#include "insar/drovaki/xml_path.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "annotation/xml_read.h"
#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/errors.h"
#include "insar/drovaki/text_routines.h"

namespace {

// The pattern with every "[]" replaced by "[index]", in order.
STRING FillPlaceholders(const char* pattern, const XML_INDICES& indices, const char* too_many) {
  std::string path = pattern != nullptr ? pattern : "";
  int k = 1;
  for (std::size_t at = path.find("[]"); at != std::string::npos; at = path.find("[]", at)) {
    // k numbers the placeholder being filled; a sixth one is refused before value[5] could be read
    // past the end of the array.
    if (k == 6) throw too_many;
    STRING number;
    // An index the caller left out is 0 and gives "[0]", which LookupIndexedXmlPath refuses, so a
    // forgotten index selects no node.
    number = static_cast<unsigned long>(indices.value[k - 1]);
    const std::string filled = std::string("[") + number.data + "]";
    path.replace(at, 2, filled);
    // The search resumes behind the filled text: "burst[]/x[]" with {3, 2} turns into
    // "burst[3]/x[]" and then "burst[3]/x[2]".
    at += filled.size();
    ++k;
  }
  return STRING(path.c_str());
}

void LogRead(const STRING& path, const STRING& value, int verbosity) {
  if (verbosity == 1) {
    global_log << INFO << path.data << "= [...OK]\n";
  } else if (verbosity == 2) {
    global_log << INFO << path.data << "=" << value.data << "\n";
  }
}

// The layer's readers; a time text the scanner refuses leaves the time.
template <class T>
bool ReadNode(const DOMNode* node, const XML_STRING& name, T* destination) {
  return XML_ACCESS::readValueFromNode(node, name, *destination);
}
// Overload resolution prefers this non-template for times. A refused text still counts as found,
// so ReadValue goes on without throwing and at verbosity 2 logs the time the destination already
// held.
bool ReadNode(const DOMNode* node, const XML_STRING& name, UNIVERSAL_TIME* destination) {
  try {
    return XML_ACCESS::readValueFromNode(node, name, *destination);
  } catch (const ERROR_DATA&) {
    return true;
  }
}
template <class T>
bool ReadAttribute(const DOMNode* node, const XML_STRING& name, T* destination) {
  // The node was matched by name alone, so its type is tested before the downcast to DOMElement.
  if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) return false;
  return XML_ACCESS::readAttribute(static_cast<const DOMElement*>(node), name, *destination);
}
bool ReadAttribute(const DOMNode* node, const XML_STRING& name, UNIVERSAL_TIME* destination) {
  if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE) return false;
  try {
    return XML_ACCESS::readAttribute(static_cast<const DOMElement*>(node), name, *destination);
  } catch (const ERROR_DATA&) {
    return true;
  }
}

template <class T>
void ReadValue(XML_ACCESS& xml, const char* pattern, T* destination, const XML_INDICES& indices, int verbosity) {
  const STRING path = FillPlaceholders(pattern, indices, "too many parameters for readXEVal()");
  ARRAY<STRING> components;
  path.Split("/", components);
  if (components.GetSize() == 0) {
    global_log << WARNING << "path " << path.data << " has no components\n";
    throw "bad XML path";
  }
  const XML_STRING name(components[components.GetLast()].data);
  DOMNode* node = LookupIndexedXmlPath(xml, path);
  if (!ReadNode(node, name, destination)) {
    global_log << WARNING << "Could not read value from " << path.data << "\n";
    throw "XML::readValueFromNode() returned FALSE";
  }
  if (verbosity == 2) {
    LogRead(path, ValueText(*destination), verbosity);
  } else {
    LogRead(path, STRING(), verbosity);
  }
}

template <class T>
void ReadAttributeValue(XML_ACCESS& xml, const char* pattern, T* destination, const XML_INDICES& indices,
                        int verbosity) {
  const STRING path = FillPlaceholders(pattern, indices, "too many parameters for readXEAtt()");
  ARRAY<STRING> pieces;
  path.Split("@", pieces);
  if (pieces.GetSize() != 2) {
    global_log << WARNING << "path " << path.data << " has no @ separator\n";
    throw "bad XML path";
  }
  ARRAY<STRING> components;
  // Each of the two characters separates here: "/product/burstList/@count" gives product,
  // burstList and count. The last is the attribute's name; the others are joined again to
  // "/product/burstList" for the lookup.
  path.Split("/@", components);
  STRING element_path;
  for (int i = 0; i + 1 < components.GetSize(); ++i) element_path += STRING("/") + components[i];
  const XML_STRING name(components[components.GetLast()].data);
  DOMNode* node = LookupIndexedXmlPath(xml, element_path);
  if (!ReadAttribute(node, name, destination)) {
    global_log << WARNING << "Could not read attribute from " << path.data << "\n";
    throw "XML::readAttribute() returned FALSE";
  }
  if (verbosity == 2) {
    LogRead(path, ValueText(*destination), verbosity);
  } else {
    LogRead(path, STRING(), verbosity);
  }
}

template <class T>
void Read(XML_ACCESS& xml, const char* pattern, T* destination, const XML_INDICES& indices, int verbosity) {
  ARRAY<STRING> pieces;
  STRING(pattern).Split("@", pieces);
  if (pieces.GetSize() == 1) {
    ReadValue(xml, pattern, destination, indices, verbosity);
  } else if (pieces.GetSize() == 2) {
    ReadAttributeValue(xml, pattern, destination, indices, verbosity);
  } else {
    global_log << WARNING << "XML path \"" << (pattern != nullptr ? pattern : "") << "\" has more than one \"@\""
               << " - don't know ho to handle that\n";
    throw "bad XML path";
  }
}

// The narrowed node name equals the 8-bit name, character by character.
bool SameName(const DOMNode* node, const XML_STRING& name) {
  const XMLCh* own = node->getNodeName();
  const char* wanted = name.text != nullptr ? name.text : "";
  std::size_t k = 0;
  for (; own[k] != 0 && wanted[k] != '\0'; ++k) {
    if (static_cast<char>(own[k] & 0xff) != wanted[k]) return false;
  }
  // Both names must end together, otherwise "burst" would match "burstList".
  return own[k] == 0 && wanted[k] == '\0';
}

// The index of a component's index text: its decimal digits, with a "-"
// that stands before all of them.
long IndexOf(const char* text) {
  // Other characters are dropped, so "a1b2" gives 12. A text without digits gives 0 and "-3" gives
  // -3, both of which the caller refuses as below 1.
  std::string digits;
  bool digit_seen = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits += *p;
      digit_seen = true;
    } else if (*p == '-' && !digit_seen) {
      digits += *p;
    }
  }
  return std::strtol(digits.c_str(), nullptr, 10);
}

[[noreturn]] void PathNotFound(const STRING& path) {
  global_log << WARNING << "Failed accessing XML path to " << path.data << "\n";
  throw "Error accessig XML path";
}

}  // namespace

// Siblings come before depth: a match later in the same list wins over one nested in an earlier
// node. The recursion starts at the first child with all flags set, so the same order holds on
// each level below. With compare off, the starting list is passed over and only its subtrees are
// searched.
DOMNode* findNamedNode(DOMNode* start, const XML_STRING& name, bool includeSelf, bool compare, bool descend) {
  if (start == nullptr) return nullptr;
  DOMNode* first = includeSelf ? start : start->getNextSibling();
  if (compare) {
    for (DOMNode* c = first; c != nullptr; c = c->getNextSibling()) {
      if (SameName(c, name)) return c;
    }
  }
  if (descend) {
    for (DOMNode* c = first; c != nullptr; c = c->getNextSibling()) {
      DOMNode* child = c->getFirstChild();
      if (child == nullptr) continue;
      DOMNode* found = findNamedNode(child, name, true, true, true);
      if (found != nullptr) return found;
    }
  }
  return nullptr;
}

DOMNode* LookupIndexedXmlPath(XML_ACCESS& xml, const STRING& path) {
  DOMNode* current = xml.document != nullptr ? xml.document->getDocumentElement() : nullptr;
  if (current == nullptr) PathNotFound(path);
  ARRAY<STRING> components;
  path.Split("/", components);
  for (int c = 0; c < components.GetSize(); ++c) {
    const STRING& component = components[c];
    const std::size_t length = std::strlen(component.data);
    if (length == 0 || component.data[length - 1] != ']') {
      // The current node itself takes part, which is how a first component such as "product"
      // matches the document element the walk starts from.
      current = findNamedNode(current, XML_STRING(component.data), true, true, true);
      if (current == nullptr) PathNotFound(path);
      continue;
    }
    ARRAY<STRING> pieces;
    component.Split("[]", pieces);
    // "burst[3]" splits into "burst" and "3"; an unfilled "burst[]" or a bare "[3]" yields one
    // piece and is refused.
    if (pieces.GetSize() != 2) throw "bad index in XML Path";
    const long index = IndexOf(pieces[1].data);
    global_log << TRACE << "Going to look up an indexed element in XML: " << pieces[0].data << "," << index << "\n";
    if (index < 1) throw "bad index in XML Path";
    const XML_STRING name(pieces[0].data);
    // Long lists are walked element by element: their lines only when shown.
    const bool trace = global_log.Shows(TRACE);
    // The first step goes down without comparing the current node or its siblings; later steps
    // only move along following siblings. For burst[3] that is one descent to the first burst and
    // two moves sideways, passing over nodes of other names. When the siblings run out before the
    // index is reached, the lookup throws.
    for (long s = 1; s <= index; ++s) {
      if (trace) global_log << TRACE << "now at XML-index (1,...) " << s << "\n";
      current = s == 1 ? findNamedNode(current, name, true, false, true)
                       : findNamedNode(current, name, false, true, false);
      if (current == nullptr) throw "error searching nodes when looking for indexed elements";
      if (trace) global_log << TRACE << "found another node of indexed element\n";
    }
  }
  global_log << TRACE << "Found XML path to " << path.data << "\n";
  return current;
}

// The templates live in the unnamed namespace, so other files can link only against these
// overloads. A further destination type needs declarations in the header, a line below and a
// matching ValueText.
#define IQOV_XE_READERS(TYPE)                                                                              \
  void readXE(XML_ACCESS& xml, const char* pattern, TYPE* destination, const XML_INDICES& indices,         \
              int verbosity) {                                                                             \
    Read(xml, pattern, destination, indices, verbosity);                                                   \
  }                                                                                                        \
  void readXEVal(XML_ACCESS& xml, const char* pattern, TYPE* destination, const XML_INDICES& indices,      \
                 int verbosity) {                                                                          \
    ReadValue(xml, pattern, destination, indices, verbosity);                                              \
  }                                                                                                        \
  void readXEAtt(XML_ACCESS& xml, const char* pattern, TYPE* destination, const XML_INDICES& indices,      \
                 int verbosity) {                                                                          \
    ReadAttributeValue(xml, pattern, destination, indices, verbosity);                                     \
  }

IQOV_XE_READERS(STRING)
IQOV_XE_READERS(int)
IQOV_XE_READERS(float)
IQOV_XE_READERS(double)
IQOV_XE_READERS(UNIVERSAL_TIME)
#undef IQOV_XE_READERS
