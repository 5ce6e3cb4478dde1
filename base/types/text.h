// STRING: the base library's text, one owned NUL-terminated buffer and its
// size (text length plus the terminator).
#pragma once

#include <cstdint>

template <class T>
class ARRAY;

class STRING {
public:
  char* data;         // never null while the object is live
  std::int64_t size;  // length + 1; 0 only in the released state

  STRING();
  STRING(const char* text);  // null gives the empty text
  STRING(const STRING& other);
  ~STRING();

  STRING& operator=(const STRING& other);
  // Replaces the text by a copy; returns the new size. When the copy cannot
  // be allocated the object is left released and ERROR_NO_MEMORY is thrown.
  std::int64_t operator=(const char* text);
  // Replaces the text by the decimal digits of the value.
  STRING& operator=(unsigned long value);

  STRING& operator+=(const STRING& other);

  // Exchanges the buffers of two texts.
  void Swap(STRING& other) noexcept {
    char* d = data;
    data = other.data;
    other.data = d;
    std::int64_t s = size;
    size = other.size;
    other.size = s;
  }

  // Character at an index below size - 1; any other index throws
  // std::out_of_range("subscript greater than string length").
  char& operator[](std::uint32_t index);
  const char& operator[](std::uint32_t index) const;

  // Cuts the text at the separator characters (and its terminator) into
  // tokens; parts then holds exactly the tokens, first index 0.
  void Split(const char* separators, ARRAY<STRING>& parts) const;
  void RemoveChars(const char* chars);
  void RemoveSeparators();  // RemoveChars(" -_")
  void ToLower();
  // True when the text begins with the prefix; every text begins with the
  // empty prefix, none with a prefix longer than itself.
  bool BeginsWith(const STRING& prefix) const;

  bool IsDirectory() const;
  // Places a symbolic link to the path held by this object at target (for a
  // directory source) or at target/name (target/base name for an empty
  // name). False when nothing was linked.
  bool MakeSoftLink(const STRING& target, const STRING& name) const;
  // A relative directory path (the empty text counting as ".") becomes the
  // absolute path of that directory, links resolved; true when the text
  // changed. A directory that cannot be entered is logged at EXCEPTION
  // ("Can not change to directory <text>!") and throws ERROR_I_O. The
  // working directory is not changed, so threads may call it.
  bool MakeAbsoluteDirectory();
  // A relative path becomes the absolute directory of its directory part,
  // "/" and its last component as written (which need not exist). The empty
  // text stays empty. Failures as MakeAbsoluteDirectory.
  void MakeAbsolutePath();

private:
  void Release();
};

STRING operator+(const STRING& left, const STRING& right);

// Copies a pool key (at most 100 characters) into a key buffer of 101 bytes
// and returns the buffer; a longer name throws PARAMETER_KEY_TOO_LONG.
char* CopyParameterKey(char* key, const char* name);
