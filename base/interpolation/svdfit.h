// SVDFIT: weighted linear least-squares fit of a combination of basis
// functions by singular value decomposition of the weighted design matrix.
// Singular values below a fixed fraction of the largest are set to zero
// before the solution is formed, so rank-deficient data give the
// smallest-norm solution over the retained directions instead of an error.
//
// Vectors and matrices here are addressed from 1 (m[row][column]).
#pragma once

#include <cmath>

#include "base/interpolation/interpolation.h"
#include "base/interpolation/svd.h"
#include "base/types/array.h"
#include "base/types/matrix.h"

// Powers x^0 .. x^(m-1).
template <class T>
class POLYNOM_FUNCTION {
public:
  void operator()(T x, T* basis, int m) const {
    if (m < 1) {
      return;
    }
    basis[1] = 1;
    for (int j = 2; j <= m; ++j) {
      basis[j] = x * basis[j - 1];
    }
  }
};

// Chebyshev polynomials of the first kind T_0(x) .. T_(m-1)(x); mapping the
// data onto [-1, 1] is the caller's.
template <class T>
class CHEBY_POLY_FUNCTION {
public:
  void operator()(T x, T* basis, int m) const {
    if (m < 1) {
      return;
    }
    basis[1] = 1;
    if (m >= 2) {
      basis[2] = x;
    }
    for (int j = 3; j <= m; ++j) {
      basis[j] = 2 * x * basis[j - 1] - basis[j - 2];
    }
  }
};

namespace interpolation_detail {

// Singular values below this fraction of the largest count as zero.
template <class T>
struct SvdThreshold;
template <>
struct SvdThreshold<float> {
  static float Value() { return 1e-5f; }
};
template <>
struct SvdThreshold<double> {
  static double Value() { return 1e-14; }
};
template <>
struct SvdThreshold<long double> {
  static long double Value() { return static_cast<long double>(1e-32); }
};

// Residuals above the square root of the largest double end the chi^2 sum
// of the reporting fit.
constexpr double kHugeResidual = 1.3407807929942596e154;

}  // namespace interpolation_detail

template <class T, class F>
class SVDFIT {
public:
  typedef Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> EigenMatrix;

  int row_count;
  int column_count;
  VECTOR<T> w;           // singular values, 1..column_count
  T* w_base;             // w_base[1] is the first singular value
  MATRIX<T> u;           // design matrix, then U: rows 1..row_count, columns 1..column_count
  T** u_rows;
  MATRIX<T> v;           // V (not its transpose), column_count x column_count
  T** v_rows;
  VECTOR<T> weighted_y;  // y_i / sigma_i of the last fit
  VECTOR<T> basis;       // the basis values at one abscissa
  VECTOR<T> superdiagonal;
  VECTOR<T> solution_work;
  F function;

  SVDFIT() : row_count(0), column_count(0), w_base(nullptr), u_rows(nullptr), v_rows(nullptr) {}
  SVDFIT(const SVDFIT&) = delete;
  SVDFIT& operator=(const SVDFIT&) = delete;
  virtual ~SVDFIT() {}

  // Sizes the decomposition for rows x columns; nothing happens when both
  // are unchanged.
  virtual void SetDimensions(int rows, int columns) {
    if (rows == row_count && columns == column_count && (u_rows != nullptr || rows == 0 || columns == 0)) {
      return;
    }
    if (w.Resize(RANGE<int>(1, columns)) != 0 ||
        u.Resize(POINT<int>(1, 1), POINT<int>(columns, rows)) != 0 ||
        v.Resize(POINT<int>(1, 1), POINT<int>(columns, columns)) != 0) {
      throw ERROR_NO_MEMORY();
    }
    w_base = w.GetPointer(1);
    u_rows = rows > 0 && columns > 0 ? interpolation_detail_rows(u) : nullptr;
    v_rows = columns > 0 ? interpolation_detail_rows(v) : nullptr;
    row_count = rows;
    column_count = columns;
    // Work space of the decomposition, kept for fits of the same size.
    work.matrix.resize(rows, columns);
  }

  // The reporting fit: its chi^2 sum stops at a residual too large to square.
  virtual void Fit(const T* x, const T* y, const T* sigma, unsigned int n, T* coefficients, unsigned int m,
                   T* chi2) {
    Solve(x, y, sigma, n, coefficients, m, chi2, true);
  }

  virtual void FitWhole(const T* x, const T* y, const T* sigma, unsigned int n, T* coefficients, unsigned int m,
                        T* chi2) {
    Solve(x, y, sigma, n, coefficients, m, chi2, false);
  }

  // a (rows x columns) = U diag(w) V^T in place: a receives U, w[1..columns]
  // the singular values, v the matrix V. Values stay unsorted in the sense
  // that nothing relies on their order.
  void svdcmp(T** a, unsigned long rows, unsigned long columns, T* wv, T** vv) {
    SvdDecompose(a, static_cast<long>(rows), static_cast<long>(columns), wv, vv, work,
                 "no convergence in 30 svdcmp iterations");
  }

