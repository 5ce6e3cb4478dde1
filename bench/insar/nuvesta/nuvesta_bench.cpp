// nuvesta's correlation on a 2048 x 2048 c_int_16 pair from the fixtures
// (windows side by side, spacing = window size):
//   Windows/<w>/<threads>   windows per second for w = 32, 64, 128 at 1, 8
//                           and 15 threads, as the program runs them
//   Correlate/<w>           one window's FFT correlation (WINDOW_CORRELATOR::
//                           Correlate), beside
//   FftwExecute/<w>         fftwf_execute of the same lengths and counts on
//                           FFTW's own planned arrays: the reference
//   FftwArithmetic/<w>      the same transforms and, on rows that stay in
//                           the first-level cache, the per-sample arithmetic
//                           whose rounding the results keep: the cross
//                           spectrum's products and sums in double and the
//                           surface's two divisions a sample. No data is
//                           moved between the passes: the ceiling of
//                           Correlate over FFTW without changing the bits
//   Fftw2d/<w>              FFTW's own 2-D transforms of a window's size
//                           (two forward, one backward), with the moves
//                           between the passes its planner chose: beside
//                           the same number of its 1-D transforms in cache,
//                           what FFTW itself keeps of its rate once the
//                           data must move between the passes
//   FftwThreads/<w>/<threads>  those transforms for every window of the
//                           grid on threads of their own: the reference of
//                           the threads' scaling
//   Extract/<w>, Search/<w>, EvaluateSubPixel/<w>
//                           the other parts of a window (an evaluation
//                           as the search makes it, on a prepared surface)
// and, after the runs, the ratios (reference over ours, 15 threads over 1),
// the shares of a window's time, the plan times, the allocations per window
// and the peak RSS against its model.
//
//     build/bench/nuvesta_bench [--benchmark_filter=Correlate]
//
// The pair is written into a fresh directory under $TMPDIR (or /tmp) by a
// child process, mapped, and removed at once (PAIR_DIRECTORY).
//
// With FFTW_WISDOM_FILE set, its wisdom is imported before the first plan,
// as the programs are run: Correlate and the FFTW references then run the
// same plans, which measured plans of separate runs need not be. Wisdom of
// the 2-D sizes too (fftwf-wisdom cof128x128 ...) gives Fftw2d the
// planner's best plans instead of measured ones.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <immintrin.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/nuvesta/nuvesta_thread.h"
#include "insar/nuvesta/window_correlator.h"
#include "bench/insar/allocation_counter.h"
#include "bench/insar/pair_bench.h"
#include "bench/support/bench_support.h"
#include "pair_files.h"


namespace {

const int kSide = 2048;
const int kSizes[] = {32, 64, 128};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

long PeakRssKilobytes() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The mapped pair, its files removed once mapped.
class SCENE {
public:
  SCENE() {
    PAIR_DIRECTORY pair("nuvesta_bench", [](const std::string& dir) {
      PAIR_FILES p;
      p.width = p.height = kSide;
      p.shift_rg = 0.4;
      p.shift_az = -1.3;
      WritePairFiles(p, dir);
    });
    baseline_kb_ = PeakRssKilobytes();
    pair.Map(master, "master.ras");
    pair.Map(slave, "slave.ras");
    pair.Map(master_mask, "master_mask.ras");
    pair.Map(slave_mask, "slave_mask.ras");
    pair.Remove();
    // Every window of a grid reads its pixels; touched, they are resident.
    volatile unsigned char sum = 0;
    for (MEM_MGR* image : {&master, &slave, &master_mask, &slave_mask})
      for (unsigned long k = 0; k < image->GetLength(); k += 4096)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char*>(image->GetData())[k]);
  }

  unsigned long InputBytes() const {
    return master.GetLength() + slave.GetLength() + master_mask.GetLength() + slave_mask.GetLength();
  }
  long BaselineKilobytes() const { return baseline_kb_; }

