// plitvane on 20 overlapping 3601 x 3601 inputs (16-bit DEM and 8-bit
// height error map, a grid of 5 x 4 inputs 180 pixels apart) into four
// output tiles: all tiles in one process (-interval 0 3) against the pseudo
// parallel run (four copies at once), beside memcpy of the bytes the run
// reads. Rates: output pixels per second and input bytes read per second;
// peak_rss_MB is the largest resident size of a plitvane process so far
// (at least the benchmark's own few MB, which a started program shares until
// it runs), which follows the line buffers (one line per input and layer),
// not the tile height.
#include "dem/lib/commands.h"
#include "mosaic_fixture.h"
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kSize = 3601;
constexpr int kColumns = 5, kRows = 4, kStep = 180;
constexpr int kInputs = kColumns * kRows;
constexpr int kTiles = 4;
constexpr double kSpacing = 1.0 / 3600;

struct WorkDir {
  std::string path;
  WorkDir() {
    const char* base = getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/plitvane_bench_XXXXXX";
    if (!mkdtemp(&path[0])) abort();
  }
  ~WorkDir() {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          unlink((path + "/" + e->d_name).c_str());
      closedir(d);
    }
    rmdir(path.c_str());
  }
};

WorkDir& work() {
  static WorkDir w;
  return w;
}

int frameWidth() { return kSize + (kColumns - 1) * kStep + 1; }  // made even
int frameHeight() { return kSize + (kRows - 1) * kStep; }

// The inputs and the parameter file, written once into the work directory,
// which becomes the working directory of the runs. The rasters are written
// row by row: a started program's peak resident size includes the
// benchmark's own peak, which must stay small.
void prepare() {
  static const bool done = [] {
    if (chdir(work().path.c_str()) != 0) abort();
    demfix::MosaicTask task;
    task.taskId = task.taskSpecifier = task.blockId = "BENCH";
    task.spacing = kSpacing;
    task.coverage = 0;
    task.tiles.clear();
    for (int t = 0; t < kTiles; ++t) task.tiles.push_back("t" + std::to_string(t));
    std::vector<demfix::MosaicInput> inputs;
    for (int i = 0; i < kInputs; ++i) {
      demfix::MosaicInput in;
      in.stem = "in" + std::to_string(i);
      in.width = in.height = kSize;
      in.west = 11.0 + (i % kColumns) * kStep * kSpacing;
      in.north = 48.0 - (i / kColumns) * kStep * kSpacing;
      in.orbit = "o" + std::to_string(100 + i);
      in.source = "SRC" + std::to_string(100 + i);
      demfix::writeRasterRows(demfix::demName(in.stem), demfix::inputLayer(in, 16, 100, -32767, kSpacing),
                              [i](int y, std::vector<double>& v) {
                                for (int x = 0; x < kSize; ++x) v[static_cast<size_t>(x)] = 200 + i + (x + 3 * y) % 1000;
                              });
      demfix::writeRasterRows(demfix::hemName(in.stem), demfix::inputLayer(in, 8, 101, 0, kSpacing),
                              [i](int y, std::vector<double>& v) {
                                for (int x = 0; x < kSize; ++x) v[static_cast<size_t>(x)] = 1 + (x + y + i) % 9;
                              });
      inputs.push_back(in);
    }
    demfix::mosaicParameters(task, inputs).write("mos.pp");
    return true;
  }();
  (void)done;
}

// Bytes one tile reads: per input pixel the corrected and the weighting
// height error map (1 byte each, the same file here) and the DEM (2 bytes).
int64_t bytesRead() { return static_cast<int64_t>(kInputs) * kSize * kSize * 4 * kTiles; }
int64_t pixelsWritten() { return static_cast<int64_t>(frameWidth()) * frameHeight() * kTiles; }

void plitvane(benchmark::State& state, const std::vector<std::string>& extra) {
  prepare();
  Command c;
  c.argv = {IQOV_BIN_DIR "/plitvane", "-pp", "mos.pp", "-lsl", "0", "-lfl", "0"};
  c.argv.insert(c.argv.end(), extra.begin(), extra.end());
  for (auto _ : state) {
    const CommandStatus s = runCommand(c);
    if (!s.ok()) {
      state.SkipWithError(("plitvane: " + s.describe()).c_str());
      break;
    }
  }
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * pixelsWritten());
  state.SetBytesProcessed(state.iterations() * bytesRead());
}

void BM_PlitvaneInterval(benchmark::State& state) { plitvane(state, {"-interval", "0", "3"}); }
void BM_PlitvaneParallel(benchmark::State& state) { plitvane(state, {}); }

void BM_Memcpy(benchmark::State& state) {
  const size_t block = size_t(256) << 20;
  std::vector<char> a(block, 1), b(block, 0);
  const int64_t total = bytesRead();
  for (auto _ : state) {
    for (int64_t done = 0; done < total; done += static_cast<int64_t>(block)) {
      std::memcpy(b.data(), a.data(), block);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * total);
}

// plitvane first: a started program's peak resident size includes the
// benchmark's own at the start, which memcpy's buffers would raise.
BENCHMARK(BM_PlitvaneInterval)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlitvaneParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchsupport::RatioReporter reporter({{"BM_Plitvane", "BM_Memcpy", "bytes_per_second"},
                          {"BM_PlitvaneParallel", "BM_PlitvaneInterval", "items_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
