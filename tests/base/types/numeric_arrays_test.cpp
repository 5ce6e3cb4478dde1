/*
 * Checks the allocators for vectors, matrices and tensors whose indices run from a chosen lower
 * bound to an inclusive upper bound. The pointers returned are shifted by the lower bound, so each
 * free call is given the same bounds as the allocation. Differences between element addresses show
 * that the storage is contiguous, and the last test covers the error exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/types/numeric_arrays.h"

TEST(NumericArrays, VectorsIndexFromTheirLowerBound) {
  float* v = vector(1, 3);
  for (long i = 1; i <= 3; ++i) v[i] = static_cast<float>(i);
  EXPECT_EQ(&v[3] - &v[1], 2);
  free_vector(v, 1, 3);

  double* zero = dvector(0, 0);
  zero[0] = 1.5;
  EXPECT_EQ(zero[0], 1.5);
  free_dvector(zero, 0, 0);

  int* empty = ivector(5, 4);  // empty range: only the spare element
  free_ivector(empty, 5, 4);

  // A negative lower bound works the same way: -2..2 has five elements.
  unsigned char* c = cvector(-2, 2);
  unsigned long* l = lvector(10, 12);
  c[-2] = 1;
  c[2] = 2;
  l[12] = 99;
  EXPECT_EQ(l[12], 99u);
  free_cvector(c, -2, 2);
  free_lvector(l, 10, 12);
}

TEST(NumericArrays, MatricesAreRowMajorAndContiguous) {
  float** m = matrix(1, 2, 1, 3);
  EXPECT_EQ(&m[2][1] - &m[1][1], 3);  // fourth element after the spare one
  EXPECT_EQ(&m[2][1] - &m[1][3], 1);  // neighbours
  for (long i = 1; i <= 2; ++i)
    for (long j = 1; j <= 3; ++j) m[i][j] = static_cast<float>(10 * i + j);

  // Row 2, columns 2..3 of m, renumbered from [1][1], so b[1][1] is m[2][2]. The elements are
  // shared: freeing b leaves them readable through m.
  float** b = submatrix(m, 2, 2, 2, 3, 1, 1);
  EXPECT_EQ(b[1][1], 22.0f);
  EXPECT_EQ(b[1][2], 23.0f);
  free_submatrix(b, 1, 1, 1, 2);
  EXPECT_EQ(m[2][2], 22.0f);
  free_matrix(m, 1, 2, 1, 3);

  double** d = dmatrix(0, 1, -1, 0);
  d[1][0] = 4.0;
  // Rows are two wide (columns -1..0), so one row and one column further is 2 + 1 = 3.
  EXPECT_EQ(&d[1][0] - &d[0][-1], 3);
  free_dmatrix(d, 0, 1, -1, 0);
  int** im = imatrix(3, 3, 3, 3);
  im[3][3] = 7;
  free_imatrix(im, 3, 3, 3, 3);

  float flat[6] = {0, 1, 2, 3, 4, 5};
  // Only the row pointers are new; the elements stay in flat, where view[2][1] is flat[3].
  float** view = convert_matrix(flat, 1, 2, 1, 3);
  EXPECT_EQ(view[2][1], 3.0f);
  EXPECT_EQ(view[1][3], 2.0f);
  free_convert_matrix(view, 1, 2, 1, 3);
}

TEST(NumericArrays, TensorsAreContiguousInTheLastIndex) {
  float*** t = f3tensor(1, 2, 1, 2, 1, 2);
  EXPECT_EQ(&t[1][2][1] - &t[1][1][2], 1);
  EXPECT_EQ(&t[2][1][1] - &t[1][2][2], 1);
  // One step in each index of a 2 x 2 x 2 block is 4 + 2 + 1 = 7.
  EXPECT_EQ(&t[2][2][2] - &t[1][1][1], 7);
  t[2][2][2] = 8.0f;
  free_f3tensor(t, 1, 2, 1, 2, 1, 2);
}

TEST(NumericArraysDeathTest, FailedAllocationEndsTheProgram) {
  const char* expected =
      "Numerical Recipes run-time error\\.\\.\\.\nallocation failure in dvector\\(\\)\n"
      "\\.\\.\\.now exiting to system\\.\\.\\.\n$";
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. About
  // 2^60 doubles need 2^63 bytes, which no allocation can supply.
  EXPECT_EXIT(dvector(0, 1L << 60), testing::ExitedWithCode(1), expected);
  // Two row pointers are obtained and the element block fails, hence "failure 2"; the tensor below
  // already fails on its 2^50 first-level pointers.
  EXPECT_EXIT(matrix(1, 2, 1, 1L << 60), testing::ExitedWithCode(1), "allocation failure 2 in matrix\\(\\)");
  EXPECT_EXIT(f3tensor(1, 1L << 50, 1, 1, 1, 1), testing::ExitedWithCode(1), "allocation failure 1 in f3tensor\\(\\)");
  EXPECT_EXIT(numerics_error("singular matrix"), testing::ExitedWithCode(1),
              "Numerical Recipes run-time error\\.\\.\\.\nsingular matrix\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
  // The interpolation and orbit code calls it by its older name.
  EXPECT_EXIT(nrutil_error("too small"), testing::ExitedWithCode(1),
              "Numerical Recipes run-time error\\.\\.\\.\ntoo small\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}
