// Evaluations per second of every interpolation kind at 20, 100 and 1000
// samples, on one thread and on all cores. Each thread evaluates the same
// built interpolator, as orbit workers do.
//
//   build/bench/interpolation_bench --benchmark_filter=spline
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"

namespace {

// An orbit-like coordinate over [0, 1000] s.
double F(double t) { return 7.0e6 * std::cos(1.1e-3 * t + 0.3) + 2.0e3 * std::sin(3.0e-3 * t); }
// Derivative of F, with 7.0e6 * 1.1e-3 = 7.7e3 and 2.0e3 * 3.0e-3 = 6. The Hermite kinds take
// both, so a change to F must be carried over here.
double DF(double t) { return -7.7e3 * std::sin(1.1e-3 * t + 0.3) + 6.0 * std::cos(3.0e-3 * t); }

const double kSpan = 1000.0;

// Equidistant abscissae, or Chebyshev nodes for the kinds that interpolate
// through all points at once (their equidistant basis overflows at 1000).
std::vector<double> Abscissae(int n, bool chebyshev_nodes) {
  std::vector<double> xs(n);
  for (int k = 0; k < n; ++k) {
    // The Chebyshev nodes ascend but stay inside the span: 20 points run from about 1.54 to
    // 998.46. The equidistant ones include 0 and 1000 and need n of at least 2.
    xs[k] = chebyshev_nodes ? 0.5 * kSpan * (1 - std::cos(M_PI * (k + 0.5) / n)) : kSpan * k / (n - 1);
  }
  return xs;
}

// Points and the interpolator built from them, kept together for the same lifetime. Build sets
// exactly one of plain and derived, and Evaluate relies on that.
struct Setup {
  ARRAY<POINT<double> > points;
  ARRAY<DPOINT<double> > dpoints;
  std::unique_ptr<INTERPOLATION<double, POINT<double> > > plain;
  std::unique_ptr<INTERPOLATION<double, DPOINT<double> > > derived;
  // 1024 positions from 250 to just below 750. The step 379 is odd and so shares no factor with
  // 1024, which makes the sequence visit each position once: 250, 435.06, 620.12, 305.18 and so
  // on.
  std::vector<double> queries;

