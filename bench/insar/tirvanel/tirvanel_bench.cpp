// tirvanel on a burst of 20000 samples x 1500 lines (c_int_16 noise under
// a fixture pool with a Doppler model; IQOV_BENCH_LINES sets other lines):
//   Program/<factor x 100>/<workers>   the whole program at factors 2 and
//                      1.25 (tolerance 0.01), PARALLEL 1 and all cores, in
//                      output Msamples/s, given a wisdom file of its lengths
//                      as the workflow gives one
//   Engine/<factor x 100>/<workers>    the azimuth engine on the program's
//                      block lengths for 1500 lines, one column per line
//   Fftw/<factor x 100>/<workers>      FFTW 3's own forward and backward
//                      transforms of the same lengths and counts, on as
//                      many threads
//   RangeFftw/<factor x 100>/<workers>  FFTW's own transforms of the range
//                      lengths, 240 lines
//   Transfer, Memcpy   a block's 16-bit to float conversion against memcpy
//                      of the same bytes
//   FreshPages/<workers>   the first touch of a new 512 MB block with huge
//                      pages asked for, as the program's blocks are made
//                      (bytes a second)
//   ReturnedPages/<workers>  the same after a rest of 3 s, in which a
//                      virtual machine's guest hands the pages it freed
//                      back to its host: the memory a program run starts
//                      from, which the host must supply again (on a shared
//                      machine a repetition may still get pages another
//                      program has just freed, and its best then shows
//                      those: the median of the repetitions is printed
//                      beside)
//   PageCacheWrite/<writers>  128 MB written into a new file behind a
//                      32-byte header in writes of 4 MB, as the output is
//                      (bytes a second)
// and the ratios: engine over FFTW (goal >= 0.7 per core), all cores over
// one (goal >= 12 on 15 cores) beside what the references themselves give
// on all cores over one (FFTW's transforms of both axes' lengths, fresh
// pages made again and pages the host must supply again, writes into the
// page cache: the machine's own limits, which a whole run cannot pass),
// transfer over memcpy (goal >= 0.5), and the peak memory of a program
// run beside its block budget (the azimuth block, two bands of output
// lines, the engines' lines and the sub-blocks waiting for a neighbour).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "bench/support/bench_support.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/tirvanel/block_config.h"
#include "insar/tirvanel/block_mgr.h"
#include "insar/tirvanel/oversample.h"
#include "insar/tirvanel/tirvanel_run.h"
#include "oversample_scene.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

const int kWidth = 20000;

int Lines() {
  const char* s = getenv("IQOV_BENCH_LINES");
  const int v = s ? atoi(s) : 0;
  return v > 0 ? v : 1500;
}
int Cores() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }
double Factor(int code) { return code / 100.0; }

// The block configuration the program picks for samples at the factor.
tirvanel::BLOCK_CONFIG Config(int samples, double factor) {
  int lo = 0, hi = 0;
  tirvanel::DefaultBlockLimits(samples, static_cast<float>(factor), 0.1, lo, hi);
  tirvanel::BLOCK_CONFIG c;
  tirvanel::OptimizeBlockProcessing(lo, hi, c, factor, 0.01, 0.1);
  return c;
}

testsupport::TempDir& Work() {
  static testsupport::TempDir dir;
  return dir;
}

