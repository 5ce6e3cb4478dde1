// The pool tools as the chain starts them, one process per run:
//   Fendrik      fendrik over a stack of 1000 generated scene pools, in
//                scene pools read per second (each run reads every pool once
//                and tests 10^6 pairs)
//   CpStack      cp -r of the same 1000 pools in the same run: the
//                reference
//   Holmvert     holmvert over 3 beams x 10 bursts, in burst pools written
//                per second (each one synced to disk before it replaces
//                the last)
//   CpBursts     cp -r of the beams directory that holmvert leaves (the 3
//                beam pools and the 30 burst pools): the reference
// and the ratios after the runs.
//
//     build/bench/pooltools_bench [--benchmark_filter=Fendrik]
//
// run from the repository's root, or with IQOV_BIN_DIR naming the programs.
//
// The pools live in a fresh directory under $TMPDIR (or /tmp), removed at
// the end, also when a run fails or is killed.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "beam_pools.h"
#include "bench/support/bench_support.h"
#include "bench/support/bench_support.h"
#include "support/test_support.h"

namespace {

const int kScenes = 1000;
const int kBeams = 3;
const int kBursts = 10;

const std::string& Work() { return benchsupport::workDir("pooltools_bench"); }
std::string File(const std::string& name) { return Work() + "/" + name; }

// A program of the build run with its PCF in a directory of the work (the
// pool paths are relative to it), its output discarded.
bool Tool(const std::string& program, const std::string& directory) {
  // The build's programs as seen from here, before the directory changes.
  static const std::string bin = [] {
    char* path = realpath(testsupport::binDir().c_str(), nullptr);
    const std::string absolute = path != nullptr ? path : testsupport::binDir();
    free(path);
    return absolute;
  }();
  testsupport::RunOptions options;
  options.cwd = File(directory);
  options.input = "";
  return testsupport::run({bin + "/" + program, "-lsl", "NO_MESSAGE", "-lfl", "NO_MESSAGE"}, options).exitCode == 0;
}

bool Spawn(const std::vector<std::string>& argv) { return testsupport::run(argv).exitCode == 0; }

// The stack of 1000 scenes: SEN-1A and SEN-1B, every fifth VH.
void WriteStack() {
  static bool written = false;
  if (written) return;
  std::vector<std::string> names;
  for (int k = 0; k < kScenes; ++k) {
    scenegen::StackScene s;
    s.name = "SLC_" + std::to_string(k + 1);
    s.satellite = k % 2 == 0 ? "SEN-1A" : "SEN-1B";
    s.polarisation = k % 5 == 4 ? "VH" : "VV";
    scenegen::WriteStackScene(File("stack/DATA"), "scene.pool", s);
    names.push_back(s.name);
  }
  scenegen::WriteMainPool(File("stack/main.pool"), names);
  testsupport::writeFile(File("stack/pcf.fendrik"),
                         "log_pp log.pool\nMAIN_POOL main.pool\nSCENE_POOL scene.pool\nERS_STRICT_SELECTION yes\n");
  written = true;
}

// Three beams of ten bursts of 1501 lines and 21632 samples, as IW1 to IW3.
void WriteBeams() {
  static bool written = false;
  if (written) return;
  std::vector<std::string> ids;
  for (int b = 0; b < kBeams; ++b) {
    scenegen::BeamPoolSpec beam;
    beam.beam_id = "IW" + std::to_string(b + 1);
    beam.bursts = kBursts;
    beam.lines_per_burst = 1501;
    beam.burst_spacing = 1341;
    beam.n_samples = 21632;
    beam.first_az_time += 0.25 * b;
    scenegen::WriteBeamPool(File("scene/beams/" + beam.beam_id + "/beam.pool"), beam);
    mkdir(File("scene/beams/" + beam.beam_id + "/bursts").c_str(), 0777);
    ids.push_back(beam.beam_id);
  }
  scenegen::WriteBurstScenePool(File("scene/scene.pool"), "TS", ids);
  testsupport::writeFile(File("scene/pcf.holmvert"), "log_pp log.pool\nSCENE_POOL scene.pool\nBEAMS_PATH beams\n"
                                                     "BEAMS_POOL_NAME beam.pool\nBURST_POOL_NAME burst\n");
  written = true;
}

void BM_Fendrik(benchmark::State& state) {
  WriteStack();
  for (auto _ : state) {
    if (!Tool("fendrik", "stack")) {
      state.SkipWithError("fendrik failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kScenes);
}

void BM_CpStack(benchmark::State& state) {
  WriteStack();
  for (auto _ : state) {
    if (!Spawn({"/bin/cp", "-r", File("stack/DATA"), File("stack_copy")})) {
      state.SkipWithError("cp failed");
      break;
    }
    state.PauseTiming();
    Spawn({"/bin/rm", "-r", File("stack_copy")});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kScenes);
}

void BM_Holmvert(benchmark::State& state) {
  WriteBeams();
  for (auto _ : state) {
    if (!Tool("holmvert", "scene")) {
      state.SkipWithError("holmvert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBeams * kBursts);
}

void BM_CpBursts(benchmark::State& state) {
  WriteBeams();
  // The beams directory as a holmvert run leaves it: the beam pools and the
  // 30 burst pools, copied as they are.
  if (!testsupport::fileExists(File("scene/beams/IW3/bursts/burst_10")) && !Tool("holmvert", "scene")) {
    state.SkipWithError("holmvert failed");
    return;
  }
  for (auto _ : state) {
    if (!Spawn({"/bin/cp", "-r", File("scene/beams"), File("beams_copy")})) {
      state.SkipWithError("cp failed");
      break;
    }
    state.PauseTiming();
    Spawn({"/bin/rm", "-r", File("beams_copy")});
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBeams * kBursts);
}

BENCHMARK(BM_Fendrik)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpStack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Holmvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpBursts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", "pooltools_bench", NO_MESSAGE, NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::RatioReporter reporter;
  reporter.AddRatio("fendrik / cp -r of the 1000 scene pools (pools per second)", "BM_Fendrik/real_time",
                    "BM_CpStack/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("holmvert / cp -r of the beams it writes (burst pools per second)", "BM_Holmvert/real_time",
                    "BM_CpBursts/real_time", benchsupport::RatioReporter::RATE);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
