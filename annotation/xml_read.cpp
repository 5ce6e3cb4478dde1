#include "annotation/xml_read.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <xercesc/util/XMLString.hpp>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

XERCES_CPP_NAMESPACE_USE

namespace BASIC {

READ_WRITE_IFC::~READ_WRITE_IFC() {}
void READ_WRITE_IFC::Read(STRING&, const char*) { throw ERROR_NOT_IMPLEMENTED(); }
void READ_WRITE_IFC::Write(const STRING&) { throw ERROR_NOT_IMPLEMENTED(); }

}  // namespace BASIC

namespace UTIL {

void READ_WRITE_XML::Read(STRING& value, const char*) { value = NARROWED_XML_TEXT(node_->getTextContent()).get(); }

void READ_WRITE_XML::Write(const STRING& value) {
  // No text: no text node either, the element is left empty.
  XMLCh* text = value.data != nullptr && value.data[0] != '\0' ? WidenXmlText(value.data) : nullptr;
  node_->setTextContent(text);
  delete[] text;
}

}  // namespace UTIL

namespace {

[[noreturn]] void OutOfRange(const XML_STRING& name, const char* text, const char* type) {
  global_log << ALARM << (name.text != nullptr ? name.text : "") << ": value \"" << text << "\" out of range of "
             << type << "\n";
  throw ERROR_DATA();
}

// strtol's leading decimal number, refused when it saturated or leaves
// [low, high].
long Decimal(const XML_STRING& name, const char* text, long low, long high, const char* type) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || value < low || value > high) OutOfRange(name, text, type);
  return value;
}

template <class T>
T Integer(const XML_STRING& name, const char* text, const char* type) {
  return static_cast<T>(Decimal(name, text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), type));
}

// 64 bits without sign: texts above the signed range through strtoul.
unsigned long Unsigned64(const XML_STRING& name, const char* text) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  if (errno == 0) {
    if (value < 0) OutOfRange(name, text, "unsigned long");
    return static_cast<unsigned long>(value);
  }
  if (value < 0) OutOfRange(name, text, "unsigned long");
  errno = 0;
  unsigned long large = std::strtoul(text, nullptr, 10);
  if (errno == ERANGE) OutOfRange(name, text, "unsigned long");
  return large;
}

double Real(const XML_STRING& name, const char* text, double largest, const char* type) {
  errno = 0;
  double value = QuietStrtod(text, nullptr);
  bool overflow = errno == ERANGE && std::fabs(value) == HUGE_VAL;
  if (overflow || (std::isfinite(value) && std::fabs(value) > largest)) OutOfRange(name, text, type);
  return value;
}

// The TRACE line "name=value", composed only when some output takes it.
template <class T>
void Trace(const XML_STRING& name, const T& value) {
  if (global_log.Shows(TRACE)) {
    global_log << TRACE << (name.text != nullptr ? name.text : "") << "=" << value << "\n";
  }
}

const DOMNode* Named(const DOMNode* node, const XML_STRING& name) {
  static const XMLCh kEmpty[] = {0};
  if (node == nullptr) return nullptr;
  return XMLString::compareIString(name.xml != nullptr ? name.xml : kEmpty, node->getNodeName()) == 0 ? node : nullptr;
}

const DOMNode* Attribute(const DOMElement* element, const XML_STRING& name) {
  if (element == nullptr || !element->hasAttributes() || name.xml == nullptr) return nullptr;
  return element->getAttributeNode(name.xml);
}

// The source's narrowed text handed to read, which converts and logs.
template <class READ>
bool ReadText(const DOMNode* source, READ read) {
  if (source == nullptr) return false;
  NARROWED_XML_TEXT text(source->getTextContent());
  read(text.get());
  return true;
}

