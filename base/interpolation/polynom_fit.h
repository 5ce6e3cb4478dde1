// POLYNOM_FIT: one polynomial of a set order fitted to all support points
// by unweighted least squares (singular value decomposition, power basis),
// evaluated with its first two derivatives. It does not pass through the
// points.
//
// The fit and the evaluations run in u = (x - centre) / scale, the support
// abscissae mapped onto [-1, 1]: in powers of a raw abscissa of hundreds of
// seconds the design matrix of order 6 and above loses every digit. The
// coefficients callers read stay those of the powers of the raw abscissa.
#pragma once

#include <algorithm>
#include <cmath>

#include <new>
#include <vector>

#include "base/interpolation/interpolation.h"
#include "base/interpolation/svdfit.h"

template <class T>
class POLYNOM_FIT : public INTERPOLATION<T, POINT<T> > {
public:
  int order;                // degree of the next fit; lowered for good when too high
  const POINT<T>* support;  // first support point of the last creation, not owned
  T* coefficients;          // element k + 1 holds the coefficient of x^k; element 0 unused
  T* scaled;                // element k + 1 holds the coefficient of u^k; element 0 unused
  T centre;                 // u = (x - centre) / scale
  T scale;
  VECTOR<T> fit_x;          // u of the points, 1..count
  VECTOR<T> fit_y;
  VECTOR<T> fit_sigma;      // always 1
  SVDFIT<T, POLYNOM_FUNCTION<T> > fitter;
  int built_order;          // degree held in coefficients, -1 for none

  explicit POLYNOM_FIT(int initial_order = 4)
      : order(initial_order),
        support(nullptr),
        coefficients(nullptr),
        scaled(nullptr),
        centre(0),
        scale(1),
        built_order(-1) {}
  POLYNOM_FIT(const POLYNOM_FIT& other) : POLYNOM_FIT() { *this = other; }
  ~POLYNOM_FIT() override { Abandon(); }

  // The fitter's work space is not copied.
  POLYNOM_FIT& operator=(const POLYNOM_FIT& other) {
    if (this == &other) {
      return *this;
    }
    Abandon();
    order = other.order;
    support = other.support;
    centre = other.centre;
    scale = other.scale;
    if (other.coefficients != nullptr) {
      Allocate(other.built_order + 2);
      for (int k = 0; k < other.built_order + 2; ++k) {
        coefficients[k] = other.coefficients[k];
        scaled[k] = other.scaled[k];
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
    const T* c = scaled;
    T u = U(x);
    T p = c[n + 1];
    for (int k = n; k >= 1; --k) {
      p = p * u + c[k];
    }
    return p;
  }

  T GetDerivedY(T x) const override {
    int n = Built();
    const T* c = scaled;
    T u = U(x);
    T d = 0;
    T p = c[n + 1];
    for (int k = n; k >= 1; --k) {
      d = d * u + p;
      p = p * u + c[k];
    }
    return d / scale;
  }

  T GetDerived2Y(T x) const override {
    int n = Built();
    if (n <= 0) {
      return 0;
    }
    const T* c = scaled;
    T u = U(x);
    T acc[3] = {c[n + 1], 0, 0};
    for (int s = 1; s <= n; ++s) {
      for (int j = s < 2 ? s : 2; j >= 1; --j) {
        acc[j] = acc[j] * u + acc[j - 1];
      }
      acc[0] = acc[0] * u + c[n + 1 - s];
    }
    return 2 * acc[2] / (scale * scale);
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

  T U(T x) const { return (x - centre) / scale; }

  void Allocate(int size) {
    coefficients = new (std::nothrow) T[size];
    scaled = new (std::nothrow) T[size];
    if (coefficients == nullptr || scaled == nullptr) {
      Abandon();
      throw "POLYNOM: not enough memory..";
    }
  }

  // The support abscissae's midrange and half range. Fewer distinct
  // abscissae than coefficients leave the polynomial undetermined: the fit
  // then keeps the raw abscissa (centre 0, scale 1), so that the solution
  // is the one of smallest norm in the raw powers. A single abscissa, or a
  // half range that does not divide finitely, keeps it as well.
  void SetMapping(const POINT<T>* p, int count, int coefficient_count) {
    centre = 0;
    scale = 1;
    std::vector<T> distinct;
    T low = p[0].x;
    T high = p[0].x;
    for (int i = 0; i < count; ++i) {
      low = p[i].x < low ? p[i].x : low;
      high = p[i].x > high ? p[i].x : high;
      if (static_cast<int>(distinct.size()) < coefficient_count &&
          std::find(distinct.begin(), distinct.end(), p[i].x) == distinct.end()) {
        distinct.push_back(p[i].x);
      }
    }
    const T middle = low + (high - low) / 2;
    const T half = (high - low) / 2;
    if (static_cast<int>(distinct.size()) >= coefficient_count && half > 0 && std::isfinite(half) &&
        std::isfinite(middle)) {
      centre = middle;
      scale = half;
    }
  }

  // The powers of the raw abscissa from those of u, by Horner's scheme on
  // polynomials in x in long double: p = p * (x - centre) / scale + b_k.
  void RawCoefficients(int n) {
    std::vector<long double> r(static_cast<std::size_t>(n) + 1, 0.0L);
    const long double c = centre;
    const long double s = scale;
    for (int k = n; k >= 0; --k) {
      for (int j = n - k; j >= 1; --j) {
        r[j] = (r[j - 1] - r[j] * c) / s;
      }
      r[0] = -r[0] * c / s + scaled[k + 1];
    }
    coefficients[0] = 0;
    for (int j = 0; j <= n; ++j) {
      coefficients[j + 1] = static_cast<T>(r[j]);
    }
  }

  void Build(ARRAY<POINT<T> >& points, bool reporting) {
    int count = points.GetSize();
    Abandon();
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
    SetMapping(support, count, order + 1);
    Allocate(order + 2);
    scaled[0] = 0;
    T chi2 = 0;
    try {
      chi2 = interpolation_detail::FitPoints(fitter, fit_x, fit_y, fit_sigma, points.GetPointer(0), count,
                                             [this](T x) { return U(x); }, scaled, order + 1, reporting);
    } catch (...) {
      Abandon();
      throw;
    }
    RawCoefficients(order);
    built_order = order;
    if (reporting) {
      global_log << PARAMETER << "POLYFIT: chi^2 = " << chi2 << "\n";
    }
  }

  void Abandon() {
    delete[] coefficients;
    delete[] scaled;
    coefficients = nullptr;
    scaled = nullptr;
    built_order = -1;
  }
};
