// The entry writer of PARAMETER_POOL: comment lines, key and type columns,
// value texts and brace blocks, in the layout every reader expects.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/pool/parameter_pool.h"
#include "base/pool/pool_text.h"

using namespace pool_types;

// Formats one entry of a parameter pool and writes it to the pool's file. The WriteEntry functions
// at the end build a temporary writer and call Entry, whose overload follows from the value:
// plain, array or matrix. KeyAndType starts the line, Value and Format append to pool.line, and
// Entry keeps a copy of it, because checking text elements reuses that buffer. After the checks,
// Put and PutLine send the bytes to the file. Line buffer, used length and indent belong to the
// pool, so one entry must be finished before another begins.
struct POOL_WRITER {
  PARAMETER_POOL& pool;
  const char* key;

  POOL_WRITER(PARAMETER_POOL& p, const char* k) : pool(p), key(k) {}

  [[noreturn]] void Refuse(const char* text) {
    pool_text::LogKey(ALARM, key, text);
    throw INVALID_PARAMETER_VALUE();
  }

  // A line holds at most 1023 characters before its line end, the most a
  // reader takes as one line.
  void Append(const char* text, std::size_t length) {
    // Tested before the copy, so a refused text leaves the line as it was. With 1000 characters
    // used, 23 more are accepted and 24 are refused.
    if (pool.line_used + static_cast<long>(length) > PARAMETER_POOL::LINE_SIZE - 1) {
      Refuse(" << line too long for a parameter pool");
    }
    std::memcpy(pool.line + pool.line_used, text, length);
    pool.line_used += static_cast<long>(length);
    pool.line[pool.line_used] = '\0';
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }

  template <class... A>
  void Format(const char* format, A... values) {
    char buffer[128];
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    Append(buffer, static_cast<std::size_t>(length));
  }

  void Put(const char* bytes, std::size_t length) { std::fwrite(bytes, 1, length, pool.file); }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  void PutLine() { Put(pool.line, static_cast<std::size_t>(pool.line_used)); }
  void PutIndent() {
    std::string blanks(pool.indent, ' ');
    Put(blanks.data(), blanks.size());
  }

  // --- value texts ---------------------------------------------------------

  void Value(bool v) { Append(v ? "TRUE" : "FALSE"); }
  void Value(unsigned char v) { Format("%u", static_cast<unsigned>(v)); }
  // The step through signed char gives the same number whether plain char is signed or not: the
  // byte 0xFF is written as -1.
  void Value(char v) { Format("%d", static_cast<int>(static_cast<signed char>(v))); }
  void Value(short v) { Format("%d", static_cast<int>(v)); }
  void Value(int v) { Format("%d", v); }
  void Value(long long v) { Format("%lld", v); }
  // This gives 11 significant digits, where 9 are enough to read a float back unchanged; the
  // double below gets 18, where 17 are enough.
  void Value(float v) { Format("%.10E", static_cast<double>(v)); }
  void Value(double v) { Format("%.17E", v); }
  // Two-number values carry 7 significant digits per float and 16 per double, fewer than a number
  // standing alone, so the same number has a different text here than in a plain entry.
  void Value(const COMPLEX<float>& v) {
    Format("%.6E\t%.6E", static_cast<double>(v.re), static_cast<double>(v.im));
  }
  void Value(const COMPLEX<double>& v) { Format("%.15E\t%.15E", v.re, v.im); }

  void Pair(int a, int b) { Format("%d\t%d", a, b); }
  void Pair(long long a, long long b) { Format("%lld\t%lld", a, b); }
  void Pair(float a, float b) { Format("%.6E\t%.6E", static_cast<double>(a), static_cast<double>(b)); }
  void Pair(double a, double b) { Format("%.15E\t%.15E", a, b); }
  template <class T>
  void Value(const POINT<T>& v) { Pair(v.x, v.y); }
  // The type of the members selects the Pair overload. A range is written as first index and size,
  // not as first and last index.
  template <class T>
  void Value(const RANGE<T>& v) { Pair(v.first, v.size); }
  void Value(const INDEX<int, int>& v) { Format("%d\t%d", v.index, v.value); }
  void Value(const INDEX<int, float>& v) { Format("%d\t%.6E", v.index, static_cast<double>(v.value)); }
  void Value(const INDEX<int, double>& v) { Format("%d\t%.15E", v.index, v.value); }

