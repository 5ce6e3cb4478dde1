// Throughput of raster file reading and writing for a 3601 x 3601 tile at
// 16 and 32 bits, with and without byte swapping, beside cp of the same
// file. Rates are the file bytes moved per second.
#include "dem/lib/demtools.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kSize = 3601;

const std::string& workDir() {
  static std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/demlib_bench_XXXXXX";
    if (!mkdtemp(&t[0])) abort();
    return t;
  }();
  return dir;
}

float** tile() {
  static float** m = [] {
    float** t = matrix(static_cast<long>(kSize), static_cast<long>(kSize), 4);
    for (long i = 0; i < static_cast<long>(kSize) * kSize; ++i) t[0][i] = static_cast<float>(i % 9000) - 500.5f;
    return t;
  }();
  return m;
}

std::string fileName(int bpp, int swap) {
  return workDir() + "/tile" + std::to_string(bpp) + (swap ? "be" : "le") + ".srf";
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

void BM_Write(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0)), swap = static_cast<int>(state.range(1));
  for (auto _ : state) writeTile(bpp, swap);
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

void BM_Cp(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  writeTile(bpp, 1);
  const std::string src = fileName(bpp, 1), dst = workDir() + "/copy.srf";
  for (auto _ : state) {
    const char* argv[] = {"cp", src.c_str(), dst.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cp could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(src));
}

// Arguments: depth, swap (1: big-endian samples, reversed on this host).
BENCHMARK(BM_Write)->ArgsProduct({{16, 32}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->ArgsProduct({{16, 32}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Cleanup {
  ~Cleanup() {
    const std::string cmd = workDir();
    for (const char* n : {"/tile16be.srf", "/tile16le.srf", "/tile32be.srf", "/tile32le.srf", "/copy.srf"})
      unlink((cmd + n).c_str());
    rmdir(cmd.c_str());
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
