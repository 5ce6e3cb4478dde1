// The block manager's block transfers on blocks of 4096 x 4096 samples:
// GetBlock (read from a cached Sun raster file, converted to float) and
// PutBlock (converted back and written, or mapped), for 16-bit integer
// (type 0) and half-float samples (type 1) in both output modes, at
// PARALLEL 1, 4 and 15 (the half-float conversions run on that many
// workers), beside memcpy of the same file bytes in the same run (goal: at
// least half its rate). Rates are file bytes per second. A manager takes
// four blocks in a row, so that its scratch is reused and its output grows
// by new pages as a scene's does; PutBlock is timed until its writes are
// in the file (Flush), the sync to disk at Commit is not timed.
// For scale: the conversion alone (BM_Convert) and the same bytes written
// into new pages of a file line by line (BM_Pwrite) and in one write a
// block (BM_PwriteWhole, the file system's best). The work files, in
// $TMPDIR or /tmp, are removed at the end, also when the run fails.
//
//     build/bench/calbrune_bench [--benchmark_filter=PutBlock]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "child_measure.h"
#include "filter_images.h"
#include "insar/calbrune/block_mgr.h"
#include "insar/calbrune/block_transfer.h"
#include "insar/calbrune/file_description.h"
#include "support/bench_support.h"

