// CHEBY_POLY: a least-squares Chebyshev series over the abscissa interval of
// the support points (mapped onto [-1, 1]), with the coefficient series of
// its first and second derivative derived once at Create.
#pragma once

#include <new>

#include "base/interpolation/interpolation.h"
#include "base/interpolation/svdfit.h"

template <class T>
class CHEBY_POLY : public INTERPOLATION<T, POINT<T> > {
public:
  int order;                // degree of the next fit; lowered for good when too high
  const POINT<T>* support;  // first support point of the last Create, not owned
  T* coeffs;                // c_0 .. c_n
  T* deriv_coeffs;          // d_0 .. d_n: first derivative with respect to u
  T* deriv2_coeffs;         // e_0 .. e_n: second derivative with respect to u
  T x_min;
  T x_max;
  T half_width;             // (x_max - x_min) / 2, 1 for a single abscissa
  VECTOR<T> fit_x;          // u_i, 1..count
  VECTOR<T> fit_y;
  VECTOR<T> fit_sigma;
  SVDFIT<T, CHEBY_POLY_FUNCTION<T> > fitter;
  int built_order;          // degree held in the coefficient arrays, -1 for none

  CHEBY_POLY()
      : order(-1),
        support(nullptr),
        coeffs(nullptr),
        deriv_coeffs(nullptr),
        deriv2_coeffs(nullptr),
        x_min(0),
        x_max(0),
        half_width(1),
        built_order(-1) {}
  CHEBY_POLY(const CHEBY_POLY& other) : CHEBY_POLY() { *this = other; }
  ~CHEBY_POLY() override { FreeCoefficients(); }

  // Copies the series; the fit's work space is not copied.
  CHEBY_POLY& operator=(const CHEBY_POLY& other) {
    if (this == &other) {
      return *this;
    }
    FreeCoefficients();
    support = other.support;
    order = other.order;
    x_min = other.x_min;
    x_max = other.x_max;
    half_width = other.half_width;
    if (other.coeffs != nullptr && other.built_order != -1) {
      int size = other.built_order + 1;
      if (!AllocateCoefficients(size)) {
        throw "CHEBY_POLY::operator =: not enough memory.";
      }
      for (int k = 0; k < size; ++k) {
        coeffs[k] = other.coeffs[k];
        deriv_coeffs[k] = other.deriv_coeffs[k];
        deriv2_coeffs[k] = other.deriv2_coeffs[k];
      }
      built_order = other.built_order;
    }
    return *this;
  }

  void Create(ARRAY<POINT<T> >& points, int first, int last) override {
    (void)first;
    (void)last;
    Build(points, true);
  }
  void Create(ARRAY<POINT<T> >& points) override { Build(points, false); }

  void SetOrder(int n) override { order = n; }

  T GetY(T x) const override { return Sum(coeffs, GetU(x)); }
  T GetDerivedY(T x) const override { return Sum(deriv_coeffs, GetU(x)) / half_width; }
  T GetDerived2Y(T x) const override { return Sum(deriv2_coeffs, GetU(x)) / (half_width * half_width); }

  T* GetCoeffs(T x) override {
    (void)x;
    return coeffs;
  }

  // The normalised argument: [x_min, x_max] onto [-1, 1], linear beyond.
  virtual T GetU(T x) const { return (x - x_min) / half_width - 1; }

private:
  // sum over k of a_k T_k(u), the terms built by the three-term recurrence.
  T Sum(const T* a, T u) const {
    if (built_order < 0) {
      return 0;
    }
    T sum = a[0];
    if (built_order == 0) {
      return sum;
    }
    T before = 1;
    T current = u;
    sum += a[1] * current;
    T twice_u = 2 * u;
    for (int k = 2; k <= built_order; ++k) {
      T next = static_cast<T>(static_cast<double>(twice_u) * current - before);
      before = current;
      current = next;
      sum += a[k] * current;
    }
    return sum;
  }

  // The series of the derivative with respect to u of the full sum over
  // a_0 .. a_n (a_0 with weight 1).
  static void Derive(const T* a, T* d, int n) {
    if (n < 0) {
      return;
    }
    d[n] = 0;
    if (n >= 2) {
      d[n - 1] = static_cast<T>(2 * n) * a[n];
      for (int j = n - 2; j >= 1; --j) {
        d[j] = d[j + 2] + static_cast<T>(2 * (j + 1)) * a[j + 1];
      }
      d[0] = a[1] + static_cast<T>(0.5) * d[2];
    } else if (n == 1) {
      d[0] = a[1];
    }
  }

  bool AllocateCoefficients(int size) {
    coeffs = new (std::nothrow) T[size];
    deriv_coeffs = new (std::nothrow) T[size];
    deriv2_coeffs = new (std::nothrow) T[size];
    return coeffs != nullptr && deriv_coeffs != nullptr && deriv2_coeffs != nullptr;
  }

  void FreeCoefficients() {
    delete[] coeffs;
    delete[] deriv_coeffs;
    delete[] deriv2_coeffs;
    coeffs = nullptr;
    deriv_coeffs = nullptr;
    deriv2_coeffs = nullptr;
    built_order = -1;
  }

  void Build(ARRAY<POINT<T> >& points, bool reporting) {
    FreeCoefficients();
    int count = points.GetSize();
    if (count < 1) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("CHEBY_POLY::Create: at least 1 support point needed.\n");
    }
    const POINT<T>* p = points.GetPointer(0);
    support = p;
    x_min = x_max = p[0].x;
    for (int i = 1; i < count; ++i) {
      if (p[i].x < x_min) {
        x_min = p[i].x;
      }
      if (p[i].x > x_max) {
        x_max = p[i].x;
      }
    }
    half_width = (x_max - x_min) * static_cast<T>(0.5);
    if (x_max == x_min) {
      half_width = 1;
    }
    if (order >= count) {
      global_log << WARNING << "CHEBY_POLY::Create: reduce polynomial fit order " << order << "->" << (count - 1)
                 << "\n";
      order = count - 1;
    }
    // Any negative order gives the empty series.
    int n = order < 0 ? -1 : order;
    int m = n + 1;
    if (!AllocateCoefficients(m)) {
      FreeCoefficients();
      throw "CHEBY_POLY::Create: not enough memory.";
    }
    T chi2 = 0;
    try {
      // The fitter counts coefficients from 1.
      chi2 = interpolation_detail::FitPoints(fitter, fit_x, fit_y, fit_sigma, p, count,
                                             [this](T x) { return GetU(x); }, coeffs - 1, m, reporting);
    } catch (...) {
      FreeCoefficients();
      throw;
    }
    if (reporting) {
      global_log << PARAMETER << "CHEBY_POLY::Create: chi^2 = " << chi2 << "\n";
    }
    Derive(coeffs, deriv_coeffs, n);
    Derive(deriv_coeffs, deriv2_coeffs, n);
    built_order = n;
  }
};