  MEM_MGR master, slave, master_mask, slave_mask;

private:
  long baseline_kb_ = 0;
};

// The thread record of a run with windows of w x w samples at spacing w,
// as main fills it, with its six outputs.
class RUN {
public:
  RUN(SCENE& scene, int w) {
    record.first_rg_sample = record.first_az_sample = w / 2;
    record.win_spacing_rg = record.win_spacing_az = w;
    record.n_win_rg = kSide / w;
    n_win_az = kSide / w;
    record.win_size_rg = record.win_size_az = w;
    record.ccf_size_rg = record.ccf_size_az = 2 * w - 1;
    record.fft_size_rg = record.fft_size_az =
        static_cast<int>(OptimiseFftSize(static_cast<unsigned>(2 * w - 1), 1, 7, 13));
    record.rel_bandwidth_rg = record.rel_bandwidth_az = 0.8;
    record.master = &scene.master;
    record.slave = &scene.slave;
    record.master_mask = &scene.master_mask;
    record.slave_mask = &scene.slave_mask;
    record.n_threads = &n_threads;
    MEM_MGR* outputs[6] = {&valid, &status, &rg, &az, &coef, &snr};
    MEM_MGR** fields[6] = {&record.valid_samples, &record.cc_status, &record.rg_shift,
                           &record.az_shift, &record.cc_coef, &record.snr};
    for (int k = 0; k < 6; ++k) {
      outputs[k]->Allocate(0, 0, record.n_win_rg - 1, n_win_az - 1,
                           k == 1 ? MEM_MGR::U_INT_8 : MEM_MGR::FLOAT_4);
      *fields[k] = outputs[k];
    }
    BuildLagWeights(record);
  }

  // The windows of the rows [0, rows) on the given number of threads.
  void Correlate(int threads, unsigned int rows) {
    std::atomic<unsigned long> next_window(0);
    record.next_window = &next_window;
    record.n_windows = static_cast<unsigned long>(record.n_win_rg) * rows;
    THREADS<NUVESTA_THR_ARG> pool(nuvesta_thread, URANGE<unsigned int>(0, rows), record, threads);
    n_threads = static_cast<unsigned>(pool.GetCount());
    pool.Run();
  }

  NUVESTA_THR_ARG record;
  unsigned int n_win_az;
  unsigned n_threads = 1;
  MEM_MGR valid, status, rg, az, coef, snr;
};

// One thread's correlator, plans and work storage.
class CORRELATOR {
public:
  CORRELATOR(SCENE& scene, RUN& run) : record_(run.record) {
    const NUVESTA_THR_ARG& r = run.record;
    for (int k = 0; k < 4; ++k) plans_[k].reset(new FFT_PLAN(k / 2, k % 2 ? r.fft_size_az : r.fft_size_rg));
    c.reset(new WINDOW_CORRELATOR<COMPLEX<short> >(
        r.win_size_rg, r.win_size_az, r.ccf_size_rg, r.ccf_size_az, r.fft_size_rg, r.rel_bandwidth_rg,
        r.rel_bandwidth_az, 0.3, 1e-8, r.fft_size_az, r.window_2d_rows, MEM_MGR::COMPLEX_INT_16,
        reinterpret_cast<COMPLEX<short>**>(scene.master.GetRows()),
        reinterpret_cast<COMPLEX<short>**>(scene.slave.GetRows()),
        reinterpret_cast<unsigned char**>(scene.master_mask.GetRows()),
        reinterpret_cast<unsigned char**>(scene.slave_mask.GetRows()), kSide, kSide, plans_[0].get(),
        plans_[1].get(), plans_[2].get(), plans_[3].get()));
    c->UseLagWeightFactors(r.window_rg_data, r.window_az_data);
  }
  // Window k of the grid, row after row.
  void Extract(long k) {
    const long n = record_.n_win_rg;
    c->ExtractSamples(record_.first_rg_sample + static_cast<int>(k % n) * record_.win_spacing_rg,
                      record_.first_az_sample + static_cast<int>(k / n % n) * record_.win_spacing_az);
  }

