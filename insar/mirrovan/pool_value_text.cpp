/*
 * Turns command-line words into typed pool values and prints typed values as one line on standard
 * output. On the way in, the integer overloads of FromWord pass through IntegerWithin and
 * ReadInteger, the floating ones through FloatingWithin; a refused word is logged and leaves by
 * exception before the target is assigned. On the way out, Print hands over to PrintOne or
 * PrintAll, which write through the Element overload for the type and finish with EndLine, where
 * write errors are detected. The only state shared between calls is that of stdout and the log.
 */
#include "insar/mirrovan/pool_value_text.h"

#include <cctype>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/pool/pool_errors.h"
#include "base/pool/pool_types.h"

namespace pool_value_text {

namespace {

// A null data pointer reads as empty text, because strcmp, strtod and fputs all need a valid
// pointer.
const char* Text(const STRING& s) { return s.data != nullptr ? s.data : ""; }

// The exception is built without the word, so the log line is the only place that names it.
[[noreturn]] void ConversionFailed(const STRING& word, const char* what) {
  global_log << ALARM << "Error : Conversion of " << Text(word) << " to " << what << " failed.\n";
  throw INVALID_PARAMETER_VALUE();
}

[[noreturn]] void OutOfBounds(const STRING& word, const char* limits) {
  global_log << ALARM << "Error : Value " << Text(word) << " exceeds limits of " << limits << ".\n";
  throw PARAMETER_OUT_OF_BOUNDS();
}

// As sscanf's "%lld" reads: white space, a sign, digits, the rest ignored;
// false when no digit follows. beyond is set for a number outside the
// 64-bit range, whose value is then meaningless.
bool ReadInteger(const char* text, long long& value, bool& beyond) {
  // The casts to unsigned char matter: isspace and isdigit are undefined for the negative values a
  // plain char can hold.
  const char* c = text;
  while (std::isspace(static_cast<unsigned char>(*c))) ++c;
  bool negative = *c == '-';
  if (*c == '-' || *c == '+') ++c;
  if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  // The magnitude, up to one beyond the largest negative value.
  const unsigned long long limit = static_cast<unsigned long long>(LLONG_MAX) + (negative ? 1 : 0);
  unsigned long long magnitude = 0;
  beyond = false;
  for (; std::isdigit(static_cast<unsigned char>(*c)); ++c) {
    unsigned digit = static_cast<unsigned>(*c - '0');
    // Tests magnitude * 10 + digit > limit without overflowing. For a positive number at magnitude
    // 922337203685477580, digit 7 gives a bound of 922337203685477580 and passes, while digit 8
    // gives ...579 and is beyond; after a minus sign the limit is one higher, so 8 passes too.
    if (beyond || magnitude > (limit - digit) / 10) {
      beyond = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  // Negating while unsigned lets magnitude 9223372036854775808 become LLONG_MIN; a signed negation
  // would overflow there. A number beyond the range leaves value untouched.
  if (!beyond)
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  return true;
}

// Both limits are inclusive. Text after the digits is ignored, so "12abc" gives 12.
long long IntegerWithin(const STRING& word, long long lowest, long long highest,
                        const char* limits) {
  long long value = 0;
  bool beyond = false;
  if (!ReadInteger(Text(word), value, beyond)) ConversionFailed(word, "integer number");
  // beyond has to be tested as well: value is still 0 then, which would pass the range check.
  if (beyond || value < lowest || value > highest) OutOfBounds(word, limits);
  return value;
}

// As sscanf's "%lf" reads, under held traps: an overflow gives an infinity,
// an invalid text no signal. Values strictly beyond largest are refused;
// not-a-number passes.
double FloatingWithin(const STRING& word, double largest, const char* limits) {
  std::fenv_t held;
  std::feholdexcept(&held);
  const char* text = Text(word);
  char* end = nullptr;
  double value = std::strtod(text, &end);
  std::feclearexcept(FE_ALL_EXCEPT);
  // fesetenv brings back the caller's traps without raising what strtod signalled; feupdateenv
  // would raise it again and could fire an enabled trap.
  std::fesetenv(&held);
  // strtod leaves end at the start only when it found no number; trailing text as in "1.5x" is
  // accepted.
  if (end == text) ConversionFailed(word, "floating point number");
  // The quiet comparisons: a NaN must not raise the invalid trap.
  if (std::isgreater(value, largest) || std::isless(value, -largest)) OutOfBounds(word, limits);
  return value;
}

// A value line the script never receives (a full disk) is refused like a
// failed read.
void EndLine() {
  std::fputc('\n', stdout);
  // The results of the earlier fputs, fputc and printf calls are not looked at, so this is where
  // their failures show: the flush forces buffered bytes out, and ferror reports an error left by
  // a previous write.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    global_log << ALARM << "Error : value not written to standard output.\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

void Element(bool value) { std::fputs(value ? "TRUE" : "FALSE", stdout); }
// Writes the raw byte, not its digits, as does the char overload: the word "65" read into a BYT
// prints as the character with code 65.
void Element(unsigned char value) { std::fputc(value, stdout); }
void Element(char value) { std::fputc(static_cast<unsigned char>(value), stdout); }
void Element(short value) { std::printf("%d", value); }
void Element(int value) { std::printf("%d", value); }
void Element(long long value) { std::printf("%lld", value); }
// Eleven significant digits here and eighteen for double are enough to read back the identical
// binary value.
void Element(float value) { std::printf("%.10E", static_cast<double>(value)); }
void Element(double value) { std::printf("%.17E", value); }
void Element(const STRING& value) { std::fputs(Text(value), stdout); }

template <class T>
void PrintOne(const T& value) {
  Element(value);
  EndLine();
}

template <class T>
void PrintAll(const ARRAY<T>& values) {
  // A space follows each element, the last included, so 1 and 2 print as "1 2 " and the newline.
  // When the last index lies below the first, only the newline is written.
  for (int i = values.GetFirst(); i <= values.GetLast(); ++i) {
    Element(values[i]);
    std::fputc(' ', stdout);
  }
  EndLine();
}

}  // namespace

bool IsSupported(int type_id) {
  // Relies on the order of the ids in pool_types: any id inserted inside one of the two ranges
  // counts as supported without a change here.
  return (type_id >= pool_types::BOL && type_id <= pool_types::STR) ||
         (type_id >= pool_types::BOL_V && type_id <= pool_types::FLT_15_V) ||
         type_id == pool_types::STR_V;
}

void FromWord(const STRING& word, bool& value) {
  // The whole word must match in upper case; "true", "1" or "TRUEx" is refused, unlike numbers,
  // where trailing text is ignored.
  if (std::strcmp(Text(word), "TRUE") == 0) {
    value = true;
  } else if (std::strcmp(Text(word), "FALSE") == 0) {
    value = false;
  } else {
    ConversionFailed(word, "BOOL");
  }
}

void FromWord(const STRING& word, unsigned char& value) {
  value = static_cast<unsigned char>(IntegerWithin(word, 0, 255, "BYTE"));
}

void FromWord(const STRING& word, char& value) {
  value = static_cast<char>(IntegerWithin(word, -128, 127, "INT_1"));
}

void FromWord(const STRING& word, short& value) {
  value = static_cast<short>(IntegerWithin(word, SHRT_MIN, SHRT_MAX, "INT_2"));
}

void FromWord(const STRING& word, int& value) {
  value = static_cast<int>(IntegerWithin(word, INT_MIN, INT_MAX, "INT_4"));
}

void FromWord(const STRING& word, long long& value) {
  // These limits cover the whole type, so only the beyond flag can refuse a number.
  value = IntegerWithin(word, LLONG_MIN, LLONG_MAX, "INT_8");
}

void FromWord(const STRING& word, float& value) {
  // Within the float range (or NaN): the narrowing cannot overflow.
  value = static_cast<float>(FloatingWithin(word, FLT_MAX, "FLOAT_4"));
}

// Only an infinity exceeds DBL_MAX, whether it was typed as "inf" or came from an overflow.
void FromWord(const STRING& word, double& value) { value = FloatingWithin(word, DBL_MAX, "FLOAT_8"); }

void FromWord(const STRING& word, STRING& value) { value = word; }

// The printing templates are local to this file, so a further type needs its own Element as well
// as its Print overloads here and in the header.
void Print(const bool& value) { PrintOne(value); }
void Print(const unsigned char& value) { PrintOne(value); }
void Print(const char& value) { PrintOne(value); }
void Print(const short& value) { PrintOne(value); }
void Print(const int& value) { PrintOne(value); }
void Print(const long long& value) { PrintOne(value); }
void Print(const float& value) { PrintOne(value); }
void Print(const double& value) { PrintOne(value); }
void Print(const STRING& value) { PrintOne(value); }
void Print(const ARRAY<bool>& value) { PrintAll(value); }
void Print(const ARRAY<unsigned char>& value) { PrintAll(value); }
void Print(const ARRAY<char>& value) { PrintAll(value); }
void Print(const ARRAY<short>& value) { PrintAll(value); }
void Print(const ARRAY<int>& value) { PrintAll(value); }
void Print(const ARRAY<long long>& value) { PrintAll(value); }
void Print(const ARRAY<float>& value) { PrintAll(value); }
void Print(const ARRAY<double>& value) { PrintAll(value); }
void Print(const ARRAY<STRING>& value) { PrintAll(value); }

}  // namespace pool_value_text