  // A double quote, the text with each double quote and each backslash
  // behind a backslash, a double quote: the reader takes a backslash as an
  // escape, so a bare one would not read back.
  void Value(const STRING& v) {
    // A null text is written like an empty one, as two quotes.
    const char* text = v.data != nullptr ? v.data : "";
    if (std::strpbrk(text, "\n\r") != nullptr) {
      Refuse(" << a text with a line end can not be written");
    }
    Append("\"", 1);
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '"') {
        Append("\\\"", 2);
      } else if (*c == '\\') {
        Append("\\\\", 2);
      } else {
        Append(c, 1);
      }
    }
    Append("\"", 1);
  }
  void Value(const TUPLE<STRING>& v) {
    Value(v.a);
    Append(" ", 1);
    Value(v.b);
  }

  // --- entry pieces --------------------------------------------------------

  // Written after CheckComments passed.
  void Comments(const COMMENT_LIST& comments) {
    for (int i = 0; i < comments.count; ++i) {
      Put("#");
      Put(CommentText(comments, i));
      Put("\n");
    }
  }

  // The count of a comment list may exceed the lines it stores. Such a surplus line, or one with
  // null data, counts as empty and is written as a bare #.
  static const char* CommentText(const COMMENT_LIST& comments, int i) {
    const STRING* lines = comments.lines.GetPointer(0);
    if (lines == nullptr || i >= comments.lines.GetSize() || lines[i].data == nullptr) {
      return "";
    }
    return lines[i].data;
  }

  void KeyAndType(int type_id) {
    pool.line_used = 0;
    pool.line[0] = '\0';
    Format("%-32s", key);
    Append(" ", 1);
    Format("%-16s", TypeName(type_id));
    // The braces of a block line up with the end of the type column. A key of up to 32 characters
    // and a type name of up to 16 use 49 columns, which gives an indent of 47; a longer key moves
    // the block to the right.
    long width = pool.line_used - 2;
    pool.indent = static_cast<unsigned long>(width < 0 ? 0 : (width > 1023 ? 1023 : width));
  }

  // Checks every line before anything is written, so that a refused entry
  // leaves nothing behind.
  template <class T>
  void Entry(int type_id, const T& value, const COMMENT_LIST& comments) {
    // The value is formatted first although the comments stand above it in the file, so a value
    // that can't be written throws before the first Put.
    KeyAndType(type_id);
    Value(value);
    std::string entry_line(pool.line, static_cast<std::size_t>(pool.line_used));
    CheckComments(comments);
    Comments(comments);
    Put(entry_line.data(), entry_line.size());
    Put("\n\n");
  }

  void CheckComments(const COMMENT_LIST& comments) {
    for (int i = 0; i < comments.count; ++i) {
      const char* text = CommentText(comments, i);
      if (std::strpbrk(text, "\n\r") != nullptr) {
        Refuse(" << a comment with a line end can not be written");
      }
      // The added 1 is the # that Comments puts in front.
      if (std::strlen(text) + 1 > PARAMETER_POOL::LINE_SIZE - 1) {
        Refuse(" << comment line too long for a parameter pool");
      }
    }
  }

  // Only text elements can make an element line too long or hold a line
  // end; they are formatted once ahead to check.
  template <class E>
  void CheckElements(const E*, int, unsigned long) {}
  template <class E>
  void CheckTextElements(const E* elements, int count, unsigned long width) {
    for (int k = 0; k < count; ++k) {
      // Repeats the preparation Block makes for an element. The indent is set anew because an
      // element line has to be checked with the indent it will be written with.
      pool.indent = width;
      pool.ShiftIndent(0);
      Value(elements[k]);
    }
  }
  // On an equal match a non-template overload is preferred to a template, so text elements come
  // here while other element types take the empty template above.
  void CheckElements(const STRING* elements, int count, unsigned long width) {
    CheckTextElements(elements, count, width);
  }
  void CheckElements(const TUPLE<STRING>* elements, int count, unsigned long width) {
    CheckTextElements(elements, count, width);
  }

  template <class E>
  void Block(const E* elements, int count) {
    // A block opens with the line end of whatever stands before it and closes without one. That
    // lets the rows of a matrix follow one another, and leaves the blank line after the entry to
    // the caller. The shifts by 2 and -2 cancel, so the indent on return is the one on entry.
    pool.ShiftIndent(0);
    Put("\n");
    PutIndent();
    Put("{\n");
    pool.ShiftIndent(2);
    for (int k = 0; k < count; ++k) {
      pool.ShiftIndent(0);
      Value(elements[k]);
      PutLine();
      Put("\n");
    }
    pool.ShiftIndent(-2);
    PutIndent();
    Put("}");
  }

  template <class E>
  void Entry(int type_id, const ARRAY<E>& value, const COMMENT_LIST& comments) {
    KeyAndType(type_id);
    Format("%d\t%d", value.GetFirst(), value.GetSize());
    std::string entry_line(pool.line, static_cast<std::size_t>(pool.line_used));
    unsigned long width = pool.indent;
    const E* elements = value.GetPointer(0);
    // Without storage there are no elements to visit, and the entry gets an empty pair of braces.
    int count = elements != nullptr ? value.GetSize() : 0;
    CheckComments(comments);
    // The 2 must match the shift Block makes before its elements: an indent of 47 is checked as
    // 49. The check changes pool.indent, hence the reset on the next line.
    CheckElements(elements, count, width + 2);
    pool.indent = width;
    Comments(comments);
    Put(entry_line.data(), entry_line.size());
    Block(elements, count);
    Put("\n\n");
  }

  template <class E>
  void Entry(int type_id, const MATRIX<E>& value, const COMMENT_LIST& comments) {
    KeyAndType(type_id);
    const RANGE<int>& rows = value.row_range;
    const RANGE<int>& columns = value.column_range;
    Format("%d\t%d\t%d\t%d", rows.first, rows.size, columns.first, columns.size);
    std::string entry_line(pool.line, static_cast<std::size_t>(pool.line_used));
    unsigned long width = pool.indent;
    int height = value.data != nullptr ? value.Height() : 0;
    int row_width = value.data != nullptr ? value.Width() : 0;
    CheckComments(comments);
    for (int r = 0; r < height; ++r) {
      // Elements lie row after row, so with 3 columns row 2 starts at element 6. The 4 is the
      // shift of the outer braces plus that of Block.
      CheckElements(value.data + static_cast<std::ptrdiff_t>(r) * row_width, row_width, width + 4);
    }
    pool.indent = width;
    Comments(comments);
    Put(entry_line.data(), entry_line.size());
    pool.ShiftIndent(0);
    Put("\n");
    PutIndent();
    Put("{");
    pool.ShiftIndent(2);
    for (int r = 0; r < height; ++r) {
      pool.ShiftIndent(0);
      Block(value.data + static_cast<std::ptrdiff_t>(r) * row_width, row_width);
    }
    Put("\n");
    pool.ShiftIndent(-2);
    PutIndent();
    Put("}");
    Put("\n\n");
  }
};

