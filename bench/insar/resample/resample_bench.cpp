// resample's workers on a 1024 x 2048 c_int_16 speckle scene from the
// fixtures (TOPS mode, so three Doppler evaluations a pixel; a stretched
// mapping through shift matrices subsampled by 16, whose range shift
// drifts along azimuth and azimuth shift along range):
//   Resample/<kernel>/<positions>/<workers>
//                     output Mpixel/s of the cubic kernel (6 taps) and the
//                     Kaiser sinc of 12 and 16 taps, at 16 and 64 tables,
//                     on one worker and on every core
//   Original/<kernel>/<positions>
//                     the same on one worker by the workers as they were
//                     before their speed work (original_workers.h)
//   Copy/<workers>    memcpy of the same bytes (the slave's 4 bytes and a
//                     mask byte per pixel) on as many threads: the
//                     streaming bound of the run
//   Compute/<workers> arithmetic of about a run's time at one worker that
//                     stays in each core's own caches (sums over a 256 KB
//                     buffer and a sine and cosine per window), in units
//                     taken from one counter as the workers take theirs:
//                     what the machine gives 15 threads over one at that
//                     moment, beside the runs' own ratio
//   FmaUnits/<threads> the same for vector multiply-adds alone, which keep
//                     a core's arithmetic units busy as the tap sums do
//                     (bench support)
//   Doppler           FDC::GetDopplerCentroid evaluations per second
// and, after the runs, the ratios: one worker over the workers before
// (goal >= 2), every core over one worker (goal >= 12 on 15 cores) beside
// the same ratio of the cache-bound arithmetic, the
// copy of a run's bytes over the run (how far the kernel stands from the
// streaming bound), the anonymous memory a run on 15 workers takes
// beyond the mapped images for 2048 and 8192 lines (goal: the same for
// both), and the process CPU time of a run on every core over that on one
// (cpu_ms), for each kernel and for the arithmetic: how much slower each
// worker runs when all cores do, which bounds every core over one by the
// core count over it.
//
// Each iteration of the runs above times the best of three.
//
//     build/bench/resample_bench [--benchmark_filter=Resample/cubic]
//
// Scenes are written into fresh directories under $TMPDIR (or /tmp) by
// child processes, mapped and removed at once (PAIR_DIRECTORY).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "annotation/qma_enumerations.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "bench/insar/pair_bench.h"
#include "bench/support/bench_support.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/resample/mapping.h"
#include "insar/resample/resample_kernel.h"
#include "insar/resample/resample_thread.h"
#include "original_workers.h"
#include "resample_scene.h"
#include "sun_raster_file.h"

