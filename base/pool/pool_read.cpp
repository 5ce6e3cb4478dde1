// The typed reads of PARAMETER_POOL: value parsers and block readers.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "base/pool/parameter_pool.h"
#include "base/pool/pool_text.h"
#include "base/types/number_text.h"

using namespace pool_types;

struct POOL_PARSER {
  PARAMETER_POOL& pool;

  explicit POOL_PARSER(PARAMETER_POOL& p) : pool(p) {}

  template <class E>
  [[noreturn]] void Refuse(const std::string& text) {
    pool_text::LogKey(ALARM, pool.key, text.c_str());
    throw E();
  }

  template <class E>
  [[noreturn]] void RefuseValue(const std::string& text) {
    Refuse<E>(std::string(" << read value is : ") + pool.token + text);
  }

  // --- numbers -------------------------------------------------------------

  // The whole token must be one decimal integer within [low, high].
  long long ParseInteger(const char* type_name, long long low, long long high, bool unsigned_only) {
    const char* text = pool.token;
    if (std::strchr(text, '.') != nullptr && std::strchr(text, 'E') != nullptr) {
      RefuseValue<INVALID_PARAMETER_VALUE>(std::string(" ") + type_name + " (no floating) value expected");
    }
    if (unsigned_only && std::strchr(text, '-') != nullptr) {
      RefuseValue<INVALID_PARAMETER_VALUE>(" BYT (unsigned) value expected");
    }
    bool only_integer_characters = true;
    for (const char* c = text; *c != '\0'; ++c) {
      if (!((*c >= '0' && *c <= '9') || *c == '+' || *c == '-')) {
        only_integer_characters = false;
      }
    }
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text, &end, 10);
    // A sign is taken only in front: "5-3" is no number.
    if (!only_integer_characters || end == text || *end != '\0') {
      RefuseValue<INVALID_PARAMETER_VALUE>(std::string(" ") + type_name +
                                           " (no additional character) value expected");
    }
    if (errno == ERANGE || number < low || number > high) {
      RefuseValue<PARAMETER_OUT_OF_BOUNDS>(std::string(" (value is out of range) ") + type_name + " expected");
    }
    return number;
  }

  // The whole token must be one real number of magnitude within the bound
  // (NaN passes).
  static constexpr double kFloatRoundingLimit = 0x1.ffffffp+127;

  double ParseReal(const char* type_name, double bound, bool bound_excluded = false) {
    const char* text = pool.token;
    char* end = nullptr;
    // A value beyond the double range reads as an infinity (refused below).
    double number = QuietStrtod(text, &end);
    if (end == text || *end != '\0') {
      RefuseValue<INVALID_PARAMETER_VALUE>(std::string(" ") + type_name + " (number) value expected");
    }
    // Quiet comparisons: a NaN entry is a value, not an invalid-operation
    // trap.
    bool outside = bound_excluded
                       ? (std::isgreaterequal(number, bound) || std::islessequal(number, -bound))
                       : (std::isgreater(number, bound) || std::isless(number, -bound));
    if (outside) {
      RefuseValue<PARAMETER_OUT_OF_BOUNDS>(std::string(" (value is out of range) ") + type_name + " expected");
    }
    return number;
  }

  void Parse(bool& value) {
    if (std::strcmp(pool.token, "TRUE") == 0) {
      value = true;
    } else if (std::strcmp(pool.token, "FALSE") == 0) {
      value = false;
    } else {
      RefuseValue<INVALID_PARAMETER_VALUE>(" but TRUE or FALSE are expected");
    }
  }
  void Parse(unsigned char& value) { value = static_cast<unsigned char>(ParseInteger("BYT", 0, 255, true)); }
  void Parse(char& value) { value = static_cast<char>(ParseInteger("INT_8", -128, 127, false)); }
  void Parse(short& value) { value = static_cast<short>(ParseInteger("INT_16", -32768, 32767, false)); }
  void Parse(int& value) { value = static_cast<int>(ParseInteger("INT_32", INT_MIN, INT_MAX, false)); }
  void Parse(long long& value) { value = ParseInteger("INT_64", LLONG_MIN, LLONG_MAX, false); }
  // Every number that rounds to the largest float is taken: the written
  // form of that float itself (11 digits) lies above it.
  void Parse(float& value) { value = static_cast<float>(ParseReal("FLT_6", kFloatRoundingLimit, true)); }
  void Parse(double& value) { value = ParseReal("FLT_15", 1.7976931348623157e308); }

  template <class T>
  void ParseComplex(COMPLEX<T>& value, const char* type_name) {
    Parse(value.re);
    if (!pool.NextToken()) {
      Refuse<INVALID_PARAMETER_VALUE>(std::string(" << no imaginary part in ") + type_name);
    }
    Parse(value.im);
  }
  void Parse(COMPLEX<float>& value) { ParseComplex(value, "CPL_6"); }
  void Parse(COMPLEX<double>& value) { ParseComplex(value, "CPL_15"); }

  template <class T>
  void ParsePair(T& first, T& second) {
    Parse(first);
    if (!pool.NextToken()) {
      Refuse<ERROR_PARAMETER_POOL>(" << no second coordinate");
    }
    Parse(second);
  }
  template <class T>
  void Parse(POINT<T>& value) {
    T first, second;
    ParsePair(first, second);
    value.x = first;
    value.y = second;
  }
  template <class T>
  void Parse(RANGE<T>& value) {
    T first, second;
    ParsePair(first, second);
    value.first = first;
    value.size = second;
  }
  template <class T>
  void Parse(INDEX<int, T>& value) {
    int index;
    T number;
    Parse(index);
    if (!pool.NextToken()) {
      Refuse<ERROR_PARAMETER_POOL>(" << no value");
    }
    Parse(number);
    value.index = index;
    value.value = number;
  }

  // --- texts ---------------------------------------------------------------

  // The text starting at the current token: quoted up to the closing quote,
  // a backslash taking the character after it as it is (so a lone backslash
  // of an older file before a letter is still dropped), else the rest of the
  // line without its line end.
  void Parse(STRING& value) {
    long start = pool.scan_position - static_cast<long>(std::strlen(pool.token));
    const char* line = pool.line;
    char text[PARAMETER_POOL::LINE_SIZE + 1];
    long length = 0;
    if (line[start] == '"') {
      long position = start + 1;
      while (position < PARAMETER_POOL::LINE_SIZE) {
        char c = line[position];
        if (c == '\0' || c == '\n' || c == '\r') {
          break;
        }
        if (c == '"') {
          ++position;
          break;
        }
        if (c == '\\') {
          char next = line[position + 1];
          if (position + 1 >= PARAMETER_POOL::LINE_SIZE || next == '\0' || next == '\n' || next == '\r') {
            ++position;
            continue;
          }
          c = next;
          ++position;
        }
        text[length++] = c;
        ++position;
      }
      pool.scan_position = position;
    } else {
      long end = start;
      while (line[end] != '\0') {
        ++end;
      }
      if (end > start && (line[end - 1] == '\n' || line[end - 1] == '\r')) {
        --end;
      }
      length = end - start;
      std::memcpy(text, line + start, static_cast<std::size_t>(length));
    }
    text[length] = '\0';
    std::memcpy(pool.token, text, static_cast<std::size_t>(length) + 1);
    value = pool.token;
  }

  void Parse(TUPLE<STRING>& value) {
    STRING first;
    STRING second;
    Parse(first);
    if (!pool.NextToken()) {
      Refuse<INVALID_PARAMETER_VALUE>(" << no correct string tuple format (missing >>\"<< ?)");
    }
    Parse(second);
    value.a = first;
    value.b = second;
  }

  // --- reads ---------------------------------------------------------------

  RANGE<int> ParseRange() {
    RANGE<int> range;
    Parse(range.first);
    if (!pool.NextToken()) {
      Refuse<INVALID_PARAMETER_VALUE>(" << no correct range for VECTOR or MATRIX");
    }
    Parse(range.size);
    // The indices must stay within INT_32.
    if (static_cast<long long>(range.first) + range.size - 1 > INT_MAX) {
      Refuse<INVALID_PARAMETER_VALUE>(" << no correct range for VECTOR or MATRIX");
    }
    return range;
  }

  // Declared sizes come from the file: each element takes a line of at
  // least one character and its end, so a block of more elements than half
  // the rest of the file's bytes cannot be there. It is refused before any
  // storage is allocated for it. A small block is allocated anyway, so that
  // the parse names what is missing in it.
  void CheckDeclared(long long elements) {
    const long long kSmallBlock = 65536;
    struct stat status;
    const long position = std::ftell(pool.file);
    if (elements <= kSmallBlock || fstat(fileno(pool.file), &status) != 0 || position < 0) {
      return;
    }
    if (elements > (static_cast<long long>(status.st_size) - position) / 2) {
      Refuse<ERROR_PARAMETER_POOL>(" << " + std::to_string(elements) +
                                   " elements declared, more than the rest of the file holds");
    }
  }

  static std::string BlockName(int type_id) {
    // The float vector blocks name themselves by their old type names.
    if (type_id == FLT_6_V) {
      return "FLT_4_V";
    }
    if (type_id == FLT_15_V) {
      return "FLT_8_V";
    }
    return TypeName(type_id);
  }

  void OpeningBrace(const std::string& name) {
    if (!pool.ReadLine()) {
      Refuse<ERROR_PARAMETER_POOL>(" << no { due to end of file");
    }
    if (!pool.NextToken()) {
      Refuse<ERROR_PARAMETER_POOL>(" << { expected for " + name);
    }
    if (std::strcmp(pool.token, "{") != 0) {
      Refuse<ERROR_PARAMETER_POOL>(std::string(" << { expected instead of ") + pool.token + " for " + name);
    }
  }

  void ClosingBrace(const std::string& name, bool text_vector) {
    if (!pool.ReadLine()) {
      Refuse<ERROR_PARAMETER_POOL>(" << no } due to end of file");
    }
    if (!pool.NextToken()) {
      Refuse<ERROR_PARAMETER_POOL>(" << no } at end of " + name);
    }
    // Every block must close with "}": a block with more element lines than
    // its count is refused, not read short.
    if (std::strcmp(pool.token, "}") != 0) {
      if (text_vector) {
        Refuse<ERROR_PARAMETER_POOL>(" << " + name + " length does not match entry count");
      }
      Refuse<ERROR_PARAMETER_POOL>(std::string(" << } expected instead of ") + pool.token + " for " + name);
    }
  }

  template <class E>
  void ReadBlock(E* base, const RANGE<int>& range, int vector_id) {
    std::string name = BlockName(vector_id);
    OpeningBrace(name);
    // Counted by offset: a block may end at INT_MAX, where first + size does not fit.
    for (int k = 0; k < range.size; ++k) {
      const int i = range.first + k;
      if (!pool.ReadLine()) {
        Refuse<ERROR_PARAMETER_POOL>(" << no value for index " + std::to_string(i) + " due to end of file");
      }
      if (!pool.NextToken()) {
        Refuse<ERROR_PARAMETER_POOL>(" << no value for index " + std::to_string(i));
      }
      Parse(base[i]);
    }
    ClosingBrace(name, vector_id == STR_V || vector_id == STR_STR_V);
  }

  template <class T>
  void Read(const char* key, int type_id, T& value) {
    pool.SeekValue(key, type_id);
    T parsed = T();
    Parse(parsed);
    value = parsed;
    pool.TraceRead(key, type_id);
  }

  template <class T>
  void Read(const char* key, int type_id, COMPLEX<T>& value) {
    // A real part already read stays when the imaginary part fails.
    pool.SeekValue(key, type_id);
    Parse(value);
    pool.TraceRead(key, type_id);
  }

  template <class E>
  void Read(const char* key, int type_id, ARRAY<E>& value) {
    pool.SeekValue(key, type_id);
    RANGE<int> range = ParseRange();
    CheckDeclared(range.size);
    if (value.Resize(range) != 0) {
      Refuse<ERROR_NO_MEMORY>(" << not enough memory to create ARRAY");
    }
    E* base = value.GetBase();
    if (base == nullptr && range.size != 0) {
      Refuse<ERROR_NO_MEMORY>(" << not enough memory");
    }
    ReadBlock(base, range, type_id);
    pool.TraceRead(key, type_id);
  }

  template <class E>
  void Read(const char* key, int type_id, MATRIX<E>& value) {
    pool.SeekValue(key, type_id);
    RANGE<int> rows = ParseRange();
    if (!pool.NextToken()) {
      Refuse<INVALID_PARAMETER_VALUE>(" << no correct range for MATRIX");
    }
    RANGE<int> columns = ParseRange();
    if (columns.size > 0 && rows.size > 0) {
      CheckDeclared(static_cast<long long>(rows.size) * columns.size);
    }
    POINT<int> first(columns.first, rows.first);
    POINT<int> last(columns.first + (columns.size - 1), rows.first + (rows.size - 1));
    if (columns.size < 0 || rows.size < 0 || value.Resize(first, last) != 0) {
      Refuse<ERROR_NO_MEMORY>(" << not enough memory to create ARRAY");
    }
    E** m = nullptr;
    if (rows.size != 0 && columns.size != 0) {
      m = value.GetNumRecMatrix(columns.first, rows.first);
      if (m == nullptr) {
        Refuse<ERROR_NO_MEMORY>(" << not enough memory");
      }
    }
    std::string name = TypeName(type_id);
    // The rows are vector blocks of the element type (no INT_64 matrix).
    static const int kRowVector[] = {BYT_V, INT_8_V, INT_16_V, INT_32_V, FLT_6_V, FLT_15_V, CPL_6_V, CPL_15_V, STR_V};
    int row_vector_id = kRowVector[type_id - BYT_M];
    OpeningBrace(name);
    for (int k = 0; k < rows.size; ++k) {
      ReadBlock(m == nullptr ? static_cast<E*>(nullptr) : m[rows.first + k], columns, row_vector_id);
    }
    ClosingBrace(name, false);
    pool.TraceRead(key, type_id);
  }
};