void Prepare() {
  static const bool done = [] {
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    OVERSAMPLE_SCENE s;
    s.width = 64;
    s.height = 64;
    s.doppler = 400;
    s.doppler_rg = 0.01;
    s.imaging_mode = "TS";
    WriteOversampleScene(s, Work().path());
    const int lines = Lines();
    std::vector<COMPLEX<short> > pixels(static_cast<size_t>(kWidth) * lines);
    unsigned int seed = 1;
    for (COMPLEX<short>& p : pixels) {
      seed = seed * 1664525u + 1013904223u;
      p = COMPLEX<short>(static_cast<short>((seed >> 20) - 2048), static_cast<short>(((seed >> 8) & 0xfff) - 2048));
    }
    WriteSunRaster(Work().file("slc.ras"), kWidth, lines, SUN_RASTER_COMPLEX_SHORT, 4, pixels.data());
    PARAMETER_POOL_READ_WRITE_CHANGE pool(Work().file("slc.pool").c_str());
    pool.Change_INT_32("n_samples", kWidth);
    pool.Change_INT_32("n_lines", lines);
    pool.Commit();
    // The wisdom the workflow gives the program: the plans of its lengths,
    // measured once here, so that the runs time the work, not the planner.
    for (int code : {200, 125})
      for (const tirvanel::BLOCK_CONFIG& c : {Config(kWidth, Factor(code)), Config(lines, Factor(code))})
        if (c.block_in > 0) {
          FFT_PLAN forward(0, c.block_in), backward(1, c.block_out);
        }
    pthread_mutex_lock(&fft_plan_mutex);
    const int exported = fftwf_export_wisdom_to_filename(Work().file("wisdom.fftw").c_str());
    pthread_mutex_unlock(&fft_plan_mutex);
    if (!exported) std::fprintf(stderr, "tirvanel_bench: the wisdom file was not written\n");
    return true;
  }();
  (void)done;
}

// The last lines of a run's output, at most about 1 kB of them.
std::string Tail(const std::string& text) {
  const std::size_t keep = 1024;
  return text.size() <= keep ? text : "..." + text.substr(text.size() - keep);
}

void BM_Program(benchmark::State& state, int code, int workers) {
  Prepare();
  const std::string factor = std::to_string(Factor(code));
  std::ofstream pcf(Work().file("pcf.tirvanel"));
  for (const auto& line : OversamplePcf(OVERSAMPLE_SCENE())) {
    const bool f = line.first == "OVS_RANGE_FACTOR" || line.first == "OVS_AZIMUTH_FACTOR";
    pcf << line.first << " " << (f ? factor : line.second) << "\n";
  }
  pcf << "FFTW_WISDOM_FILE " << Work().file("wisdom.fftw") << "\n";
  pcf.close();
  long samples = 0;
  for (auto _ : state) {
    testsupport::RunOptions o;
    o.cwd = Work().path();
    o.timeoutSeconds = 3600;
    o.env = {"PARALLEL=" + std::to_string(workers)};
    const testsupport::RunResult r = testsupport::run({std::string(IQOV_BIN_DIR) + "/tirvanel", "-lsl", "ALARM",
                                                       "-lfl", "INFO"}, o);
    if (r.exitCode != 0) {
      // The program's ALARM lines go to its standard output: both streams'
      // last lines, with how it ended, so that a failed series says why.
      const std::string how = r.signal != 0 ? "signal " + std::to_string(r.signal)
                                            : "exit code " + std::to_string(r.exitCode);
      state.SkipWithError(("tirvanel failed (" + how + "): " + Tail(r.out + r.err)).c_str());
      break;
    }
    // Reading the output back is the benchmark's own work, not the run's.
    state.PauseTiming();
    const SUN_RASTER header = ReadSunRaster(Work().file("slc_ovs.ras"));
    samples = static_cast<long>(header.width) * header.height;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * samples);
  remove(Work().file("slc_ovs.ras").c_str());
}

// The azimuth lengths the program picks for the lines at the factor.
tirvanel::BLOCK_CONFIG AzimuthConfig(double factor) { return Config(Lines(), factor); }

const int kColumns = 2048;

