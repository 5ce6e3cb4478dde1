/*
 * Checks MATRIX from creation to multiplication, mostly by reading its public block and its list
 * of row links. Elements lie row by row in data, so row r and column c, counted from zero, are at
 * r * Width() + c whatever the index ranges are. Row pointer vectors are kept in row_links and
 * point into that block, which is why the tests watch when assignment, Resize and Free keep or
 * drop the block and the links.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/text.h"

namespace {

// Columns first_col..first_col+w-1, rows first_row..first_row+h-1.
template <class T>
MATRIX<T> Shaped(int first_col, int first_row, int w, int h) {
  MATRIX<T> m;
  // Both corners are inclusive, so w = 0 gives a last column of first_col - 1, which Create
  // accepts as an empty range.
  EXPECT_EQ(m.Create(POINT<int>(first_col, first_row), POINT<int>(first_col + w - 1, first_row + h - 1)), 0);
  return m;
}

}  // namespace

TEST(Matrix, CreateResultsAndStoredRanges) {
  MATRIX<int> zero_width;
  // Columns 5..4 give 4 - 5 + 1 = 0, which is allowed; rows 0..3 give 4.
  EXPECT_EQ(zero_width.Create(POINT<int>(5, 0), POINT<int>(4, 3)), 0);
  EXPECT_EQ(zero_width.Width(), 0);
  EXPECT_EQ(zero_width.Height(), 4);

  MATRIX<int> bad_columns;
  // Columns 5..3 have size -1 and give result 3. The rows 0..-9 are invalid too, but the columns
  // decide the result.
  EXPECT_EQ(bad_columns.Create(POINT<int>(5, 0), POINT<int>(3, -9)), 3);
  EXPECT_EQ(bad_columns.GetColumnRange().first, 5);
  EXPECT_EQ(bad_columns.GetColumnRange().size, -1);
  EXPECT_EQ(bad_columns.data, nullptr);

  MATRIX<int> bad_rows;
  // Result 4 stands for the rows: 7..5 has size -1. The ranges stay stored after the failure, here
  // with the valid width of 3.
  EXPECT_EQ(bad_rows.Create(POINT<int>(0, 7), POINT<int>(2, 5)), 4);
  EXPECT_EQ(bad_rows.Width(), 3);
  EXPECT_EQ(bad_rows.GetRowRange().first, 7);
  EXPECT_EQ(bad_rows.Height(), -1);

  MATRIX<double> m(POINT<int>(-2, 3), POINT<int>(1, 4));
  EXPECT_EQ(m.Width(), 4);
  EXPECT_EQ(m.Height(), 2);
  // The block starts on a 32-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.data) % 32, 0u);
}

TEST(Matrix, RowPointerMatricesAddressTheRowMajorBlock) {
  MATRIX<int> m = Shaped<int>(3, -1, 4, 3);
  for (int k = 0; k < 12; ++k) m.data[k] = k;
  // The arguments are first column, then first row, but the result is indexed [row][column]. With
  // own, the first element is own[-1][3]; with one_based it is one_based[1][1].
  int** own = m.GetNumRecMatrix(3, -1);
  int** one_based = m.GetNumRecMatrix(1, 1);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(one_based, nullptr);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(own[-1 + i][3 + j], i * 4 + j);
      EXPECT_EQ(one_based[1 + i][1 + j], i * 4 + j);
    }
  }
  // One link per column origin, because the origin is built into the row pointers themselves.
  EXPECT_EQ(m.row_links.GetSize(), 2);
  EXPECT_EQ(m.row_links[0].origin, 3);
  EXPECT_EQ(m.row_links[1].origin, 1);

  // Same column origin, other first row: the cached vector, shifted.
  int** zero_row = m.GetNumRecMatrix(3, 0);
  // The first row is taken off the vector's address: own is the vector + 1 (row -1), zero_row the
  // vector + 0. Row 2 and column 6 are then the last element, 2 * 4 + 3 = 11.
  EXPECT_EQ(zero_row, own - 1);
  EXPECT_EQ(m.row_links.GetSize(), 2);
  EXPECT_EQ(zero_row[2][6], 11);
}

TEST(Matrix, PointerVectorForEveryRequestAndEmptyHeight) {
  MATRIX<float> m = Shaped<float>(0, 0, 2, 2);
  float** a = m.GetPointerVector(0);
  float** b = m.GetPointerVector(0);
  // Unlike GetNumRecMatrix, this call does not reuse a vector with the same origin; two requests
  // leave two links.
  EXPECT_NE(a, b);
  EXPECT_EQ(m.row_links.GetSize(), 2);
  EXPECT_EQ(a[1], m.data + 2);

  MATRIX<float> flat = Shaped<float>(0, 0, 5, 0);
  // A height of 0 still yields a vector that is not null and is recorded as a link.
  float** empty = flat.GetPointerVector(0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(flat.row_links.GetSize(), 1);
}

TEST(Matrix, AssignmentKeepsOrDiscardsRowPointers) {
  MATRIX<double> m = Shaped<double>(1, 1, 2, 2);
  double** rows = m.GetNumRecMatrix(1, 1);
  MATRIX<double> same = Shaped<double>(1, 1, 2, 2);
  for (int k = 0; k < 4; ++k) same.data[k] = 10 + k;
  // Equal ranges let the values be copied into the existing block, so pointers handed out earlier
  // stay valid; rows[2][2] is data[3] = 10 + 3.
  m = same;
  EXPECT_EQ(m.row_links.GetSize(), 1);
  EXPECT_EQ(rows[2][2], 13);  // the old row pointers show the new values

  MATRIX<double> other = Shaped<double>(0, 0, 3, 1);
  // A different shape drops the links, so rows must not be used from here on.
  m = other;
  EXPECT_EQ(m.row_links.GetSize(), 0);
  EXPECT_EQ(m.Width(), 3);
  EXPECT_EQ(m.Height(), 1);
  EXPECT_EQ(m.GetColumnRange().first, 0);

  // A copy gets its own block and starts without row links.
  MATRIX<double> copy(same);
  EXPECT_NE(copy.data, same.data);
  EXPECT_EQ(copy.row_links.GetSize(), 0);
  EXPECT_EQ(copy.data[3], 13);
}

TEST(Matrix, FreeAndResize) {
  MATRIX<int> empty;
  empty.Free();
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.Width(), 0);

  // Width 0 and height 3 hold no elements, yet data is not null, so Free has both a block and a
  // link to release. It also resets the ranges to zero.
  MATRIX<int> no_columns = Shaped<int>(4, 4, 0, 3);
  ASSERT_NE(no_columns.data, nullptr);
  no_columns.GetPointerVector(4);
  no_columns.Free();
  EXPECT_EQ(no_columns.data, nullptr);
  EXPECT_EQ(no_columns.row_links.GetSize(), 0);
  EXPECT_EQ(no_columns.row_links.data, nullptr);
  EXPECT_EQ(no_columns.Height(), 0);
  EXPECT_EQ(no_columns.GetRowRange().first, 0);

  MATRIX<STRING> texts = Shaped<STRING>(0, 0, 2, 2);
  texts.data[0] = "kept";
  STRING* block = texts.data;
  // The same ranges leave block and contents alone; one more column below makes fresh, empty
  // strings.
  EXPECT_EQ(texts.Resize(POINT<int>(0, 0), POINT<int>(1, 1)), 0);
  EXPECT_EQ(texts.data, block);
  EXPECT_STREQ(texts.data[0].data, "kept");
  EXPECT_EQ(texts.Resize(POINT<int>(0, 0), POINT<int>(2, 1)), 0);
  EXPECT_EQ(texts.Width(), 3);
  EXPECT_STREQ(texts.data[0].data, "");  // contents are not carried over
}

TEST(Matrix, StringAndComplexElements) {
  MATRIX<STRING> source = Shaped<STRING>(1, 5, 3, 2);
  for (int k = 0; k < 6; ++k) source.data[k] = std::to_string(k).c_str();
  MATRIX<STRING> copy;
  copy = source;
  EXPECT_EQ(copy.GetColumnRange().first, 1);
  EXPECT_EQ(copy.GetRowRange().first, 5);
  // Changed after the assignment to show that the copy owns its texts.
  source.data[0] = "changed";
  for (int k = 0; k < 6; ++k) EXPECT_EQ(std::string(copy.data[k].data), std::to_string(k));

  MATRIX<COMPLEX<double> > c = Shaped<COMPLEX<double> >(0, 0, 2, 3);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(c.data[k].re, 0.0);
    EXPECT_EQ(c.data[k].im, 0.0);
  }
}

namespace {

// The product element by element, in long double, as an independent
// reference for MatMult.
template <class T>
long double NaiveProduct(const MATRIX<T>& a, const MATRIX<T>& b, int j, int i) {
  // j is the zero-based row of a and i the zero-based column of b, independent of the index
  // ranges.
  long double sum = 0;
  for (int k = 0; k < a.Width(); ++k)
    sum += static_cast<long double>(a.data[j * a.Width() + k]) * b.data[k * b.Width() + i];
  return sum;
}

}  // namespace

TEST(Matrix, MatMultOfNumbersTakesTheOperandsRanges) {
  MATRIX<double> a = Shaped<double>(-2, 5, 4, 3);  // 3 rows x 4 columns
  MATRIX<double> b = Shaped<double>(7, -1, 5, 4);  // 4 rows x 5 columns
  for (int k = 0; k < 12; ++k) a.data[k] = 0.5 * k - 2.25;
  for (int k = 0; k < 20; ++k) b.data[k] = 1.0 / (k + 1) - 0.125 * (k % 3);
  MATRIX<double> c;
  // 3 x 4 times 4 x 5 gives 3 x 5. The rows take their range from a (first 5) and the columns from
  // b (first 7); the inner ranges, -2..1 and -1..2, need to agree in size but not in origin.
  c.MatMult(a, b);
  ASSERT_EQ(c.Height(), 3);
  ASSERT_EQ(c.Width(), 5);
  EXPECT_EQ(c.GetColumnRange().first, 7);
  EXPECT_EQ(c.GetRowRange().first, 5);
  // Four products of numbers below 10: a different summation order would
  // differ by a few units of 1e-15 at most.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(c.data[j * 5 + i], static_cast<double>(NaiveProduct(a, b, j, i)), 1e-14);

  // A result of the right shape keeps its block.
  double* block = c.data;
  c.MatMult(a, b);
  EXPECT_EQ(c.data, block);
}

TEST(Matrix, MatMultIntoAColumnSumsInIncreasingK) {
  MATRIX<double> a = Shaped<double>(0, 0, 7, 6);  // 6 rows: a block of 4 and 2 more
  MATRIX<double> b = Shaped<double>(0, 0, 1, 7);
  // Values of both signs with inexact fractions make rounding depend on the order of summation, so
  // the exact comparison below can notice a changed order.
  for (int k = 0; k < 42; ++k) a.data[k] = std::sin(1.3 * k) * 1e3;
  for (int k = 0; k < 7; ++k) b.data[k] = 1.0 / (3 + k);
  MATRIX<double> c;
  c.MatMult(a, b);
  ASSERT_EQ(c.Height(), 6);
  for (int j = 0; j < 6; ++j) {
    double sum = 0;
    for (int k = 0; k < 7; ++k) sum += a.data[j * 7 + k] * b.data[k];
    EXPECT_EQ(c.data[j], sum) << j;  // the same order gives the same bits
  }
}

TEST(Matrix, MatMultOfComplexElements) {
  MATRIX<COMPLEX<double> > a = Shaped<COMPLEX<double> >(0, 0, 2, 2);
  MATRIX<COMPLEX<double> > b = Shaped<COMPLEX<double> >(0, 0, 1, 2);
  a.data[0] = COMPLEX<double>(1, 2);
  a.data[1] = COMPLEX<double>(0, -1);
  a.data[2] = COMPLEX<double>(3, 0);
  a.data[3] = COMPLEX<double>(-2, 0.5);
  b.data[0] = COMPLEX<double>(2, -1);
  b.data[1] = COMPLEX<double>(1, 1);
  MATRIX<COMPLEX<double> > c;
  c.MatMult(a, b);
  ASSERT_EQ(c.Height(), 2);
  ASSERT_EQ(c.Width(), 1);
  // (1+2i)(2-i) + (-i)(1+i) = 4+3i + 1-i; 3(2-i) + (-2+0.5i)(1+i) = 6-3i - 2.5-1.5i.
  EXPECT_DOUBLE_EQ(c.data[0].re, 5);
  EXPECT_DOUBLE_EQ(c.data[0].im, 2);
  EXPECT_DOUBLE_EQ(c.data[1].re, 3.5);
  EXPECT_DOUBLE_EQ(c.data[1].im, -4.5);
}

TEST(Matrix, MatMultRefusesMismatchedOperandsAndChangesNothing) {
  MATRIX<double> a = Shaped<double>(0, 0, 3, 2);
  MATRIX<double> b = Shaped<double>(0, 0, 2, 2);
  // Starts as 1 x 1 although a has 2 rows and b has 2 columns, so a resize made before the operand
  // check would show in the block or the width.
  MATRIX<double> c = Shaped<double>(0, 0, 1, 1);
  c.data[0] = 42;
  double* block = c.data;
  try {
    c.MatMult(a, b);
    FAIL() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "MATRIX::MatMult(): a.Width() != b.Height()");
  }
  EXPECT_EQ(c.data, block);
  EXPECT_EQ(c.data[0], 42);
  EXPECT_EQ(c.Width(), 1);
}