template <int ID>
void PARAMETER_POOL::ReadValue(const char* wanted, typename POOL_VALUE<ID>::type& value) {
  POOL_PARSER(*this).Read(wanted, ID, value);
}

template <class R, class P>
void PARAMETER_POOL::ReadPairRange(const char* wanted, int type_id, R& value) {
  POOL_PARSER(*this).Read(wanted, type_id, value);
}

template <class R, class P>
void PARAMETER_POOL::ReadPairRangeVector(const char* wanted, int type_id, ARRAY<R>& value) {
  POOL_PARSER(*this).Read(wanted, type_id, value);
}

#define IQOV_POOL_READ(ID, NAME, ...)                                         \
  void PARAMETER_POOL::Read_##NAME(const char* wanted, __VA_ARGS__& value) { \
    ReadValue<ID>(wanted, value);                                             \
  }
IQOV_POOL_TYPES(IQOV_POOL_READ)
#undef IQOV_POOL_READ

void PARAMETER_POOL::Read_INT_32_INT_32(const char* wanted, RANGE<int>& value) {
  ReadPairRange<RANGE<int>, POINT<int> >(wanted, INT_32_INT_32, value);
}
void PARAMETER_POOL::Read_FLT_6_FLT_6(const char* wanted, RANGE<float>& value) {
  ReadPairRange<RANGE<float>, POINT<float> >(wanted, FLT_6_FLT_6, value);
}
void PARAMETER_POOL::Read_FLT_15_FLT_15(const char* wanted, RANGE<double>& value) {
  ReadPairRange<RANGE<double>, POINT<double> >(wanted, FLT_15_FLT_15, value);
}
void PARAMETER_POOL::Read_INT_32_INT_32_V(const char* wanted, ARRAY<RANGE<int> >& value) {
  ReadPairRangeVector<RANGE<int>, POINT<int> >(wanted, INT_32_INT_32_V, value);
}
void PARAMETER_POOL::Read_FLT_6_FLT_6_V(const char* wanted, ARRAY<RANGE<float> >& value) {
  ReadPairRangeVector<RANGE<float>, POINT<float> >(wanted, FLT_6_FLT_6_V, value);
}
void PARAMETER_POOL::Read_FLT_15_FLT_15_V(const char* wanted, ARRAY<RANGE<double> >& value) {
  ReadPairRangeVector<RANGE<double>, POINT<double> >(wanted, FLT_15_FLT_15_V, value);
}
