// meltravo's patch correlation on a 512 x 2048 c_int_16 speckle pair from
// the fixtures (30 patch rows of 6 patches, 64 lines apart):
//   Patches/<p>/<type>/<workers>  patches per second for p x p patches,
//                                 p = 64, 128, correlation type coherent,
//                                 incoherent or combined, 1, 4 and 15 workers
//   TransformPass/<n>             one 2-D transform pass of n x n samples
//                                 (n rows, then n columns), beside
//   FftwExecute/<n>               fftwf_execute of the same lengths and
//                                 counts on FFTW's own planned arrays: the
//                                 reference
//   CorrelationPass/<n>           the pass as the correlation step runs it
//                                 (rows from doubles, half of them 0, the
//                                 result left in single precision)
//   MatrixCopy/<n>                memcpy of the pass's double matrix: what
//                                 its double input and output cost at least
//   PassConversions/<n>           the pass's two conversions alone (its
//                                 double rows into single precision and
//                                 back), the roundings it keeps
//   Correlate/<p>/<type>, Refine/<p>/<type>
//                                 a patch's FFT correlation step and its
//                                 sub-sample refinement
//   FftwUnits/<workers>          the reference beside Patches: as many
//                                 units of FFTW's transforms as a run has
//                                 patches, each about a 64 x 64 coherent
//                                 patch's time, taken one at a time from a
//                                 shared counter by the same pool of 1, 4
//                                 and 15 workers, started and joined as
//                                 the patch loop's: what the machine gives
//                                 a run of that length at that moment
//   SweepThreads/<p>/<threads>, MemcpyThreads/<p>
//                                 evaluations of the refinement's
//                                 interpolation on 1 and 15 threads, each on
//                                 an incoherent surface of its own, beside
//                                 memcpy of as many bytes on 15 threads
//   RefineThreads/<p>/<threads>   whole refinements of incoherent surfaces
//                                 on 1 and 15 threads at once, each thread
//                                 on an engine of its own
// and, after the runs, the ratios (workers over one worker, FFTW over the
// pass per core), the FFT and refinement shares of a patch, the bytes per
// second of the sweeps beside memcpy's, the allocations per patch, and the
// private memory of runs on 2048 and 8192 lines against workers x one
// engine + the grid.
//
//     build/bench/meltravo_bench [--benchmark_filter=TransformPass]
//
// Pairs are written into fresh directories under $TMPDIR (or /tmp) by child
// processes, mapped and removed at once (PAIR_DIRECTORY).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/meltravo/coreg_args.h"
#include "insar/meltravo/matrix_ops.h"
#include "insar/meltravo/patch_correlator.h"
#include "insar/meltravo/patch_grid.h"
#include "bench/insar/allocation_counter.h"
#include "bench/insar/pair_bench.h"
#include "bench/support/bench_support.h"
#include "speckle_pair.h"

namespace {

const int kWidth = 512, kHeight = 2048, kDistance = 64;
const int kPatches[] = {64, 128};
const int kPasses[] = {128, 256, 512};
const char* const kTypes[] = {"combined", "coherent", "incoherent"};  // by correlation type 0, 1, 2

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A mapped pair of the given lines, its files removed once mapped.
class SCENE {
public:
  explicit SCENE(int height) {
    PAIR_DIRECTORY pair("meltravo_bench", [height](const std::string& dir) {
      SPECKLE_PAIR p;
      p.width = kWidth;
      p.height = height;
      p.shift_rg = 0.4;
      p.shift_az = -1.3;
      p.doppler = 150;
      p.subsampling = kDistance;
      WriteSpecklePairFiles(p, dir);
    });
    master_fdc.ReadFromParameterPool(pair.File("master.pool").c_str());
    slave_fdc.ReadFromParameterPool(pair.File("slave.pool").c_str());
    master_fdc.t_az_start = slave_fdc.t_az_start = SPECKLE_FIRST_AZ_TIME;
    master_fdc.t_rg_start = slave_fdc.t_rg_start = SPECKLE_FIRST_RG_TIME;
    pair.Map(master, "master.ras");
    pair.Map(slave, "slave.ras");
    pair.Map(phase, "simu_phase.ras");
  }

