// Text, path and time routines on caller-owned character buffers; each
// returns its destination so that calls can be nested.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>

// Copy the texts (ended by a null pointer) into, or append them to, dst.
// These forms cannot know the room of dst; the array forms below can.
char* string_init(char* dst, ...);
char* string_append(char* dst, ...);

namespace kalvo_detail {

inline size_t textLength() { return 0; }
inline size_t textLength(std::nullptr_t) { return 0; }
inline size_t textLength(long) { return 0; }  // the NULL macro ends a list too
template <class... Rest>
size_t textLength(const char* t, Rest... rest) {
  return t ? std::strlen(t) + textLength(rest...) : 0;
}

inline void appendTexts(char*) {}
inline void appendTexts(char*, std::nullptr_t) {}
inline void appendTexts(char*, long) {}
template <class... Rest>
void appendTexts(char* end, const char* t, Rest... rest) {
  if (!t) return;
  const size_t n = std::strlen(t);
  std::memmove(end, t, n + 1);  // t may be the destination itself
  appendTexts(end + n, rest...);
}

}  // namespace kalvo_detail

// Array forms: refuse with std::length_error a result that does not fit,
// leaving the array unchanged.
template <size_t N, class... Texts>
char* string_init(char (&dst)[N], const char* first, Texts... rest) {
  if (!first) return dst;
  const size_t n = kalvo_detail::textLength(first, rest...);
  if (n >= N) throw std::length_error("string_init: text does not fit its buffer");
  kalvo_detail::appendTexts(dst, first, rest...);
  return dst;
}

template <size_t N, class... Texts>
char* string_append(char (&dst)[N], const char* first, Texts... rest) {
  const size_t have = strnlen(dst, N);
  const size_t n = have + kalvo_detail::textLength(first, rest...);
  if (n >= N) throw std::length_error("string_append: text does not fit its buffer");
  kalvo_detail::appendTexts(dst + have, first, rest...);
  return dst;
}

// A lone "." becomes the working directory; a '/' is appended when missing.
// The buffer holds at least 257 bytes.
char* norm_path(char* path);
char* norm_wdir(char* buf);
// YYYY-MM-DDThh:mm:ss.000 of the local time (24 bytes).
char* ccsds_time(char* buf);
char* crop_path(char* dst, const char* path);
char* find_path(char* dst, const char* path);
