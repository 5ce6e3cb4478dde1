// SPLINE: the natural cubic spline through all support points (zero second
// derivative at both ends), one cubic per interval. The abscissae are read
// from the caller's support array at every evaluation: it must outlive the
// spline and stay unchanged. The spline does not extrapolate.
#pragma once

#include <algorithm>
#include <cmath>
#include <new>

#include "base/interpolation/interpolation.h"
#include "base/types/matrix.h"

namespace interpolation_detail {

// Row-pointer matrix of m with rows and columns counted from 1.
template <class T>
T** OneBased(MATRIX<T>& m) {
  T** rows = m.GetNumRecMatrix(1, 1);
  if (rows == nullptr) {
    throw ERROR_NO_MEMORY();
  }
  return rows;
}

}  // namespace interpolation_detail

// Solves A X = B in place by Gauss-Jordan elimination with full pivoting:
// a[1..n][1..n] becomes the inverse of A, b[1..n][1..m] the solutions.
template <class T>
void gaussj(T** a, int n, T** b, int m) {
  VECTOR<int> column_of_pass(RANGE<int>(1, n));
  VECTOR<int> row_of_pass(RANGE<int>(1, n));
  VECTOR<int> pivot_count(RANGE<int>(1, n));
  if (n > 0 && (column_of_pass.data == nullptr || row_of_pass.data == nullptr || pivot_count.data == nullptr)) {
    throw ERROR_NO_MEMORY();
  }
  for (int j = 1; j <= n; ++j) {
    pivot_count[j] = 0;
  }
  for (int pass = 1; pass <= n; ++pass) {
    T largest = 0;
    int pivot_row = 1;
    int pivot_column = 1;
    for (int j = 1; j <= n; ++j) {
      if (pivot_count[j] == 1) {
        continue;
      }
      for (int k = 1; k <= n; ++k) {
        if (pivot_count[k] == 0) {
          T magnitude = std::fabs(a[j][k]);
          if (magnitude >= largest) {
            largest = magnitude;
            pivot_row = j;
            pivot_column = k;
          }
        } else if (pivot_count[k] > 1) {
          interpolation_detail::NumericFailure("gaussj: Singular Matrix-1");
        }
      }
    }
    ++pivot_count[pivot_column];
    // The pivot is moved onto the diagonal; the column swaps this implies
    // are undone at the end.
    if (pivot_row != pivot_column) {
      for (int c = 1; c <= n; ++c) {
        std::swap(a[pivot_row][c], a[pivot_column][c]);
      }
      for (int c = 1; c <= m; ++c) {
        std::swap(b[pivot_row][c], b[pivot_column][c]);
      }
    }
    row_of_pass[pass] = pivot_row;
    column_of_pass[pass] = pivot_column;
    T* prow = a[pivot_column];
    T* brow = b == nullptr ? nullptr : b[pivot_column];
    if (prow[pivot_column] == 0) {
      interpolation_detail::NumericFailure("gaussj: Singular Matrix-2");
    }
    T inverse = 1 / prow[pivot_column];
    prow[pivot_column] = 1;
    for (int c = 1; c <= n; ++c) {
      prow[c] *= inverse;
    }
    for (int c = 1; c <= m; ++c) {
      brow[c] *= inverse;
    }
    for (int r = 1; r <= n; ++r) {
      if (r == pivot_column) {
        continue;
      }
      T* row = a[r];
      T factor = row[pivot_column];
      row[pivot_column] = 0;
      for (int c = 1; c <= n; ++c) {
        row[c] -= prow[c] * factor;
      }
      for (int c = 1; c <= m; ++c) {
        b[r][c] -= brow[c] * factor;
      }
    }
  }
  for (int pass = n; pass >= 1; --pass) {
    if (row_of_pass[pass] != column_of_pass[pass]) {
      for (int r = 1; r <= n; ++r) {
        std::swap(a[r][row_of_pass[pass]], a[r][column_of_pass[pass]]);
      }
    }
  }
}

// The same on two matrices: n = the column count of a, m that of b.
template <class T>
void gaussj(MATRIX<T>& a, MATRIX<T>& b) {
  int n = a.Width();
  int m = b.Width();
  if (n == 0) {
    return;
  }
  T** a_rows = interpolation_detail::OneBased(a);
  T** b_rows = m > 0 ? interpolation_detail::OneBased(b) : nullptr;
  gaussj(a_rows, n, b_rows, m);
}

template <class T>
class SPLINE : public INTERPOLATION<T, POINT<T> > {
public:
  int count;                  // number of support points
  const POINT<T>* points;     // support storage from 1 (points[1] first), not owned
  MATRIX<T>* coefficients;    // rows 1..count-1, columns 1..4: c1..c4 per interval
  T** rows;                   // rows[k][c], origin 1; belongs to coefficients

  SPLINE() : count(0), points(nullptr), coefficients(nullptr), rows(nullptr) {}
  SPLINE(const SPLINE& other) : SPLINE() { *this = other; }
  ~SPLINE() override { Clear(); }

  // The copy gets a matrix and row pointers of its own.
  SPLINE& operator=(const SPLINE& other) {
    if (this == &other) {
      return *this;
    }
    Clear();
    if (other.coefficients != nullptr) {
      MATRIX<T>* copy = new MATRIX<T>(*other.coefficients);
      try {
        rows = interpolation_detail::OneBased(*copy);
      } catch (...) {
        delete copy;
        throw;
      }
      coefficients = copy;
      count = other.count;
      points = other.points;
    }
    return *this;
  }

  using INTERPOLATION<T, POINT<T> >::Create;

