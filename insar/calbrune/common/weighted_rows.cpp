#include "insar/calbrune/common/weighted_rows.h"

#include <cstddef>

// Four rows a sweep, so that a sum is loaded and stored once for four
// terms. The AVX clone has no fused multiply-add, so it rounds as the
// baseline one does.
__attribute__((target_clones("avx", "default"))) void AccumulateWeightedRows(
    const double* rows, int count, int length, const double* weight, int weight_stride, double* sum) {
  for (int c = 0; c < length; ++c) sum[c] = 0.0;
  const std::ptrdiff_t n = length;
  int r = 0;
  for (; r + 4 <= count; r += 4) {
    const double* a = rows + r * n;
    const double* b = a + n;
    const double* c2 = b + n;
    const double* d = c2 + n;
    const double wa = weight[r * weight_stride], wb = weight[(r + 1) * weight_stride];
    const double wc = weight[(r + 2) * weight_stride], wd = weight[(r + 3) * weight_stride];
    for (int c = 0; c < length; ++c) sum[c] = (((sum[c] + a[c] * wa) + b[c] * wb) + c2[c] * wc) + d[c] * wd;
  }
  for (; r < count; ++r) {
    const double* a = rows + r * n;
    const double wa = weight[r * weight_stride];
    for (int c = 0; c < length; ++c) sum[c] += a[c] * wa;
  }
}
