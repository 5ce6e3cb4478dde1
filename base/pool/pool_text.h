// Internal helpers of the pool units: the keyed log line, and the open of
// a pool for update.
#pragma once

#include <cstdio>

#include "base/frame/logging.h"

namespace pool_text {

// Opens a regular file for reading and writing ("r+", with update) or for
// reading, without waiting: a FIFO or device is not opened (its open, like
// any read of it, may wait without end). Null when it was not opened, with
// special set for a file that is not regular (else errno tells why).
FILE* OpenRegularFile(const char* path, bool update, bool& special);
// The refusal of a pool that OpenRegularFile did not open: its ALARM line
// ("is not a regular file" when special) and CAN_NOT_OPEN_POOL.
[[noreturn]] void RefuseOpen(const char* path, bool special);

// "parameter pool: parameter key >> " key text, one line at the level.
inline void LogKey(LOGGING_LEVEL_T level, const char* key, const char* text) {
  global_log << level << "parameter pool: parameter key >> " << key << text << "\n";
}

}  // namespace pool_text

#include <cstring>

#include "base/pool/comment_list.h"
#include "base/pool/pool_errors.h"
#include "base/pool/pool_types.h"

namespace pool_text {

// Checks, before a value is taken for writing, that every line of its entry
// fits what a reader takes as one line (1023 characters and the line end)
// and that no text holds a line end. Only comments and texts can break
// this; numbers never do with keys of at most 100 characters.
class STORABLE_CHECK {
public:
  STORABLE_CHECK(const char* key, const COMMENT_LIST& comments) : key_(key) {
    std::size_t length = std::strlen(key);
    // Key column, one blank, type column.
    prefix_ = (length > 32 ? length : 32) + 1 + 16;
    const STRING* lines = comments.lines.GetPointer(0);
    for (int i = 0; i < comments.count && lines != nullptr && i < comments.lines.GetSize(); ++i) {
      const char* text = lines[i].data != nullptr ? lines[i].data : "";
      NoLineEnd(text, " << a comment with a line end can not be written");
      Fits(1 + std::strlen(text));
    }
  }

  template <class T>
  void Value(const T&) {}
  void Value(const STRING& v) { Fits(prefix_ + Quoted(v)); }
  void Value(const TUPLE<STRING>& v) { Fits(prefix_ + Quoted(v.a) + 1 + Quoted(v.b)); }
  // Element lines stand two columns right of the value text's column - 2.
  void Value(const ARRAY<STRING>& v) { Elements(v.GetPointer(0), v.GetSize(), 0); }
  void Value(const ARRAY<TUPLE<STRING> >& v) {
    const TUPLE<STRING>* e = v.GetPointer(0);
    for (int k = 0; e != nullptr && k < v.GetSize(); ++k) {
      Fits(prefix_ + Quoted(e[k].a) + 1 + Quoted(e[k].b));
    }
  }
  void Value(const MATRIX<STRING>& v) {
    if (v.data != nullptr) {
      Elements(v.data, v.Width() * v.Height(), 2);
    }
  }

private:
  const char* key_;
  std::size_t prefix_;

  [[noreturn]] void Refuse(const char* text) {
    LogKey(ALARM, key_, text);
    throw INVALID_PARAMETER_VALUE();
  }
  void NoLineEnd(const char* text, const char* reason) {
    if (std::strpbrk(text, "\n\r") != nullptr) {
      Refuse(reason);
    }
  }
  void Fits(std::size_t length) {
    if (length > 1023) {
      Refuse(" << line too long for a parameter pool");
    }
  }
  std::size_t Quoted(const STRING& v) {
    const char* text = v.data != nullptr ? v.data : "";
    NoLineEnd(text, " << a text with a line end can not be written");
    std::size_t length = 2;
    for (const char* c = text; *c != '\0'; ++c) {
      length += *c == '"' || *c == '\\' ? 2 : 1;
    }
    return length;
  }
  void Elements(const STRING* e, int count, std::size_t shift) {
    for (int k = 0; e != nullptr && k < count; ++k) {
      Fits(prefix_ + shift + Quoted(e[k]));
    }
  }
};

}  // namespace pool_text