namespace {

const int kSide = 4096;
const int64_t kBytes = static_cast<int64_t>(kSide) * kSide * 4;

typedef BLOCK_MGR_BASE<COMPLEX<float> > MANAGER;

const char* Type(int64_t type) { return type == 0 ? "c_int_16" : "c_flt_2"; }

// The input image of a sample type, written once.
const std::string& Input(int64_t type) {
  static std::string paths[2];
  std::string& path = paths[type];
  if (path.empty()) {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    FILTER_IMAGE image;
    image.container = "srf";
    image.type = Type(type);
    image.width = kSide;
    image.height = kSide;
    path = benchsupport::workDir("calbrune_bench") + "/in_" + image.type + ".ras";
    WriteFilterImage(image, path);
  }
  return path;
}

// Blocks put into one output before a new manager is made: the output
// grows by new pages at every block, as a scene's does, while the
// manager's scratch is reused.
const int kBlocksPerOutput = 4;

// One block row of blocks of the side without overlap over the input
// (what lies beyond it reads as zeros).
std::unique_ptr<MANAGER> NewManager(int64_t type, bool mapped, int blocks = 1) {
  std::unique_ptr<MANAGER> m;
  if (type == 0)
    m.reset(new BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >);
  else
    m.reset(new BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >);
  const std::string out = benchsupport::workDir("calbrune_bench") + "/out.ras";
  m->Init(Input(type).c_str(), out.c_str(), kSide, kSide, 0, 0, 0, 0, kSide, blocks * kSide,
          "linear_truncated_filter", 0, 5, 5, 0, 0, 0, 0, SUN_RASTER_FORMAT, mapped);
  return m;
}

void SetWorkers(int64_t workers) { setenv("PARALLEL", std::to_string(workers).c_str(), 1); }

void BM_GetBlock(benchmark::State& state) {
  const int64_t type = state.range(0);
  SetWorkers(state.range(1));
  std::unique_ptr<MANAGER> m = NewManager(type, false);
  Mat<COMPLEX<float> > block;
  m->GetBlock(0, 0, block);  // the file cached, the block touched
  for (auto _ : state) {
    m->GetBlock(0, 0, block);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_PutBlock(benchmark::State& state) {
  const int64_t type = state.range(0);
  const bool mapped = state.range(1) == 3;
  SetWorkers(state.range(2));
  Mat<COMPLEX<float> > block;
  NewManager(type, false)->GetBlock(0, 0, block);
  Mat<COMPLEX<float> > put(kSide, kSide);
  std::unique_ptr<MANAGER> m;
  int next = kBlocksPerOutput;
  for (auto _ : state) {
    state.PauseTiming();
    if (next == kBlocksPerOutput) {
      m.reset();
      m = NewManager(type, mapped, kBlocksPerOutput);
      next = 0;
    }
    std::memcpy(put[0], block[0], static_cast<size_t>(kBytes) * 2);  // PutBlock weights its block
    state.ResumeTiming();
    m->PutBlock(0, next++, put);
    m->Flush();  // its writes, which a thread of the output may still be doing
  }
  m.reset();  // after the timed loop
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<char> from(static_cast<size_t>(kBytes), 1), to(static_cast<size_t>(kBytes), 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// PutBlock's conversion alone: a block of floats into the file samples in
// memory.
void BM_Convert(benchmark::State& state) {
  SetWorkers(state.range(1));
  Mat<COMPLEX<float> > block(kSide, kSide);
  block.SetValue(COMPLEX<float>(1.5f, -2.5f));
  Mat<COMPLEX<short> > s(kSide, kSide);
  Mat<COMPLEX<FLOAT_2> > h(kSide, kSide);
  const BLOCK_RECT all(0, 0, kSide, kSide);
  for (auto _ : state) {
    if (state.range(0) == 0)
      MapBlockToBlock(all, block, all, s, 0);
    else
      MapBlockToBlock(all, block, all, h, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Convert)
    ->ArgsProduct({{0, 1}, {1, 4, 15}})
    ->ArgNames({"type", "parallel"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new file for the next kBlocksPerOutput blocks, outside the timing, so
// that every write goes into new pages.
void NewFile(benchmark::State& state, const std::string& path, int& fd, int& next) {
  state.PauseTiming();
  if (fd >= 0) close(fd);
  unlink(path.c_str());
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  next = 0;
  state.ResumeTiming();
}

// The file system's part of PutBlock in mode 1: the same bytes written
// into new pages of a file, kBlocksPerOutput blocks a file, line by line.
void BM_Pwrite(benchmark::State& state) {
  const std::string path = benchsupport::workDir("calbrune_bench") + "/pwrite.raw";
  std::vector<char> line(static_cast<size_t>(kSide) * 4, 1);
  int fd = -1;
  int next = kBlocksPerOutput;
  for (auto _ : state) {
    if (next == kBlocksPerOutput) NewFile(state, path, fd, next);
    const off_t block = static_cast<off_t>(next++) * static_cast<off_t>(line.size());
    for (int y = 0; y < kSide; ++y)
      if (pwrite(fd, line.data(), line.size(), block + static_cast<off_t>(y) * kBlocksPerOutput *
                                                          static_cast<off_t>(line.size())) < 0)
        state.SkipWithError("pwrite failed");
  }
  if (fd >= 0) close(fd);
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The file system's best for those bytes: the block's bytes in one write
// into new pages, kBlocksPerOutput blocks a file (no write of mode 1 can
// be larger: a block's lines are parts of the output's lines).
void BM_PwriteWhole(benchmark::State& state) {
  const std::string path = benchsupport::workDir("calbrune_bench") + "/pwrite_whole.raw";
  std::vector<char> bytes(static_cast<size_t>(kBytes), 1);
  int fd = -1;
  int next = kBlocksPerOutput;
  for (auto _ : state) {
    if (next == kBlocksPerOutput) NewFile(state, path, fd, next);
    if (pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(next++) * kBytes) != kBytes)
      state.SkipWithError("pwrite failed");
  }
  if (fd >= 0) close(fd);
  unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_GetBlock)
    ->ArgsProduct({{0, 1}, {1, 4, 15}})
    ->ArgNames({"type", "parallel"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PutBlock)
    ->ArgsProduct({{0, 1}, {1, 3}, {1, 4, 15}})
    ->ArgNames({"type", "mode", "parallel"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PwriteWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

// Private memory of a whole pass (GetBlock and PutBlock of every block in
// row order, written with file writes) over scenes of 2048 samples and
// 2048 or 8192 lines, blocks of 512 overlapping by 32, in a child of its
// own: its peak resident set less the set before the pass. It should not
// grow with the lines: one block, its scratch and the waiting strips.
struct MEMORY {
  int lines;
  double private_mb;
};

std::vector<MEMORY> MeasureMemory() {
  std::vector<MEMORY> memory;
  const std::string dir = benchsupport::workDir("calbrune_bench");
  for (int lines : {2048, 8192}) {
    FILTER_IMAGE image;
    image.container = "srf";
    image.width = 2048;
    image.height = lines;
    const std::string in = dir + "/scene.ras";
    WriteFilterImage(image, in);
    const double value = MeasureInChild([&] {
      BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> > m;
      const long before = StatusKilobytes("VmRSS:");
      m.Init(in.c_str(), (dir + "/scene_out.ras").c_str(), 512, 512, 32, 32, 0, 0, lines, 2048,
             "linear_truncated_filter", 0, 5, 5, 0, 0, 0, 0, SUN_RASTER_FORMAT, false);
      Mat<COMPLEX<float> > block;
      for (int j = 0; j < m.GetNumberBlockRow(); ++j)
        for (int i = 0; i < m.GetNumberBlockCol(); ++i) {
          m.GetBlock(j, i, block);
          m.PutBlock(j, i, block);
        }
      m.Commit();
      return (StatusKilobytes("VmHWM:") - before) / 1024.0;
    });
    unlink(in.c_str());
    unlink((dir + "/scene_out.ras").c_str());
    memory.push_back({lines, value});
  }
  return memory;
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RatioReporter reporter("bytes_per_second", "MB/s", [](const std::string& run) {
    return run.rfind("BM_GetBlock", 0) == 0 || run.rfind("BM_PutBlock", 0) == 0 || run.rfind("BM_Convert", 0) == 0 || run == "BM_Pwrite" ||
                   run == "BM_PwriteWhole"
               ? std::string("BM_Memcpy")
               : std::string();
  });
  for (const char* type : {"0", "1"}) {
    const std::string get = std::string("BM_GetBlock/type:") + type + "/parallel:";
    reporter.AddRatio(get + "15 over parallel:1", get + "1/real_time", get + "15/real_time",
                      benchsupport::RatioReporter::TIME);
    for (const char* mode : {"1", "3"}) {
      const std::string put = std::string("BM_PutBlock/type:") + type + "/mode:" + mode + "/parallel:";
      reporter.AddRatio(put + "15 over parallel:1", put + "1/real_time", put + "15/real_time",
                        benchsupport::RatioReporter::TIME);
    }
  }
  const int code = benchsupport::runBenchmarks(argc, argv, reporter);
  if (code != 0) return code;
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  // One block (2 MB), its two file blocks (1 MB each) and the waiting
  // strips (2048 x 32 samples, 0.5 MB); with workers, up to a block of
  // file samples (1 MB) waiting for the output's writer and the buffers it
  // keeps.
  std::printf(
      "\nPrivate memory of a whole pass, 512 x 512 blocks over 2048 samples (model 4.5 MB, 5.5 MB with "
      "workers):\n");
  for (const MEMORY& m : MeasureMemory()) std::printf("  %5d lines: %7.1f MB\n", m.lines, m.private_mb);
  return 0;
}
