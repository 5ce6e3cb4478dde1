// skolvara's 2 x 2 reduction: the rough and exact block loops over a
// 3601 x 3601 float matrix in memory beside memcpy of the same bytes (the
// goal: half of the copy's rate), the whole
// program on the 16-bit tile file beside gdalwarp -r average onto the same
// reduced grid, on one core, and the peak resident memory of the program
// reducing a 20000 x 20000 16-bit image (800 MB) beside the image's size.
// The ratios printed at the end are rates (bytes per second: of the matrix,
// or of the input file) over the reference's.
//
//     build/bench/skolvara_bench [--benchmark_filter=tile]
#include "dem/skolvara/skolvara.h"
#include "tool_bench.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSize = 3601;
constexpr int kLarge = 20000;

float height(long c, long r) { return static_cast<float>(900 + 400 * std::sin(c * 0.004) * std::cos(r * 0.003)); }

const std::string& tile() {
  static const std::string path = toolbench::tileWithVrt("tile", kSize, height);
  return path;
}

std::vector<float>& matrixValues() {
  static std::vector<float> v = [] {
    std::vector<float> m(static_cast<size_t>(kSize) * kSize);
    for (long r = 0; r < kSize; ++r)
      for (long c = 0; c < kSize; ++c) m[static_cast<size_t>(r * kSize + c)] = height(c, r);
    return m;
  }();
  return v;
}

void BM_Kernel(benchmark::State& state) {
  ARGSSCALE a;
  initArgs(&a);
  a.method = static_cast<int>(state.range(0));
  a.step_x = a.step_y = 1;
  std::vector<float>& m = matrixValues();
  std::vector<float*> rows;
  for (long r = 0; r < kSize; ++r) rows.push_back(m.data() + r * kSize);
  const long outCols = kSize / 2;
  std::vector<float> out(static_cast<size_t>(outCols));
  Reducer red(a, kSize, outCols, -32767, -32767, 32);
  for (auto _ : state) {
    for (long r = 0; r < kSize / 2; ++r) red.line(rows.data() + 2 * r, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(m.size() * sizeof(float)));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<float>& m = matrixValues();
  std::vector<float> copy(m.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), m.data(), m.size() * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(m.size() * sizeof(float)));
}

void runTool(benchmark::State& state, const std::vector<std::string>& argv, const std::string& input) {
  toolbench::timeRuns(state, {argv}, toolbench::fileBytes(input));
}

void BM_Large(benchmark::State& state) {
  const std::string in = toolbench::workFile("large.ras"), out = toolbench::workFile("large_out.ras");
  toolbench::writeRaster(in, kLarge, kLarge, 16, [](long r, float* v) {
    for (long c = 0; c < kLarge; ++c) v[c] = height(c, r);
  });
  runTool(state, {toolbench::builtProgram("skolvara"), in, "-lsl", "0", "-r", "2", "2", "3", out}, in);
  state.counters["image_MB"] = static_cast<double>(toolbench::fileBytes(in)) / (1 << 20);
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  toolbench::pinToOneCore();
  const std::string bin = toolbench::builtProgram("skolvara");
  const std::string in = toolbench::workFile("tile.ras"), vrt = toolbench::workFile("tile.vrt");
  const std::string out = toolbench::workFile("out.ras"), ref = toolbench::workFile("ref.bin");
  const double e = 11 + 3600 / 3600.0, s = 48 - 3600 / 3600.0;
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"tile skolvara -r 2 2 2", {bin, in, "-lsl", "0", "-r", "2", "2", "2", out}},
      {"tile skolvara -r 2 2 3", {bin, in, "-lsl", "0", "-r", "2", "2", "3", out}},
      {"tile gdalwarp -r average",
       {"gdalwarp", "-q", "-overwrite", "-of", "ENVI", "-r", "average", "-ts", "1800", "1800", "-te", "11",
        std::to_string(s), std::to_string(e), "48", vrt, ref}},
  };
  // The programs run first: a child's peak memory counts the pages it
  // shared with this process before its exec, so the in-memory runs, which
  // hold 100 MB here, come last.
  benchmark::RegisterBenchmark("skolvara -r 2 2 3 20000x20000", BM_Large)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const Case& c : cases)
    benchmark::RegisterBenchmark(c.name, [argv = c.argv, in](benchmark::State& st) {
      tile();
      runTool(st, argv, in);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("kernel rough 2x2", BM_Kernel)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("kernel exact 2x2", BM_Kernel)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
  auto reporter = toolbench::reporter([](const std::string& run) -> std::string {
    if (run.rfind("kernel ", 0) == 0) return "memcpy";
    if (run.rfind("tile skolvara", 0) == 0) return "tile gdalwarp -r average";
    return "";
  });
  // In the order of registration, for the peak memory above.
  return benchsupport::runBenchmarks(argc, argv, reporter, false);
}
