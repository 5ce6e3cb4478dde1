#include "carto/shui/shui_util.h"

#include <cstdlib>
#include <iostream>
#include <string>

VKDString getKeyboardString() {
  // End of input is kept as the stream's end-of-file state: a terminal's
  // end-of-file is not repeated, so it must not be read past.
  if (std::cin.eof()) return VKDString();
  std::cin.clear();
  std::string answer;
  for (;;) {
    const int c = std::cin.get();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    answer += static_cast<char>(c);
  }
  return VKDString(answer.c_str());
}

int keyboardInputEnded() { return std::cin.eof() ? 1 : 0; }

namespace shui {

VKDString repeat(char c, int n) { return n > 0 ? VKDString(std::string(static_cast<size_t>(n), c).c_str()) : VKDString(); }

VKDString number(long n) { return VKDString(std::to_string(n).c_str()); }

VKDString cut(const VKDString& s, int n) {
  if (s.length() <= n) return s;
  return n > 0 ? s.at(0, n) : VKDString();
}

long leadingInteger(const VKDString& s) { return std::strtol(static_cast<const char*>(s), nullptr, 10); }

}  // namespace shui
