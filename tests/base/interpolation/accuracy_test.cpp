// Accuracy of every kind against closed forms: polynomials that a kind
// reproduces, a sine and an orbit-like Kepler curve, with the first two
// derivatives against the analytic ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "interp_test_support.h"

namespace {

// A function with its first two derivatives.
struct Curve {
  std::function<double(double)> f, df, d2f;
};

// An interpolator built over samples of a curve, seen through its three
// evaluations.
struct Built {
  std::shared_ptr<void> keep;
  std::function<double(double)> y, dy, d2y;
};

template <class I>
Built Wrap(std::shared_ptr<I> interpolator, std::shared_ptr<void> support) {
  Built b;
  b.keep = std::make_shared<std::pair<std::shared_ptr<I>, std::shared_ptr<void> > >(interpolator, support);
  I* p = interpolator.get();
  b.y = [p](double x) { return p->GetY(x); };
  b.dy = [p](double x) { return p->GetDerivedY(x); };
  b.d2y = [p](double x) { return p->GetDerived2Y(x); };
  return b;
}

typedef std::function<Built(const std::vector<double>&, const Curve&)> Builder;

// Builds interpolator I after the setup over POINT samples.
template <class I>
Builder Points(std::function<void(I&)> setup) {
  return [setup](const std::vector<double>& xs, const Curve& c) {
    auto support = std::make_shared<ARRAY<POINT<double> > >(Sample<double>(xs, c.f));
    auto interpolator = std::make_shared<I>();
    setup(*interpolator);
    interpolator->Create(*support);
    return Wrap(interpolator, support);
  };
}

template <class I>
Builder WithDerivatives(std::function<void(I&)> setup) {
  return [setup](const std::vector<double>& xs, const Curve& c) {
    auto support = std::make_shared<ARRAY<DPOINT<double> > >(SampleD<double>(xs, c.f, c.df));
    auto interpolator = std::make_shared<I>();
    setup(*interpolator);
    interpolator->Create(*support);
    return Wrap(interpolator, support);
  };
}

typedef LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > LocalPolynom;
typedef LOCAL_INTERPOLATION<double, POLYNOM_FIT<double>, POINT<double> > LocalFit;
typedef LOCAL_INTERPOLATION<double, CHEBY_POLY<double>, POINT<double> > LocalCheby;
typedef LOCAL_INTERPOLATION<double, HERMITE_POLY<double>, DPOINT<double> > LocalHermite;

template <class I>
std::function<void(I&)> Order(int order, int window = 5) {
  return [order, window](I& i) {
    i.SetOrder(order);
    i.SetSupportPointCount(window);
  };
}

// Largest errors of value and derivatives, on a fine grid over [a, b].
struct Errors {
  double y = 0, dy = 0, d2y = 0;
};

Errors Measure(const Built& b, const Curve& c, double a, double e) {
  Errors err;
  const int steps = 397;
  for (int k = 0; k <= steps; ++k) {
    double x = a + (e - a) * k / steps;
    err.y = std::max(err.y, std::fabs(b.y(x) - c.f(x)));
    err.dy = std::max(err.dy, std::fabs(b.dy(x) - c.df(x)));
    err.d2y = std::max(err.d2y, std::fabs(b.d2y(x) - c.d2f(x)));
  }
  return err;
}

// One kind on n samples over the curve's interval, its errors measured
// `margin` sample steps away from both ends.
struct Case {
  const char* kind;
  Builder build;
  int n;
  int margin;
  Errors bound;
};

bool Verbose() { return std::getenv("INTERP_ACCURACY_VERBOSE") != nullptr; }

void Check(const char* curve_name, const std::vector<Case>& cases, const Curve& c, double a, double e) {
  LogCapture log;  // the clamped kinds warn near the ends
  FpTraps traps;
  for (const Case& k : cases) {
    double step = (e - a) / (k.n - 1);
    Built b = k.build(Grid(a, step, k.n), c);
    Errors err = Measure(b, c, a + k.margin * step, e - k.margin * step);
    if (Verbose()) {
      std::printf("%s %-14s %.3g %.3g %.3g\n", curve_name, k.kind, err.y, err.dy, err.d2y);
    }
    EXPECT_LE(err.y, k.bound.y) << curve_name << " " << k.kind;
    EXPECT_LE(err.dy, k.bound.dy) << curve_name << " " << k.kind;
    EXPECT_LE(err.d2y, k.bound.d2y) << curve_name << " " << k.kind;
  }
}

}  // namespace

