// POLYNOM: the interpolating polynomial through all support points, kept in
// Newton form (divided differences). The abscissae are read from the
// caller's support array at every evaluation: it must outlive the
// polynomial and stay unchanged.
#pragma once

#include <new>

#include "base/interpolation/interpolation.h"

template <class T>
class POLYNOM : public INTERPOLATION<T, POINT<T> > {
public:
  int order;               // degree = number of support points - 1
  T* coeffs;               // c_k = f[x_0 .. x_k], order + 1 values
  const POINT<T>* points;  // the support storage, not owned

  POLYNOM() : order(0), coeffs(nullptr), points(nullptr) {}
  POLYNOM(const POLYNOM& other) : INTERPOLATION<T, POINT<T> >(), order(0), coeffs(nullptr), points(nullptr) {
    *this = other;
  }
  ~POLYNOM() override { delete[] coeffs; }

  POLYNOM& operator=(const POLYNOM& other) {
    if (this == &other) {
      return *this;
    }
    delete[] coeffs;
    // Cleared before the allocation, so a throw leaves an object that counts as not created and is
    // not freed twice.
    coeffs = nullptr;
    order = other.order;
    // Both copies now read the same support storage, which must outlive them both.
    points = other.points;
    if (other.coeffs != nullptr) {
      coeffs = new (std::nothrow) T[order + 1];
      if (coeffs == nullptr) {
        throw "POLYNOM: not enough memory..";
      }
      for (int k = 0; k <= order; ++k) {
        coeffs[k] = other.coeffs[k];
      }
    }
    return *this;
  }

  using INTERPOLATION<T, POINT<T> >::Create;

  void Create(ARRAY<POINT<T> >& support) override {
    delete[] coeffs;
    coeffs = nullptr;
    points = nullptr;
    int n = support.GetSize() - 1;
    if (n < 0) {
      order = 0;
      interpolation_detail::Refuse<ERROR_ARGUMENT>("POLYNOM::Create: at least 1 support point needed.\n");
    }
    // Built in a local array and stored only when complete: after a failure coeffs stays null and
    // evaluations are refused.
    T* c = new (std::nothrow) T[n + 1];
    if (c == nullptr) {
      throw "POLYNOM: not enough memory..";
    }
    const POINT<T>* p = support.GetPointer(0);
    for (int k = 0; k <= n; ++k) {
      c[k] = p[k].y;
    }
    for (int i = 1; i <= n; ++i) {
      // Runs downwards because c[j - 1] must still hold the previous column. Points (0,1), (1,2),
      // (2,5): 1,2,5 becomes 1,1,3, then 1,1,1, which is 1 + x + x(x - 1).
      for (int j = n; j >= i; --j) {
        T dx = p[j].x - p[j - i].x;
        // Over both loops each pair of points meets here once, so equal abscissae are found even
        // when not adjacent, and the points need no sorting.
        if (dx == 0) {
          delete[] c;
          interpolation_detail::Refuse<ERROR_ARGUMENT>("POLYNOM::Create: support abscissae must be distinct.\n");
        }
        c[j] = (c[j] - c[j - 1]) / dx;
      }
    }
    order = n;
    points = p;
    coeffs = c;
  }

  T GetY(T x) const override {
    Check();
    T a = coeffs[order];
    // Nested Newton form, innermost factor first. For the example in Create at x = 3: 1, then 1 *
    // 2 + 1 = 3, then 3 * 3 + 1 = 10.
    for (int k = order - 1; k >= 0; --k) {
      a = a * (x - points[k].x) + coeffs[k];
    }
    return a;
  }

  T GetDerivedY(T x) const override {
    Check();
    T a = coeffs[order];
    T s = 0;
    for (int k = order - 1; k >= 0; --k) {
      T d = x - points[k].x;
      // Needs a from before this step, so it must precede the update of a.
      s = s * d + a;
      a = a * d + coeffs[k];
    }
    return s;
  }

  T GetDerived2Y(T x) const override {
    Check();
    T d0 = coeffs[order];
    T d1 = 0;
    T d2 = 0;
    for (int k = order - 1; k >= 0; --k) {
      T d = x - points[k].x;
      // Highest derivative first, since each line uses the old value of the next lower one.
      d2 = d2 * d + d1;
      d1 = d1 * d + d0;
      d0 = d0 * d + coeffs[k];
    }
    // d2 accumulates half the second derivative.
    return 2 * d2;
  }

  // The divided differences (not power-basis coefficients).
  T* GetCoeffs(T x) override {
    (void)x;
    // Null until a build succeeds; the next Create or assignment frees the array.
    return coeffs;
  }

private:
  void Check() const {
    if (coeffs == nullptr) {
      interpolation_detail::NotCreated("POLYNOM");
    }
  }
};