  MEM_MGR master, slave, phase;
  FDC master_fdc, slave_fdc;
};

// The worker record of a run of p x p patches of a correlation type, as
// main fills it, with its seven results.
class RUN {
public:
  RUN(SCENE& scene, int p, short type) {
    grid.distance = kDistance;
    grid.width = GridPoints(scene.master.GetWidth(), kDistance);
    grid.height = GridPoints(scene.master.GetHeight(), kDistance);
    PlaceMargin(grid, p, p, scene.master.GetWidth(), scene.master.GetHeight());
    args.patchRg = args.patchAz = p;
    args.lastColumn = grid.width - 1;
    args.gammaTh = 0.3f;
    args.margin = grid.margin;
    args.distAz = args.distRg = kDistance;
    args.corrType = type;
    args.relBandwidthRg = args.relBandwidthAz = 0.8f;
    args.master = &scene.master;
    args.slave = &scene.slave;
    args.masterMask = &no_mask;
    args.slaveMask = &no_mask;
    args.aprioriAz = args.aprioriRg = &no_mask;
    args.simuPhase = &scene.phase;
    args.masterFdc = &scene.master_fdc;
    args.slaveFdc = &scene.slave_fdc;
    MEM_MGR* images[7] = {&rg, &az, &qc_rg, &qc_az, &ct, &corrco, &snr};
    MEM_MGR** fields[7] = {&args.rgShifts, &args.azShifts, &args.qcRg, &args.qcAz, &args.ct, &args.corrco,
                           &args.snr};
    for (int k = 0; k < 7; ++k) {
      images[k]->Allocate(0, 0, grid.width - 1, grid.height - 1, k == 4 ? MEM_MGR::U_INT_8 : MEM_MGR::FLOAT_4);
      std::memset(images[k]->GetData(), 0, images[k]->GetLength());
      *fields[k] = images[k];
    }
    args.BuildWindows();
  }

  // The patch rows from the first, all of them by default.
  void Correlate(int workers, int rows = 0) {
    const URANGE<unsigned int> range(grid.margin, rows > 0 ? rows : grid.patches_az);
    std::atomic<long long> next_patch(0);
    args.nextPatch = &next_patch;
    args.sharedFirstRow = static_cast<int>(range.first);
    args.sharedRows = static_cast<int>(range.size);
    THREADS<coregArgsT> pool(coregThread, range, args, workers);
    pool.Run();
    args.nextPatch = nullptr;
  }
  long Patches() const { return static_cast<long>(grid.patches_rg) * grid.patches_az; }
  unsigned long GridBytes() const {
    return rg.GetLength() + az.GetLength() + qc_rg.GetLength() + qc_az.GetLength() + ct.GetLength() +
           corrco.GetLength() + snr.GetLength();
  }

