// lumbrast on a float raster of 20000 x 20000 pixels (IQOV_BENCH_SIZE sets
// another side), uncompressed beside memory copy of the same bytes (goal: at
// least half its rate), and deflate and LZW beside gdal_translate of the
// same raster through a raw VRT into strips of one row (goal: not slower).
// Rates are raster bytes per second; the work files are removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "bench/dem/ratio_reporter.h"
#include "geo_pools.h"
#include "support/test_support.h"

namespace {

const char* const kCompressions[3] = {"NONE", "ZIP", "LZW"};
const char* const kGdalCompressions[3] = {"NONE", "DEFLATE", "LZW"};

int Side() {
  const char* s = getenv("IQOV_BENCH_SIZE");
  const int v = s ? atoi(s) : 0;
  return v > 0 ? v : 20000;
}

int64_t RasterBytes() { return static_cast<int64_t>(Side()) * Side() * 4; }

testsupport::TempDir& Work() {
  static testsupport::TempDir dir;
  return dir;
}

void PutWord(std::ofstream& out, uint32_t w) {
  const char b[4] = {static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8),
                     static_cast<char>(w)};
  out.write(b, 4);
}

// The raster row by row (a smooth field with some noise, as a geocoded
// product has), its geo pool and the raw VRT of the same pixels for GDAL.
void Prepare() {
  static const bool done = [] {
    const int n = Side();
    std::ofstream out(Work().file("in.ras"), std::ios::binary);
    for (uint32_t w : {0x59a66a95u, static_cast<uint32_t>(n), static_cast<uint32_t>(n), 32u,
                       static_cast<uint32_t>(RasterBytes() & 0xffffffffu), 99u, 0u, 0u}) {
      PutWord(out, w);
    }
    std::vector<float> row(static_cast<size_t>(n));
    uint32_t seed = 1;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[static_cast<size_t>(x)] = 0.01f * static_cast<float>((x + 2 * y) % 5000) + (seed >> 24) * 1e-3f;
      }
      out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(4 * row.size()));
    }
    if (!out) {
      // exit, not abort: the work directory goes with the static destructors.
      fprintf(stderr, "can not write the benchmark raster\n");
      std::exit(1);
    }
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    scenegen::WriteGeoPool(Work().file("geo.pool"),
                           scenegen::StandardGeoGrid(scenegen::GeoPoolKind::UtmNorth, n, n));
    std::ofstream vrt(Work().file("in.vrt"));
    vrt << "<VRTDataset rasterXSize=\"" << n << "\" rasterYSize=\"" << n << "\">\n"
        << "  <GeoTransform>500000, 20, 0, 5400000, 0, -20</GeoTransform>\n"
        << "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
        << "    <SourceFilename relativetoVRT=\"1\">in.ras</SourceFilename>\n"
        << "    <ImageOffset>32</ImageOffset><PixelOffset>4</PixelOffset><LineOffset>" << 4LL * n
        << "</LineOffset>\n    <ByteOrder>LSB</ByteOrder>\n  </VRTRasterBand>\n</VRTDataset>\n";
    return true;
  }();
  (void)done;
}

void Spawn(benchmark::State& state, const std::vector<std::string>& argv) {
  testsupport::RunOptions o;
  o.cwd = Work().path();
  o.timeoutSeconds = 3600;
  const testsupport::RunResult r = testsupport::run(argv, o);
  if (r.exitCode != 0) state.SkipWithError((argv[0] + " failed: " + r.err).c_str());
}

void BM_Lumbrast(benchmark::State& state) {
  Prepare();
  const char* compression = kCompressions[state.range(0)];
  for (auto _ : state) {
    Spawn(state, {std::string(IQOV_BIN_DIR) + "/lumbrast", "-lsl", "ALARM", "-lfl", "INFO", "-log_pp", "log.pool",
                  "-INPUT_FORMAT", "FLOAT_32", "-INPUT_FILE", "in.ras", "-OUTPUT_FILE", "out.tif",
                  "-GEO_POOL", "geo.pool", "-COMPRESSION", compression});
  }
  state.SetBytesProcessed(state.iterations() * RasterBytes());
  remove(Work().file("out.tif").c_str());
}

void BM_GdalTranslate(benchmark::State& state) {
  Prepare();
  if (!testsupport::haveCommand("gdal_translate")) {
    state.SkipWithError("gdal_translate not installed");
    return;
  }
  const std::string compress = std::string("COMPRESS=") + kGdalCompressions[state.range(0)];
  for (auto _ : state) {
    Spawn(state, {"/usr/bin/env", "gdal_translate", "-q", "-of", "GTiff", "-co", compress, "-co", "BLOCKYSIZE=1",
                  "in.vrt", "gdal.tif"});
  }
  state.SetBytesProcessed(state.iterations() * RasterBytes());
  remove(Work().file("gdal.tif").c_str());
}

void BM_Memcpy(benchmark::State& state) {
  const size_t block = static_cast<size_t>(std::min<int64_t>(int64_t(256) << 20, RasterBytes()));
  std::vector<char> a(block, 1), b(block, 0);
  for (auto _ : state) {
    for (int64_t done = 0; done < RasterBytes(); done += static_cast<int64_t>(block)) {
      std::memcpy(b.data(), a.data(), block);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * RasterBytes());
}

BENCHMARK(BM_Lumbrast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GdalTranslate)->DenseRange(1, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_Lumbrast/0", "BM_Memcpy", "bytes_per_second"},
                          {"BM_Lumbrast/1", "BM_GdalTranslate/1", "bytes_per_second"},
                          {"BM_Lumbrast/2", "BM_GdalTranslate/2", "bytes_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
