// volfrin on a generated Sentinel-1-like burst pair (20000 samples x 1500
// lines, 64.35 MHz, 486.5 Hz, every output, no subsampling) over a 1" DEM
// (about 5 million cells in the window):
//   Run/<workers>          the program, start to end, at PARALLEL 1, 4, 8
//                          and 15: wall time, peak RSS and its anonymous
//                          part (sampled from /proc every 2 ms)
//   RunLonger/15           the same on a scene four times as long: the
//                          anonymous part stays flat
//   StageA/<workers>       configuration to the last allocation
//   Allocations/<workers>  the grid allocations alone (scratch mappings of
//                          1.59 GB with stage B's claim words, their pages populated), beside
//   Memset                 memset of the same bytes into fresh anonymous
//                          memory: the reference
//   StageB/<workers>       the simulation: cells per second, zero-Doppler
//                          solves per cell, the split of the workers'
//                          time (cell test, solves, fill), and how far the
//                          workers' busy times part (longest less
//                          shortest, per cent of the longest)
//   StageC/<workers>       the output files (0.84 GB; those of the previous
//                          iteration replaced as a rerun replaces them), beside
//   Memcpy                 memcpy of the same bytes into fresh anonymous
//                          memory: the reference
// and, after the runs, the ratios (speed-ups over one worker, ours over the
// references).
//
//     build/bench/volfrin_bench [--benchmark_filter=StageB]
//
// The scenes are written into a fresh directory under $TMPDIR (or /tmp) and
// removed at the end, also when a run fails or a signal stops the benchmark.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "bench/support/bench_support.h"
#include "bench/support/bench_support.h"
#include "insar/volfrin/output_files.h"
#include "insar/volfrin/phase_worker.h"
#include "insar/volfrin/volfrin_steps.h"
#include "volfrin_scene.h"

namespace {

const int kWorkers[] = {1, 4, 8, 15};

// A scene in a directory of its own, with a PCF of absolute paths.
struct SCENE_DIRECTORY {
  SCENE_DIRECTORY(const std::string& parent, const std::string& name, int lines) : path(parent + "/" + name) {
    if (mkdir(path.c_str(), 0755) != 0) throw "can not create a scene directory";
    VolfrinScene scene;
    scene.samples = 20000;
    scene.lines = lines;
    scene.range_sampling_frequency = 64.34523812e6;
    scene.prf = 486.486;
    scene.az_bandwidth = 327.0;
    scene.dem_step = 1.0 / 3600;
    RequestAllVolfrinOutputs(scene);
    for (auto& entry : scene.pcf)
      if (entry.second.find('.') != std::string::npos) entry.second = path + "/" + entry.second;
    WriteVolfrinScene(scene, path);
    std::string text;
    for (const auto& entry : scene.pcf) text += entry.first + " " + entry.second + "\n";
    FILE* pcf = std::fopen((path + "/pcf").c_str(), "w");
    if (pcf == nullptr || std::fwrite(text.data(), 1, text.size(), pcf) != text.size()) throw "can not write the PCF";
    std::fclose(pcf);
  }
  std::string path;
};

// The scenes, in the work directory of the run: removed at the end, also
// when a run fails or the benchmark is stopped by a signal.
class SCENES {
public:
  SCENES() : directory(benchsupport::workDir("volfrin_bench")) {}
  const SCENE_DIRECTORY& Burst() {
    if (!burst) burst.reset(new SCENE_DIRECTORY(directory, "burst", 1500));
    return *burst;
  }
  const SCENE_DIRECTORY& Longer() {
    if (!longer) longer.reset(new SCENE_DIRECTORY(directory, "longer", 6000));
    return *longer;
  }
  std::string directory;
  std::unique_ptr<SCENE_DIRECTORY> burst, longer;
};

SCENES* scenes = nullptr;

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

long StatusKilobytes(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "volfrin";
  self[n] = '\0';
  std::string path = self;
  return path.substr(0, path.rfind('/')) + "/../bin/volfrin";
}

// The program on the scene: wall time, peak RSS, peak anonymous RSS.
void RunProgram(benchmark::State& state, const SCENE_DIRECTORY& scene, int workers) {
  const std::string program = ProgramPath();
  long peak_anonymous = 0, peak_rss = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(scene.path.c_str()) != 0) _exit(127);
      setenv("PARALLEL", std::to_string(workers).c_str(), 1);
      execl(program.c_str(), "volfrin", "-pcf", "pcf", "-lsl", "NO_MESSAGE", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    for (;;) {
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) break;
      const long anonymous = StatusKilobytes(pid, "RssAnon:");
      if (anonymous > peak_anonymous) peak_anonymous = anonymous;
      usleep(2000);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("volfrin did not end normally");
      break;
    }
    if (usage.ru_maxrss > peak_rss) peak_rss = usage.ru_maxrss;
  }
  state.counters["peak_RSS_MB"] = peak_rss / 1024.0;
  state.counters["peak_anon_MB"] = peak_anonymous / 1024.0;
}