namespace {

const int kWidth = 1024, kHeight = 2048;
// Samples of range shift per line, lines of azimuth shift per sample.
const double kDriftRg = 3e-4, kDriftAz = 2e-4;

int Cores() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

// A mapped scene of the given lines, its files removed once mapped, with
// its model, mode and mapping, and outputs of its size.
class SCENE {
public:
  explicit SCENE(int height) {
    PAIR_DIRECTORY dir("resample_bench", [height](const std::string& path) {
      RESAMPLE_SCENE s;
      s.width = kWidth;
      s.height = height;
      s.doppler = 375;
      s.shift_rg = 1.3;
      s.shift_az = -2.6;
      s.stretch_rg = 0.0013;
      s.stretch_az = -0.0007;
      s.subsampling_rg = s.subsampling_az = 16;
      s.write_master = false;
      WriteResampleScene(s, path);
      // Between real passes the range shift also drifts along azimuth and
      // the azimuth shift along range: neighbouring lines do not always
      // share their range fractions, nor the pixels of a line their
      // azimuth fractions.
      const int gw = (kWidth - 1) / 16 + 2, gh = (height - 1) / 16 + 2;
      std::vector<float> rg(static_cast<size_t>(gw) * gh), az(rg.size());
      for (int v = 0; v < gh; ++v)
        for (int u = 0; u < gw; ++u) {
          rg[static_cast<size_t>(v) * gw + u] = static_cast<float>(s.shift_rg + 16 * (s.stretch_rg * u + kDriftRg * v));
          az[static_cast<size_t>(v) * gw + u] = static_cast<float>(s.shift_az + 16 * (s.stretch_az * v + kDriftAz * u));
        }
      WriteSunRaster(path + "/rg_shift.ras", gw, gh, SUN_RASTER_FLOAT, 4, rg.data());
      WriteSunRaster(path + "/az_shift.ras", gw, gh, SUN_RASTER_FLOAT, 4, az.data());
    });
    dir.Map(slave, "slave.ras");
    PARAMETER_POOL pool(dir.File("slave.pool").c_str());
    fdc.ReadFromParameterPool(pool);
    fdc.t_az_start = RESAMPLE_FIRST_AZ_TIME;
    fdc.t_rg_start = RESAMPLE_FIRST_RG_TIME;
    mode.ReadFromParameterPool(pool, STRING(""));
    mapping.reset(new MAPPING_MATRIX(dir.File("rg_shift.ras").c_str(), dir.File("az_shift.ras").c_str(), 16, 16));
    out.Allocate(0, 0, kWidth - 1, height - 1, MEM_MGR::COMPLEX_INT_16);
    mask.Allocate(0, 0, kWidth - 1, height - 1, MEM_MGR::U_INT_8);
  }

  void Run(const RESAMPLE_KERNEL& kernel, int workers, void (*worker)(RESAMPLE_THR_ARG*) = resample_thread) {
    RESAMPLE_THR_ARG arg;
    arg.Init(&slave, nullptr, kWidth, static_cast<int>(slave.GetHeight()), &out, &mask, kWidth,
             static_cast<int>(slave.GetHeight()), mapping.get(), &kernel, &fdc, &mode, false);
    // As the program runs them.
    const URANGE<unsigned int> lines(0, static_cast<unsigned int>(slave.GetHeight()));
    RESAMPLE_LINES shared(lines);
    arg.shared_lines = &shared;
    THREADS<RESAMPLE_THR_ARG> pool(worker, lines, arg, workers);
    pool.Run();
  }
  long Pixels() const { return kWidth * slave.GetHeight(); }

  MEM_MGR slave, out, mask;
  FDC fdc;
  QMA::ImageMode mode;
  std::unique_ptr<MAPPING_MATRIX> mapping;
};

SCENE* scene = nullptr;

struct KERNEL_CASE {
  const char* name;
  int id, length;
};
const KERNEL_CASE kKernels[] = {{"cubic", 1, 6}, {"kaiser12", 3, 12}, {"kaiser16", 3, 16}};
const int kPositions[] = {16, 64};

std::string ResampleName(const KERNEL_CASE& k, int positions, int workers) {
  return "Resample/" + std::string(k.name) + "/" + std::to_string(positions) + "/" + std::to_string(workers);
}

// An iteration's time is the best of three runs: the machine is shared,
// and the others' work only ever slows a run down.
const int kTries = 3;

// The counter cpu_ms: the process CPU time of an iteration's best run.
template <class RUN>
void BestOfTries(benchmark::State& state, RUN run) {
  double cpu = 0;
  for (auto _ : state) {
    double best = 0, best_cpu = 0;
    for (int t = 0; t < kTries; ++t) {
      const double cpu_start = benchsupport::processCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      run();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (t == 0 || seconds < best) {
        best = seconds;
        best_cpu = benchsupport::processCpuSeconds() - cpu_start;
      }
    }
    state.SetIterationTime(best);
    cpu += best_cpu;
  }
  state.SetItemsProcessed(state.iterations() * scene->Pixels());
  state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}

void Resample(benchmark::State& state, KERNEL_CASE k, int positions, int workers) {
  RESAMPLE_KERNEL kernel;
  kernel.Init(KernelType(k.id), k.length, positions, 2.0f);
  BestOfTries(state, [&] { scene->Run(kernel, workers); });
}

// The workers before their speed work, on one worker.
void Original(benchmark::State& state, KERNEL_CASE k, int positions) {
  RESAMPLE_KERNEL kernel;
  kernel.Init(KernelType(k.id), k.length, positions, 2.0f);
  BestOfTries(state, [&] { scene->Run(kernel, 1, original_resample_thread); });
}

// The bytes a run reads and writes once each, copied by as many threads
// on consecutive blocks of lines.
void Copy(benchmark::State& state, int workers) {
  const size_t slave_bytes = scene->slave.GetLength(), mask_bytes = scene->mask.GetLength();
  std::vector<unsigned char> mask_source(mask_bytes, 1);
  auto part = [&](int t) {
    const size_t first = slave_bytes * t / workers, last = slave_bytes * (t + 1) / workers;
    std::memcpy(static_cast<char*>(scene->out.GetData()) + first, static_cast<char*>(scene->slave.GetData()) + first,
                last - first);
    const size_t m0 = mask_bytes * t / workers, m1 = mask_bytes * (t + 1) / workers;
    std::memcpy(static_cast<char*>(scene->mask.GetData()) + m0, mask_source.data() + m0, m1 - m0);
  };
  BestOfTries(state, [&] {
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) threads.emplace_back(part, t);
    part(0);
    for (std::thread& t : threads) t.join();
    benchmark::ClobberMemory();
  });
}

