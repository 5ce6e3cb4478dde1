// Evaluations per second of the double seconds orbit of every interpolation
// kind at 20, 100 and 1000 samples of 10 s: one evaluation is the position,
// velocity and acceleration into VECTOR_3D<double> through ORBIT_BASE, as
// the geometry solvers ask. Runs on one thread and on all cores (all
// threads share one orbit), and the same nine interpolator calls made
// directly on interpolators of the orbit's kind, built from the same
// samples. The closing table gives all cores against one thread (goal 12x
// on 15 cores) and the orbit against the bare interpolators (goal 90 %).
//
//   build/bench/orbit_bench --benchmark_filter=spline
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "base/types/errors.h"
#include "kepler_orbit.h"
#include "orbit/orbit_base.h"
#include "orbit/orbit_kinds.h"
#include "orbit_samples.h"

namespace {

const double kStep = 10.0;

// Fit orders and window sizes of the kinds (poly fit order, support point
// count).
const int kOrder[10] = {0, 4, 0, 0, 3, 10, 6, 0, 0, 8};
const int kWindow[10] = {0, 0, 0, 7, 7, 0, 7, 0, 4, 0};

// The nine calls on three interpolators of one kind.
class BARE {
public:
  virtual ~BARE() {}
  virtual void Evaluate(double t, VECTOR_3D<double>& p, VECTOR_3D<double>& v, VECTOR_3D<double>& a) const = 0;
};

template <class I, class P>
class BARE_OF : public BARE {
public:
  ARRAY<P> points[3];
  I interpolators[3];

  BARE_OF(const SampleTable& table, int order, int window) {
    const int n = static_cast<int>(table.seconds.size());
    for (int k = 0; k < 3; ++k) {
      points[k].Resize(RANGE<int>(0, n));
      for (int i = 0; i < n; ++i) {
        points[k][i].x = table.seconds[i] - table.seconds[0];
        points[k][i].y = table.values[k][i];
        if constexpr (std::is_same<P, DPOINT<double> >::value) points[k][i].dy = table.velocities[k][i];
      }
      interpolators[k].SetOrder(order);
      interpolators[k].SetSupportPointCount(window);
      interpolators[k].Create(points[k]);
    }
  }

  void Evaluate(double t, VECTOR_3D<double>& p, VECTOR_3D<double>& v, VECTOR_3D<double>& a) const override {
    p.x = interpolators[0].GetY(t);
    p.y = interpolators[1].GetY(t);
    p.z = interpolators[2].GetY(t);
    v.x = interpolators[0].GetDerivedY(t);
    v.y = interpolators[1].GetDerivedY(t);
    v.z = interpolators[2].GetDerivedY(t);
    a.x = interpolators[0].GetDerived2Y(t);
    a.y = interpolators[1].GetDerived2Y(t);
    a.z = interpolators[2].GetDerived2Y(t);
  }
};

struct SETUP {
  ORBIT_BASE* orbit = nullptr;
  std::unique_ptr<BARE> bare;
  std::vector<double> queries;
  ~SETUP() { delete orbit; }
};

#define IQOV_BARE_OF(IID, NAME, I, P, ...) \
  case IID:                                \
    return std::unique_ptr<BARE>(new BARE_OF<I<double>, P<double> >(table, kOrder[IID], kWindow[IID]));

std::unique_ptr<BARE> MakeBare(int kind, const SampleTable& table) {
  switch (kind) { IQOV_ORBIT_INTERPOLATIONS(IQOV_BARE_OF, ) }
  return nullptr;
}
#undef IQOV_BARE_OF

// One orbit per kind and size, shared by the threads.
const SETUP& Get(int kind, int n) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::unique_ptr<SETUP> > built;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<SETUP>& s = built[{kind, n}];
  if (!s) {
    s = std::make_unique<SETUP>();
    const SampleTable table = TableOf(SampleOrbit(KeplerOrbit::Circular(700e3), 0.0, kStep, n));
    MakeOrbit(&s->orbit, 4, kind, kOrder[kind], kWindow[kind], table);
    s->bare = MakeBare(kind, table);
    // The middle half of the span, in scattered order.
    const double span = kStep * (n - 1);
    for (int k = 0; k < 1024; ++k) s->queries.push_back(0.25 * span + 0.5 * span * ((k * 379) % 1024) / 1024.0);
  }
  return *s;
}

template <class F>
void Run(benchmark::State& state, F evaluate) {
  int kind = static_cast<int>(state.range(0));
  const SETUP* s = nullptr;
  try {
    s = &Get(kind, static_cast<int>(state.range(1)));
    evaluate(*s, s->queries[0]);
  } catch (const ERROR_EXCEPTION& error) {
    // The global Hermite basis of many points leaves the double range.
    state.SkipWithError(error.GetText());
    return;
  }
  size_t k = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) evaluate(*s, s->queries[k++ & 1023]);
  state.SetItemsProcessed(state.iterations());
}

void BM_Orbit(benchmark::State& state) {
  Run(state, [](const SETUP& s, double t) {
    VECTOR_3D<double> p, v, a;
    s.orbit->GetPosition(t, p);
    s.orbit->GetVelocity(t, v);
    s.orbit->GetAcceleration(t, a);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(a);
  });
}

void BM_Bare(benchmark::State& state) {
  Run(state, [](const SETUP& s, double t) {
    VECTOR_3D<double> p, v, a;
    s.bare->Evaluate(t, p, v, a);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(a);
  });
}

const char* const kKinds[10] = {"polynom",      "polyfit",   "spline",         "localpolynom", "localpolyfit",
                                "chebyshev",    "localchebyshev", "hermite",   "localhermite", "everett"};

void Arguments(benchmark::internal::Benchmark* b, bool all_cores) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int kind = 0; kind < 10; ++kind) {
    for (int n : {20, 100, 1000}) b->Args({kind, n});
  }
  b->ArgNames({"kind", "samples"})->Threads(1);
  if (all_cores && cores > 1) b->Threads(cores);
  b->UseRealTime();
}

BENCHMARK(BM_Orbit)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });
BENCHMARK(BM_Bare)->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, false); });

// The console report, then the ratios of the runs it kept.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      const bool orbit = run.run_name.function_name == "BM_Orbit";
      Entry& e = entries_[run.run_name.args];
      (orbit ? (run.threads == 1 ? e.orbit_one : e.orbit_all) : e.bare) = rate->second.value;
      if (orbit && run.threads > 1) threads_ = static_cast<int>(run.threads);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %8s %14s %14s %10s %14s\n", "kind", "samples", "1 thread [/s]", "all cores [/s]",
                "cores", "orbit/bare");
    for (const auto& item : entries_) {
      const Entry& e = item.second;
      if (e.orbit_one <= 0) continue;
      int kind = 0, samples = 0;
      std::sscanf(item.first.c_str(), "kind:%d/samples:%d", &kind, &samples);
      std::printf("%-16s %8d %14.4g %14.4g %9.1fx %13.1f%%\n", kKinds[kind % 10], samples, e.orbit_one, e.orbit_all,
                  e.orbit_all / e.orbit_one, e.bare > 0 ? 100.0 * e.orbit_one / e.bare : 0.0);
    }
    std::printf("(all cores: %d threads; goals 12x on 15 cores and 90 %%)\n", threads_);
  }

private:
  struct Entry {
    double orbit_one = 0, orbit_all = 0, bare = 0;
  };
  std::map<std::string, Entry> entries_;
  int threads_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RATIO_REPORTER reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
