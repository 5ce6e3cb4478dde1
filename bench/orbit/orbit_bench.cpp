// Evaluations per second of the double seconds orbit of every interpolation
// kind at 20, 100 and 1000 samples of 10 s: one evaluation is the position,
// velocity and acceleration into VECTOR_3D<double> through ORBIT_BASE, as
// the geometry solvers ask. Runs on one thread and on all cores (all
// threads share one orbit), and the same nine interpolator calls made
// directly on interpolators of the orbit's kind, built from the same
// samples. The closing table gives all cores against one thread (goal 12x
// on 15 cores) and the orbit against the bare interpolators (goal 90 %);
// on a shared machine take medians of a few repetitions.
// Then the zero-Doppler times of points below a circular orbit per second
// (CalcSlaveTime, one thread and all cores), and evaluations at UTC and MET
// texts against those at numeric offsets of the same orbit.
//
//   build/bench/orbit_bench --benchmark_filter=spline --benchmark_repetitions=3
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
#include "orbit/general_orbit.h"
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

// A general orbit of 10 s samples over 1000 s, localpolynom 4 7, its
// reference the first sample: UTC (kind 0), MET (1) or seconds (2).
struct GENERAL_SETUP {
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  std::vector<VECTOR_3D<double> > points;
  std::vector<double> offsets;
  std::vector<UNIVERSAL_TIME> utc;
  std::vector<MISSION_ELAPSED_TIME> met;
};

const GENERAL_SETUP& General(int kind) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<GENERAL_SETUP> > built;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<GENERAL_SETUP>& s = built[kind];
  if (!s) {
    s = std::make_unique<GENERAL_SETUP>();
    const KeplerOrbit kepler = KeplerOrbit::Circular(700e3);
    const SampleTable table = TableOf(SampleOrbit(kepler, 0.0, kStep, 101));
    const char* representation[3] = {"orbit_pool_double_utc", "orbit_pool_double_met", "orbit_pool_double_double"};
    s->orbit.CreateOrbit(representation[kind], "localpolynom_4_7");
    s->orbit.SetKeys("t", "x y z", nullptr);
    FillOrbit(*s->orbit.orbit, 4 + (kind + 1) % 3, 3, table);
    // Points 30 km below the orbit and off its track, seen between 250 and
    // 750 s; the search starts 20 s away.
    for (int k = 0; k < 1024; ++k) {
      const double t = 250.0 + 500.0 * ((k * 379) % 1024) / 1024.0;
      const KeplerState state = kepler.At(t);
      VECTOR_3D<double> p;
      p.x = 0.99 * state.position[0] + 2e4;
      p.y = 0.99 * state.position[1] - 1e4;
      p.z = 0.99 * state.position[2];
      s->points.push_back(p);
      s->offsets.push_back(t);
      s->utc.push_back(UNIVERSAL_TIME(UtcText(kSampleEpoch, t).c_str()));
      s->met.push_back(MISSION_ELAPSED_TIME(MetText(t).c_str()));
    }
  }
  return *s;
}

void BM_CalcSlaveTime(benchmark::State& state) {
  const GENERAL_SETUP& s = General(2);
  size_t k = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    const size_t i = k++ & 1023;
    double range;
    benchmark::DoNotOptimize(s.orbit.CalcSlaveTime(s.points[i], range, s.offsets[i] + 20.0));
  }
  state.SetItemsProcessed(state.iterations());
}

// Position, velocity and acceleration at a time: 0 numeric, 1 UTC text, 2
// MET text.
void BM_TimeKinds(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  const GENERAL_SETUP& s = General(form == 2 ? 1 : 0);
  const ORBIT_BASE& orbit = *s.orbit.orbit;
  size_t k = 0;
  for (auto _ : state) {
    const size_t i = k++ & 1023;
    VECTOR_3D<double> p, v, a;
    if (form == 0) {
      orbit.GetPosition(s.offsets[i], p);
      orbit.GetVelocity(s.offsets[i], v);
      orbit.GetAcceleration(s.offsets[i], a);
    } else if (form == 1) {
      orbit.GetPosition(s.utc[i], p);
      orbit.GetVelocity(s.utc[i], v);
      orbit.GetAcceleration(s.utc[i], a);
    } else {
      orbit.GetPosition(s.met[i], p);
      orbit.GetVelocity(s.met[i], v);
      orbit.GetAcceleration(s.met[i], a);
    }
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CalcSlaveTime)->Apply([](benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  b->Threads(1);
  if (cores > 1) b->Threads(cores);
  b->UseRealTime();
});
BENCHMARK(BM_TimeKinds)->ArgName("form")->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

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
    // With --benchmark_repetitions the medians count, else the one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      if (!median && run.repetitions > 1) continue;
      auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      if (run.run_name.function_name == "BM_CalcSlaveTime") {
        (run.threads == 1 ? slave_one_ : slave_all_) = rate->second.value;
        continue;
      }
      if (run.run_name.function_name == "BM_TimeKinds") {
        forms_[run.run_name.args] = rate->second.value;
        continue;
      }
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
    if (slave_one_ > 0) {
      std::printf("\nCalcSlaveTime: %.4g points/s on 1 thread, %.4g on all cores: %.1fx (goal 12x)\n", slave_one_,
                  slave_all_, slave_all_ / slave_one_);
    }
    const double numeric = forms_["form:0"];
    if (numeric > 0) {
      std::printf("evaluations at UTC texts %.1f %%, at MET texts %.1f %% of those at numeric offsets\n",
                  100.0 * forms_["form:1"] / numeric, 100.0 * forms_["form:2"] / numeric);
    }
  }

private:
  struct Entry {
    double orbit_one = 0, orbit_all = 0, bare = 0;
  };
  std::map<std::string, Entry> entries_;
  int threads_ = 1;
  double slave_one_ = 0, slave_all_ = 0;
  std::map<std::string, double> forms_;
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