// The units of Compute: as many as a run's, each a few hundred
// microseconds on one core.
const int kComputeUnits = 512;

// One unit: sums of products over the thread's buffer, as the tap rows'
// sums run, and a sine and cosine per 64 of them, as a window's phase.
double ComputeUnit(std::vector<double>& buffer, int unit) {
  double sum = 0, sine, cosine;
  const size_t n = buffer.size();
  for (int pass = 0; pass < 32; ++pass) {
    double a = 0, b = 0, c = 0, d = 0;
    for (size_t j = 0; j + 3 < n; j += 4) {
      a += buffer[j] * 1.0000001;
      b += buffer[j + 1] * 0.9999999;
      c += buffer[j + 2] * 1.0000002;
      d += buffer[j + 3] * 0.9999998;
      if ((j & 255) == 0) {
        sincos(a * 1e-9 + unit, &sine, &cosine);
        buffer[j] = sine * cosine;
      }
    }
    sum += a + b + c + d;
  }
  return sum;
}

void Compute(benchmark::State& state, int workers) {
  BestOfTries(state, [&] {
    std::atomic<int> next(0);
    std::vector<double> sums(static_cast<size_t>(workers));
    auto worker = [&](int t) {
      // Sized and filled by each thread, as the workers their scratch.
      std::vector<double> buffer(32 * 1024, 1.0);
      double sum = 0;
      for (int unit; (unit = next.fetch_add(1)) < kComputeUnits;) sum += ComputeUnit(buffer, unit);
      sums[static_cast<size_t>(t)] = sum;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) threads.emplace_back(worker, t);
    for (std::thread& t : threads) t.join();
    benchmark::DoNotOptimize(sums.data());
  });
}

