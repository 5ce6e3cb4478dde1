/*
 * Implements STRING, which owns a malloc buffer holding a NUL-terminated text, with size counting
 * the NUL. Assignments from another STRING, from a number and from += all end in operator=(const
 * char*), which replaces the buffer. Split cuts a text into an array of pieces, and RemoveChars
 * joins such pieces again. Failed allocations are reported by throwing ERROR_NO_MEMORY.
 */
#include "base/types/text.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/types/array.h"
#include "base/types/errors.h"

namespace {

char* CopyText(const char* text, std::size_t length) {
  char* buffer = static_cast<char*>(std::malloc(length + 1));
  if (buffer == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return buffer;
}

bool IsSeparator(char c, const char* separators) {
  // strchr also finds the set's own terminator, so NUL always separates.
  return std::strchr(separators, c) != nullptr;
}

}  // namespace

// An empty text still has a one-byte buffer and size 1; null data with size 0 arises only through
// Release.
STRING::STRING() : data(CopyText("", 0)), size(1) {}

STRING::STRING(const char* text) : data(nullptr), size(0) {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  data = CopyText(text, length);
  size = static_cast<std::int64_t>(length) + 1;
}

STRING::STRING(const STRING& other) : data(nullptr), size(0) {
  const char* text = other.data != nullptr ? other.data : "";
  // The length is measured anew rather than taken from other.size, so the copy ends at the first
  // NUL.
  std::size_t length = std::strlen(text);
  data = CopyText(text, length);
  size = static_cast<std::int64_t>(length) + 1;
}

STRING::~STRING() { Release(); }

void STRING::Release() {
  std::free(data);
  data = nullptr;
  size = 0;
}

// Returns the new size, not the object. If the allocation fails, the old text is gone too: the
// object is left with null data and size 0.
std::int64_t STRING::operator=(const char* text) {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  // The copy is taken before the old buffer goes, so a text inside this
  // object's own buffer is copied intact.
  char* buffer = static_cast<char*>(std::malloc(length + 1));
  if (buffer == nullptr) {
    Release();
    throw ERROR_NO_MEMORY();
  }
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  Release();
  data = buffer;
  size = static_cast<std::int64_t>(length) + 1;
  return size;
}

STRING& STRING::operator=(const STRING& other) {
  *this = static_cast<const char*>(other.data);
  return *this;
}

STRING& STRING::operator=(unsigned long value) {
  // The largest 64-bit value has 20 digits, so 32 bytes leave room for it and the NUL.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lu", value);
  *this = static_cast<const char*>(digits);
  return *this;
}

STRING& STRING::operator+=(const STRING& other) {
  std::size_t own = size > 0 ? static_cast<std::size_t>(size - 1) : 0;
  std::size_t added = other.size > 0 ? static_cast<std::size_t>(other.size - 1) : 0;
  // The joined text is built in its own buffer while both operands are intact, so adding a string
  // to itself works. The assignment below copies it, which is why the buffer is freed on both ways
  // out.
  char* joined = static_cast<char*>(std::malloc(own + added + 1));
  if (joined == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  if (own) std::memcpy(joined, data, own);
  if (added) std::memcpy(joined + own, other.data, added);
  joined[own + added] = '\0';
  try {
    *this = static_cast<const char*>(joined);
  } catch (...) {
    std::free(joined);
    throw;
  }
  std::free(joined);
  return *this;
}

bool STRING::BeginsWith(const STRING& prefix) const {
  const char* text = data != nullptr ? data : "";
  const char* head = prefix.data != nullptr ? prefix.data : "";
  // Comparing zero characters gives equality, so an empty or null prefix matches every text.
  return std::strncmp(text, head, std::strlen(head)) == 0;
}

STRING operator+(const STRING& left, const STRING& right) {
  STRING result(left);
  result += right;
  return result;
}

char& STRING::operator[](std::uint32_t index) {
  // The terminator is out of bounds: "abc" has size 4 and accepts 0 to 2. A released string has
  // size 0, so every index throws before data is read.
  if (static_cast<std::int64_t>(index) >= size - 1) {
    throw std::out_of_range("subscript greater than string length");
  }
  return data[index];
}

const char& STRING::operator[](std::uint32_t index) const {
  if (static_cast<std::int64_t>(index) >= size - 1) {
    throw std::out_of_range("subscript greater than string length");
  }
  return data[index];
}

void STRING::Split(const char* separators, ARRAY<STRING>& parts) const {
  if (separators == nullptr) separators = "";
  // Work on a copy: this text may be an element of parts.
  STRING text(*this);
  std::int64_t count = 0;
  std::int64_t longest = 0;
  std::int64_t run = 0;
  // First pass: counts the pieces and finds the longest. The range includes the NUL, which closes
  // the last piece. "/a//bc" split at "/" has runs of 1 and 2, so count is 2 and longest is 2;
  // neighbouring separators add no empty piece.
  for (std::int64_t i = 0; i < text.size; ++i) {
    if (IsSeparator(text.data[i], separators)) {
      if (run > 0) {
        ++count;
        if (run > longest) longest = run;
      }
      run = 0;
    } else {
      ++run;
    }
  }
  if (parts.Resize(RANGE<int>(0, static_cast<int>(count))) != 0) {
    throw ERROR_NO_MEMORY();
  }
  if (count == 0) {
    return;
  }
  // One buffer sized for the longest piece serves all of them in the second pass.
  char* scratch = static_cast<char*>(std::malloc(static_cast<std::size_t>(longest) + 1));
  if (scratch == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  STRING* out = parts.GetPointer(0);
  int stored = 0;
  std::int64_t length = 0;
  try {
    for (std::int64_t i = 0; i < text.size; ++i) {
      if (IsSeparator(text.data[i], separators)) {
        if (length > 0) {
          scratch[length] = '\0';
          // The assignment copies the piece, so scratch can be reused at once; it may throw, hence
          // the catch that frees scratch.
          out[stored++] = static_cast<const char*>(scratch);
        }
        length = 0;
      } else {
        scratch[length++] = text.data[i];
      }
    }
  } catch (...) {
    std::free(scratch);
    throw;
  }
  std::free(scratch);
}

// Splits at the unwanted characters and joins what is left: removing " -_" from "a-b_c" gives
// "abc". A null set removes nothing, as the text is then one piece.
void STRING::RemoveChars(const char* chars) {
  if (size == 1) {
    return;
  }
  ARRAY<STRING> tokens;
  Split(chars, tokens);
  STRING result;
  for (int k = 0; k < tokens.GetSize(); ++k) {
    result += tokens.GetPointer(0)[k];
  }
  *this = result;
}

void STRING::RemoveSeparators() { RemoveChars(" -_"); }

void STRING::ToLower() {
  // Written as i + 1 < size so that the NUL is left out and a size of 0 runs no step.
  for (std::int64_t i = 0; i + 1 < size; ++i) {
    data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(data[i])));
  }
}

char* CopyParameterKey(char* key, const char* name) {
  std::size_t length = std::strlen(name);
  if (length > 100) {
    throw PARAMETER_KEY_TOO_LONG();
  }
  // Copies the NUL as well, so key must have room for 101 bytes to take the longest name accepted.
  std::memcpy(key, name, length + 1);
  return key;
}