  // x[1..columns] = V diag(1/w) U^T b, with 1/w taken as 0 where w is 0.
  void BackSubstitute(T** uu, const T* wv, T** vv, int rows, int columns, const T* b, T* x) {
    if (solution_work.GetFirst() != 1 || solution_work.GetSize() != columns) {
      if (solution_work.Resize(RANGE<int>(1, columns)) != 0) {
        throw ERROR_NO_MEMORY();
      }
    }
    SvdBackSubstitute(uu, wv, vv, rows, columns, b, x, solution_work.GetPointer(1));
  }

private:
  static T** interpolation_detail_rows(MATRIX<T>& matrix) {
    T** rows = matrix.GetNumRecMatrix(1, 1);
    if (rows == nullptr) {
      throw ERROR_NO_MEMORY();
    }
    return rows;
  }

  static void Ensure(VECTOR<T>& vector, int size) {
    if (vector.GetFirst() != 1 || vector.GetSize() != size || (size > 0 && vector.data == nullptr)) {
      if (vector.Resize(RANGE<int>(1, size)) != 0) {
        throw ERROR_NO_MEMORY();
      }
    }
  }

  void Solve(const T* x, const T* y, const T* sigma, unsigned int n_count, T* coefficients, unsigned int m_count,
             T* chi2, bool stop_at_huge) {
    int n = static_cast<int>(n_count);
    int m = static_cast<int>(m_count);
    Ensure(weighted_y, n);
    Ensure(basis, m);
    T* yw = weighted_y.GetPointer(1);
    T* bv = basis.GetPointer(1);
    for (int i = 1; i <= n; ++i) {
      function(x[i], bv, m);
      T t = 1 / sigma[i];
      for (int j = 1; j <= m; ++j) {
        u_rows[i][j] = bv[j] * t;
      }
      yw[i] = y[i] * t;
    }
    if (m >= 1) {
      svdcmp(u_rows, static_cast<unsigned long>(n), static_cast<unsigned long>(m), w_base, v_rows);
      T w_max = 0;
      for (int j = 1; j <= m; ++j) {
        if (w_base[j] > w_max) {
          w_max = w_base[j];
        }
      }
      T threshold = interpolation_detail::SvdThreshold<T>::Value() * w_max;
      for (int j = 1; j <= m; ++j) {
        if (w_base[j] < threshold) {
          w_base[j] = 0;
        }
      }
      BackSubstitute(u_rows, w_base, v_rows, n, m, yw, coefficients);
    }
    T sum = 0;
    for (int i = 1; i <= n; ++i) {
      function(x[i], bv, m);
      T s = 0;
      for (int j = 1; j <= m; ++j) {
        s += coefficients[j] * bv[j];
      }
      T r = (y[i] - s) / sigma[i];
      // Compared at least in double; a long double residual is not narrowed.
      typedef decltype(r + 0.0) Wide;
      if (stop_at_huge && std::fabs(static_cast<Wide>(r)) > static_cast<Wide>(interpolation_detail::kHugeResidual)) {
        break;
      }
      sum += r * r;
    }
    *chi2 = sum;
  }

  SVD_WORK<T> work;
};

namespace interpolation_detail {

// The unit-weight fit of the polynomial and Chebyshev fits: the points (in
// storage order, abscissae mapped by `abscissa`) go into the owner's work
// vectors, which are reallocated only when the count changes; the fitter
// writes coefficients[1..m]. The reporting form runs Fit, the quiet one
// FitWhole. Returns chi^2.
// Not vectorised: GCC fills the last lanes of a half-used register with
// whatever they held and divides them too, which raises floating-point
// flags (or, under the programs' traps, a signal) for values nobody reads.
template <class T, class F, class U>
__attribute__((optimize("no-tree-vectorize"))) T FitPoints(SVDFIT<T, F>& fitter, VECTOR<T>& fit_x, VECTOR<T>& fit_y, VECTOR<T>& fit_sigma, const POINT<T>* points,
            int count, U abscissa, T* coefficients, int m, bool reporting) {
  if (fit_x.GetFirst() != 1 || fit_x.GetSize() != count || fit_x.data == nullptr) {
    fit_x.Free();
    fit_y.Free();
    fit_sigma.Free();
    RANGE<int> range(1, count);
    if (fit_x.Create(range) != 0 || fit_y.Create(range) != 0 || fit_sigma.Create(range) != 0) {
      throw ERROR_NO_MEMORY();
    }
  }
  for (int i = 1; i <= count; ++i) {
    fit_x[i] = abscissa(points[i - 1].x);
    fit_y[i] = points[i - 1].y;
    fit_sigma[i] = 1;
  }
  T chi2 = 0;
  fitter.SetDimensions(count, m);
  if (reporting) {
    fitter.Fit(fit_x.GetPointer(1), fit_y.GetPointer(1), fit_sigma.GetPointer(1), count, coefficients, m, &chi2);
  } else {
    fitter.FitWhole(fit_x.GetPointer(1), fit_y.GetPointer(1), fit_sigma.GetPointer(1), count, coefficients, m, &chi2);
  }
  return chi2;
}

}  // namespace interpolation_detail