void Doppler(benchmark::State& state) {
  const FDC& fdc = scene->fdc;
  long n = 0;
  double sum = 0;
  for (auto _ : state) {
    for (int line = 0; line < 64; ++line)
      for (int sample = 0; sample < 64; ++sample)
        sum += fdc.GetDopplerCentroid(fdc.LineTime(32 * line), fdc.SampleTime(16 * sample));
    n += 64 * 64;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(n);
}

// The peak of the anonymous memory (RssAnon, sampled every millisecond) of
// a Kaiser 16 run on 15 workers over what the process held before, in a
// child of its own: scene and outputs are mapped or allocated before.
struct MEMORY {
  int lines;
  double anonymous_mb;
};
std::vector<MEMORY> memory;

void MeasureMemory() {
  for (int lines : {2048, 8192}) {
    const std::vector<double> value = MeasureInChild(1, [lines](double* v) {
      SCENE s(lines);
      // The outputs' pages taken before, as the program's mapped files.
      std::memset(s.out.GetData(), 0, s.out.GetLength());
      std::memset(s.mask.GetData(), 0, s.mask.GetLength());
      RESAMPLE_KERNEL kernel;
      kernel.Init(KernelType(3), 16, 64, 2.0f);
      const long before = StatusKilobytes("RssAnon:");
      std::atomic<bool> running(true);
      std::atomic<long> peak(before);
      std::thread sampler([&] {
        while (running) {
          const long now = StatusKilobytes("RssAnon:");
          if (now > peak) peak = now;
          usleep(1000);
        }
      });
      s.Run(kernel, 15);
      running = false;
      sampler.join();
      v[0] = (peak - before) / 1024.0;
    });
    memory.push_back({lines, value[0]});
  }
}

// The ratios and the CPU time lines, then the memory.
class REPORTER : public benchsupport::CpuRatioReporter {
public:
  using CpuRatioReporter::CpuRatioReporter;

  void Finalize() override {
    benchsupport::CpuRatioReporter::Finalize();
    std::printf("\nAnonymous memory of a Kaiser 16 run on 15 workers, beyond the images (goal: independent of the lines):\n");
    for (const MEMORY& m : memory) std::printf("  %5d lines: %7.2f MB\n", m.lines, m.anonymous_mb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (!Prepared("resample_bench", [] {
        MeasureMemory();
        scene = new SCENE(kHeight);
      }))
    return 1;
  const int cores = Cores();
  REPORTER reporter(cores);
  for (const KERNEL_CASE& k : kKernels)
    for (int positions : kPositions) {
      for (int workers : {1, cores}) {
        benchmark::RegisterBenchmark(ResampleName(k, positions, workers).c_str(), Resample, k, positions, workers)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        reporter.AddRatio("copy of its bytes / " + ResampleName(k, positions, workers),
                          "Copy/" + std::to_string(workers) + "/manual_time",
                          ResampleName(k, positions, workers) + "/manual_time", benchsupport::RatioReporter::RATE);
      }
      const std::string original = "Original/" + std::string(k.name) + "/" + std::to_string(positions);
      benchmark::RegisterBenchmark(original.c_str(), Original, k, positions)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
      reporter.AddRatio(ResampleName(k, positions, 1) + " / the workers before (goal >= 2)",
                        ResampleName(k, positions, 1) + "/manual_time", original + "/manual_time",
                        benchsupport::RatioReporter::RATE);
      reporter.AddRatio(ResampleName(k, positions, cores) + " / one worker (goal >= 12 on 15 cores)",
                        ResampleName(k, positions, cores) + "/manual_time",
                        ResampleName(k, positions, 1) + "/manual_time", benchsupport::RatioReporter::RATE);
      reporter.AddCpuRatio(ResampleName(k, positions, cores) + " / one worker",
                           ResampleName(k, positions, cores) + "/manual_time",
                           ResampleName(k, positions, 1) + "/manual_time");
    }
  for (int workers : {1, cores}) {
    benchmark::RegisterBenchmark(("Copy/" + std::to_string(workers)).c_str(), Copy, workers)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("Compute/" + std::to_string(workers)).c_str(), Compute, workers)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  reporter.AddRatio("Compute/" + std::to_string(cores) + " / one thread (the machine's, for the runs beside it)",
                    "Compute/" + std::to_string(cores) + "/manual_time", "Compute/1/manual_time",
                    benchsupport::RatioReporter::RATE);
  reporter.AddCpuRatio("Compute/" + std::to_string(cores) + " / one thread (the machine's)",
                       "Compute/" + std::to_string(cores) + "/manual_time", "Compute/1/manual_time");
  benchsupport::registerFmaUnits(reporter, cores);
  benchmark::RegisterBenchmark("Doppler", Doppler)->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  delete scene;
  return 0;
}
