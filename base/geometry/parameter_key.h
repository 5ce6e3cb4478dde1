// Pool key composition: the key of an entry from a prefix and name words.
#pragma once

#include "base/types/text.h"  // CopyParameterKey

// Joins the non-empty words with "_" in argument order (an empty prefix w1
// gives the keyword alone) and copies the key with its terminator into the
// caller's buffer of at least 100 bytes; returns the buffer. A key of 100 or
// more characters throws PARAMETER_KEY_TOO_LONG and leaves the buffer as it
// was.
char* MakeParameterKey(char* key, const char* w1, const char* w2, const char* w3 = "",
                       const char* w4 = "", const char* w5 = "", const char* w6 = "",
                       const char* w7 = "");
