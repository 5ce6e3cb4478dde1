// TransposeByTiles: to[i h + j] = from[j w + i] for a row-major matrix of h
// rows of w values, the copy a separable surface interpolation reads by
// columns.
//
//     TransposeByTiles<32>(surface, w, h, by_columns);
//
// Tiles of tile x tile values keep both sides in the first-level cache:
// 32 for doubles, 16 for complex doubles.
//
// Transpose4x4Avx2: a 4 x 4 block of 8-byte values (complex floats) from
// four runs from_stride apart to four runs to_stride apart, through
// registers (the values only moved); for callers built for AVX2 only.
// Transpose4x4RowsAvx2: the same between runs given each by its own
// pointer (rows of a matrix held by row pointers).
//
// Transpose4x4InRegisters: the same for four rows of doubles held in
// registers, r[k] becoming column k.
#pragma once

#include <immintrin.h>

#include <cstddef>

template <int kTile, class E>
inline void TransposeByTiles(const E* from, int w, int h, E* to) {
  for (int j0 = 0; j0 < h; j0 += kTile)
    for (int i0 = 0; i0 < w; i0 += kTile) {
      const int j1 = j0 + kTile < h ? j0 + kTile : h, i1 = i0 + kTile < w ? i0 + kTile : w;
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
          to[static_cast<std::ptrdiff_t>(i) * h + j] = from[static_cast<std::ptrdiff_t>(j) * w + i];
    }
}

__attribute__((target("avx2"), always_inline)) inline void Transpose4x4InRegisters(__m256d r[4]) {
  const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
  const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
  r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

template <class E>
__attribute__((target("avx2"), always_inline)) inline void Transpose4x4RowsAvx2(const E* const* from,
                                                                               E* const* to) {
  static_assert(sizeof(E) == 8, "values of 8 bytes");
  __m256d r[4];
  for (int k = 0; k < 4; ++k) r[k] = _mm256_loadu_pd(reinterpret_cast<const double*>(from[k]));
  Transpose4x4InRegisters(r);
  for (int k = 0; k < 4; ++k) _mm256_storeu_pd(reinterpret_cast<double*>(to[k]), r[k]);
}

template <class E>
__attribute__((target("avx2"), always_inline)) inline void Transpose4x4Avx2(const E* from,
                                                                           std::ptrdiff_t from_stride, E* to,
                                                                           std::ptrdiff_t to_stride) {
  static_assert(sizeof(E) == 8, "values of 8 bytes");
  const E* const from_rows[4] = {from, from + from_stride, from + 2 * from_stride, from + 3 * from_stride};
  E* const to_rows[4] = {to, to + to_stride, to + 2 * to_stride, to + 3 * to_stride};
  Transpose4x4RowsAvx2(from_rows, to_rows);
}
