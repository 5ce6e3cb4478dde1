/*
 * Implements an owned text in which a null pointer is the only form of the empty text. New arrays
 * are built first and handed to adopt, which frees the old one, so a source may lie inside the
 * text being changed. Comparison ignores letter case, while the searches for characters and
 * substrings respect it.
 */
#include "carto/dbase/vkdstring.h"

#include <cctype>
#include <cstring>

// Returns the difference of the first unequal lowercase characters, or 0 when both end together.
// Neither pointer may be null.
int stricmp(const char* a, const char* b) {
  // tolower is undefined for negative values other than EOF, which a signed char could produce.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int ca = std::tolower(*p);
    int cb = std::tolower(*q);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

namespace {
// Yields null for no characters, which keeps empty texts in their single form.
char* dupText(const char* c, std::size_t n) {
  if (!c || n == 0) return nullptr;
  char* p = new char[n + 1];
  std::memcpy(p, c, n);
  p[n] = 0;
  return p;
}
}  // namespace

VKDString::VKDString() : text(nullptr) {}
VKDString::VKDString(const char* c) : text(c ? dupText(c, std::strlen(c)) : nullptr) {}
VKDString::VKDString(const VKDString& other) : text(dupText(other.text, other.length())) {}
VKDString::~VKDString() { delete[] text; }

// The array must come from new[] and must not be the one already held, which is freed here.
void VKDString::adopt(char* p) {
  if (p && !*p) {
    delete[] p;
    p = nullptr;
  }
  delete[] text;
  text = p;
}

void VKDString::copy(const char* c) { adopt(c ? dupText(c, std::strlen(c)) : nullptr); }
VKDString& VKDString::operator=(const char* c) {
  copy(c);
  return *this;
}
VKDString& VKDString::operator=(const VKDString& other) {
  if (this != &other) copy(other.text);
  return *this;
}

VKDString::operator const char*() const { return text ? text : ""; }
int VKDString::length() const { return text ? static_cast<int>(std::strlen(text)) : 0; }

VKDString& VKDString::operator+=(const char* c) {
  if (!c || !*c) return *this;
  std::size_t n = length(), m = std::strlen(c);
  // The source may be part of our own text: build the new array before freeing.
  char* p = new char[n + m + 1];
  if (n) std::memcpy(p, text, n);
  std::memcpy(p + n, c, m);
  p[n + m] = 0;
  adopt(p);
  return *this;
}
VKDString& VKDString::operator+=(const VKDString& s) { return *this += s.text; }
VKDString& VKDString::operator+=(char c) {
  // A zero character makes this an empty string, so nothing is appended.
  char buf[2] = {c, 0};
  return *this += buf;
}

int VKDString::operator==(const VKDString& s) const {
  if (text && s.text) return stricmp(text, s.text) == 0;
  return !text && !s.text;
}
int VKDString::operator==(const char* c) const {
  // A null pointer and an empty string both equal the empty text.
  if (!text) return !c || !*c;
  if (!c) return 0;
  return stricmp(text, c) == 0;
}

char VKDString::elem(int i) const { return (i < 0 || i >= length()) ? 0 : text[i]; }
int VKDString::freq(char c) const {
  int n = 0;
  for (const char* p = text; p && *p; ++p) n += (*p == c);
  return n;
}
int VKDString::index(char c, int from) const {
  if (!text || from < 0) return -1;
  for (int i = from, n = length(); i < n; ++i)
    if (text[i] == c) return i;
  return -1;
}
int VKDString::contains(char c) const { return index(c, 0) >= 0; }
int VKDString::contains(const VKDString& s) const {
  // An empty s is found only in an empty text, not in every text as strstr alone would have it.
  if (text && s.text) return std::strstr(text, s.text) != nullptr;
  return !text && !s.text;
}
// The index is valid because a text that is not null has at least one character.
char VKDString::lastchar() const { return text ? text[length() - 1] : 0; }
VKDString VKDString::at(int beg, int len) const {
  VKDString r;
  // A range reaching past the end gives an empty result, not a shortened one.
  if (!text || beg < 0 || len <= 0 || beg + len > length()) return r;
  r.adopt(dupText(text + beg, static_cast<std::size_t>(len)));
  return r;
}
void VKDString::gsub(char c, const VKDString& s) {
  if (!text) return;
  int n = length(), k = freq(c), m = s.length();
  // Each hit gives up one character and gains m. Replacing "-" by "::" in "a-b-c" needs 5 - 2 + 2
  // * 2 = 7 characters and the closing zero.
  char* p = new char[static_cast<std::size_t>(n - k + k * m) + 1];
  char* q = p;
  for (int i = 0; i < n; ++i) {
    if (text[i] == c) {
      if (m) std::memcpy(q, s.text, static_cast<std::size_t>(m));
      q += m;
    } else {
      *q++ = text[i];
    }
  }
  *q = 0;
  // If every character was removed the array is empty, and adopt turns it into null.
  adopt(p);
}

VKDString operator+(const VKDString& a, const VKDString& b) {
  VKDString r(a);
  r += b;
  return r;
}
VKDString operator+(const VKDString& a, const char& c) {
  VKDString r(a);
  if (c) r += c;
  return r;
}
