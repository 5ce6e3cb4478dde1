// volfrin on a generated Sentinel-1-like burst (20000 samples x 1500 lines,
// 64.35 MHz, 486.5 Hz, every output, no subsampling) over a 1" DEM:
//   StageA/<workers>       configuration to the last allocation, as the
//                          program runs it, at PARALLEL 1 and 15
//   Allocations/<workers>  the grid allocations alone (scratch mappings of
//                          1.47 GB and their zero fill), beside
//   Memset                 memset of the same bytes into fresh anonymous
//                          memory: the reference
// and, after the runs, the ratios (ours over the reference, 15 workers
// over 1).
//
//     build/bench/volfrin_bench [--benchmark_filter=StageA]
//
// The scene is written into a fresh directory under $TMPDIR (or /tmp) and
// removed at the end, also when a run fails.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "insar/volfrin/volfrin_steps.h"
#include "bench/support/ratio_reporter.h"
#include "volfrin_scene.h"

namespace {

// The burst and its directory, removed with the object.
class BURST {
public:
  BURST() {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/volfrin_bench_XXXXXX";
    if (!mkdtemp(&templ[0])) throw "can not create the directory of the burst";
    directory = templ;
    VolfrinScene scene;
    scene.samples = 20000;
    scene.lines = 1500;
    scene.range_sampling_frequency = 64.34523812e6;
    scene.prf = 486.486;
    scene.az_bandwidth = 327.0;
    scene.dem_step = 1.0 / 3600;
    scene.pcf.insert(scene.pcf.end(), {{"SIMU_PHASE", "phase.ras"},
                                       {"RG_COREG", "rg_coreg.ras"},
                                       {"AZ_COREG", "az_coreg.ras"},
                                       {"H_EARTH", "h_earth.ras"},
                                       {"X_EARTH", "x_earth.ras"},
                                       {"Y_EARTH", "y_earth.ras"},
                                       {"Z_EARTH", "z_earth.ras"}});
    for (auto& entry : scene.pcf)
      if (entry.second.find('.') != std::string::npos) entry.second = directory + "/" + entry.second;
    WriteVolfrinScene(scene, directory);
    // The PCF with absolute paths, beside the generated one.
    std::string text;
    for (const auto& entry : scene.pcf) text += entry.first + " " + entry.second + "\n";
    FILE* pcf = std::fopen((directory + "/pcf").c_str(), "w");
    if (pcf == nullptr || std::fwrite(text.data(), 1, text.size(), pcf) != text.size()) throw "can not write the PCF";
    std::fclose(pcf);
  }
  ~BURST() {
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "can not remove %s\n", directory.c_str());
  }
  std::string directory;
};

BURST* burst = nullptr;

// One stage A in the process: its controller, pools and state.
struct STAGE_A {
  explicit STAGE_A(const std::string& directory) {
    args = {"volfrin", "-pcf", directory + "/pcf", "-lfn", directory + "/log", "-lfl", "NO_MESSAGE",
            "-lsl", "NO_MESSAGE", "-status", directory};
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    controller.init(static_cast<int>(args.size()), argv.data(), 1);
  }
  std::vector<std::string> args;
  std::vector<char*> argv;
  CONTROLLER_IFC controller;
  VOLFRIN_POOLS pools;
  SIMULATION_STATE state;
};

void SetWorkers(int workers) { setenv("PARALLEL", std::to_string(workers).c_str(), 1); }

void BM_StageA(benchmark::State& state) {
  SetWorkers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    STAGE_A run(burst->directory);
    RunStageA(run.state, run.controller, run.pools);
  }
}

long GridBytes(const SIMULATION_STATE& s) {
  long bytes = 0;
  for (const MEM_MGR* image : {&s.simulation_mask, &s.simulated_phase.image, &s.rg_position, &s.az_position,
                               &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    bytes += static_cast<long>(image->GetLength());
  return bytes;
}

void BM_Allocations(benchmark::State& state) {
  SetWorkers(static_cast<int>(state.range(0)));
  STAGE_A run(burst->directory);
  RunStageA(run.state, run.controller, run.pools);
  const long bytes = GridBytes(run.state);
  for (auto _ : state) {
    allocate_simulation_mask(run.state);
    allocate_simulated_phase(run.state);
    allocate_shift_matrices(run.state);
    allocate_earth_matrices(run.state);
    allocate_radar_dem(run.state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["GB"] = static_cast<double>(bytes) / 1e9;
}

long AllGridBytes() {
  STAGE_A run(burst->directory);
  RunStageA(run.state, run.controller, run.pools);
  return GridBytes(run.state);
}

void BM_Memset(benchmark::State& state) {
  static const long bytes = AllGridBytes();
  for (auto _ : state) {
    void* memory = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    std::memset(memory, 0, static_cast<size_t>(bytes));
    benchmark::DoNotOptimize(memory);
    munmap(memory, static_cast<size_t>(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

BENCHMARK(BM_StageA)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Allocations)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  BURST scene;
  burst = &scene;
  RATIO_REPORTER reporter;
  // Rates: the reference's time over ours.
  reporter.AddRatio("zero fill rate, 1 worker / memset", "BM_Memset/iterations:3/real_time",
                    "BM_Allocations/1/iterations:3/real_time", RATIO_REPORTER::TIME);
  reporter.AddRatio("zero fill rate, 15 workers / memset", "BM_Memset/iterations:3/real_time",
                    "BM_Allocations/15/iterations:3/real_time", RATIO_REPORTER::TIME);
  reporter.AddRatio("stage A, 15 workers / 1 (time)", "BM_StageA/15/iterations:3/real_time",
                    "BM_StageA/1/iterations:3/real_time", RATIO_REPORTER::TIME);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
