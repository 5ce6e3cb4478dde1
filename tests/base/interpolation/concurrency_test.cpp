// Many threads evaluate one built interpolator at once, with no lock: every
// thread must see the values of a serial evaluation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "interp_test_support.h"

namespace {

const int kThreads = 8;
const int kPoints = 3000;

// Evaluates serially first, then compares 8 threads x 3 rounds x 3000 points with that baseline.
// The const reference limits the threads to const calls.
template <class T, class P>
void ExpectSameInEveryThread(const INTERPOLATION<T, P>& interpolator, double a, double b) {
  std::vector<double> serial;
  for (int k = 0; k < kPoints; ++k) {
    double x = a + (b - a) * k / (kPoints - 1);
    // Folds value and both derivatives into one number; the unequal weights keep errors in two of
    // them from simply cancelling.
    serial.push_back(interpolator.GetY(x) + 3 * interpolator.GetDerivedY(x) + 7 * interpolator.GetDerived2Y(x));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running; the rest is shared by reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int j = 0; j < kPoints; ++j) {
          // 7 has no common factor with 3000, so each round visits every k once; t * 131 shifts
          // the start, e.g. thread 2 begins at 262, then 269.
          int k = (j * 7 + t * 131) % kPoints;  // each thread its own order
          double x = a + (b - a) * k / (kPoints - 1);
          double v = interpolator.GetY(x) + 3 * interpolator.GetDerivedY(x) + 7 * interpolator.GetDerived2Y(x);
          // Exact comparison is intended: x and v must be computed by the same expressions as in
          // the serial loop, or rounding alone could count as a mismatch. A NaN also counts, as it
          // never equals itself.
          if (v != serial[k]) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

double F(double x) { return std::sin(x) + 0.1 * x * x; }

}  // namespace

TEST(Concurrency, EveryKindEvaluatesFromManyThreads) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 0.25, 41), F);
  ARRAY<DPOINT<double> > dsupport =
      SampleD<double>(Grid(0, 0.25, 41), F, [](double x) { return std::cos(x) + 0.2 * x; });
  EVERETT<double> everett;
  everett.SetOrder(6);
  everett.Create(support);
  POLYNOM<double> polynom;
  ARRAY<POINT<double> > few = Sample<double>(Grid(0, 1, 11), F);
  polynom.Create(few);
  SPLINE<double> spline;
  spline.Create(support);
  HERMITE_POLY<double> hermite;
  ARRAY<DPOINT<double> > dfew = SampleD<double>(Grid(0, 1, 6), F, [](double x) { return std::cos(x) + 0.2 * x; });
  hermite.Create(dfew);
  POLYNOM_FIT<double> fit(5);
  fit.Create(support);
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(12);
  cheby.Create(support);
  LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > local;
  local.Create(support);
  LOCAL_INTERPOLATION<double, HERMITE_POLY<double>, DPOINT<double> > local_hermite;
  local_hermite.SetSupportPointCount(4);
  local_hermite.Create(dsupport);

  // With order 6 and step 0.25 over 0 to 10, this range stays clear of both ends, where GetXi
  // would clamp and log on each evaluation.
  ExpectSameInEveryThread(everett, 1.5, 8.5);
  ExpectSameInEveryThread(polynom, 0, 10);
  ExpectSameInEveryThread(spline, 0, 10);
  ExpectSameInEveryThread(hermite, 0, 5);
  ExpectSameInEveryThread(fit, -1, 11);
  ExpectSameInEveryThread(cheby, -1, 11);
  ExpectSameInEveryThread(local, -1, 11);
  ExpectSameInEveryThread(local_hermite, 0, 10);
}

// Clamped Everett evaluations log from every thread: each line stays whole.
TEST(Concurrency, EverettClampLinesStayWhole) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 12), F);
  EVERETT<double> everett;
  everett.SetOrder(4);
  everett.Create(support);
  LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        // 0.5 is clamped to interval 2 (r = 0.5 - 2 = -1.5) and 10.5 to interval 9 (r = 1.5). Each
        // call logs a WARN and a DEBUG line, so one pass gives four.
        everett.GetY(0.5);
        everett.GetY(10.5);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = log.Lines();
  const std::set<std::string> known = {
      "WARN  : types : EVERETT::GetXi: Forced interpolation left hand side.",
      "WARN  : types : EVERETT::GetXi: Forced interpolation right hand side.",
      "DEBUG : types : EVERETT::GetXi: Extrapolation needed (r=-1.500000, s=2.500000, i=2, ax=0.500000).",
      "DEBUG : types : EVERETT::GetXi: Extrapolation needed (r=1.500000, s=-0.500000, i=9, ax=10.500000).",
  };
  // 8 x 200 x 4 = 6400 lines: the count catches lost or split lines, the set lookup below catches
  // mixed ones.
  EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * 200 * 4));
  for (const std::string& line : lines) EXPECT_EQ(known.count(line), 1u) << line;
}
