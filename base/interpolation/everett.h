// EVERETT: Everett's central-difference interpolation of even order on an
// equidistant grid. Create computes the table of even-order central
// differences once; an evaluation locates the grid interval and sums the
// Everett terms. Derivatives come from the same table in closed form.
#pragma once

#include <cmath>

#include "base/interpolation/interpolation.h"
#include "base/pool/pool_errors.h"
#include "base/types/matrix.h"

template <class T>
class EVERETT : public INTERPOLATION<T, POINT<T> > {
public:
  MATRIX<T> table;  // columns: support indices; row k: differences of order 2k
  T** rows;         // rows[k][j]; belongs to table
  T x0;             // abscissa of the first support point
  T h;              // mean grid step
  int order;        // even; -1 while unset
  int first;        // support index range of the last build
  int last;
  int built_half;   // order / 2 of the last successful build, -1 for none

  EVERETT() : rows(nullptr), x0(0), h(0), order(-1), first(0), last(0), built_half(-1) {}
  EVERETT(const EVERETT& other) : EVERETT() { *this = other; }
  ~EVERETT() override {}

  EVERETT& operator=(const EVERETT& other) {
    if (this == &other) {
      return *this;
    }
    table = other.table;
    x0 = other.x0;
    h = other.h;
    order = other.order;
    first = other.first;
    last = other.last;
    built_half = other.built_half;
    // The row pointers of the source belong to its own table.
    rows = built_half < 0 ? nullptr : table.GetNumRecMatrix(first, 0);
    if (built_half >= 0 && rows == nullptr) {
      built_half = -1;
      throw ERROR_NO_MEMORY();
    }
    return *this;
  }

  void Create(ARRAY<POINT<T> >& support, int first_index, int last_index) override {
    (void)first_index;
    (void)last_index;
    Create(support);
    for (int j = first; j <= last; ++j) {
      global_log << TRACE << j;
      for (int k = 0; k <= built_half; ++k) {
        global_log << " " << rows[k][j];
      }
      global_log << "\n";
    }
  }

  void Create(ARRAY<POINT<T> >& support) override {
    built_half = -1;
    first = support.GetFirst();
    last = support.GetLast();
    if (support.GetSize() < 2) {
      Refuse("EVERETT::Create: more than 1 value needed.\n");
    }
    const POINT<T>* p = support.GetBase();
    x0 = p[first].x;
    h = (p[last].x - x0) / static_cast<T>(last - first);
    if (order < 0 || (order & 1) != 0) {
      global_log << ALARM
                 << "EVERETT::Create: Everett interpolation only possible with even order, not for given order "
                 << order << ".\n";
      throw INVALID_PARAMETER_VALUE();
    }
    // A grid of one abscissa has no step to divide by.
    if (!(h > 0) || !IsEquidistant(support)) {
      Refuse("EVERETT::Create: Everett interpolation only possible on equidistant grid.\n");
    }
    int m = order / 2;
    if (support.GetSize() < m + 1) {
      global_log << ALARM << "EVERETT::Create: at least " << (m + 1) << " values needed for order " << order
                 << ".\n";
      throw INVALID_PARAMETER_VALUE();
    }
    if (table.Resize(POINT<int>(first, 0), POINT<int>(last, m)) != 0) {
      throw ERROR_NO_MEMORY();
    }
    rows = table.GetNumRecMatrix(first, 0);
    if (rows == nullptr) {
      throw ERROR_NO_MEMORY();
    }
    for (int j = first; j <= last; ++j) {
      rows[0][j] = p[j].y;
    }
    for (int k = 1; k <= m; ++k) {
      const T* below = rows[k - 1];
      T* row = rows[k];
      for (int j = first; j <= last; ++j) {
        row[j] = (j >= first + k && j <= last - k) ? below[j - 1] - 2 * below[j] + below[j + 1] : T(0);
      }
    }
    built_half = m;
  }

  // -1 keeps the stored order.
  void SetOrder(int new_order) override {
    if (new_order != -1) {
      order = new_order;
    }
  }

  T GetY(T x) const override {
    T p, q;
    int i = Locate(&p, &q, x);
    T y = p * rows[0][i + 1] + q * rows[0][i];
    T b = p;
    T c = q;
    for (int k = 1; k <= built_half; ++k) {
      T two_k = static_cast<T>(2 * k);
      T kk = static_cast<T>(k);
      b = b * (p + kk) * (p - kk) / two_k / (two_k + 1);
      c = c * (q + kk) * (q - kk) / two_k / (two_k + 1);
      y += b * rows[k][i + 1] + c * rows[k][i];
    }
    return y;
  }