  PATCH_GRID grid;
  coregArgsT args;
  MEM_MGR no_mask, rg, az, qc_rg, qc_az, ct, corrco, snr;
};

// The heap of one engine of p x p patches, from the matrices it holds: in
// complex doubles (16 bytes) three patches of p^2, the coherent set's two
// work matrices and surface of 4 p^2, the complex amplitude pair of 4 p^2,
// the incoherent set's three of 16 p^2; in 8 bytes the amplitude pair of
// 4 p^2 and the passes' two sets of single-precision rows of 16 p^2
// complex floats.
double EngineBytes(int p) {
  const double q = static_cast<double>(p) * p;
  return 16 * (3 * q + 3 * 4 * q + 2 * 4 * q + 3 * 16 * q) + 8 * (2 * 4 * q + 2 * 16 * q);
}

SCENE* scene = nullptr;
std::map<std::string, std::unique_ptr<RUN> > runs;

std::string RunKey(int p, int type) { return std::to_string(p) + "/" + kTypes[type]; }
std::string PatchesName(int p, int type, int workers) {
  return "Patches/" + RunKey(p, type) + "/" + std::to_string(workers);
}

void Patches(benchmark::State& state, int p, int type, int workers) {
  RUN& run = *runs[RunKey(p, type)];
  for (auto _ : state) run.Correlate(workers);
  state.counters["patches/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * run.Patches(), benchmark::Counter::kIsRate);
}

// The reference of the Patches rows: kUnits units of kUnitTransforms
// transforms of length 128 on each worker's own planned arrays.
const int kUnits = 180, kUnitTransforms = 10000;

struct UNITS_ARG : THREAD_ARGUMENT {
  std::atomic<long long>* next = nullptr;
  fftwf_plan plan = nullptr;
};

void UnitsWorker(UNITS_ARG* arg) {
  fftwf_complex* in = fftwf_alloc_complex(128);
  fftwf_complex* out = fftwf_alloc_complex(128);
  for (int k = 0; k < 128; ++k) in[k][0] = in[k][1] = static_cast<float>(k % 3);
  while (arg->next->fetch_add(1, std::memory_order_relaxed) < kUnits)
    for (int k = 0; k < kUnitTransforms; ++k) fftwf_execute_dft(arg->plan, in, out);
  benchmark::DoNotOptimize(out[0][0]);
  fftwf_free(out);
  fftwf_free(in);
}

void FftwUnits(benchmark::State& state, int workers) {
  fftwf_complex* in = fftwf_alloc_complex(128);
  fftwf_complex* out = fftwf_alloc_complex(128);
  UNITS_ARG arg;
  pthread_mutex_lock(&fft_plan_mutex);
  arg.plan = fftwf_plan_dft_1d(128, in, out, FFTW_FORWARD, FFTW_MEASURE);
  pthread_mutex_unlock(&fft_plan_mutex);
  for (auto _ : state) {
    std::atomic<long long> next(0);
    arg.next = &next;
    THREADS<UNITS_ARG> pool(UnitsWorker, URANGE<unsigned int>(0, 30), arg, workers);
    pool.Run();
  }
  fftwf_destroy_plan(arg.plan);
  fftwf_free(out);
  fftwf_free(in);
}

// One engine over the scene's patches, patch after patch of the grid.
class ENGINE {
public:
  ENGINE(RUN& run) : run_(run) {
    const coregArgsT& a = run.args;
    e.reset(new PATCH_CORRELATOR<COMPLEX<short> >(
        a.patchRg, a.patchAz, a.windowRg2Data, a.windowAz2Data, a.windowRg4Data, 0.3f, 1e-8f, 0.8f, 0.8f,
        scene->master_fdc.prf, scene->slave_fdc.prf, a.windowAz4Data,
        reinterpret_cast<COMPLEX<short>**>(scene->master.GetRows()),
        reinterpret_cast<COMPLEX<short>**>(scene->slave.GetRows()), kWidth, kHeight, nullptr, nullptr,
        &scene->phase, false));
  }
  // Patch k of the grid extracted, with the powers of the patch loop.
  void Extract(long k) {
    const PATCH_GRID& g = run_.grid;
    const long n = g.patches_rg;
    const int column = g.margin + static_cast<int>(k % n), row = g.margin + static_cast<int>(k / n % g.patches_az);
    e->ExtractPatches(kDistance * row, kDistance * column, 0, 0, run_.args.corrType == 2 ? 0 : 1,
                      MEM_MGR::COMPLEX_INT_16);
    double pm = 0, ps = 0;
    const int count = e->patchRg * e->patchAz;
    for (int i = 0; i < count; ++i) {
      pm += e->masterPatch.data[i].re * e->masterPatch.data[i].re + e->masterPatch.data[i].im * e->masterPatch.data[i].im;
      ps += e->slavePatchRaw.data[i].re * e->slavePatchRaw.data[i].re +
            e->slavePatchRaw.data[i].im * e->slavePatchRaw.data[i].im;
    }
    e->masterPower = pm / count;
    e->slavePower = ps / count;
    e->masterDoppler = e->slaveDoppler = 150;
  }
  float Correlate() {
    float gamma;
    return run_.args.corrType == 2 ? e->CorrelateIncoherent(&gamma, 0, 0) : e->CorrelateCoherent(&gamma, 0, 0);
  }
  std::unique_ptr<PATCH_CORRELATOR<COMPLEX<short> > > e;

private:
  RUN& run_;
};

void Correlate(benchmark::State& state, int p, int type) {
  ENGINE engine(*runs[RunKey(p, type)]);
  long k = 0;
  for (auto _ : state) {
    engine.Extract(k++);
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine.Correlate());
    state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
  }
}

void Refine(benchmark::State& state, int p, int type) {
  ENGINE engine(*runs[RunKey(p, type)]);
  long k = 0;
  for (auto _ : state) {
    engine.Extract(k++);
    engine.Correlate();
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine.e->RefineShift(type != 2));
    state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
  }
}

