// The burst mapping of fenwarel: MasterToSlaveTime (a geolocation and a
// zero-Doppler search) per second on one thread against all cores, each
// thread on a geometry object of its own; the goal is at least 12 times on
// 15 cores (no lock or allocation per call).
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "beam_pools.h"
#include "bench/support/bench_support.h"
#include "insar/fenwarel/burst_pairing.h"

namespace {

const char* kName = "fenwarel_bench";

const std::string& BeamPool() {
  static std::string path;
  if (path.empty()) {
    scenegen::BeamPoolSpec b;
    b.with_burst_pools = true;
    b.orbit_interpolation = "localpolynom_4_5";
    path = benchsupport::workDir(kName) + "/beam.pool";
    scenegen::WriteBeamPool(path, b);
  }
  return path;
}

void BM_MasterToSlaveTime(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
  std::vector<BURST_PAIR_GEOMETRY> geometries(static_cast<size_t>(threads));
  for (BURST_PAIR_GEOMETRY& g : geometries) {
    PARAMETER_POOL pool(BeamPool().c_str());
    g.ReadMasterOrbit(pool);
    g.ReadSlaveOrbit(pool);
    g.SetGeometry(+1.0, 0.0, 6378137.0, 6356752.315);
  }
  const scenegen::BeamPoolSpec b;
  const int per_thread = 2000;
  auto work = [&](int w) {
    double sum = 0;
    for (int k = 0; k < per_thread; ++k)
      sum += geometries[static_cast<size_t>(w)].MasterToSlaveTime(b.first_az_time + 1e-4 * k,
                                                                  b.first_rg_time + 1e-9 * w);
    benchmark::DoNotOptimize(sum);
  };
  for (auto _ : state) {
    if (!benchsupport::runOnThreads(threads, work)) {
      state.SkipWithError("a mapping failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

BENCHMARK(BM_MasterToSlaveTime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", kName, NO_MESSAGE, NO_MESSAGE);
  benchsupport::RatioReporter reporter;
  reporter.AddRatio("all cores against one thread, MasterToSlaveTime/s (goal >= 12 on 15 cores)",
                    "BM_MasterToSlaveTime/0/real_time", "BM_MasterToSlaveTime/1/real_time",
                    benchsupport::RatioReporter::RATE);
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
