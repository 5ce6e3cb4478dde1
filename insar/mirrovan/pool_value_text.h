// The values of the pool shell tool: how a value read from a pool is
// printed, and how command-line words become a typed value for a pool's
// Write or Change. For the 18 types the tool supports (ids as in the pool's
// type table):
//
//     BOL BYT INT_8 INT_16 INT_32 INT_64 FLT_6 FLT_15 STR, and their _V forms
//
// A scalar takes exactly one word (else ERROR_PARAMETER), a vector one
// element per word. A word that is no value of its type is logged at ALARM
// ("Error : Conversion of <word> to ... failed.", "Error : Value <word>
// exceeds limits of ...") and refused with INVALID_PARAMETER_VALUE or
// PARAMETER_OUT_OF_BOUNDS. Integers are read without overflow: a number
// beyond the type, INT_32 and INT_64 included, is out of bounds. Floating
// words are read with the floating-point traps held, so "1e400" is an
// infinity (and out of bounds) rather than a signal.
#pragma once

#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/text.h"

namespace pool_value_text {

bool IsSupported(int type_id);

// One word into one element of a type.
void FromWord(const STRING& word, bool& value);
void FromWord(const STRING& word, unsigned char& value);  // BYT
void FromWord(const STRING& word, char& value);           // INT_8
void FromWord(const STRING& word, short& value);
void FromWord(const STRING& word, int& value);
void FromWord(const STRING& word, long long& value);
void FromWord(const STRING& word, float& value);
void FromWord(const STRING& word, double& value);
void FromWord(const STRING& word, STRING& value);

// The words into a scalar: exactly one.
template <class T>
void FromWords(const ARRAY<STRING>& words, T& value) {
  if (words.GetSize() != 1) throw ERROR_PARAMETER();
  FromWord(words[words.GetFirst()], value);
}
// The words into a vector of the same index range, in index order.
template <class T>
void FromWords(const ARRAY<STRING>& words, ARRAY<T>& value) {
  if (value.Resize(words.range) != 0) throw ERROR_NO_MEMORY();
  for (int i = words.GetFirst(); i <= words.GetLast(); ++i) FromWord(words[i], value[i]);
}

// The value line of READ on standard output, newline included, flushed;
// ERROR_CAN_NOT_WRITE_FILE when it could not be written.
void Print(const bool& value);
void Print(const unsigned char& value);
void Print(const char& value);
void Print(const short& value);
void Print(const int& value);
void Print(const long long& value);
void Print(const float& value);
void Print(const double& value);
void Print(const STRING& value);
void Print(const ARRAY<bool>& value);
void Print(const ARRAY<unsigned char>& value);
void Print(const ARRAY<char>& value);
void Print(const ARRAY<short>& value);
void Print(const ARRAY<int>& value);
void Print(const ARRAY<long long>& value);
void Print(const ARRAY<float>& value);
void Print(const ARRAY<double>& value);
void Print(const ARRAY<STRING>& value);

}  // namespace pool_value_text