template <class T>
void PARAMETER_POOL::WriteEntry(const char* entry_key, int type_id, const T& value, const COMMENT_LIST& comments) {
  POOL_WRITER(*this, entry_key).Entry(type_id, value, comments);
}

// The type comes last and variadic because a type such as INDEX<int, float> holds a comma, which
// the preprocessor would take for the end of an argument. Each use also instantiates the
// WriteEntry template, whose body is in this unit.
#define IQOV_POOL_WRITE_ENTRY(ID, NAME, ...)                                                   \
  void PARAMETER_POOL::WriteEntry_##NAME(const char* entry_key, const __VA_ARGS__& value,     \
                                         const COMMENT_LIST& comments) {                      \
    WriteEntry(entry_key, ID, value, comments);                                               \
  }
IQOV_POOL_TYPES(IQOV_POOL_WRITE_ENTRY)
#undef IQOV_POOL_WRITE_ENTRY

#define IQOV_POOL_WRITE_RANGE_ENTRY(NAME, PAIR, ...)                                           \
  void PARAMETER_POOL::WriteEntry_##NAME(const char* entry_key, const __VA_ARGS__& value,     \
                                         const COMMENT_LIST& comments) {                      \
    WriteEntry(entry_key, PAIR, value, comments);                                             \
  }
IQOV_POOL_RANGE_TYPES(IQOV_POOL_WRITE_RANGE_ENTRY)
#undef IQOV_POOL_WRITE_RANGE_ENTRY
