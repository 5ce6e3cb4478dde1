// Terminal input and small text helpers of the text-menu toolkit.
#pragma once

#include "carto/dbase/vkdstring.h"

// One answer line from standard input, without its line feed; characters
// are taken unchanged (a carriage return stays). Once standard input has
// ended every answer is empty at once, so that no dialog asks forever.
VKDString getKeyboardString();
// 1 once standard input has ended: dialogs then return without changes.
int keyboardInputEnded();

namespace shui {
// n copies of c (none for n <= 0).
VKDString repeat(char c, int n);
// The decimal text of n.
VKDString number(long n);
// The first n characters of s (all of them when s is not longer).
VKDString cut(const VKDString& s, int n);
// The integer at the start of a text as strtol reads it (0 when none).
long leadingInteger(const VKDString& s);
}  // namespace shui