  double Evaluate(double x) const { return plain ? plain->GetY(x) : derived->GetY(x); }
};

enum Kind {
  kEverett,
  kPolynom,
  kHermite,
  kSpline,
  kPolyFit,
  kCheby,
  kLocalPolynom,
  kLocalPolyFit,
  kLocalCheby,
  kLocalHermite
};

std::unique_ptr<Setup> Build(Kind kind, int n) {
  auto s = std::make_unique<Setup>();
  // Only these two kinds get Chebyshev nodes; the others, the Chebyshev polynomial included, are
  // built on equidistant points.
  bool global = kind == kPolynom || kind == kHermite;
  std::vector<double> xs = Abscissae(n, global);
  // Both arrays are filled for every kind; the Create call at the end reads the one that fits.
  s->points.Create(RANGE<int>(0, n));
  s->dpoints.Create(RANGE<int>(0, n));
  for (int k = 0; k < n; ++k) {
    s->points[k] = POINT<double>(xs[k], F(xs[k]));
    s->dpoints[k] = DPOINT<double>(xs[k], F(xs[k]), DF(xs[k]));
  }
  // Orders and support point counts are set in the cases, before the common Create call below
  // builds the interpolator.
  switch (kind) {
    case kEverett: {
      auto e = std::make_unique<EVERETT<double> >();
      e->SetOrder(8);
      s->plain = std::move(e);
      break;
    }
    case kPolynom:
      s->plain = std::make_unique<POLYNOM<double> >();
      break;
    case kHermite:
      s->derived = std::make_unique<HERMITE_POLY<double> >();
      break;
    case kSpline:
      s->plain = std::make_unique<SPLINE<double> >();
      break;
    case kPolyFit:
      s->plain = std::make_unique<POLYNOM_FIT<double> >(8);
      break;
    case kCheby: {
      auto c = std::make_unique<CHEBY_POLY<double> >();
      c->SetOrder(12);
      s->plain = std::move(c);
      break;
    }
    case kLocalPolynom:
      s->plain = std::make_unique<LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > >();
      s->plain->SetSupportPointCount(7);
      break;
    case kLocalPolyFit:
      s->plain = std::make_unique<LOCAL_INTERPOLATION<double, POLYNOM_FIT<double>, POINT<double> > >();
      // Nine points for order 5 leave more points than coefficients, so each local piece is a true
      // fit.
      s->plain->SetSupportPointCount(9);
      s->plain->SetOrder(5);
      break;
    case kLocalCheby:
      s->plain = std::make_unique<LOCAL_INTERPOLATION<double, CHEBY_POLY<double>, POINT<double> > >();
      s->plain->SetSupportPointCount(7);
      s->plain->SetOrder(6);
      break;
    case kLocalHermite:
      s->derived = std::make_unique<LOCAL_INTERPOLATION<double, HERMITE_POLY<double>, DPOINT<double> > >();
      // Four points with value and derivative give eight conditions for each local polynomial.
      s->derived->SetSupportPointCount(4);
      break;
  }
  if (s->plain) {
    s->plain->Create(s->points);
  } else {
    s->derived->Create(s->dpoints);
  }
  // Inside the range where no kind clamps or refuses, in scattered order.
  for (int k = 0; k < 1024; ++k) s->queries.push_back(0.25 * kSpan + 0.5 * kSpan * ((k * 379) % 1024) / 1024.0);
  return s;
}

// One built interpolator per kind and size, shared by the threads.
const Setup& Get(Kind kind, int n) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<Setup> > built;
  // Held while building, so threads asking for the same setup wait for the first one instead of
  // building it again. The returned reference stays valid without the lock, since map entries do
  // not move and none is erased. If Build throws, the entry stays null and the next call tries
  // again.
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Setup>& s = built[{kind, n}];
  if (!s) s = Build(kind, n);
  return *s;
}

void Evaluate(benchmark::State& state, Kind kind) {
  const Setup& s = Get(kind, static_cast<int>(state.range(0)));
  // The global Hermite basis of many points leaves the double range: that
  // size is reported as failing, not timed.
  try {
    // Every query is tried once before timing, because the timed loop below has no handler of its
    // own.
    for (double x : s.queries) benchmark::DoNotOptimize(s.Evaluate(x));
  } catch (const ERROR_EXCEPTION& error) {
    state.SkipWithError(error.GetText());
    return;
  }
  // Each thread starts 97 queries after the previous one. The mask in the loop wraps the index and
  // works only because the number of queries, 1024, is a power of two.
  size_t k = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Evaluate(s.queries[k++ & 1023]));
  }
  state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
  // A count of 0 (unknown) or 1 leaves just the single-thread run; otherwise each kind gets three
  // sizes times two thread counts, six runs.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int n : {20, 100, 1000}) b->Arg(n);
  b->Threads(1);
  if (cores > 1) b->Threads(cores);
  b->UseRealTime();
}

}  // namespace

// The second argument becomes part of the name that a filter matches, for example
// Evaluate/everett/20/real_time/threads:1.
BENCHMARK_CAPTURE(Evaluate, everett, kEverett)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, polynom, kPolynom)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, hermite, kHermite)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, spline, kSpline)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, polyfit, kPolyFit)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, chebyshev, kCheby)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, localpolynom, kLocalPolynom)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, localpolyfit, kLocalPolyFit)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, localchebyshev, kLocalCheby)->Apply(Sizes);
BENCHMARK_CAPTURE(Evaluate, localhermite, kLocalHermite)->Apply(Sizes);

int main(int argc, char** argv) {
  // Set before any interpolator is built, since Build runs only once the benchmarks start.
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken its own flags out of argv, so whatever is left besides the program name
  // is a mistyped option and ends the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
