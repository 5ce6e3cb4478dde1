// hebrisk's border treatment of a 3601 x 3601 height error map at the
// roll-offs 51 and 351, beside memcpy of the same bytes (the map read and the
// 16-bit map written). The work per pixel should not depend on the roll-off
// (the windows are running sums): both rates should agree within 10 %.
#include "hebrisk.h"
#include "mosaic_fixture.h"
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSize = 3601;

struct WorkDir {
  std::string path;
  WorkDir() {
    const char* base = getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/hebrisk_bench_XXXXXX";
    if (!mkdtemp(&path[0])) abort();
  }
  ~WorkDir() {
    for (const char* n : {"/in.ras", "/out.ras"}) unlink((path + n).c_str());
    rmdir(path.c_str());
  }
  std::string file(const char* n) const { return path + "/" + n; }
};

WorkDir& work() {
  static WorkDir w;
  return w;
}

// A map valid but for a frame of 200 pixels and a grid of holes, values 1
// to 40: full, partial and empty windows all occur.
const std::string& input() {
  static const std::string path = [] {
    const std::string p = work().file("in.ras");
    demfix::Raster shape = demfix::geoRaster(kSize, kSize, 8, 11.0, 48.0, 1.0 / 3600, 0);
    shape.type = 101;
    shape.pixels.clear();
    demfix::writeRasterRows(p, shape, [](int y, std::vector<double>& v) {
      for (int x = 0; x < kSize; ++x) {
        const bool frame = x < 200 || y < 200 || x >= kSize - 200 || y >= kSize - 200;
        const bool hole = (x / 300 + y / 300) % 5 == 0 && x % 300 < 40 && y % 300 < 40;
        v[static_cast<size_t>(x)] = frame || hole ? 0 : 1 + (x * 7 + y * 13) % 40;
      }
    });
    return p;
  }();
  return path;
}

int64_t mapBytes() { return static_cast<int64_t>(kSize) * kSize * 3; }  // 8 bits read, 16 written

void BM_Hebrisk(benchmark::State& state) {
  const BorderWindows w = borderWindows(state.range(0), 1);
  const std::string in = input(), out = work().file("out.ras");
  for (auto _ : state) hebroBorderFile(in.c_str(), out.c_str(), w, 0);
  state.SetBytesProcessed(state.iterations() * mapBytes());
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(mapBytes());
  std::vector<char> a(n, 1), b(n, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * mapBytes());
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hebrisk)->Arg(51)->Arg(351)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RatioReporter reporter({{"BM_Hebrisk", "BM_Memcpy", "bytes_per_second"},
                          {"BM_Hebrisk/351", "BM_Hebrisk/51", "bytes_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
