/*
 * Builds the two zero-terminated forms of a text, each in its own new array. Both constructors
 * make the 16-bit form first and narrow the 8-bit form from it, so the two arrays have equal
 * length. Null input allocates nothing.
 */
#include "annotation/xml_string.h"

#include <new>

#include "base/types/errors.h"

namespace {

template <class T>
T* NewArray(std::size_t count) {
  T* a = new (std::nothrow) T[count];
  if (a == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  return a;
}

std::size_t LengthOf(const XMLCh* xml) {
  std::size_t n = 0;
  while (xml[n] != 0) ++n;
  return n;
}

}  // namespace

XMLCh* WidenXmlText(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  XMLCh* xml = NewArray<XMLCh>(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    // The inner cast extends the sign whatever the platform's plain char is: byte 0xE9 becomes
    // 0xFFE9.
    xml[k] = static_cast<XMLCh>(static_cast<signed char>(text[k]));
  }
  return xml;
}

char* NarrowXmlText(const XMLCh* xml) {
  if (xml == nullptr) return nullptr;
  std::size_t n = LengthOf(xml);
  char* text = NewArray<char>(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    text[k] = static_cast<char>(xml[k] & 0xFF);
  }
  return text;
}

XML_STRING::XML_STRING(const char* source) {
  xml = WidenXmlText(source);
  try {
    text = NarrowXmlText(xml);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the first array is released here.
    delete[] xml;
    throw;
  }
  length = xml != nullptr ? LengthOf(xml) : 0;
}

XML_STRING::XML_STRING(const XMLCh* source) {
  if (source == nullptr) return;
  length = LengthOf(source);
  xml = NewArray<XMLCh>(length + 1);
  for (std::size_t k = 0; k <= length; ++k) xml[k] = source[k];
  try {
    text = NarrowXmlText(xml);
  } catch (...) {
    delete[] xml;
    throw;
  }
}

XML_STRING::XML_STRING(const XML_STRING& other) : XML_STRING(other.xml) {}

XML_STRING& XML_STRING::operator=(const XML_STRING& other) {
  if (this != &other) {
    // Copying before deleting leaves this object whole if memory runs out; the copy's pointers are
    // nulled later so that its destructor does not free the arrays taken over.
    XML_STRING copy(other);
    delete[] xml;
    delete[] text;
    xml = copy.xml;
    text = copy.text;
    length = copy.length;
    copy.xml = nullptr;
    copy.text = nullptr;
  }
  return *this;
}

XML_STRING::~XML_STRING() {
  delete[] xml;
  delete[] text;
}
