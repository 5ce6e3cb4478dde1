// HERMITE_POLY: Hermite interpolation through points that carry a value and
// a first derivative. The interpolant is built on the Lagrange basis of the
// support points and matches value and derivative at every point; one
// evaluation gives the value and both derivatives together.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/interpolation/interpolation.h"

template <class T>
class HERMITE_POLY : public INTERPOLATION<T, DPOINT<T> > {
public:
  ARRAY<T> xs;   // abscissae, indices 0..count-1
  ARRAY<T> ys;   // values
  ARRAY<T> dys;  // derivatives dy/dx
  int count;

  HERMITE_POLY() : count(0) {}
  HERMITE_POLY(const HERMITE_POLY& other) : HERMITE_POLY() { *this = other; }
  ~HERMITE_POLY() override {}

  HERMITE_POLY& operator=(const HERMITE_POLY& other) {
    xs = other.xs;
    ys = other.ys;
    dys = other.dys;
    count = other.count;
    return *this;
  }

  using INTERPOLATION<T, DPOINT<T> >::Create;

  void Create(ARRAY<DPOINT<T> >& support) override {
    count = 0;
    int n = support.GetSize();
    if (n < 1) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("HERMITE_POLY::Create: at least 1 support point needed.\n");
    }
    const DPOINT<T>* p = support.GetPointer(0);
    // Equal abscissae would divide by zero in the Lagrange basis.
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (p[i].x == p[j].x) {
          interpolation_detail::Refuse<ERROR_ARGUMENT>(
              "HERMITE_POLY::Create: support abscissae must be distinct.\n");
        }
      }
    }
    RANGE<int> range(0, n);
    if (xs.Resize(range) != 0 || ys.Resize(range) != 0 || dys.Resize(range) != 0) {
      throw ERROR_NO_MEMORY();
    }
    for (int i = 0; i < n; ++i) {
      xs.data[i] = p[i].x;
      ys.data[i] = p[i].y;
      dys.data[i] = p[i].dy;
    }
    count = n;
  }

  T GetY(T x) const override {
    T y, dy, d2y;
    GetYAndDerivatives(count, count, &y, &dy, &d2y, x);
    return y;
  }
  T GetDerivedY(T x) const override {
    T y, dy, d2y;
    GetYAndDerivatives(count, count, &y, &dy, &d2y, x);
    return dy;
  }
  T GetDerived2Y(T x) const override {
    T y, dy, d2y;
    GetYAndDerivatives(count, count, &y, &dy, &d2y, x);
    return d2y;
  }

  // Value and derivatives at x from a window of `window` consecutive points
  // out of the first n points. Hermite interpolation never extrapolates.
  virtual void GetYAndDerivatives(int n, int window, T* y, T* dy, T* d2y, T x) const {
    *y = 0;
    *dy = 0;
    *d2y = 0;
    const T* px = xs.data;
    // A NaN abscissa is not outside: it ends in the NaN result below.
    if (n < 1 || n > count || window < 1 || window > n || x < px[0] || x > px[n - 1]) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("interpolation point outside of data constraints\n");
    }
    int i0 = static_cast<int>(std::lower_bound(px, px + n, x) - px);
    int s = std::max(i0 - window / 2, 0);
    if (s + window - 1 > n - 1) {
      s = n - window;
    }
    const T* py = ys.data;
    const T* pd = dys.data;
    for (int i = s; i < s + window; ++i) {
      T xi = px[i];
      // L_i(x) and its two derivatives by the product rule over the factors
      // (x - xj) / (xi - xj): no division by x - xj, so nodes are safe.
      // Partial products of many factors can leave the number range while
      // the whole product does not: the three are kept scaled by a power of
      // two, which is exact.
      T f = 1, g1 = 0, g2 = 0, s1 = 0;
      int exponent = 0;
      for (int j = s; j < s + window; ++j) {
        if (j == i) {
          continue;
        }
        T c = 1 / (xi - px[j]);
        T r = (x - px[j]) * c;
        g2 = g2 * r + 2 * g1 * c;
        g1 = g1 * r + f * c;
        f = f * r;
        s1 += c;
        T size = std::max(std::fabs(f), std::max(std::fabs(g1), std::fabs(g2)));
        if (size > kRescaleAbove || (size < kRescaleBelow && size != 0)) {
          int e;
          std::frexp(size, &e);
          f = std::ldexp(f, -e);
          g1 = std::ldexp(g1, -e);
          g2 = std::ldexp(g2, -e);
          exponent += e;
        }
      }
      if (exponent != 0) {
        T size = std::max(std::fabs(f), std::max(std::fabs(g1), std::fabs(g2)));
        int e = 0;
        std::frexp(size, &e);
        // Squared below: what does not fit that is the overflow the
        // unscaled products would have run into.
        if (e + exponent > std::numeric_limits<T>::max_exponent / 2 - 8) {
          NanFailure();
        }
        f = std::ldexp(f, exponent);
        g1 = std::ldexp(g1, exponent);
        g2 = std::ldexp(g2, exponent);
      }
      Accumulate(f, g1, g2, s1, x - xi, py[i], pd[i], y, dy, d2y);
      if (std::isnan(*y) || std::isnan(*dy) || std::isnan(*d2y)) {
        NanFailure();
      }
    }
  }

private:
  static constexpr T kRescaleAbove = static_cast<T>(std::numeric_limits<T>::max_exponent == 128 ? 0x1p40 : 0x1p300);
  static constexpr T kRescaleBelow = 1 / kRescaleAbove;

  [[noreturn]] static void NanFailure() {
    global_log << WARNING << "interpolation failure !!!! Result is Nan!!\n";
    throw ERROR_DATA();
  }

  // One point's share of the Hermite basis h_i = L^2 (1 - 2 u L'(xi)) and
  // g_i = L^2 u, u = x - xi, with their first and second derivatives.
  static void Accumulate(T f, T g1, T g2, T s1, T u, T yi, T di, T* y, T* dy, T* d2y) {
    T a = 1 - 2 * u * s1;
    T k = 2 * (g1 * a - f * s1);
    T j = 2 * u * g1 + f;
    *y += f * f * (a * yi + u * di);
    *dy += f * (k * yi + j * di);
    *d2y += g1 * (k * yi + j * di) + f * (yi * (2 * a * g2 - 6 * g1 * s1) + di * (3 * g1 + 2 * u * g2));
  }
};

// Single precision: the final combination of each point with the constants
// 1, 2, 3 and 6 is formed in double.
template <>
inline void HERMITE_POLY<float>::Accumulate(float f, float g1, float g2, float s1, float u, float yi, float di,
                                            float* y, float* dy, float* d2y) {
  double a = 1.0 - 2.0 * u * s1;
  double k = 2.0 * (g1 * a - f * s1);
  double j = 2.0 * u * g1 + f;
  *y += static_cast<float>(static_cast<double>(f) * f * (a * yi + static_cast<double>(u) * di));
  *dy += static_cast<float>(f * (k * yi + j * di));
  *d2y += static_cast<float>(g1 * (k * yi + j * di) +
                             f * (yi * (2.0 * a * g2 - 6.0 * g1 * s1) + di * (3.0 * g1 + 2.0 * u * g2)));
}