  std::unique_ptr<WINDOW_CORRELATOR<COMPLEX<short> > > c;

private:
  const NUVESTA_THR_ARG& record_;
  std::unique_ptr<FFT_PLAN> plans_[4];
};

SCENE* scene = nullptr;
bool wisdom_imported = false;
std::map<int, std::unique_ptr<RUN> > runs;
std::map<int, double> plan_seconds;
std::map<int, double> allocations_per_window;

void Windows(benchmark::State& state, int w, int threads) {
  RUN& run = *runs[w];
  for (auto _ : state) run.Correlate(threads, run.n_win_az);
  state.counters["windows/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * run.record.n_win_rg * run.n_win_az,
      benchmark::Counter::kIsRate);
}

void Correlate(benchmark::State& state, int w) {
  CORRELATOR corr(*scene, *runs[w]);
  long k = 0;
  for (auto _ : state) {
    corr.Extract(k++);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(corr.c->Correlate());
    state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
  }
}

void Extract(benchmark::State& state, int w) {
  CORRELATOR corr(*scene, *runs[w]);
  long k = 0;
  for (auto _ : state) corr.Extract(k++);
}

void Search(benchmark::State& state, int w) {
  CORRELATOR corr(*scene, *runs[w]);
  long k = 0;
  for (auto _ : state) {
    corr.Extract(k++);
    corr.c->Correlate();
    double best;
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SearchSubPixel(*corr.c, best));
    state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
  }
}

void Evaluate(benchmark::State& state, int w) {
  CORRELATOR corr(*scene, *runs[w]);
  corr.Extract(5);
  corr.c->Correlate();
  corr.c->trial_shift[0] = 0.37;
  corr.c->trial_shift[1] = -1.21;
  // As the search evaluates: the surface copied once, then many points.
  corr.c->PrepareSearch();
  for (auto _ : state) benchmark::DoNotOptimize(corr.c->EvaluatePrepared());
}

// A forward and a backward FFTW plan, made by plan(sign, in, out) under the
// plan mutex on two arrays of n elements of their own, the input then 0:
// the set-up of every FFTW reference here.
class FFTW_PAIR {
public:
  template <class PLAN>
  FFTW_PAIR(size_t n, PLAN plan) : in_(fftwf_alloc_complex(n)), out_(fftwf_alloc_complex(n)) {
    if (in_ == nullptr || out_ == nullptr) return;
    pthread_mutex_lock(&fft_plan_mutex);
    forward_ = plan(FFTW_FORWARD, in_, out_);
    backward_ = plan(FFTW_BACKWARD, in_, out_);
    pthread_mutex_unlock(&fft_plan_mutex);
    std::memset(in_, 0, sizeof(fftwf_complex) * n);
  }
  ~FFTW_PAIR() {
    if (forward_ != nullptr) fftwf_destroy_plan(forward_);
    if (backward_ != nullptr) fftwf_destroy_plan(backward_);
    fftwf_free(in_);
    fftwf_free(out_);
  }
  FFTW_PAIR(const FFTW_PAIR&) = delete;
  FFTW_PAIR& operator=(const FFTW_PAIR&) = delete;

  bool Planned() const { return forward_ != nullptr && backward_ != nullptr; }
  void Forward() const { fftwf_execute(forward_); }
  void Backward() const { fftwf_execute(backward_); }

private:
  fftwf_complex* in_;
  fftwf_complex* out_;
  fftwf_plan forward_ = nullptr, backward_ = nullptr;
};

