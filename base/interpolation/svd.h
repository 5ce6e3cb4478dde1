// Singular value decomposition of a row-pointer matrix addressed from 1
// (a[row][column]) over Eigen's JacobiSVD, and the back-substitution that
// solves a least-squares system with it. SVDFIT decomposes its design
// matrices with these, and so does every caller of dsvdcmp/dsvdsolve:
//
//     double** u = design.GetNumRecMatrix(1, 1);   // m rows, n columns
//     dsvdcmp(u, m, n, w, v);                     // u <- U, w <- singular values
//     dsvdsolve(u, w, v, m, n, b, x);             // x = V diag(1/w) U^T b
//
// One-sided Jacobi rotations give every singular value to a relative
// accuracy of a few units of the last place of the largest; a system with
// n columns is solved in O(m n^2). A matrix holding a NaN or an infinity has
// no decomposition: the failure text is logged at ALARM and ERROR_ALGORITHM
// thrown for main's error end (nothing exits from here).
#pragma once

#include <cmath>

#include <Eigen/Dense>

#include "base/interpolation/interpolation.h"

// sqrt(a^2 + b^2) without destructive overflow or underflow.
template <class T>
T Hypotenuse(T a, T b) {
  T big = std::fabs(a);
  T small = std::fabs(b);
  if (big > small) {
    T ratio = small / big;
    return big * std::sqrt(1 + ratio * ratio);
  }
  if (small == 0) {
    return 0;
  }
  T ratio = big / small;
  return small * std::sqrt(1 + ratio * ratio);
}

// Single precision: the root and the product with the larger magnitude in
// double.
template <>
inline float Hypotenuse<float>(float a, float b) {
  float big = std::fabs(a);
  float small = std::fabs(b);
  if (big > small) {
    float ratio = small / big;
    return static_cast<float>(big * std::sqrt(1.0 + ratio * ratio));
  }
  if (small == 0) {
    return 0;
  }
  float ratio = big / small;
  return static_cast<float>(small * std::sqrt(1.0 + ratio * ratio));
}

// The work space of repeated decompositions of one size; kept by its owner
// so that fits of the same size allocate nothing.
template <class T>
struct SVD_WORK {
  typedef Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> EigenMatrix;
  EigenMatrix matrix;
  Eigen::JacobiSVD<EigenMatrix> decomposition;
};

// a (rows x columns, from 1) = U diag(w) V^T in place: a receives U, w[1..
// columns] the singular values (all >= 0; nothing relies on their order), v
// the matrix V (not its transpose). With more columns than rows the missing
// singular values are 0 and their columns of U are 0.
template <class T>
void SvdDecompose(T** a, long rows, long columns, T* w, T** v, SVD_WORK<T>& work,
                  const char* failure_text) {
  if (columns <= 0) {
    return;
  }
  if (rows <= 0) {
    for (long j = 1; j <= columns; ++j) {
      w[j] = 0;
      for (long k = 1; k <= columns; ++k) {
        v[j][k] = j == k ? 1 : 0;
      }
    }
    return;
  }
  if (work.matrix.rows() != rows || work.matrix.cols() != columns) {
    work.matrix.resize(rows, columns);
  }
  for (long i = 0; i < rows; ++i) {
    for (long j = 0; j < columns; ++j) {
      work.matrix(i, j) = a[i + 1][j + 1];
    }
  }
  work.decomposition.compute(work.matrix, Eigen::ComputeThinU | Eigen::ComputeFullV);
  if (work.decomposition.info() != Eigen::Success) {
    interpolation_detail::NumericFailure(failure_text);
  }
  const auto& su = work.decomposition.matrixU();
  const auto& sv = work.decomposition.matrixV();
  const auto& values = work.decomposition.singularValues();
  long k_count = values.size();  // min(rows, columns)
  for (long j = 0; j < columns; ++j) {
    w[j + 1] = j < k_count ? values(j) : T(0);
    for (long i = 0; i < rows; ++i) {
      a[i + 1][j + 1] = j < k_count ? su(i, j) : T(0);
    }
    for (long i = 0; i < columns; ++i) {
      v[i + 1][j + 1] = sv(i, j);
    }
  }
}

// x[1..columns] = V diag(1/w) U^T b, with 1/w taken as 0 where w is exactly
// 0; t[1..columns] is the caller's scratch.
template <class T>
void SvdBackSubstitute(T** u, const T* w, T** v, long rows, long columns, const T* b, T* x, T* t) {
  for (long j = 1; j <= columns; ++j) {
    T s = 0;
    if (w[j] != 0) {
      for (long i = 1; i <= rows; ++i) {
        s += u[i][j] * b[i];
      }
      s /= w[j];
    }
    t[j] = s;
  }
  for (long j = 1; j <= columns; ++j) {
    T s = 0;
    for (long k = 1; k <= columns; ++k) {
      s += v[j][k] * t[k];
    }
    x[j] = s;
  }
}

// The double forms under the names of the numeric routines: u is m x n,
// w and x have n elements, v is n x n, b has m, all from 1. dsvdcmp fails
// with "no convergence in 30 dsvdcmp iterations" (ERROR_ALGORITHM).
void dsvdcmp(double** u, int m, int n, double* w, double** v);
void dsvdsolve(double** u, const double* w, double** v, int m, int n, const double* b, double* x);
double dhypot(double a, double b);
