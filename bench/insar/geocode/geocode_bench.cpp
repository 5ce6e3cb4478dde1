// geocode's resampling on planes in memory:
//   Sample/<size>/<workers>     INTERPOLATION_SOURCE::Sample of a 2048 x 2048
//                               float plane at 4M fractional positions, in
//                               cells per second, kernel sizes 1, 2, 4, 6, on
//                               one worker and on every core
//   Resample/<size>/<workers>   ResampleGtcFiles onto a 1024 x 1024 grid
//                               from a 16-bit, a float and a Phase32 file
//                               (four planes), in cells per second
//   KernelTable/<size>          the build of one plane's table, with its
//                               memory (bytes) as a counter
// and, after the runs, every core over one worker (goal >= 10 on 15 cores).
//
//     build/bench/geocode_bench [--benchmark_filter=Sample]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "bench/support/bench_support.h"
#include "insar/geocode/geocoder.h"

namespace {

const int kPlane = 2048, kGrid = 1024;
const int kSizes[] = {1, 2, 4, 6};

int Cores() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

struct SAMPLE_ARG : THREAD_ARGUMENT {
  const INTERPOLATION_SOURCE* source = nullptr;
  const GEOCODER* geocoder = nullptr;
  double sum = 0;
};

// Positions spread over the plane with fractions at every table offset.
double Line(unsigned int k) { return 3.0 + (k * 0.618034) - std::floor(k * 0.618034 / (kPlane - 8)) * (kPlane - 8); }
double Column(unsigned int k) { return 3.0 + std::fmod(k * 7.3819, kPlane - 8.0); }

void SampleWorker(SAMPLE_ARG* arg) {
  double sum = 0;
  for (unsigned int k = arg->range.first; k < arg->range.first + arg->range.size; ++k)
    sum += arg->source->Sample<float>(Line(k), Column(k));
  arg->sum = sum;
}

void ResampleWorker(SAMPLE_ARG* arg) {
  for (unsigned int L = arg->range.first; L < arg->range.first + arg->range.size; ++L)
    for (int S = 0; S < kGrid; ++S) ResampleGtcFiles(*arg->geocoder, static_cast<int>(L), S, L * 1.7 + 10.3, S * 1.9 + 5.7);
}

MEM_MGR* Plane() {
  static MEM_MGR* plane = [] {
    MEM_MGR* p = new MEM_MGR;
    p->Allocate(0, 0, kPlane - 1, kPlane - 1, MEM_MGR::FLOAT_4);
    for (int l = 0; l < kPlane; ++l)
      for (int s = 0; s < kPlane; ++s) p->Row<float>(l)[s] = static_cast<float>(std::sin(0.01 * s) * std::cos(0.013 * l));
    return p;
  }();
  return plane;
}

void Sample(benchmark::State& state, int size, int workers) {
  INTERPOLATION_SOURCE source;
  source.Set(*Plane(), size);
  SAMPLE_ARG prototype;
  prototype.source = &source;
  const unsigned int count = 4u << 20;
  for (auto _ : state) {
    THREADS<SAMPLE_ARG> pool(SampleWorker, URANGE<unsigned int>(0, count), prototype, workers);
    pool.Run();
    benchmark::DoNotOptimize(pool.GetArgument(0).sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void Resample(benchmark::State& state, int size, int workers) {
  GEOCODER g;
  g.InterpolatorSize = size;
  const int kinds[3] = {GTC_16_BIT, GTC_FLOAT32, GTC_PHASE32};
  for (int kind : kinds) {
    g.gtc[kind].emplace_back(new GTC_FILE);
    GTC_FILE& f = *g.gtc[kind].back();
    const int planes = kind == GTC_PHASE32 ? 2 : 1;
    for (int p = 0; p < planes; ++p) {
      const int type = kind == GTC_16_BIT ? MEM_MGR::INT_16 : MEM_MGR::FLOAT_4;
      f.planes[p].Allocate(0, 0, kPlane - 1, kPlane - 1, type);
      std::fill(static_cast<char*>(f.planes[p].GetData()),
                static_cast<char*>(f.planes[p].GetData()) + f.planes[p].GetLength(), 1);
      f.sources[p].Set(f.planes[p], size);
    }
    f.output.Allocate(0, 0, kGrid - 1, kGrid - 1, kind == GTC_16_BIT ? MEM_MGR::INT_16 : MEM_MGR::FLOAT_4);
  }
  SAMPLE_ARG prototype;
  prototype.geocoder = &g;
  for (auto _ : state) {
    THREADS<SAMPLE_ARG> pool(ResampleWorker, URANGE<unsigned int>(0, kGrid), prototype, workers);
    pool.Run();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGrid * kGrid);
}

void KernelTable(benchmark::State& state, int size) {
  for (auto _ : state) {
    KERNEL_TABLE table;
    CreateKernelTable(table, size);
    benchmark::DoNotOptimize(table.rows[5][7][1][1]);
  }
  // The weights, their row pointers and the matrix pointers of one table.
  state.counters["bytes"] = 128.0 * 128 * (size * size * 4.0 + size * 8.0 + 8.0);
}

std::string Name(const char* what, int size, int workers) {
  return std::string(what) + "/" + std::to_string(size) + "/" + std::to_string(workers);
}

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  const int cores = Cores();
  benchsupport::RatioReporter reporter;
  for (int size : kSizes) {
    for (const char* what : {"Sample", "Resample"}) {
      for (int workers : {1, cores}) {
        auto run = what[0] == 'S' ? Sample : Resample;
        benchmark::RegisterBenchmark(Name(what, size, workers).c_str(), run, size, workers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
      reporter.AddRatio(Name(what, size, cores) + " / one worker (goal >= 10 on 15 cores)",
                        Name(what, size, cores) + "/real_time", Name(what, size, 1) + "/real_time",
                        benchsupport::RatioReporter::RATE);
    }
    if (size >= 4)
      benchmark::RegisterBenchmark(("KernelTable/" + std::to_string(size)).c_str(), KernelTable, size)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