  void Create(ARRAY<POINT<T> >& support) override {
    Clear();
    int n = support.GetSize();
    if (n < 2) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("SPLINE::Create: at least 2 support points needed.\n");
    }
    const POINT<T>* p = support.GetPointer(1);
    for (int k = 1; k < n; ++k) {
      if (!(p[k + 1].x > p[k].x)) {
        interpolation_detail::Refuse<ERROR_ARGUMENT>(
            "SPLINE::Create: support abscissae must be strictly ascending.\n");
      }
    }
    MATRIX<T>* matrix = new MATRIX<T>;
    try {
      if (matrix->Create(POINT<int>(1, 1), POINT<int>(4, n - 1)) != 0) {
        throw ERROR_NO_MEMORY();
      }
      CalcSplineCoefficients(support, *matrix);
      rows = interpolation_detail::OneBased(*matrix);
    } catch (...) {
      delete matrix;
      rows = nullptr;
      throw;
    }
    coefficients = matrix;
    count = n;
    points = p;
  }

  // Solves for the second derivatives M_2..M_(n-1) at the interior points
  // (M_1 = M_n = 0) and fills c1..c4 of every interval.
  void CalcSplineCoefficients(ARRAY<POINT<T> >& support, MATRIX<T>& result) {
    int n = support.GetSize();
    const POINT<T>* p = support.GetPointer(1);
    T** c = interpolation_detail::OneBased(result);
    auto step = [p](int k) { return static_cast<double>(p[k + 1].x) - static_cast<double>(p[k].x); };
    // M[1..n]; M[1] and M[n] stay 0.
    VECTOR<double> second(RANGE<int>(1, n));
    if (second.data == nullptr) {
      throw ERROR_NO_MEMORY();
    }
    for (int k = 1; k <= n; ++k) {
      second[k] = 0;
    }
    int inner = n - 2;
    if (inner > 0) {
      MATRIX<T> a(POINT<int>(1, 1), POINT<int>(inner, inner));
      MATRIX<T> b(POINT<int>(1, 1), POINT<int>(1, inner));
      if (a.data == nullptr || b.data == nullptr) {
        throw ERROR_NO_MEMORY();
      }
      T** ar = interpolation_detail::OneBased(a);
      T** br = interpolation_detail::OneBased(b);
      for (int r = 1; r <= inner; ++r) {
        for (int col = 1; col <= inner; ++col) {
          ar[r][col] = 0;
        }
      }
      for (int r = 1; r <= inner; ++r) {
        double h_r = step(r);
        double h_next = step(r + 1);
        if (r > 1) {
          ar[r][r - 1] = static_cast<T>(h_r);
        }
        ar[r][r] = static_cast<T>(2 * (h_r + h_next));
        if (r < inner) {
          ar[r][r + 1] = static_cast<T>(h_next);
        }
        double y0 = p[r].y, y1 = p[r + 1].y, y2 = p[r + 2].y;
        br[r][1] = static_cast<T>(-6 / h_r * (y1 - y0) + 6 / h_next * (y2 - y1));
      }
      gaussj(a, b);
      for (int r = 1; r <= inner; ++r) {
        second[r + 1] = br[r][1];
      }
    }
    for (int k = 1; k < n; ++k) {
      double h_k = step(k);
      double y0 = p[k].y, y1 = p[k + 1].y;
      // The stored (possibly single-precision) second derivatives.
      double m0 = static_cast<T>(second[k]);
      double m1 = static_cast<T>(second[k + 1]);
      c[k][1] = static_cast<T>(y0);
      c[k][2] = static_cast<T>((y1 - y0) / h_k - h_k / 6 * (2 * m0 + m1));
      c[k][3] = static_cast<T>(m0 / 2);
      c[k][4] = static_cast<T>((m1 - m0) / 6 / h_k);
    }
  }

  T GetY(T x) const override {
    int k = Interval(x);
    const T* c = rows[k];
    T d = x - points[k].x;
    T d2 = d * d;
    T d3 = d * d2;
    return ((c[2] * d + c[1]) + c[3] * d2) + c[4] * d3;
  }

  T GetDerivedY(T x) const override {
    int k = Interval(x);
    const T* c = rows[k];
    T d = x - points[k].x;
    T d2 = d * d;
    return static_cast<T>((2 * static_cast<double>(c[3]) * d + c[2]) + 3 * static_cast<double>(c[4]) * d2);
  }

  T GetDerived2Y(T x) const override {
    int k = Interval(x);
    const T* c = rows[k];
    T d = x - points[k].x;
    return static_cast<T>(2 * static_cast<double>(c[3]) + 6 * static_cast<double>(c[4]) * d);
  }

  T* GetCoeffs(T x) override {
    (void)x;
    global_log.Message(WARNING, "SPLINE::GetCoeffs() makes no sense");
    return nullptr;
  }

private:
  // The interval k (1..count-1) with x_k <= x, x_n in the last one. Outside
  // [x_1, x_n] the spline has no value.
  int Interval(T x) const {
    if (coefficients == nullptr) {
      interpolation_detail::NotCreated("SPLINE");
    }
    if (std::isnan(x) || !(x >= points[1].x && x <= points[count].x)) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("SPLINE: interpolation point outside of data constraints\n");
    }
    // Abscissae are strictly ascending (Create checks): the last k with
    // x_k <= x, searched by bisection.
    int lo = 1;
    int hi = count - 1;
    while (lo < hi) {
      int mid = (lo + hi + 1) / 2;
      if (points[mid].x <= x) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  }

  void Clear() {
    delete coefficients;
    coefficients = nullptr;
    rows = nullptr;
    points = nullptr;
    count = 0;
  }
};