// A forward and a backward plan of a window's length, and the transforms
// of one window's Correlate, by count and length: forward, w columns and
// all rows of each input; backward, all rows and the surface's columns.
class FFTW_WINDOW {
public:
  explicit FFTW_WINDOW(const NUVESTA_THR_ARG& r)
      : forward_count_(ForwardCount(r)), backward_count_(BackwardCount(r)),
        plans_(static_cast<size_t>(r.fft_size_rg), [&r](int sign, fftwf_complex* in, fftwf_complex* out) {
          return fftwf_plan_dft_1d(r.fft_size_rg, in, out, sign, FFTW_MEASURE);
        }) {}

  static int ForwardCount(const NUVESTA_THR_ARG& r) { return 2 * (r.win_size_rg + r.fft_size_az); }
  static int BackwardCount(const NUVESTA_THR_ARG& r) { return r.fft_size_az + r.ccf_size_rg; }
  void Transforms() const {
    for (int k = 0; k < forward_count_; ++k) plans_.Forward();
    for (int k = 0; k < backward_count_; ++k) plans_.Backward();
  }

private:
  int forward_count_, backward_count_;
  FFTW_PAIR plans_;
};

// The reference: a window's transforms run by FFTW on the arrays it
// planned on.
void FftwExecute(benchmark::State& state, int w) {
  const FFTW_WINDOW fftw(runs[w]->record);
  for (auto _ : state) {
    fftw.Transforms();
    benchmark::ClobberMemory();
  }
}

// A window's size as FFTW's own 2-D transforms, out of place on arrays it
// planned on (the input 0): two forward (master and slave) and one
// backward, as many elements as Correlate transforms without its pruning
// of the columns that hold no samples or no lag.
class FFTW_2D {
public:
  explicit FFTW_2D(const NUVESTA_THR_ARG& r)
      : plans_(static_cast<size_t>(r.fft_size_az) * static_cast<size_t>(r.fft_size_rg),
               [&r](int sign, fftwf_complex* in, fftwf_complex* out) {
                 return fftwf_plan_dft_2d(r.fft_size_az, r.fft_size_rg, in, out, sign, FFTW_MEASURE);
               }) {}

  // Its transforms counted in 1-D transforms of a row's or a column's length.
  static int Count(const NUVESTA_THR_ARG& r) { return 3 * (r.fft_size_az + r.fft_size_rg); }
  bool Planned() const { return plans_.Planned(); }
  void Transforms() const {
    plans_.Forward();
    plans_.Forward();
    plans_.Backward();
  }

private:
  FFTW_PAIR plans_;
};

void Fftw2d(benchmark::State& state, int w) {
  const FFTW_2D fftw(runs[w]->record);
  if (!fftw.Planned()) {
    state.SkipWithError("no 2-D plans or arrays");
    return;
  }
  for (auto _ : state) {
    fftw.Transforms();
    benchmark::ClobberMemory();
  }
}

// The cross spectrum in its fastest form known here (two samples a step,
// the parts left interleaved, each part one product fused with the other,
// exact in double; the compiler's own vectorisation of the plain loop is
// about 1.5 times slower), the divisions as a plain loop the compiler
// vectorises; AVX2, with FMA only where it keeps the rounding.
__attribute__((target("avx2,fma"), noinline)) void CrossSpectrumRow(const fftwf_complex* master,
                                                                   const fftwf_complex* slave,
                                                                   fftwf_complex* cross, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m256d m = _mm256_cvtps_pd(_mm_loadu_ps(master[i])), s = _mm256_cvtps_pd(_mm_loadu_ps(slave[i]));
    const __m256d b = _mm256_mul_pd(_mm256_permute_pd(s, 0x5), _mm256_permute_pd(m, 0xf));
    _mm_storeu_ps(cross[i], _mm256_cvtpd_ps(_mm256_fmsubadd_pd(s, _mm256_movedup_pd(m), b)));
  }
  for (; i < n; ++i) {
    const double m_re = master[i][0], m_im = master[i][1], s_re = slave[i][0], s_im = slave[i][1];
    cross[i][0] = static_cast<float>(s_re * m_re + s_im * m_im);
    cross[i][1] = static_cast<float>(s_im * m_re - s_re * m_im);
  }
}
__attribute__((target("avx2"), noinline)) void DivideRow(const double* row, const double* weight, double scale,
                                                        double* unweighted, double* weighted, int n) {
  for (int i = 0; i < n; ++i) {
    unweighted[i] = row[i] / scale;
    weighted[i] = unweighted[i] / weight[i];
  }
}

