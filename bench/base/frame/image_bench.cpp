// Fill and copy of a 10000 x 10000 image of complex floats (800 MB) by the
// frame's image workers, in memory of its own and mapped from Sun raster
// files, at 1, 2, 4, 8 and all workers.
//
//     build/bench/frame_image_bench [--benchmark_filter=Mapped]
//
// The mapped images are files in a fresh directory under $TMPDIR (or /tmp),
// removed at the end, also when the run fails.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "base/frame/image_workers.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "support/bench_support.h"

namespace {

const unsigned long kSide = 10000;

class IMAGES {
public:
  explicit IMAGES(bool mapped) {
    // The log is silenced here because BENCHMARK_MAIN supplies main; it has to happen before the
    // first image is made.
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    if (!mapped) {
      // The corners are inclusive: 0 to 9999 gives the 10000 lines that the work ranges of size
      // kSide cover.
      source.Allocate(0, 0, kSide - 1, kSide - 1, MEM_MGR::COMPLEX_FLOAT_4);
      destination.Allocate(0, 0, kSide - 1, kSide - 1, MEM_MGR::COMPLEX_FLOAT_4);
      return;
    }
    directory = benchsupport::workDir("frame_bench");
    source.CreateAndMapSunRasterFile((directory + "/source.ras").c_str(), 0, 0, kSide - 1,
                                     kSide - 1, MEM_MGR::COMPLEX_FLOAT_4);
    destination.CreateAndMapSunRasterFile((directory + "/destination.ras").c_str(), 0, 0,
                                          kSide - 1, kSide - 1, MEM_MGR::COMPLEX_FLOAT_4);
  }
  // The first touch of a page costs a fault; the runs measure touched
  // images.
  void Touch() {
    // One argument record names one image, so the two images are filled one after the other, each
    // by a pool of its own.
    INITIALIZE_MEM_MGR_ARG arg;
    for (MEM_MGR* image : {&source, &destination}) {
      arg.image = image;
      THREADS<INITIALIZE_MEM_MGR_ARG> pool(initialize_mem_mgr_thread, URANGE<unsigned int>(0, kSide),
                                           arg);
      pool.Run();
    }
  }
  ~IMAGES() {
    // Reached at normal program exit, when the static pointers in Images are destroyed.
    source.Free();
    destination.Free();
  }

  MEM_MGR source;
  MEM_MGR destination;
  std::string directory;
};

IMAGES& Images(bool mapped) {
  // Each pair is built on first use, so a filter that picks only the in-memory runs creates no
  // files. It then stays for all worker counts, and with both pairs live the images take 4 x 800
  // MB. There is no lock: the benchmarks here call this from one thread.
  static std::unique_ptr<IMAGES> in_memory, in_files;
  std::unique_ptr<IMAGES>& images = mapped ? in_files : in_memory;
  if (!images) {
    images.reset(new IMAGES(mapped));
    images->Touch();
  }
  return *images;
}

void Fill(benchmark::State& state, bool mapped) {
  IMAGES& images = Images(mapped);
  INITIALIZE_MEM_MGR_ARG arg;
  arg.image = &images.source;
  arg.value = 0x3f800000u;  // 1.0f in both parts
  int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The pool is built inside the timed loop, so its setup counts in every iteration; creating
    // and touching the images happened before the loop and does not.
    THREADS<INITIALIZE_MEM_MGR_ARG> pool(initialize_mem_mgr_thread,
                                         URANGE<unsigned int>(0, kSide), arg, workers);
    pool.Run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(images.source.GetLength()));
}

void Copy(benchmark::State& state, bool mapped) {
  IMAGES& images = Images(mapped);
  COPY_MEM_MGR_ARG arg;
  arg.source = &images.source;
  arg.destination = &images.destination;
  int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    THREADS<COPY_MEM_MGR_ARG> pool(copy_mem_mgr_thread, URANGE<unsigned int>(0, kSide), arg,
                                   workers);
    pool.Run();
    benchmark::ClobberMemory();
  }
  // Times 2 because a copy reads and writes each byte: one iteration counts 1.6 GB, where Fill
  // counts 800 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                          static_cast<int64_t>(images.source.GetLength()));
}

void Workers(benchmark::internal::Benchmark* b) {
  // The strict comparison keeps the full count from being registered twice: 8 cores give 1, 2, 4,
  // 8 and 6 cores give 1, 2, 4, 6. Real time is used because the work is done by the pool's
  // workers, which the main thread's CPU time would miss.
  int all = static_cast<int>(std::thread::hardware_concurrency());
  for (int w : {1, 2, 4, 8})
    if (w < all) b->Arg(w);
  b->Arg(all);
  b->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_FillInMemory(benchmark::State& state) { Fill(state, false); }
void BM_CopyInMemory(benchmark::State& state) { Copy(state, false); }
void BM_FillMapped(benchmark::State& state) { Fill(state, true); }
void BM_CopyMapped(benchmark::State& state) { Copy(state, true); }

BENCHMARK(BM_FillInMemory)->Apply(Workers);
BENCHMARK(BM_CopyInMemory)->Apply(Workers);
BENCHMARK(BM_FillMapped)->Apply(Workers);
BENCHMARK(BM_CopyMapped)->Apply(Workers);

}  // namespace

BENCHMARK_MAIN();
