// LOCAL_INTERPOLATION: piecewise interpolation of a long series of support
// points. The series is cut into overlapping windows of
// support_point_count consecutive points; each window has its own
// interpolator of kind I over its points only and an abscissa interval
// around its middle, and an evaluation hands x to the window whose interval
// holds it.
//
// The windows are views into the caller's support array: it must outlive
// the object and stay unchanged while it is evaluated.
#pragma once

#include <cmath>

#include "base/interpolation/interpolation.h"
#include "base/types/sub_array.h"

// One window: its own interpolator and a view of its points.
template <class T, class I, class P>
class POLY_REF {
public:
  I* polynom;                 // owned
  SUB_ARRAY<P> support_points;
  T t_start;                  // the window serves [t_start, t_stop]
  T t_stop;

  POLY_REF() : polynom(new I), t_start(0), t_stop(0) {}
  POLY_REF(const POLY_REF&) = delete;
  ~POLY_REF() { delete polynom; }

  // Refused as the view's assignment is: a window's points have one owner.
  // The view goes first, so no interpolator changes hands before the refusal.
  POLY_REF& operator=(const POLY_REF& other) {
    support_points = other.support_points;
    polynom = other.polynom;
    return *this;
  }
};

template <class T, class I, class P>
class LOCAL_INTERPOLATION : public INTERPOLATION<T, P> {
public:
  typedef POLY_REF<T, I, P> WINDOW;

  int support_point_count;     // points per window; lowered for good when too many
  int order;                   // handed to every window interpolator
  ARRAY<P>* support_array;     // of the last Create, not owned
  ARRAY<WINDOW> polynoms;      // windows 0 .. count-1

  LOCAL_INTERPOLATION() : support_point_count(5), order(0), support_array(nullptr) {}
  LOCAL_INTERPOLATION(const LOCAL_INTERPOLATION& other) : LOCAL_INTERPOLATION() { *this = other; }
  ~LOCAL_INTERPOLATION() override {}

  // Succeeds only for a source without windows.
  LOCAL_INTERPOLATION& operator=(const LOCAL_INTERPOLATION& other) {
    if (this == &other) {
      return *this;
    }
    support_point_count = other.support_point_count;
    order = other.order;
    support_array = other.support_array;
    polynoms = other.polynoms;
    return *this;
  }

  void Create(ARRAY<P>& support, int first, int last) override {
    (void)first;
    (void)last;
    Build(support, true);
  }
  void Create(ARRAY<P>& support) override { Build(support, false); }

  void SetOrder(int new_order) override { order = new_order; }
  void SetSupportPointCount(int count) override { support_point_count = count; }

  T GetY(T x) const override { return Select(x).polynom->GetY(x); }
  T GetDerivedY(T x) const override { return Select(x).polynom->GetDerivedY(x); }
  T GetDerived2Y(T x) const override { return Select(x).polynom->GetDerived2Y(x); }
  T* GetCoeffs(T x) override { return Select(x).polynom->GetCoeffs(0); }

  // The window that serves x: the first whose interval holds it (the lower
  // one at a shared border), window 0 below, the last window above.
  const WINDOW& Select(T x) const {
    int count = polynoms.GetSize();
    const WINDOW* w = polynoms.data;
    if (count < 1 || w == nullptr) {
      interpolation_detail::NotCreated("LOCAL_INTERPOLATION");
    }
    if (std::isnan(x)) {
      return w[count - 1];
    }
    if (x < w[0].t_start) {
      return w[0];
    }
    // The borders ascend with the abscissae and adjacent windows share
    // one: the first window whose upper border is not below x.
    int lo = 0;
    int hi = count;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (w[mid].t_stop < x) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return w[lo < count ? lo : count - 1];
  }

private:
  void Build(ARRAY<P>& support, bool tracing) {
    support_array = &support;
    int n = support.GetSize();
    if (n < 1) {
      interpolation_detail::Refuse<ERROR_ARGUMENT>("LOCAL_INTERPOLATION: at least 1 support point needed.\n");
    }
    if (support_point_count < 1) {
      global_log << ALARM << "LOCAL_INTERPOLATION: support_point_count must be positive, not "
                 << support_point_count << "\n";
      throw ERROR_ARGUMENT();
    }
    if (support_point_count > n) {
      global_log << WARNING << "LOCAL_INTERPOLATION: change support_point_count from " << support_point_count
                 << " to " << n << "\n";
      support_point_count = n;
    }
    int s = support_point_count;
    int count = n - s + 1;
    if (tracing) {
      global_log << PARAMETER << "LOCAL_INTERPOLATION: polynom count; " << count << "\n";
    }
    if (polynoms.GetFirst() != 0 || polynoms.GetSize() != count || polynoms.data == nullptr) {
      // Carries existing windows over by assignment, which is refused.
      if (polynoms.Resize(RANGE<int>(0, count)) != 0) {
        throw ERROR_NO_MEMORY();
      }
    }
    const P* p = support.GetPointer(0);
    const T half = static_cast<T>(0.5);
    // Halfway from point m to the next one; the last point itself when there
    // is none (a window of one point at the end).
    auto midpoint = [p, n, half](int m) -> T {
      return m + 1 < n ? p[m].x + (p[m + 1].x - p[m].x) * half : p[m].x;
    };
    WINDOW* w = polynoms.data;
    for (int k = 0; k < count; ++k) {
      WINDOW& window = w[k];
      if (k == 0) {
        window.t_start = p[0].x;
        if (s == n) {
          window.t_stop = p[n - 1].x;
        } else if (s % 2 == 1) {
          window.t_stop = midpoint((s - 1) / 2);
        } else {
          window.t_stop = p[s / 2].x;
        }
      } else {
        window.t_start = w[k - 1].t_stop;
        window.t_stop = s % 2 == 0 ? p[k + s / 2].x : midpoint(k + (s - 1) / 2);
      }
      window.support_points.Attach(support, RANGE<int>(0, s), k);
      if (tracing) {
        global_log << PARAMETER << "idx_start=" << k << " idx_stop=" << (k + s - 1) << " t_start=" << window.t_start
                   << " t_stop=" << window.t_stop << "\n";
      }
    }
    for (int k = 0; k < count; ++k) {
      w[k].polynom->SetOrder(order);
      if (tracing) {
        w[k].polynom->Create(w[k].support_points, 0, s - 1);
      } else {
        w[k].polynom->Create(w[k].support_points);
      }
    }
  }
};