// The refinement's memory traffic on 1 and 15 threads: each thread
// evaluates the interpolation of its own engine's incoherent surface, which
// sweeps the whole surface at each evaluation (once in the AVX2 form; in
// the plain form surfaces of up to 2 MB through their copy by columns as
// well); beside memcpy on 15 threads of buffers of the same size.
const int kSweepThreads = 15, kSweepEvaluations = 20;
std::map<int, double> sweep_bytes;  // bytes read per thread and iteration, by patch size

double SurfaceBytes(int p) {
  const double side = 4.0 * p - 1, bytes = side * side * 16;
  if (meltravo_wide_rows && __builtin_cpu_supports("avx2")) return bytes;
  return bytes > 2.0 * 1024 * 1024 ? bytes : 2 * bytes;
}

void SweepThreads(benchmark::State& state, int p, int count) {
  std::vector<std::unique_ptr<ENGINE> > engines;
  for (int t = 0; t < count; ++t) {
    engines.emplace_back(new ENGINE(*runs[RunKey(p, 2)]));
    engines.back()->Extract(t);
    engines.back()->Correlate();
  }
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
      threads.emplace_back([&engines, t] {
        PATCH_CORRELATOR<COMPLEX<short> >& e = *engines[t]->e;
        for (int k = 0; k < kSweepEvaluations; ++k) {
          e.trialShift[0] = e.shift[0] + 0.01 * k;
          e.trialShift[1] = e.shift[1] - 0.01 * k;
          benchmark::DoNotOptimize(e.InterpolateCorrelation(false));
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
  sweep_bytes[p] = SurfaceBytes(p) * kSweepEvaluations;
}

// Whole refinements of incoherent surfaces on 1 and 15 threads at once,
// each thread on an engine of its own: the search's sweeps as a run on
// every core makes them.
void RefineThreads(benchmark::State& state, int p, int count) {
  std::vector<std::unique_ptr<ENGINE> > engines;
  std::vector<double> start;
  for (int t = 0; t < count; ++t) {
    engines.emplace_back(new ENGINE(*runs[RunKey(p, 2)]));
    engines.back()->Extract(t);
    engines.back()->Correlate();
    start.push_back(engines.back()->e->shift[0]);
    start.push_back(engines.back()->e->shift[1]);
  }
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
      threads.emplace_back([&engines, &start, t] {
        PATCH_CORRELATOR<COMPLEX<short> >& e = *engines[t]->e;
        e.shift[0] = start[2 * t];
        e.shift[1] = start[2 * t + 1];
        benchmark::DoNotOptimize(e.RefineShift(false));
      });
    for (std::thread& thread : threads) thread.join();
  }
}

void MemcpyThreads(benchmark::State& state, int p) {
  const size_t bytes = static_cast<size_t>(SurfaceBytes(p));
  std::vector<std::vector<char> > from(kSweepThreads, std::vector<char>(bytes, 1)),
      to(kSweepThreads, std::vector<char>(bytes, 0));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kSweepThreads; ++t)
      threads.emplace_back([&from, &to, t, bytes] {
        for (int k = 0; k < kSweepEvaluations; ++k) {
          std::memcpy(to[t].data(), from[t].data(), bytes);
          benchmark::ClobberMemory();
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
}

void TransformPassBench(benchmark::State& state, int n) {
  CMATRIX m;
  m.Create(POINT<int>(0, 0), POINT<int>(n - 1, n - 1));
  for (int k = 0; k < n * n; ++k) m.data[k] = COMPLEX<double>(k % 7 - 3.0, k % 5 - 2.0);
  COMPLEX<double>** rows = m.GetNumRecMatrix(0, 0);
  FFT_PLAN forward_rows(0, n), forward_columns(0, n);
  COLUMN_BLOCKS columns(n, n);
  for (auto _ : state) {
    TransformPass(rows, rows, n, n, 0, 0, forward_rows, forward_columns, columns);
    benchmark::ClobberMemory();
  }
}

// The pass as the correlation step runs it: the rows of a double matrix
// whose lower half is 0 (the patches fill the upper half) converted as the
// row transforms take them, the columns transformed in the single-precision
// rows, where the result stays: n / 2 + n transforms of length n.
void CorrelationPassBench(benchmark::State& state, int n) {
  CMATRIX m;
  m.Create(POINT<int>(0, 0), POINT<int>(n - 1, n - 1));
  for (int k = 0; k < n * n; ++k) m.data[k] = k < n * n / 2 ? COMPLEX<double>(k % 7 - 3.0, k % 5 - 2.0) : COMPLEX<double>();
  COMPLEX<double>** rows = m.GetNumRecMatrix(0, 0);
  FFT_PLAN forward_rows(0, n), forward_columns(0, n);
  COLUMN_BLOCKS columns(n, n);
  const auto source = [rows, n](int y, COMPLEX<float>* in) {
    for (int x = 0; x < n; ++x) in[x] = COMPLEX<float>(static_cast<float>(rows[y][x].re), static_cast<float>(rows[y][x].im));
  };
  for (auto _ : state) {
    TransformRows(source, n, n, n / 2, n - n / 2, forward_rows, columns);
    TransformColumns(n, n, n / 2, n - n / 2, forward_columns, columns);
    benchmark::ClobberMemory();
  }
}

// The two conversions TransformPass keeps, alone: each row of its double
// matrix rounded into a row buffer as the row transforms take it, and each
// single-precision row of the work storage widened back into the matrix.
void PassConversions(benchmark::State& state, int n) {
  CMATRIX m;
  m.Create(POINT<int>(0, 0), POINT<int>(n - 1, n - 1));
  for (int k = 0; k < n * n; ++k) m.data[k] = COMPLEX<double>(k % 7 - 3.0, k % 5 - 2.0);
  COMPLEX<double>** rows = m.GetNumRecMatrix(0, 0);
  COLUMN_BLOCKS columns(n, n);
  const auto single = [&columns](int y) { return columns.rows + static_cast<std::ptrdiff_t>(y) * columns.row_stride; };
  for (int y = 0; y < n; ++y) RowToFloat(rows[y], single(y), n);
  for (auto _ : state) {
    for (int y = 0; y < n; ++y) RowToFloat(rows[y], columns.in, n);
    benchmark::ClobberMemory();
    for (int y = 0; y < n; ++y) RowToDouble(single(y), rows[y], n);
    benchmark::ClobberMemory();
  }
}

// What TransformPass's double matrix costs to move at the least: one
// memcpy of its n x n complex doubles into another.
void MatrixCopy(benchmark::State& state, int n) {
  const size_t bytes = sizeof(COMPLEX<double>) * static_cast<size_t>(n) * static_cast<size_t>(n);
  std::vector<char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
}

// The reference: 2 n transforms of length n, run by FFTW on the arrays it
// planned on.
void FftwExecute(benchmark::State& state, int n) {
  fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n));
  fftwf_plan plan;
  pthread_mutex_lock(&fft_plan_mutex);
  plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  pthread_mutex_unlock(&fft_plan_mutex);
  for (int k = 0; k < n; ++k) in[k][0] = in[k][1] = static_cast<float>(k % 3);
  for (auto _ : state) {
    for (int k = 0; k < 2 * n; ++k) fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

// Private memory of a run in a child of its own: the peak resident set
// less the mapped inputs it touched (and less the process before the run).
std::map<std::string, double> allocations_per_patch;

// The allocations of rows [0, 2) less those of row 0 alone, per patch of a
// row, on one worker: what a patch allocates beyond the worker's engine.
void CountAllocations() {
  for (auto& entry : runs) {
    RUN& run = *entry.second;
    run.Correlate(1, 1);  // the plans of its lengths made first
    long counted[2];
    for (int rows : {1, 2}) {
      allocations = 0;
      counting = true;
      run.Correlate(1, rows);
      counting = false;
      counted[rows - 1] = allocations;
    }
    allocations_per_patch[entry.first] = static_cast<double>(counted[1] - counted[0]) / run.grid.patches_rg;
  }
}

struct MEMORY {
  int lines;
  double private_mb, model_mb;
};
std::vector<MEMORY> memory;

void MeasureMemory() {
  for (int lines : {2048, 8192}) {
    const std::vector<double> values = MeasureInChild(2, [lines](double* v) {
      SCENE s(lines);
      RUN run(s, 64, 0);
      const long before = StatusKilobytes("VmRSS:"), file_before = StatusKilobytes("RssFile:");
      run.Correlate(15);
      const long peak = StatusKilobytes("VmHWM:"), file_after = StatusKilobytes("RssFile:");
      // The grid is allocated before: counted in the model, not in the
      // growth.
      v[0] = (peak - before - (file_after - file_before)) / 1024.0 + run.GridBytes() / 1048576.0;
      v[1] = (15 * EngineBytes(64) + run.GridBytes()) / 1048576.0;
    });
    memory.push_back({lines, values[0], values[1]});
  }
}

// Prints the comparisons after the table.
class RATIO_REPORTER : public benchsupport::RatioReporter {
public:
  void Finalize() override {
    RatioReporter::Finalize();
    std::printf("\nWorkers over one worker, patches per second (goal >= 12 x at 15):\n");
    for (int p : kPatches)
      for (int type = 0; type < 3; ++type) {
        const double one = RunSeconds(PatchesName(p, type, 1)), four = RunSeconds(PatchesName(p, type, 4)),
                     many = RunSeconds(PatchesName(p, type, 15));
        if (one > 0 && four > 0 && many > 0)
          std::printf("  %-16s 4 workers %5.2f x, 15 workers %5.2f x\n", RunKey(p, type).c_str(), one / four,
                      one / many);
      }
    const double one = RunSeconds("FftwUnits/1"), four = RunSeconds("FftwUnits/4"), many = RunSeconds("FftwUnits/15");
    if (one > 0 && four > 0 && many > 0)
      std::printf("  reference: FFTW's units on the same pool 4 workers %5.2f x, 15 workers %5.2f x\n", one / four,
                  one / many);
    std::printf("\nPer core, FFTW's own transforms of a pass's lengths and counts over TransformPass (goal >= 70 %%):\n");
    for (int n : kPasses) {
      const double ours = RunSeconds("TransformPass/" + std::to_string(n)), fftw = RunSeconds("FftwExecute/" + std::to_string(n));
      if (ours > 0 && fftw > 0)
        std::printf("  n %3d: pass %8.1f us, FFTW %8.1f us: %5.1f %%\n", n, ours * 1e6, fftw * 1e6, 100 * fftw / ours);
    }
    std::printf("\nThe pass's double matrix in and out: FFTW's transforms over themselves plus one memcpy of the "
                "matrix (what TransformPass could reach if its transposes cost nothing):\n");
    for (int n : kPasses) {
      const double copy = RunSeconds("MatrixCopy/" + std::to_string(n)), fftw = RunSeconds("FftwExecute/" + std::to_string(n));
      if (copy > 0 && fftw > 0)
        std::printf("  n %3d: memcpy %8.1f us (%5.1f GB/s): %5.1f %%\n", n, copy * 1e6,
                    16.0 * n * n / copy / 1e9, 100 * fftw / (fftw + copy));
    }
    std::printf("\nThe same with the pass's own conversions instead of the memcpy (its double rows rounded into "
                "a row buffer and widened back from its single-precision rows: the roundings it keeps):\n");
    for (int n : kPasses) {
      const double conversions = RunSeconds("PassConversions/" + std::to_string(n)),
                   fftw = RunSeconds("FftwExecute/" + std::to_string(n));
      if (conversions > 0 && fftw > 0)
        std::printf("  n %3d: conversions %8.1f us: %5.1f %%\n", n, conversions * 1e6,
                    100 * fftw / (fftw + conversions));
    }
    std::printf("\nPer core, FFTW's own transforms (n / 2 + n of length n) over the correlation step's pass "
                "(rows from doubles, half of them 0; columns; the result kept in single precision):\n");
    for (int n : kPasses) {
      const double ours = RunSeconds("CorrelationPass/" + std::to_string(n)), fftw = 0.75 * RunSeconds("FftwExecute/" + std::to_string(n));
      if (ours > 0 && fftw > 0)
        std::printf("  n %3d: pass %8.1f us, FFTW %8.1f us: %5.1f %%\n", n, ours * 1e6, fftw * 1e6, 100 * fftw / ours);
    }
    std::printf("\nShares of a patch on one worker: the correlation step (FFTs) and the refinement:\n");
    for (int p : kPatches)
      for (int type = 1; type < 3; ++type) {
        const RUN& run = *runs[RunKey(p, type)];
        const double patch = RunSeconds(PatchesName(p, type, 1)) / run.Patches();
        const double fft = RunSeconds("Correlate/" + RunKey(p, type)), refine = RunSeconds("Refine/" + RunKey(p, type));
        if (patch > 0)
          std::printf("  %-16s patch %8.1f us: correlation %4.1f %%, refinement %4.1f %%\n", RunKey(p, type).c_str(),
                      patch * 1e6, 100 * fft / patch, 100 * refine / patch);
      }
    std::printf("\nThe refinement's sweeps over incoherent surfaces on %d threads, bytes read per second, "
                "beside memcpy's bytes copied per second on as many threads:\n", kSweepThreads);
    for (const auto& b : sweep_bytes) {
      const std::string size = std::to_string(b.first);
      const double one = RunSeconds("SweepThreads/" + size + "/1"), sweep = RunSeconds("SweepThreads/" + size + "/15"),
                   copy = RunSeconds("MemcpyThreads/" + size);
      if (one > 0 && sweep > 0 && copy > 0)
        std::printf("  p %3d: sweeps %6.1f GB/s (one thread %5.1f GB/s: 15 over 1 %5.2f x), memcpy %6.1f GB/s\n",
                    b.first, kSweepThreads * b.second / sweep / 1e9, b.second / one / 1e9,
                    kSweepThreads * one / sweep, kSweepThreads * b.second / copy / 1e9);
    }
    std::printf("\nWhole refinements of incoherent surfaces, each thread on an engine of its own, %d threads at "
                "once over one:\n", kSweepThreads);
    for (int p : kPatches) {
      const std::string size = std::to_string(p);
      const double one = RunSeconds("RefineThreads/" + size + "/1"),
                   many = RunSeconds("RefineThreads/" + size + "/" + std::to_string(kSweepThreads));
      if (one > 0 && many > 0)
        std::printf("  p %3d: one %6.2f ms, %d at once %6.2f ms: %5.2f x the refinements per second\n", p, one * 1e3,
                    kSweepThreads, many * 1e3, kSweepThreads * one / many);
    }
    std::printf("\nAllocations per patch (goal 0):\n");
    for (const auto& a : allocations_per_patch)
      std::printf("  %-16s %s\n", a.first.c_str(), kCountsAllocations ? std::to_string(a.second).c_str() : "not counted here");
    std::printf("\nPrivate memory of a combined run of 64 x 64 patches on 15 workers (the inputs mapped):\n");
    for (const MEMORY& m : memory)
      std::printf("  %5d lines: %7.1f MB, model 15 engines + grid %7.1f MB\n", m.lines, m.private_mb, m.model_mb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (!Prepared("meltravo_bench", [] {
        MeasureMemory();
        scene = new SCENE(kHeight);
        for (int p : kPatches)
          for (short type = 0; type < 3; ++type) runs[RunKey(p, type)].reset(new RUN(*scene, p, type));
        CountAllocations();
      }))
    return 1;
  for (int p : kPatches)
    for (int type = 0; type < 3; ++type) {
      for (int workers : {1, 4, 15})
        benchmark::RegisterBenchmark(PatchesName(p, type, workers).c_str(), Patches, p, type, workers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.1);
      if (type == 0) continue;
      benchmark::RegisterBenchmark(("Correlate/" + RunKey(p, type)).c_str(), Correlate, p, type)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime();
      benchmark::RegisterBenchmark(("Refine/" + RunKey(p, type)).c_str(), Refine, p, type)
          ->Unit(benchmark::kMicrosecond)
          ->UseManualTime();
    }
  for (int workers : {1, 4, 15})
    benchmark::RegisterBenchmark(("FftwUnits/" + std::to_string(workers)).c_str(), FftwUnits, workers)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.1);
  for (int p : kPatches) {
    for (int count : {1, kSweepThreads})
      benchmark::RegisterBenchmark(("SweepThreads/" + std::to_string(p) + "/" + std::to_string(count)).c_str(),
                                   SweepThreads, p, count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    for (int count : {1, kSweepThreads})
      benchmark::RegisterBenchmark(("RefineThreads/" + std::to_string(p) + "/" + std::to_string(count)).c_str(),
                                   RefineThreads, p, count)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark(("MemcpyThreads/" + std::to_string(p)).c_str(), MemcpyThreads, p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (int n : kPasses) {
    benchmark::RegisterBenchmark(("TransformPass/" + std::to_string(n)).c_str(), TransformPassBench, n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("FftwExecute/" + std::to_string(n)).c_str(), FftwExecute, n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("CorrelationPass/" + std::to_string(n)).c_str(), CorrelationPassBench, n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("PassConversions/" + std::to_string(n)).c_str(), PassConversions, n)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("MatrixCopy/" + std::to_string(n)).c_str(), MatrixCopy, n)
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