void BM_Engine(benchmark::State& state, int code, int workers) {
  global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
  const tirvanel::BLOCK_CONFIG c = AzimuthConfig(Factor(code));
  if (c.block_in == 0) {
    state.SkipWithError("no block configuration for these lines");
    return;
  }
  tirvanel::COMPLEX_MATRIX_OVERSAMPLE<float> engine(workers);
  // Rows on cache lines, as the program's blocks have them.
  tirvanel::ALIGNED_ROWS in_m, out_m;
  COMPLEX<float>** in = in_m.Make(c.block_in, kColumns);
  COMPLEX<float>** out = out_m.Make(c.block_out, kColumns);
  for (int i = 0; i < c.block_in; ++i)
    for (int k = 0; k < kColumns; ++k) in[i][k] = COMPLEX<float>(static_cast<float>((i * 31 + k) % 17), 1.0f);
  for (auto _ : state)
    engine.Oversample(in, kColumns, c.block_in, out, kColumns, static_cast<float>(c.factor), c.block_out, 1);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kColumns) * c.block_out);
}

// FFTW alone: per line one forward transform of block_in and one backward
// of block_out, on contiguous buffers of each thread. The input stays as
// filled and the zero tail of the spectrum is never written: feeding the
// unnormalised output back would grow it by the lengths each round to an
// overflow, which the programs' floating-point traps turn into SIGFPE.
void FftwLines(benchmark::State& state, const tirvanel::BLOCK_CONFIG& c, int lines, int threads) {
  if (c.block_in == 0) {
    state.SkipWithError("no block configuration for these lines");
    return;
  }
  FFT_PLAN forward(0, c.block_in), backward(1, c.block_out);
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        const size_t bytes = sizeof(COMPLEX<float>) * c.block_out;
        COMPLEX<float>* line = static_cast<COMPLEX<float>*>(fftwf_malloc(bytes));
        COMPLEX<float>* spectrum = static_cast<COMPLEX<float>*>(fftwf_malloc(bytes));
        COMPLEX<float>* result = static_cast<COMPLEX<float>*>(fftwf_malloc(bytes));
        std::memset(static_cast<void*>(spectrum), 0, bytes);
        for (int i = 0; i < c.block_in; ++i) line[i] = COMPLEX<float>(static_cast<float>((i * 31) % 17), 1.0f);
        for (int l = t; l < lines; l += threads) {
          forward.Execute(line, spectrum);
          backward.Execute(spectrum, result);
        }
        benchmark::DoNotOptimize(result);
        fftwf_free(line);
        fftwf_free(spectrum);
        fftwf_free(result);
      });
    for (std::thread& th : pool) th.join();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(lines) * c.block_out);
}

void BM_Fftw(benchmark::State& state, int code, int threads) {
  global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
  FftwLines(state, AzimuthConfig(Factor(code)), kColumns, threads);
}

// The same on the range lengths the program picks for the samples.
void BM_RangeFftw(benchmark::State& state, int code, int threads) {
  global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
  FftwLines(state, Config(kWidth, Factor(code)), 240, threads);
}

const int kBlockRows = 1296, kBlockCols = 1296;

void BM_Transfer(benchmark::State& state) {
  global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
  MATRIX<COMPLEX<short> > in_m;
  MATRIX<COMPLEX<float> > out_m;
  COMPLEX<short>** in = tirvanel::MakeBlock(in_m, kBlockRows, kBlockCols);
  COMPLEX<float>** out = tirvanel::MakeBlock(out_m, kBlockRows, kBlockCols);
  const tirvanel::CBlock<COMPLEX<short> > s(0, 0, kBlockRows, kBlockCols);
  const tirvanel::CBlock<COMPLEX<float> > d(0, 0, kBlockRows, kBlockCols);
  for (auto _ : state) tirvanel::MapBlockToBlock(s, in, kBlockCols, kBlockRows, d, out, 0);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kBlockRows) * kBlockCols);
}

// The bytes a conversion reads and writes, 4 in and 8 out a sample: a copy
// of 6 bytes a sample reads and writes as many. Rates in samples.
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kBlockRows) * kBlockCols * 6;
  std::vector<char> a(bytes, 1), b(bytes, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kBlockRows) * kBlockCols);
}

