// Throughput of raster file reading and writing for a 3601 x 3601 tile at 8,
// 16 and 32 bits, in either byte order, beside cp of a file of the same
// size in the same run. Rates are the file bytes moved per second; each
// case is run three times and its best run counts.
//
//     build/bench/demlib_srf_bench [--benchmark_filter=Write]
//
// The files lie in a fresh directory under $TMPDIR (or /tmp), removed at the
// end, also when a run fails.
#include "dem/lib/demtools.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/bench_support.h"

extern char** environ;

namespace {

constexpr int kSize = 3601;

float** tile() {
  static float** m = [] {
    float** t = matrix(static_cast<long>(kSize), static_cast<long>(kSize), 4);
    // Heights with fractions, so that the 8 and 16-bit writes round.
    for (long i = 0; i < static_cast<long>(kSize) * kSize; ++i) t[0][i] = static_cast<float>(i % 9000) * 0.25f - 500.5f;
    return t;
  }();
  return m;
}

std::string fileName(int bpp, int swap) {
  return benchsupport::workDir("demlib_bench") + "/tile" + std::to_string(bpp) + (swap ? "be" : "le") + ".srf";
}

void writeTile(int bpp, int swap) {
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, kSize, kSize, bpp, 0, bpp == 32 ? 200 : 100, 0, 0);
  FINFO f;
  f.swap_on_write = swap;
  f.footerlength = SRF_FOOTER_LENGTH;
  RFFOOTER foot;
  std::memset(&foot, ' ', sizeof foot);
  writeSrf(fileName(bpp, swap).c_str(), &h, tile(), &foot, &f);
}

int64_t fileBytes(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_size : 0;
}

// Removes a file outside the timing: writes and copies both go to a new
// file, so that neither run times the release of the previous one's blocks
// (with a discard on every release, the file system's cost, not ours).
void removeUntimed(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  unlink(path.c_str());
  state.ResumeTiming();
}

void BM_Write(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0)), swap = static_cast<int>(state.range(1));
  for (auto _ : state) {
    removeUntimed(state, fileName(bpp, swap));
    writeTile(bpp, swap);
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(fileName(bpp, swap)));
}

void BM_Read(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0)), swap = static_cast<int>(state.range(1));
  writeTile(bpp, swap);
  for (auto _ : state) {
    RFHEADER h;
    RFFOOTER foot;
    FINFO f;
    float** m = readSrf(fileName(bpp, swap).c_str(), &h, &foot, &f);
    benchmark::DoNotOptimize(m[kSize - 1][kSize - 1]);
    freeMatrix(m);
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(fileName(bpp, swap)));
}

// cp reads and writes the same number of bytes as the file of this depth.
void BM_Cp(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  writeTile(bpp, 1);
  const std::string src = fileName(bpp, 1), dst = benchsupport::workDir("demlib_bench") + "/copy.srf";
  for (auto _ : state) {
    removeUntimed(state, dst);
    const char* argv[] = {"cp", src.c_str(), dst.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cp could not be started");
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(src));
}

// Arguments: depth, swap (1: big-endian samples, reversed on this host). The
// order of bytes means nothing at 8 bits.
void depthsAndOrders(benchmark::internal::Benchmark* b) {
  b->Args({8, 0});
  for (int bpp : {16, 32})
    for (int swap : {0, 1}) b->Args({bpp, swap});
}

BENCHMARK(BM_Write)->Apply(depthsAndOrders)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->Apply(depthsAndOrders)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Arg(8)->Arg(16)->Arg(32)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// "BM_Write/16/1" against "BM_Cp/16".
std::string cpOfTheSameDepth(const std::string& run) {
  if (run.rfind("BM_Write/", 0) != 0 && run.rfind("BM_Read/", 0) != 0) return "";
  const size_t a = run.find('/') + 1;
  return "BM_Cp/" + run.substr(a, run.find('/', a) - a);
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RatioReporter reporter("bytes_per_second", "MB/s", cpOfTheSameDepth);
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