void FftwArithmetic(benchmark::State& state, int w) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    state.SkipWithError("no AVX2 and FMA on this processor");
    return;
  }
  const NUVESTA_THR_ARG& r = runs[w]->record;
  const FFTW_WINDOW fftw(r);
  const int n = r.fft_size_rg;
  std::vector<fftwf_complex> master(static_cast<size_t>(n)), slave(master.size()), cross(master.size());
  for (int i = 0; i < n; ++i) {
    master[static_cast<size_t>(i)][0] = 1.0f + 0.25f * static_cast<float>(i % 7);
    master[static_cast<size_t>(i)][1] = -0.5f;
    slave[static_cast<size_t>(i)][0] = 0.75f;
    slave[static_cast<size_t>(i)][1] = 2.0f - 0.125f * static_cast<float>(i % 5);
  }
  const int width = r.ccf_size_rg;
  std::vector<double> row(static_cast<size_t>(width), 3.0), unweighted(row.size()), weighted(row.size());
  for (auto _ : state) {
    fftw.Transforms();
    for (int j = 0; j < r.fft_size_az; ++j) CrossSpectrumRow(master.data(), slave.data(), cross.data(), n);
    for (int j = 0; j < r.ccf_size_az; ++j)
      DivideRow(row.data(), r.window_2d_rows[j], 1.7, unweighted.data(), weighted.data(), width);
    benchmark::ClobberMemory();
  }
}

// The reference of the workers' scaling: FFTW's transforms of every window
// of the grid (a window's lengths and counts each, as FftwExecute), the
// windows dealt one at a time from a shared counter to threads with plans
// and arrays of their own: work that stays in a core's caches and shares
// nothing, so that its 15 over 1 is what the machine gives at the time.
void FftwThreads(benchmark::State& state, int w, int threads) {
  const NUVESTA_THR_ARG& r = runs[w]->record;
  std::vector<std::unique_ptr<FFTW_WINDOW> > own(static_cast<size_t>(threads));
  for (std::unique_ptr<FFTW_WINDOW>& o : own) o.reset(new FFTW_WINDOW(r));
  const unsigned long windows = static_cast<unsigned long>(r.n_win_rg) * runs[w]->n_win_az;
  for (auto _ : state) {
    std::atomic<unsigned long> next(0);
    if (!benchsupport::runOnThreads(threads, [&](int t) {
          const FFTW_WINDOW& o = *own[static_cast<size_t>(t)];
          while (next.fetch_add(1, std::memory_order_relaxed) < windows) o.Transforms();
        })) {
      state.SkipWithError("a thread failed");
      break;
    }
  }
}

