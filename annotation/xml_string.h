// XML_STRING: a name (or text) held as the XML library's 16-bit characters
// and as 8-bit text, both with a terminating zero.
//
//     XML_STRING name("azimuthTime");
//     element->getElementsByTagName(name.xml);  // 16-bit form for the library
//     global_log << name.text;                  // 8-bit form for the log
//
// Between the two forms every byte widens as a signed value (0x80..0xFF
// become 0xFF80..0xFFFF) and every 16-bit character narrows to its low
// byte, so 8-bit text widened and narrowed comes back byte for byte. The
// layer never transcodes: UTF-8 bytes pass through unchanged.
#pragma once

#include <cstddef>

#include <xercesc/util/XercesDefs.hpp>

class XML_STRING {
public:
  XMLCh* xml = nullptr;  // 16-bit form, or null
  char* text = nullptr;  // 8-bit form, or null
  std::size_t length = 0;  // characters without the terminator

  XML_STRING() {}
  XML_STRING(const char* text);  // null gives two null forms
  XML_STRING(const XMLCh* xml);
  XML_STRING(const XML_STRING& other);
  XML_STRING& operator=(const XML_STRING& other);
  ~XML_STRING();
};

// New arrays (delete[]) of the widened or narrowed text; null for null.
// ERROR_NO_MEMORY when they cannot be allocated.
XMLCh* WidenXmlText(const char* text);
char* NarrowXmlText(const XMLCh* xml);

// The 8-bit form of a library text for the life of the object ("" for a
// null text).
class NARROWED_XML_TEXT {
public:
  explicit NARROWED_XML_TEXT(const XMLCh* xml) : text_(NarrowXmlText(xml)) {}
  ~NARROWED_XML_TEXT() { delete[] text_; }
  NARROWED_XML_TEXT(const NARROWED_XML_TEXT&) = delete;
  NARROWED_XML_TEXT& operator=(const NARROWED_XML_TEXT&) = delete;
  const char* get() const { return text_ != nullptr ? text_ : ""; }

private:
  char* text_;
};