void BM_Run(benchmark::State& state) {
  RunProgram(state, scenes->Burst(), static_cast<int>(state.range(0)));
}

void BM_RunLonger(benchmark::State& state) {
  RunProgram(state, scenes->Longer(), static_cast<int>(state.range(0)));
}

void BM_StageA(benchmark::State& state) {
  SetWorkers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    STAGE_A run(scenes->Burst().path);
    RunStageA(run.state, run.controller, run.pools);
  }
}

long GridBytes(const SIMULATION_STATE& s) {
  long bytes = 0;
  for (const MEM_MGR* image : {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                               &s.az_position, &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    bytes += static_cast<long>(image->GetLength());
  return bytes;
}

void BM_Allocations(benchmark::State& state) {
  SetWorkers(static_cast<int>(state.range(0)));
  STAGE_A run(scenes->Burst().path);
  RunStageA(run.state, run.controller, run.pools);
  const long bytes = GridBytes(run.state);
  for (auto _ : state) {
    allocate_simulation_mask(run.state);
    allocate_simulated_phase(run.state);
    allocate_shift_matrices(run.state);
    allocate_earth_matrices(run.state);
    allocate_radar_dem(run.state);
    populate_grids(run.state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["GB"] = static_cast<double>(bytes) / 1e9;
}

// Fresh anonymous memory of the bytes, filled by memset or from a buffer.
void FreshMemory(benchmark::State& state, long bytes, const char* source) {
  for (auto _ : state) {
    void* memory = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    if (source) {
      std::memcpy(memory, source, static_cast<size_t>(bytes));
    } else {
      std::memset(memory, 0, static_cast<size_t>(bytes));
    }
    benchmark::DoNotOptimize(memory);
    munmap(memory, static_cast<size_t>(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// The burst after stage A, and after stage B, once per process.
STAGE_A& AfterStageA() {
  static std::unique_ptr<STAGE_A> run;
  if (!run) {
    run.reset(new STAGE_A(scenes->Burst().path));
    SetWorkers(15);
    RunStageA(run->state, run->controller, run->pools);
  }
  return *run;
}

void ClearGrids(SIMULATION_STATE& s) {
  for (MEM_MGR* image : {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                         &s.az_position, &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    std::memset(image->GetData(), 0, image->GetLength());
}

void BM_StageB(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  STAGE_A& run = AfterStageA();
  long cells = 0, solved = 0, solves = 0;
  double seconds[3] = {0, 0, 0};
  double spread = 0;  // the workers' busy times, shortest against longest
  for (auto _ : state) {
    state.PauseTiming();
    ClearGrids(run.state);
    state.ResumeTiming();
    PHASE_SHARED shared(run.state);
    const unsigned int rows = static_cast<unsigned int>(run.state.dem_y_max - run.state.dem_y_min);
    shared.SplitRows(static_cast<unsigned int>(workers));
    DEM2PHASE_ARG prototype;
    prototype.shared = &shared;
    prototype.timed = true;
    THREADS<DEM2PHASE_ARG> pool(dem2phase_thread, URANGE<unsigned int>(0, std::min<unsigned int>(rows, workers)),
                                prototype, workers);
    pool.Run();
    double least = 0, most = 0;
    for (int i = 0; i < pool.GetCount(); ++i) {
      const DEM2PHASE_ARG& a = pool.GetArgument(i);
      cells += a.cells;
      solved += a.cells_solved;
      solves += a.zero_doppler_solves;
      for (int k = 0; k < 3; ++k) seconds[k] += a.seconds[k];
      const double busy = a.seconds[0] + a.seconds[1] + a.seconds[2];
      least = i == 0 ? busy : std::min(least, busy);
      most = std::max(most, busy);
    }
    spread = std::max(spread, most > 0 ? 100 * (most - least) / most : 0);
  }
  const double total = seconds[0] + seconds[1] + seconds[2];
  state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
  state.counters["solves_per_cell"] = solved ? static_cast<double>(solves) / solved : 0;
  state.counters["cell_test_%"] = total ? 100 * seconds[0] / total : 0;
  state.counters["solves_%"] = total ? 100 * seconds[1] / total : 0;
  state.counters["fill_%"] = total ? 100 * seconds[2] / total : 0;
  state.counters["busy_spread_%"] = spread;
}

long OutputBytes(const SIMULATION_STATE& s) {
  return 4L * s.nr_samples_simulation * s.nr_lines_simulation +
         2 * 4L * s.nr_samples_coreg_out * s.nr_lines_coreg_out + 4 * 4L * s.nr_samples_earth_out * s.nr_lines_earth_out;
}

void BM_StageC(benchmark::State& state) {
  SetWorkers(static_cast<int>(state.range(0)));
  STAGE_A& run = AfterStageA();
  static bool simulated = false;
  if (!simulated) {
    run_phase_calculation(run.state);
    simulated = true;
  }
  // As in the run: the files of the previous iteration, which the outputs
  // replace, closed on the releaser.
  for (auto _ : state) {
    GRID_RELEASER releaser;
    save_output_files(run.state, {}, [&](int old) { releaser.Close(old); });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * OutputBytes(run.state));
}

void BM_Memset(benchmark::State& state) { FreshMemory(state, GridBytes(AfterStageA().state), nullptr); }

void BM_Memcpy(benchmark::State& state) {
  const long bytes = OutputBytes(AfterStageA().state);
  std::vector<char> source(static_cast<size_t>(bytes), 1);
  FreshMemory(state, bytes, source.data());
}

void Workers(benchmark::internal::Benchmark* b) {
  for (int n : kWorkers) b->Arg(n);
}

BENCHMARK(BM_Run)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RunLonger)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StageA)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Allocations)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StageB)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StageC)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  SCENES directory;
  scenes = &directory;
  benchsupport::RatioReporter reporter;
  for (int n : {4, 8, 15}) {
    const std::string w = std::to_string(n);
    reporter.AddRatio("run, speed-up of " + w + " workers over 1", "BM_Run/1/iterations:1/manual_time",
                      "BM_Run/" + w + "/iterations:1/manual_time", benchsupport::RatioReporter::TIME);
    reporter.AddRatio("stage B, speed-up of " + w + " workers over 1", "BM_StageB/1/iterations:1/real_time",
                      "BM_StageB/" + w + "/iterations:1/real_time", benchsupport::RatioReporter::TIME);
  }
  // Rates: the reference's time over ours.
  reporter.AddRatio("zero fill rate, 1 worker / memset", "BM_Memset/iterations:3/real_time",
                    "BM_Allocations/1/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  reporter.AddRatio("zero fill rate, 15 workers / memset", "BM_Memset/iterations:3/real_time",
                    "BM_Allocations/15/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  reporter.AddRatio("stage C rate, 1 worker / memcpy", "BM_Memcpy/iterations:3/real_time",
                    "BM_StageC/1/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  reporter.AddRatio("stage C rate, 15 workers / memcpy", "BM_Memcpy/iterations:3/real_time",
                    "BM_StageC/15/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  reporter.AddRatio("stage A, 15 workers / 1 (time)", "BM_StageA/15/iterations:3/real_time",
                    "BM_StageA/1/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
