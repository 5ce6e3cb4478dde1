// The text class of the cartographic library: an owned character array, or
// none at all for the empty text. Equality ignores letter case.
#pragma once

#include <cstddef>

int stricmp(const char* a, const char* b);

class VKDString {
 public:
  VKDString();
  VKDString(const char* c);
  VKDString(const VKDString& other);
  ~VKDString();

  VKDString& operator=(const char* c);
  VKDString& operator=(const VKDString& other);
  void copy(const char* c);

  operator const char*() const;
  const char* chars() const { return text; }
  int length() const;

  VKDString& operator+=(const VKDString& s);
  VKDString& operator+=(const char* c);
  VKDString& operator+=(char c);

  int operator==(const VKDString& s) const;
  int operator==(const char* c) const;
  int operator!=(const VKDString& s) const { return !(*this == s); }

  char elem(int i) const;
  int freq(char c) const;
  int index(char c, int from) const;
  int contains(char c) const;
  int contains(const VKDString& s) const;
  char lastchar() const;
  VKDString at(int beg, int len) const;
  VKDString operator()(int beg, int len) const { return at(beg, len); }
  void gsub(char c, const VKDString& s);

 private:
  // Takes ownership of a NUL-terminated array; an empty one is freed.
  void adopt(char* p);
  char* text;
};

VKDString operator+(const VKDString& a, const VKDString& b);
VKDString operator+(const VKDString& a, const char& c);
