// Kernel weights and tables against the closed forms of the two cubic
// convolution kernels.
#include <gtest/gtest.h>

#include "insar/geocode/geocoder.h"

namespace {

// Float rounding of cubic polynomials of arguments up to 3: a few 1e-7.
const double kRounding = 1e-6;

TEST(KernelWeight, ZerosAndHalfPixelWeights) {
  EXPECT_NEAR(KernelWeight(4, 1.0f), 0.0, kRounding);
  EXPECT_NEAR(KernelWeight(4, 2.0f), 0.0, kRounding);
  EXPECT_NEAR(KernelWeight(6, 3.0f), 0.0, kRounding);
  EXPECT_FLOAT_EQ(KernelWeight(4, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(KernelWeight(6, 0.0f), 1.0f);
  EXPECT_EQ(KernelWeight(4, 2.5f), 0.0f);
  EXPECT_EQ(KernelWeight(6, -3.5f), 0.0f);
  // Taps at distances 1.5, 0.5, 0.5, 1.5: -27/8 + 45/4 - 12 + 4 and
  // 1/8 - 1/2 + 1.
  const float expected[4] = {-0.125f, 0.625f, 0.625f, -0.125f};
  for (int l = 0; l < 4; ++l) EXPECT_NEAR(KernelWeight(4, l - 0.5f - 2 + 1), expected[l], kRounding) << l;
  EXPECT_FLOAT_EQ(KernelWeight2D(4, 0.5f, 1.5f), 0.625f * -0.125f);
}

TEST(KernelWeight, OtherSizesAreRefused) { EXPECT_THROW(KernelWeight(5, 0.5f), ERROR_PARAMETER); }

TEST(KernelTable, UnitTapAtZeroOffsetAndWeightsSummingToOne) {
  for (int n : {4, 6}) {
    SCOPED_TRACE(n);
    KERNEL_TABLE table;
    CreateKernelTable(table, n);
    for (int l = 0; l < n; ++l)
      for (int k = 0; k < n; ++k)
        EXPECT_NEAR(table.rows[0][0][l][k], l == n / 2 - 1 && k == n / 2 - 1 ? 1.0 : 0.0, kRounding) << l << k;
    for (int i : {0, 1, 37, 64, 127})
      for (int j : {0, 5, 64, 100, 127}) {
        float** w = table.rows[i][j];
        double all = 0;
        for (int k = 0; k < n; ++k) {
          double column = 0;
          for (int l = 0; l < n; ++l) column += w[l][k];
          // Separable: a column sums to the sample weight of k.
          EXPECT_NEAR(column, KernelWeight(n, static_cast<float>(k - j / 128.0f - n / 2.0 + 1)), 4 * kRounding);
          all += column;
        }
        EXPECT_NEAR(all, 1.0, 4 * kRounding) << i << " " << j;
      }
    // Line offset 64/128 = 0.5: the matrix is the product of the weights.
    EXPECT_NEAR(table.rows[64][0][n / 2 - 1][n / 2 - 1], KernelWeight(n, -0.5f), kRounding);
  }
}

// The table's entry as the weights were first made, one two-dimensional
// weight per tap of every matrix.
float ReferenceEntry(int n, int i, int j, int l, int k) {
  const float step = 1.0f / 128.0f;
  const double centre = n / 2.0;
  const float b = static_cast<float>(static_cast<float>(k - j * step) - centre + 1.0);
  const float a = static_cast<float>(static_cast<float>(l - i * step) - centre + 1.0);
  return KernelWeight2D(n, a, b);
}

TEST(KernelTable, EveryEntryAsTheTwoDimensionalWeight) {
  for (int n : {4, 6}) {
    SCOPED_TRACE(n);
    KERNEL_TABLE table;
    CreateKernelTable(table, n);
    int differing = 0;
    for (int i = 0; i < 128; ++i)
      for (int j = 0; j < 128; ++j)
        for (int l = 0; l < n; ++l)
          for (int k = 0; k < n; ++k) differing += table.rows[i][j][l][k] != ReferenceEntry(n, i, j, l, k);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
