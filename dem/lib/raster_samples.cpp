#include "dem/lib/raster_samples.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Rounds half away from zero after clipping to [-32768, 32767]. The
// fraction c - trunc(c) is exact in float, so this equals rounding c + 0.5
// in double (checked over all 2^32 floats).
inline uint16_t toInt16(float v) {
  float c = v > -32768.0f ? v : -32768.0f;
  c = c < 32767.0f ? c : 32767.0f;
  c = v == v ? c : 0.0f;
  int i = static_cast<int>(c);
  const float frac = c - static_cast<float>(i);
  i += (frac >= 0.5f) - (frac <= -0.5f);
  return static_cast<uint16_t>(i);
}

inline unsigned char toByte(float v) {
  float c = v > 0.0f ? v : 0.0f;  // NaN too
  c = c < 255.0f ? c : 255.0f;
  int i = static_cast<int>(c);
  const float frac = c - static_cast<float>(i);
  i += frac >= 0.5f;
  return static_cast<unsigned char>(i);
}

inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

// Reverses the bytes of n 32-bit words from src into dst (which may be src).
void reverseWords(const unsigned char* src, unsigned char* dst, size_t n) {
  size_t i = 0;
#ifdef __SSE2__
  // The compiler turns the scalar form into bswap, which it cannot
  // vectorize without SSSE3: bytes within 16-bit lanes, then the halves.
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
  }
#endif
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, src + 4 * i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(dst + 4 * i, &w, 4);
  }
}

#ifdef __SSE2__
// Four lanes of toInt16 or toByte on clipped values c: with t = trunc(2c)
// (exact), rounding c half away from zero is (t + 1) >> 1 for t >= 0 and
// t >> 1 for t < 0, arithmetic shifts.
inline __m128i roundHalfAway(__m128 c) {
  const __m128i t = _mm_cvttps_epi32(_mm_add_ps(c, c));
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(t, _mm_set1_epi32(1)), _mm_srai_epi32(t, 31)), 1);
}

// MAXPS gives its second operand for a NaN, so a NaN becomes 0.
inline __m128i toBytes4(__m128 v) {
  return roundHalfAway(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

inline __m128i toInt16x4(__m128 v) {
  const __m128 finite = _mm_and_ps(v, _mm_cmpeq_ps(v, v));  // NaN to 0
  return roundHalfAway(_mm_min_ps(_mm_max_ps(finite, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f)));
}
#endif

}  // namespace

void floatsToBytes(const float* src, unsigned char* dst, size_t n) {
  size_t c = 0;
#ifdef __SSE2__
  for (; c + 16 <= n; c += 16) {
    const __m128i a = toBytes4(_mm_loadu_ps(src + c));
    const __m128i b = toBytes4(_mm_loadu_ps(src + c + 4));
    const __m128i d = toBytes4(_mm_loadu_ps(src + c + 8));
    const __m128i e = toBytes4(_mm_loadu_ps(src + c + 12));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(d, e));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c), bytes);
  }
#endif
  for (; c < n; ++c) dst[c] = toByte(src[c]);
}

void floatsToInt16(const float* src, unsigned char* dst, size_t n, bool swap) {
  size_t c = 0;
#ifdef __SSE2__
  for (; c + 8 <= n; c += 8) {
    const __m128i a = toInt16x4(_mm_loadu_ps(src + c));
    const __m128i b = toInt16x4(_mm_loadu_ps(src + c + 4));
    __m128i words = _mm_packs_epi32(a, b);
    if (swap) words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * c), words);
  }
#endif
  for (; c < n; ++c) {
    const uint16_t v = swap ? swap16(toInt16(src[c])) : toInt16(src[c]);
    std::memcpy(dst + 2 * c, &v, 2);
  }
}

void floatsToWords(const float* src, unsigned char* dst, size_t n, bool swap) {
  if (swap)
    reverseWords(reinterpret_cast<const unsigned char*>(src), dst, n);
  else
    std::memcpy(dst, src, 4 * n);
}

void bytesToFloats(const unsigned char* src, float* dst, size_t n) {
  for (size_t c = 0; c < n; ++c) dst[c] = src[c];
}

void int16ToFloats(const unsigned char* src, float* dst, size_t n, bool swap) {
  if (!swap) {
    for (size_t c = 0; c < n; ++c) {
      int16_t v;
      std::memcpy(&v, src + 2 * c, 2);
      dst[c] = v;
    }
  } else {
    for (size_t c = 0; c < n; ++c) {
      uint16_t v;
      std::memcpy(&v, src + 2 * c, 2);
      dst[c] = static_cast<int16_t>(swap16(v));
    }
  }
}

void wordsToFloats(const unsigned char* src, float* dst, size_t n, bool swap) {
  if (swap)
    reverseWords(src, reinterpret_cast<unsigned char*>(dst), n);
  else
    std::memcpy(dst, src, 4 * n);
}
