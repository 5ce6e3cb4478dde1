// The corner conversion of quostra: ConvertPosition (a geolocation and a
// zero-Doppler search) per second on one thread against all cores, each
// thread on a geometry of its own over orbits of its own; the goal is at
// least 12 times on 15 cores (no lock or allocation per call, log lines
// below the thresholds).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "bench/support/bench_support.h"
#include "geometry_pair.h"
#include "insar/quostra/scene_pair_geometry.h"

namespace {

const char* kName = "quostra_bench";

struct STACK_PAIR {
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbits[2];
  SCENE_PAIR_GEOMETRY geometry;
};

const VolfrinScene& Scene() {
  static VolfrinScene scene;
  return scene;
}

const std::string& Dir() {
  static std::string dir;
  if (dir.empty()) {
    dir = benchsupport::workDir(kName);
    WriteGeometryPair(Scene(), dir, 0.0);
  }
  return dir;
}

std::unique_ptr<STACK_PAIR> MakePair() {
  std::unique_ptr<STACK_PAIR> p(new STACK_PAIR);
  const VolfrinScene& s = Scene();
  const VolfrinLayout layout = LayOutVolfrinScene(s);
  const char* names[2] = {"/master.pool", "/slave.pool"};
  PAIR_TIMING* timing[2] = {&p->geometry.reference, &p->geometry.other};
  for (int k = 0; k < 2; ++k) {
    PARAMETER_POOL pool((Dir() + names[k]).c_str());
    p->orbits[k].ReadFromParameterPool(pool);
    *timing[k] = {&p->orbits[k], s.range_sampling_frequency, s.prf, layout.first_rg_time[k], layout.first_az_time[k]};
  }
  return p;
}

void BM_ConvertPosition(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
  std::vector<std::unique_ptr<STACK_PAIR> > pairs;
  for (int w = 0; w < threads; ++w) pairs.push_back(MakePair());
  const int per_thread = 2000;
  auto work = [&](int w) {
    int rg, az, sum = 0;
    for (int k = 0; k < per_thread; ++k) {
      pairs[static_cast<size_t>(w)]->geometry.ConvertPosition(k % 1000, k % 800, 1, rg, az);
      sum += rg + az;
    }
    benchmark::DoNotOptimize(sum);
  };
  for (auto _ : state) {
    if (!benchsupport::runOnThreads(threads, work)) {
      state.SkipWithError("a conversion failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

BENCHMARK(BM_ConvertPosition)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", kName, NO_MESSAGE, NO_MESSAGE);
  benchsupport::RatioReporter reporter;
  reporter.AddRatio("all cores against one thread, ConvertPosition/s (goal >= 12 on 15 cores)",
                    "BM_ConvertPosition/0/real_time", "BM_ConvertPosition/1/real_time",
                    benchsupport::RatioReporter::RATE);
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