  // The Everett weights are polynomials in p (and q); their derivatives are
  // carried along by the product rule, which stays finite at the nodes.
  T GetDerivedY(T x) const override {
    T p, q;
    int i = Locate(&p, &q, x);
    T sum = rows[0][i + 1] - rows[0][i];
    T b = p, db = 1;
    T c = q, dc = 1;
    for (int k = 1; k <= built_half; ++k) {
      T kk = static_cast<T>(k);
      T divisor = static_cast<T>(2 * k) * static_cast<T>(2 * k + 1);
      T gp = (p + kk) * (p - kk);
      T gq = (q + kk) * (q - kk);
      db = (db * gp + b * 2 * p) / divisor;
      dc = (dc * gq + c * 2 * q) / divisor;
      b = b * gp / divisor;
      c = c * gq / divisor;
      sum += db * rows[k][i + 1] - dc * rows[k][i];
    }
    return sum / h;
  }

  T GetDerived2Y(T x) const override {
    T p, q;
    int i = Locate(&p, &q, x);
    T sum = 0;
    T b = p, db = 1, d2b = 0;
    T c = q, dc = 1, d2c = 0;
    for (int k = 1; k <= built_half; ++k) {
      T kk = static_cast<T>(k);
      T divisor = static_cast<T>(2 * k) * static_cast<T>(2 * k + 1);
      T gp = (p + kk) * (p - kk);
      T gq = (q + kk) * (q - kk);
      d2b = (d2b * gp + 4 * p * db + 2 * b) / divisor;
      d2c = (d2c * gq + 4 * q * dc + 2 * c) / divisor;
      db = (db * gp + b * 2 * p) / divisor;
      dc = (dc * gq + c * 2 * q) / divisor;
      b = b * gp / divisor;
      c = c * gq / divisor;
      sum += d2b * rows[k][i + 1] + d2c * rows[k][i];
    }
    return sum / (h * h);
  }

  virtual bool IsEquidistant(ARRAY<POINT<T> >& support) const {
    if (support.GetSize() <= 2) {
      return true;
    }
    const POINT<T>* p = support.GetBase();
    int f = support.GetFirst();
    int l = support.GetLast();
    T d0 = p[f + 1].x - p[f].x;
    double tol = 1e-8 * static_cast<double>(d0);
    for (int i = f + 2; i <= l; ++i) {
      T step = p[i].x - p[i - 1].x;
      T deviation = step - d0;
      if (std::fabs(static_cast<double>(deviation)) > tol) {
        return false;
      }
    }
    T mean_deviation = d0 - h;
    return std::fabs(static_cast<double>(mean_deviation)) <= tol;
  }

  // The interval index i of x (from support point i to i + 1) with the
  // fractions p and q = 1 - p. Abscissae outside the intervals whose
  // differences are complete are clamped to the outermost one.
  virtual int GetXi(T* p, T* q, T x) const {
    if (built_half < 0) {
      interpolation_detail::NotCreated("EVERETT");
    }
    T u = (x - x0) / h;
    T whole = std::floor(u);
    int lo = first + built_half;
    int hi = last - built_half;
    int i;
    // A NaN abscissa has no interval: it takes the left clamp, as an index
    // below every interval would, and evaluates to NaN.
    if (!(whole >= static_cast<T>(lo - first))) {
      global_log << WARNING << "EVERETT::GetXi: Forced interpolation left hand side.\n";
      i = lo;
    } else if (whole > static_cast<T>(hi - first)) {
      i = hi + 1;
    } else {
      i = first + static_cast<int>(whole);
    }
    if (i > hi) {
      global_log << WARNING << "EVERETT::GetXi: Forced interpolation right hand side.\n";
      i = hi;
    }
    *p = u - static_cast<T>(i - first);
    *q = 1 - *p;
    if (*p < 0 || *p > 1) {
      global_log << DEBUG << "EVERETT::GetXi: Extrapolation needed (r=" << *p << ", s=" << *q << ", i=" << i
                 << ", ax=" << x << ").\n";
    }
    return i;
  }

private:
  // GetXi, kept inside the table: with order 0 the last node starts no
  // interval, so it is served as the right end of the interval before it.
  int Locate(T* p, T* q, T x) const {
    int i = GetXi(p, q, x);
    if (i >= last) {
      i = last - 1;
      *p += 1;
      *q -= 1;
    }
    return i;
  }

  [[noreturn]] static void Refuse(const char* text) {
    interpolation_detail::Refuse<INVALID_PARAMETER_VALUE>(text);
  }
};