// Prints the comparisons after the table.
class RATIO_REPORTER : public benchsupport::RatioReporter {
public:
  void Finalize() override {
    RatioReporter::Finalize();
    std::printf("\nPer core, FFTW's own transforms of a window's lengths and counts over Correlate (goal >= 70 %%):\n");
    for (int w : kSizes) {
      double ours = RunSeconds("Correlate/" + std::to_string(w)), fftw = RunSeconds("FftwExecute/" + std::to_string(w));
      double arithmetic = RunSeconds("FftwArithmetic/" + std::to_string(w));
      if (ours > 0 && fftw > 0) {
        std::printf("  w %3d: Correlate %8.1f us, FFTW %8.1f us: %5.1f %%", w, ours * 1e6, fftw * 1e6,
                    100 * fftw / ours);
        if (arithmetic > 0)
          std::printf("; FFTW and the kept arithmetic %8.1f us: %5.1f %%", arithmetic * 1e6, 100 * fftw / arithmetic);
        std::printf("\n");
      }
    }
    // The windows are square: FftwExecute's transforms all have the 2-D
    // transforms' length.
    std::printf("\nFFTW's own 2-D transforms of a window's size (two forward, one backward), beside as many\n"
                "of its 1-D transforms in cache (FftwExecute's per transform): its rate once data move\n"
                "between the passes:\n");
    for (int w : kSizes) {
      const NUVESTA_THR_ARG& r = runs[w]->record;
      const double fftw = RunSeconds("FftwExecute/" + std::to_string(w));
      const double two_d = RunSeconds("Fftw2d/" + std::to_string(w));
      const double in_cache =
          fftw / (FFTW_WINDOW::ForwardCount(r) + FFTW_WINDOW::BackwardCount(r)) * FFTW_2D::Count(r);
      if (fftw > 0 && two_d > 0)
        std::printf("  w %3d: 2-D %8.1f us, 1-D in cache %8.1f us: %5.1f %%\n", w, two_d * 1e6, in_cache * 1e6,
                    100 * in_cache / two_d);
    }
    std::printf("\nThreads over one thread, windows per second (goal >= 12 x at 15), beside FFTW's\n"
                "transforms of the same windows on threads of their own in the same run:\n");
    for (int w : kSizes) {
      double one = RunSeconds(WindowsName(w, 1)), fftw_one = RunSeconds(FftwThreadsName(w, 1));
      for (int t : {8, 15}) {
        double many = RunSeconds(WindowsName(w, t)), fftw_many = RunSeconds(FftwThreadsName(w, t));
        if (one > 0 && many > 0) {
          std::printf("  w %3d: %2d threads %5.2f x", w, t, one / many);
          if (fftw_one > 0 && fftw_many > 0) std::printf(", FFTW %5.2f x", fftw_one / fftw_many);
          std::printf("\n");
        }
      }
    }
    std::printf("\nShares of a window's time on one thread (the rest is the worker's own):\n");
    for (int w : kSizes) {
      const RUN& run = *runs[w];
      double window = RunSeconds(WindowsName(w, 1)) / (run.record.n_win_rg * run.n_win_az);
      double extract = RunSeconds("Extract/" + std::to_string(w)), correlate = RunSeconds("Correlate/" + std::to_string(w)),
             search = RunSeconds("Search/" + std::to_string(w)), evaluate = RunSeconds("EvaluateSubPixel/" + std::to_string(w));
      if (window > 0)
        std::printf("  w %3d: window %8.1f us: extract %4.1f %%, Correlate %4.1f %%, search %4.1f %% "
                    "(%.0f evaluations of %.1f us)\n",
                    w, window * 1e6, 100 * extract / window, 100 * correlate / window,
                    100 * search / window, evaluate > 0 ? search / evaluate : 0.0, evaluate * 1e6);
    }
    std::printf("\nPlan time (four plans of a new length, FFTW_MEASURE, %s):\n",
                wisdom_imported ? "the wisdom file imported" : "no wisdom");
    for (const auto& p : plan_seconds) std::printf("  w %3d: %8.2f ms\n", p.first, p.second * 1e3);
    std::printf("\nAllocations per window (goal 0):\n");
    for (const auto& a : allocations_per_window)
      std::printf("  w %3d: %s\n", a.first,
                  kCountsAllocations ? std::to_string(a.second).c_str() : "not counted here");
    // Model: the process before the inputs, the touched inputs, and per
    // thread its two double work areas, its single-precision column spectra
    // and backward rows, its surface, lag-weight copy and evaluator
    // matrices, at 15 threads and the largest window. The peak of a whole
    // run lies some 20 MB above it, though one run of the program does
    // not: the Windows rows make a new pool for every iteration, the
    // allocator keeps the freed blocks of each worker's arena resident, and
    // the next pool's blocks, laid out anew over them, leave no page
    // untouched that one run never writes (the surface's copy by columns,
    // which the AVX2 form does not use, and the arena's free top).
    const NUVESTA_THR_ARG& r = runs[128]->record;
    const double f = static_cast<double>(r.fft_size_rg) * r.fft_size_az, c = static_cast<double>(r.ccf_size_rg) * r.ccf_size_az;
    const double per_thread = 2 * 16 * f + 8 * f + 2 * 8.0 * r.win_size_rg * r.fft_size_az + 2 * 8 * c +
                              4 * 2 * 8.0 * r.fft_size_rg;
    const double model = scene->BaselineKilobytes() * 1024.0 + scene->InputBytes() + 15 * per_thread;
    std::printf("\nPeak RSS %.1f MB; model %.1f MB = before the inputs %.1f MB + touched inputs %.1f MB "
                "+ 15 threads x %.2f MB at w 128\n",
                PeakRssKilobytes() / 1024.0, model / 1048576, scene->BaselineKilobytes() / 1024.0,
                scene->InputBytes() / 1048576.0, per_thread / 1048576);
  }