// Readers of one value type from a node's text; each also logs.
struct READERS {
  static bool Bool(const DOMNode* s, const XML_STRING& n, bool& v) {
    return ReadText(s, [&](const char* t) {
      v = std::strcmp(t, "true") == 0 ? true : (std::strcmp(t, "false") == 0 ? false : Integer<int>(n, t, "bool") != 0);
      Trace(n, v ? "true" : "false");
    });
  }
  static bool Char(const DOMNode* s, const XML_STRING& n, char& v, bool as_character) {
    return ReadText(s, [&](const char* t) {
      if (as_character) {
        v = t[0];
        Trace(n, v);
      } else {
        v = Integer<char>(n, t, "char");
        Trace(n, static_cast<int>(v));
      }
    });
  }
  template <class T, class SHOWN>
  static bool Whole(const DOMNode* s, const XML_STRING& n, T& v, const char* type) {
    return ReadText(s, [&](const char* t) {
      v = Integer<T>(n, t, type);
      Trace(n, static_cast<SHOWN>(v));
    });
  }
  static bool Long(const DOMNode* s, const XML_STRING& n, long& v) {
    return ReadText(s, [&](const char* t) {
      v = Decimal(n, t, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), "long");
      Trace(n, static_cast<long long>(v));
    });
  }
  static bool UnsignedLong(const DOMNode* s, const XML_STRING& n, unsigned long& v) {
    return ReadText(s, [&](const char* t) {
      v = Unsigned64(n, t);
      Trace(n, v);
    });
  }
  static bool Float(const DOMNode* s, const XML_STRING& n, float& v) {
    return ReadText(s, [&](const char* t) {
      v = static_cast<float>(Real(n, t, FLT_MAX, "float"));
      Trace(n, v);
    });
  }
  static bool Double(const DOMNode* s, const XML_STRING& n, double& v) {
    return ReadText(s, [&](const char* t) {
      v = Real(n, t, DBL_MAX, "double");
      Trace(n, v);
    });
  }
  static bool Text(const DOMNode* s, const XML_STRING& n, STRING& v) {
    return ReadText(s, [&](const char* t) {
      v = t;
      Trace(n, v.data);
    });
  }
  static bool XmlText(const DOMNode* s, const XML_STRING& n, XML_STRING& v) {
    if (s == nullptr) return false;
    v = XML_STRING(s->getTextContent());
    Trace(n, v.text != nullptr ? v.text : "");
    return true;
  }
  static bool Enumeration(const DOMNode* s, const XML_STRING& n, BASIC::TYPES::ENUM_BASE& v) {
    if (s == nullptr) return false;
    // Through a copy: a rejected text must not stay beside the old id.
    STRING text;
    UTIL::READ_WRITE_XML(const_cast<DOMNode*>(s)).Read(text, "");
    v.SetByName(text);
    Trace(n, v.name.data);
    return true;
  }
  static bool Time(const DOMNode* s, const XML_STRING& n, UNIVERSAL_TIME& v) {
    return ReadText(s, [&](const char* t) {
      v.Set(t);
      if (global_log.Shows(TRACE)) Trace(n, v.ToIso(6, false).data);
    });
  }
};

}  // namespace

namespace XML {

#define IQOV_XML_READERS(SOURCE, FIRST, ARGUMENT)                                                                    \
  bool SOURCE(const FIRST* p, const XML_STRING& n, bool& v) { return READERS::Bool(ARGUMENT, n, v); }                \
  bool SOURCE(const FIRST* p, const XML_STRING& n, char& v, bool c) { return READERS::Char(ARGUMENT, n, v, c); }     \
  bool SOURCE(const FIRST* p, const XML_STRING& n, unsigned char& v) {                                               \
    return READERS::Whole<unsigned char, unsigned char>(ARGUMENT, n, v, "unsigned char");                            \
  }                                                                                                                  \
  bool SOURCE(const FIRST* p, const XML_STRING& n, short& v) {                                                       \
    return READERS::Whole<short, int>(ARGUMENT, n, v, "short");                                                      \
  }                                                                                                                  \
  bool SOURCE(const FIRST* p, const XML_STRING& n, unsigned short& v) {                                              \
    return READERS::Whole<unsigned short, unsigned int>(ARGUMENT, n, v, "unsigned short");                           \
  }                                                                                                                  \
  bool SOURCE(const FIRST* p, const XML_STRING& n, int& v) { return READERS::Whole<int, int>(ARGUMENT, n, v, "int"); } \
  bool SOURCE(const FIRST* p, const XML_STRING& n, unsigned int& v) {                                                \
    return READERS::Whole<unsigned int, unsigned int>(ARGUMENT, n, v, "unsigned int");                               \
  }                                                                                                                  \
  bool SOURCE(const FIRST* p, const XML_STRING& n, long& v) { return READERS::Long(ARGUMENT, n, v); }                \
  bool SOURCE(const FIRST* p, const XML_STRING& n, unsigned long& v) { return READERS::UnsignedLong(ARGUMENT, n, v); } \
  bool SOURCE(const FIRST* p, const XML_STRING& n, float& v) { return READERS::Float(ARGUMENT, n, v); }              \
  bool SOURCE(const FIRST* p, const XML_STRING& n, double& v) { return READERS::Double(ARGUMENT, n, v); }            \
  bool SOURCE(const FIRST* p, const XML_STRING& n, STRING& v) { return READERS::Text(ARGUMENT, n, v); }              \
  bool SOURCE(const FIRST* p, const XML_STRING& n, XML_STRING& v) { return READERS::XmlText(ARGUMENT, n, v); }       \
  bool SOURCE(const FIRST* p, const XML_STRING& n, BASIC::TYPES::ENUM_BASE& v) {                                     \
    return READERS::Enumeration(ARGUMENT, n, v);                                                                     \
  }                                                                                                                  \
  bool SOURCE(const FIRST* p, const XML_STRING& n, UNIVERSAL_TIME& v) { return READERS::Time(ARGUMENT, n, v); }

IQOV_XML_READERS(readValueFromNode, DOMNode, Named(p, n))
IQOV_XML_READERS(readAttribute, DOMElement, Attribute(p, n))
#undef IQOV_XML_READERS

}  // namespace XML
