// The two height passes of altavent on 10^8 samples each: the mean of a
// geographic 16-bit DEM inside a scene's footprint (a quadrilateral over
// four fifths of the DEM) beside the mean of a float DEM in radar geometry
// of the same sample count. Rate: DEM samples per second; the work files are
// removed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/frame/logging.h"
#include "bench/dem/ratio_reporter.h"
#include "insar/altavent/local_height.h"
#include "support/test_support.h"

namespace {

const int kSide = 10000;  // 10^8 samples
const double kStep = 1.0 / 3600;

testsupport::TempDir& Work() {
  static testsupport::TempDir dir;
  return dir;
}

template <class T>
void WriteDem(const std::string& path, uint32_t depth, uint32_t type) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t words[8] = {0x59a66a95u, kSide, kSide, depth, kSide * kSide * depth / 8, type, 0, 0};
  for (uint32_t w : words) {
    const char b[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8),
                       static_cast<char>(w)};
    out.write(b, 4);
  }
  std::vector<T> row(kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) row[static_cast<size_t>(x)] = static_cast<T>(200 + (x + 3 * y) % 2000);
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(sizeof(T) * row.size()));
  }
  if (!out) {
    // exit, not abort: the work directory goes with the static destructors.
    fprintf(stderr, "can not write the benchmark raster\n");
    std::exit(1);
  }
}

void Prepare() {
  static const bool done = [] {
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    WriteDem<int16_t>(Work().file("geo.ras"), 16, 1);
    WriteDem<float>(Work().file("radar.ras"), 32, 99);
    return true;
  }();
  (void)done;
}

void BM_AltaventGeo(benchmark::State& state) {
  Prepare();
  MEM_MGR dem;
  dem.MapSunRasterFile<2>(Work().file("geo.ras").c_str(), 0);
  const double w = 10.0, n = 48.0, span = kSide * kStep;
  const double lon[4] = {w + 0.15 * span, w + 0.95 * span, w + 0.85 * span, w + 0.05 * span};
  const double lat[4] = {n - 0.05 * span, n - 0.15 * span, n - 0.95 * span, n - 0.85 * span};
  const FOOTPRINT footprint(lon, lat);
  const GEO_GRID grid{w, n, kStep, kStep};
  long count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GeoMeanHeight(dem, grid, footprint, count));
  state.counters["inside"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}

void BM_AltaventRadar(benchmark::State& state) {
  Prepare();
  MEM_MGR dem;
  dem.MapSunRasterFile<5>(Work().file("radar.ras").c_str(), 0);
  for (auto _ : state) benchmark::DoNotOptimize(RadarMeanHeight(dem));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}

BENCHMARK(BM_AltaventGeo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AltaventRadar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_AltaventGeo", "BM_AltaventRadar", "items_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