  static std::string WindowsName(int w, int threads) {
    return "Windows/" + std::to_string(w) + "/" + std::to_string(threads);
  }
  static std::string FftwThreadsName(int w, int threads) {
    return "FftwThreads/" + std::to_string(w) + "/" + std::to_string(threads);
  }
};

// Plan times of the four plans of each size, on the first request of the
// process; and the allocations of rows [0, 2) less those of row 0 alone,
// per window of a row.
void MeasureOnce() {
  for (int w : kSizes) {
    const int n = runs[w]->record.fft_size_rg;
    auto start = std::chrono::steady_clock::now();
    FFT_PLAN a(0, n), b(1, n), c(0, runs[w]->record.fft_size_az), d(1, runs[w]->record.fft_size_az);
    plan_seconds[w] = Seconds(start, std::chrono::steady_clock::now());
  }
  for (int w : kSizes) {
    RUN& run = *runs[w];
    long counted[2];
    for (unsigned int rows : {1u, 2u}) {
      allocations = 0;
      counting = true;
      run.Correlate(1, rows);
      counting = false;
      counted[rows - 1] = allocations;
    }
    allocations_per_window[w] = static_cast<double>(counted[1] - counted[0]) / run.record.n_win_rg;
  }
}

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (const char* wisdom = std::getenv("FFTW_WISDOM_FILE")) {
    wisdom_imported = ImportFftWisdom(wisdom);
    if (!wisdom_imported) {
      std::fprintf(stderr, "nuvesta_bench: cannot import the wisdom file %s\n", wisdom);
      return 1;
    }
  }
  if (!Prepared("nuvesta_bench", [] {
        scene = new SCENE;
        for (int w : kSizes) runs[w].reset(new RUN(*scene, w));
        MeasureOnce();
      }))
    return 1;
  for (int w : kSizes) {
    const std::string size = std::to_string(w);
    for (int t : {1, 8, 15}) {
      benchmark::RegisterBenchmark(RATIO_REPORTER::WindowsName(w, t).c_str(), Windows, w, t)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(RATIO_REPORTER::FftwThreadsName(w, t).c_str(), FftwThreads, w, t)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(("Correlate/" + size).c_str(), Correlate, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("FftwExecute/" + size).c_str(), FftwExecute, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("FftwArithmetic/" + size).c_str(), FftwArithmetic, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Fftw2d/" + size).c_str(), Fftw2d, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Extract/" + size).c_str(), Extract, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Search/" + size).c_str(), Search, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("EvaluateSubPixel/" + size).c_str(), Evaluate, w)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  RATIO_REPORTER reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  runs.clear();
  delete scene;
  return 0;
}