// A new block's pages touched for the first time, each thread its own
// share, with huge pages asked for as the program asks for them: what the
// kernel (and under a hypervisor the host) takes to hand out fresh memory.
// rest > 0: each block made after that many seconds without one, the
// time a guest takes to hand the pages it freed back to its host (free
// page reporting), so that every block is memory the host must supply
// again, as a program run meets it; without the rest each block is the
// pages the last one freed, still backed.
void BM_FreshPages(benchmark::State& state, int threads, int rest) {
  const std::size_t bytes = std::size_t(512) << 20;
  for (auto _ : state) {
    if (rest > 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::seconds(rest));
      state.ResumeTiming();
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    tirvanel::AdviseHugePages(p, bytes);
    char* block = static_cast<char*>(p);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([block, bytes, threads, t] {
        for (std::size_t at = bytes / threads * t; at < bytes / threads * (t + 1); at += 4096) block[at] = 1;
      });
    for (std::thread& th : pool) th.join();
    state.PauseTiming();
    munmap(p, bytes);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes));
}

// A new file's bytes after a 32-byte header written by writers on disjoint
// parts, blocks reserved first, as the program writes its output.
void BM_PageCacheWrite(benchmark::State& state, int writers) {
  const std::size_t bytes = std::size_t(128) << 20, chunk = std::size_t(4) << 20;
  std::vector<char> data(chunk, 3);
  const std::string path = Work().file("page_cache_write.tmp");
  std::atomic<bool> failed(false);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      state.SkipWithError("the file could not be made");
      break;
    }
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 32, static_cast<off_t>(bytes));
    std::vector<std::thread> pool;
    for (int w = 0; w < writers; ++w)
      pool.emplace_back([&, w] {
        const std::size_t from = bytes / writers * w, to = bytes / writers * (w + 1);
        for (std::size_t at = from; at < to; at += chunk) {
          const std::size_t n = std::min(chunk, to - at);
          if (pwrite(fd, data.data(), n, static_cast<off_t>(32 + at)) != static_cast<ssize_t>(n)) {
            failed.store(true);
            return;
          }
        }
      });
    for (std::thread& th : pool) th.join();
    close(fd);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
    if (failed.load()) {
      state.SkipWithError("a write failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(bytes));
}

// The rest before each block of ReturnedPages: past the two seconds a
// guest's free page reporting waits before it hands freed pages back.
const int kRestSeconds = 3;

class REPORTER : public benchsupport::RatioReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchsupport::RatioReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median_[r.run_name.function_name] = r.GetAdjustedRealTime();
  }

  void Finalize() override {
    benchsupport::RatioReporter::Finalize();
    // The best of each row beside the median: a repetition that gets pages
    // another program has just freed, not yet handed back to the host, runs
    // many times faster, and the best of its row is then that one.
    const std::string one = "ReturnedPages/1", all = "ReturnedPages/" + std::to_string(Cores());
    if (RunSeconds(one) > 0 && RunSeconds(all) > 0) {
      std::printf("%-60s %8.2f", "ReturnedPages all / one (a reference)", RunSeconds(one) / RunSeconds(all));
      if (median_.count(one) && median_.count(all) && median_[all] > 0)
        std::printf("   median of the repetitions %.2f", median_[one] / median_[all]);
      std::printf("\n");
    }
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    // The budget of the factor-2 run with the blocks the program picks
    // (here one over the image): the azimuth block (the input block is its
    // top), two bands of output lines (8 a worker), two converted for the
    // file, 16 lines a worker read from it, a worker's group of lines in
    // and out along the columns and a line each way along the rows, its
    // plans' own input and output lines (two of each length, on both
    // engines), and the lower strip of a block row waiting for the next
    // (output width x output azimuth overlap) where there is a next.
    const tirvanel::BLOCK_CONFIG rg = Config(kWidth, 2.0), az = Config(Lines(), 2.0);
    const double band = std::min(std::min(std::max(8 * Cores(), 16), 256), az.block_out);
    const double rows_of_blocks =
        std::ceil((Lines() + az.overlap_in) / static_cast<double>(az.block_in - az.overlap_in));
    const int group = tirvanel::GroupColumns(rg.block_in, az.block_in, az.block_out, Cores());
    const double lines = Cores() * 8.0 *
                         ((group + 2.0) * (az.block_in + az.block_out) + 3.0 * (rg.block_in + rg.block_out));
    const double strip = rows_of_blocks > 1 ? 8.0 * 2 * kWidth * az.overlap_out : 0.0;
    const double budget = (8.0 * az.block_out * rg.block_in + 2 * 8.0 * band * rg.block_out +
                           2 * 4.0 * band * rg.block_out + Cores() * 16 * 4.0 * rg.block_in + lines + strip) /
                          1048576;
    std::printf("\nPeak resident memory of a program run: %.1f MB (block budget %.1f MB, plus the program)\n",
                usage.ru_maxrss / 1024.0, budget);
  }

