// POLYNOM_FIT: one polynomial of a set order fitted to all support points
// by unweighted least squares (singular value decomposition, power basis),
// evaluated with its first two derivatives. It does not pass through the
// points.
#pragma once

#include <new>

#include "base/interpolation/interpolation.h"
#include "base/interpolation/svdfit.h"

template <class T>
class POLYNOM_FIT : public INTERPOLATION<T, POINT<T> > {
public:
  int order;                // degree of the next fit; lowered for good when too high
  const POINT<T>* support;  // first support point of the last creation, not owned
  T* coefficients;          // element k + 1 holds the coefficient of x^k; element 0 unused
  VECTOR<T> fit_x;          // 1..count
  VECTOR<T> fit_y;
  VECTOR<T> fit_sigma;      // always 1
  SVDFIT<T, POLYNOM_FUNCTION<T> > fitter;
  int built_order;          // degree held in coefficients, -1 for none

  explicit POLYNOM_FIT(int initial_order = 4)
      : order(initial_order), support(nullptr), coefficients(nullptr), built_order(-1) {}
  POLYNOM_FIT(const POLYNOM_FIT& other) : POLYNOM_FIT() { *this = other; }
  ~POLYNOM_FIT() override { delete[] coefficients; }

  // The fitter's work space is not copied.
  POLYNOM_FIT& operator=(const POLYNOM_FIT& other) {
    if (this == &other) {
      return *this;
    }
    delete[] coefficients;
    coefficients = nullptr;
    built_order = -1;
    order = other.order;
    support = other.support;
    if (other.coefficients != nullptr) {
      coefficients = new (std::nothrow) T[other.built_order + 2];
      if (coefficients == nullptr) {
        throw "POLYNOM: not enough memory..";
      }
      for (int k = 0; k < other.built_order + 2; ++k) {
        coefficients[k] = other.coefficients[k];
      }
      built_order = other.built_order;
    }
    fit_x = other.fit_x;
    fit_y = other.fit_y;
    fit_sigma = other.fit_sigma;
    return *this;
  }

  void Create(ARRAY<POINT<T> >& points, int first, int last) override {
    (void)first;
    (void)last;
    Build(points, true);
  }
  void Create(ARRAY<POINT<T> >& points) override { Build(points, false); }

  void SetOrder(int new_order) override { order = new_order; }

  T GetY(T x) const override {
    int n = Built();
    const T* c = coefficients;
    T p = c[n + 1];
    for (int k = n; k >= 1; --k) {
      p = p * x + c[k];
    }
    return p;
  }

  T GetDerivedY(T x) const override {
    int n = Built();
    const T* c = coefficients;
    T d = 0;
    T p = c[n + 1];
    for (int k = n; k >= 1; --k) {
      d = d * x + p;
      p = p * x + c[k];
    }
    return d;
  }

  T GetDerived2Y(T x) const override {
    int n = Built();
    if (n <= 0) {
      return 0;
    }
    const T* c = coefficients;
    T acc[3] = {c[n + 1], 0, 0};
    for (int s = 1; s <= n; ++s) {
      for (int j = s < 2 ? s : 2; j >= 1; --j) {
        acc[j] = acc[j] * x + acc[j - 1];
      }
      acc[0] = acc[0] * x + c[n + 1 - s];
    }
    return 2 * acc[2];
  }

  // The coefficient of x^0, followed by those of x^1 .. x^order.
  T* GetCoeffs(T x) override {
    (void)x;
    return coefficients == nullptr ? nullptr : coefficients + 1;
  }

private:
  int Built() const {
    if (coefficients == nullptr) {
      interpolation_detail::NotCreated("POLYFIT");
    }
    return built_order;
  }

  void Build(ARRAY<POINT<T> >& points, bool reporting) {
    int count = points.GetSize();
    delete[] coefficients;
    coefficients = nullptr;
    built_order = -1;
    if (count < 1) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("POLYFIT: at least 1 support point needed.\n");
    }
    if (order >= count) {
      global_log << WARNING << "POLYFIT: reduce polynomial fit order " << order << " -> " << (count - 1) << "\n";
      order = count - 1;
    }
    if (order < 0) {
      global_log << ALARM << "POLYFIT: polynomial fit order must not be negative, not " << order << "\n";
      throw ERROR_ARGUMENT();
    }
    if (reporting) {
      global_log << PARAMETER << "POLYFIT: polynomial fit order = " << order << "\n";
    }
    support = points.GetPointer(0);
    T* c = new (std::nothrow) T[order + 2];
    if (c == nullptr) {
      throw "POLYNOM: not enough memory..";
    }
    c[0] = 0;
    coefficients = c;
    T chi2 = 0;
    try {
      chi2 = interpolation_detail::FitPoints(fitter, fit_x, fit_y, fit_sigma, points.GetPointer(0), count,
                                             [](T x) { return x; }, coefficients, order + 1, reporting);
    } catch (...) {
      Abandon();
      throw;
    }
    built_order = order;
    if (reporting) {
      global_log << PARAMETER << "POLYFIT: chi^2 = " << chi2 << "\n";
    }
  }

  void Abandon() {
    delete[] coefficients;
    coefficients = nullptr;
    built_order = -1;
  }
};