// Bounds: a few times the truncation error of each kind's order on these
// samples (and the rounding of the wide global kinds), so that a wrong
// term or border shows at once.
TEST(Accuracy, SineOverOnePeriod) {
  Curve sine{[](double x) { return std::sin(x); }, [](double x) { return std::cos(x); },
             [](double x) { return -std::sin(x); }};
  std::vector<Case> cases = {
      {"everett8", Points<EVERETT<double> >(Order<EVERETT<double> >(8)), 25, 0, {1e-6, 2e-5, 5e-4}},
      {"polynom", Points<POLYNOM<double> >(Order<POLYNOM<double> >(0)), 13, 0, {5e-6, 1e-4, 1e-3}},
      {"hermite", WithDerivatives<HERMITE_POLY<double> >(Order<HERMITE_POLY<double> >(0)), 9, 0, {1e-9, 1e-8, 1e-6}},
      {"spline", Points<SPLINE<double> >(Order<SPLINE<double> >(0)), 25, 0, {5e-5, 5e-4, 2e-2}},
      {"polyfit9", Points<POLYNOM_FIT<double> >(Order<POLYNOM_FIT<double> >(9)), 25, 0, {5e-5, 1e-3, 1e-2}},
      {"cheby14", Points<CHEBY_POLY<double> >(Order<CHEBY_POLY<double> >(14)), 25, 0, {2e-8, 1e-6, 2e-5}},
      {"localpolynom", Points<LocalPolynom>(Order<LocalPolynom>(0, 7)), 25, 0, {5e-6, 2e-4, 3e-3}},
      {"localpolyfit", Points<LocalFit>(Order<LocalFit>(5, 9)), 25, 0, {3e-4, 5e-3, 5e-2}},
      {"localcheby", Points<LocalCheby>(Order<LocalCheby>(6, 7)), 25, 0, {5e-6, 2e-4, 3e-3}},
      {"localhermite", WithDerivatives<LocalHermite>(Order<LocalHermite>(0, 4)), 25, 0, {1e-9, 2e-8, 1e-6}},
  };
  Check("sine", cases, sine, 0, 2 * M_PI);
}

// A third of a revolution of a 7000 km orbit of eccentricity 0.1, sampled
// 20 times: values in km, times in units of 1/60 of the period.
TEST(Accuracy, KeplerArc) {
  Kepler orbit;
  Curve curve{[orbit](double t) { return orbit.X(t); }, [orbit](double t) { return orbit.DX(t); },
              [orbit](double t) { return orbit.D2X(t); }};
  std::vector<Case> cases = {
      {"everett8", Points<EVERETT<double> >(Order<EVERETT<double> >(8)), 21, 0, {5e-5, 5e-4, 2e-3}},
      {"polynom", Points<POLYNOM<double> >(Order<POLYNOM<double> >(0)), 21, 0, {1e-7, 1e-6, 5e-6}},
      {"hermite", WithDerivatives<HERMITE_POLY<double> >(Order<HERMITE_POLY<double> >(0)), 11, 0, {1e-7, 1e-6, 1e-5}},
      // The natural end condition (zero curvature) costs accuracy near the
      // ends; away from them the spline converges as h^4.
      {"spline", Points<SPLINE<double> >(Order<SPLINE<double> >(0)), 21, 0, {10, 50, 200}},
      {"spline inner", Points<SPLINE<double> >(Order<SPLINE<double> >(0)), 21, 6, {0.02, 0.1, 0.5}},
      {"polyfit8", Points<POLYNOM_FIT<double> >(Order<POLYNOM_FIT<double> >(8)), 21, 0, {0.05, 0.3, 1}},
      {"cheby12", Points<CHEBY_POLY<double> >(Order<CHEBY_POLY<double> >(12)), 21, 0, {2e-4, 2e-3, 1e-2}},
      {"localpolynom", Points<LocalPolynom>(Order<LocalPolynom>(0, 7)), 21, 0, {1e-3, 1e-2, 5e-2}},
      {"localpolyfit", Points<LocalFit>(Order<LocalFit>(5, 9)), 21, 0, {0.03, 0.2, 0.6}},
      {"localcheby", Points<LocalCheby>(Order<LocalCheby>(6, 7)), 21, 0, {1e-3, 1e-2, 5e-2}},
      {"localhermite", WithDerivatives<LocalHermite>(Order<LocalHermite>(0, 4)), 21, 0, {1e-6, 5e-6, 5e-5}},
  };
  Check("kepler", cases, curve, 0, 20);
}
