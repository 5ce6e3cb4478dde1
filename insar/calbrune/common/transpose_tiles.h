// TransposeByTiles: to[i h + j] = from[j w + i] for a row-major matrix of h
// rows of w values, the copy a separable surface interpolation reads by
// columns.
//
//     TransposeByTiles<32>(surface, w, h, by_columns);
//
// Tiles of tile x tile values keep both sides in the first-level cache:
// 32 for doubles, 16 for complex doubles.
#pragma once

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