private:
  std::map<std::string, double> median_;  // real time per iteration, by function name
};

}  // namespace

int main(int argc, char** argv) {
  // The report's block budget searches the block lengths, which logs every
  // candidate: quiet also where a filter runs none of the rows that open it.
  global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  const int cores = Cores();
  REPORTER reporter;
  for (int factor : {200, 125}) {
    for (int workers : {1, cores}) {
      const std::string w = "/" + std::to_string(factor) + "/" + std::to_string(workers);
      benchmark::RegisterBenchmark(("Program" + w).c_str(), BM_Program, factor, workers)
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("Engine" + w).c_str(), BM_Engine, factor, workers)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("Fftw" + w).c_str(), BM_Fftw, factor, workers)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("RangeFftw" + w).c_str(), BM_RangeFftw, factor, workers)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      reporter.AddRatio("Engine" + w + " / FFTW 3 (goal >= 0.7)", "Engine" + w + "/real_time",
                        "Fftw" + w + "/real_time", benchsupport::RatioReporter::RATE);
    }
    const std::string f = "/" + std::to_string(factor) + "/";
    const std::string all = std::to_string(cores);
    reporter.AddRatio("Program" + f + "all / one (goal >= 12 on 15 cores)",
                      "Program" + f + all + "/iterations:1/real_time", "Program" + f + "1/iterations:1/real_time",
                      benchsupport::RatioReporter::RATE);
    reporter.AddRatio("  references: Fftw" + f + "all / one", "Fftw" + f + all + "/real_time",
                      "Fftw" + f + "1/real_time", benchsupport::RatioReporter::RATE);
    reporter.AddRatio("  references: RangeFftw" + f + "all / one", "RangeFftw" + f + all + "/real_time",
                      "RangeFftw" + f + "1/real_time", benchsupport::RatioReporter::RATE);
  }
  for (int threads : {1, cores})
    benchmark::RegisterBenchmark(("FreshPages/" + std::to_string(threads)).c_str(), BM_FreshPages, threads, 0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (int threads : {1, cores})
    benchmark::RegisterBenchmark(("ReturnedPages/" + std::to_string(threads)).c_str(), BM_FreshPages, threads,
                                 kRestSeconds)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (int writers : {1, 4})
    benchmark::RegisterBenchmark(("PageCacheWrite/" + std::to_string(writers)).c_str(), BM_PageCacheWrite, writers)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  reporter.AddRatio("  references: FreshPages all / one", "FreshPages/" + std::to_string(cores) + "/real_time",
                    "FreshPages/1/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("  references: PageCacheWrite 4 / 1 writers", "PageCacheWrite/4/real_time",
                    "PageCacheWrite/1/real_time", benchsupport::RatioReporter::RATE);
  benchmark::RegisterBenchmark("Transfer", BM_Transfer)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
  reporter.AddRatio("Transfer / memcpy (goal >= 0.5)", "Transfer/real_time", "Memcpy/real_time",
                    benchsupport::RatioReporter::RATE);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
