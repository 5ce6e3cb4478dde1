// The spectral shift filter on a generated 4096 x 4096 pair of known
// spectral shift (range fringe and Doppler offset), filtered in azimuth and
// range, standard (argument 0) or adaptive range (1), at PARALLEL 1 and 15:
// MB/s of both images' c_int_16 samples. Beside it, in the same run, FFTW
// 3's own fftwf transforms of the same lengths and counts (forward and
// backward per column of the azimuth step and per line of the range step,
// twice the lines at twice the length for the adaptive lines' 2 N_r
// stages) on as many threads, each on its own buffers: the goal is at least
// 70 % of its rate per core and 12 times one core on 15. Then the peak
// private memory of a whole filtering (in a child of its own) over 1024
// samples and 1024 or 4096 lines in blocks of 512: the same for both. Work files in $TMPDIR or /tmp go away at the end, also on
// failure.
//
//     build/bench/calbrune_filter_bench [--benchmark_filter=Filter]
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "spectral_pair.h"
#include "support/bench_support.h"

namespace {

struct PAIR_SETUP {
  SPECTRAL_PAIR pair;
  SCENE_PARAMETERS master, slave;
  COMMON_PARAMETERS common;
  std::vector<float> phase;
  std::vector<const float*> rows;
  std::string dir;
};

void Scene(const PAIR_SETUP& s, SCENE_PARAMETERS& r, const std::string& pool) {
  r.first_rg_time = SPECTRAL_FIRST_RG_TIME;
  r.first_az_time = SPECTRAL_FIRST_AZ_TIME;
  r.n_samples = r.kavor_valid_samples = r.kavor_orig_samples = s.pair.width;
  r.n_lines = r.kavor_valid_lines = r.kavor_orig_lines = s.pair.height;
  r.range_sampling_frequency = SPECTRAL_RANGE_SAMPLING_FREQUENCY;
  r.prf = SPECTRAL_PRF;
  r.range_bandwidth = s.pair.band_rg * SPECTRAL_RANGE_SAMPLING_FREQUENCY;
  r.az_bandwidth = s.pair.band_az * SPECTRAL_PRF;
  r.input_range_window = r.output_range_window = r.input_azimuth_window = r.output_azimuth_window =
      SPECTRAL_WINDOW{0, 0.75};
  r.fdc.ReadFromParameterPool(pool.c_str());
  r.fdc.t_az_start = r.first_az_time;
  r.fdc.t_rg_start = r.first_rg_time;
}

void Prepare(PAIR_SETUP& s, int width, int height, int block, const std::string& dir) {
  s.dir = dir;
  s.pair.width = width;
  s.pair.height = height;
  s.pair.fringe_rg = 0.1 * SPECTRAL_RANGE_SAMPLING_FREQUENCY;
  s.pair.doppler_offset = 0.1 * SPECTRAL_PRF;
  WriteSpectralPair(s.pair, dir);
  Scene(s, s.master, dir + "/master.pool");
  Scene(s, s.slave, dir + "/slave.pool");
  COMMON_PARAMETERS& c = s.common;
  c.azimuth_filtering = c.range_filtering = true;
  c.range_block_length = c.azimuth_block_length = block;
  c.range_filter_length = c.azimuth_filter_length = 33;
  c.range_security_overlap = c.azimuth_security_overlap = 64;
  c.m_last_range = c.s_last_range = width - 1;
  c.m_last_azimuth = c.s_last_azimuth = height - 1;
  c.flat_early_az_time = SPECTRAL_FIRST_AZ_TIME;
  c.flat_late_az_time = SPECTRAL_FIRST_AZ_TIME + (height - 1) / SPECTRAL_PRF;
  c.flat_early_rg_time = c.flat_late_rg_time = SPECTRAL_FIRST_RG_TIME;
  c.flat_early_count = c.flat_late_count = 2;
  c.flat_early_coefficients = c.flat_late_coefficients = {0.0, 6.283185307179586 * s.pair.fringe_rg};
  c.file_type = SUN_RASTER_FORMAT;
  c.sample_type = SAMPLE_COMPLEX_SHORT;
  s.phase.resize(static_cast<size_t>(width) * height);
  s.rows.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      s.phase[static_cast<size_t>(y) * width + x] = static_cast<float>(SpectralPairPhase(s.pair, x, y));
    s.rows[static_cast<size_t>(y)] = &s.phase[static_cast<size_t>(y) * width];
  }
}

bool RunFilter(const PAIR_SETUP& s) {
  SPECTRAL_SHIFT_FILTER filter((s.dir + "/master.slc").c_str(), s.master, (s.dir + "/slave.slc").c_str(), s.slave,
                               s.common, s.rows.empty() ? nullptr : s.rows.data(), (s.dir + "/master_out.ras").c_str(),
                               (s.dir + "/slave_out.ras").c_str());
  int code;
  return filter.Filter(code);
}

PAIR_SETUP& Large() {
  static PAIR_SETUP setup;
  if (setup.dir.empty()) {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    InitSinCosTable();
    Prepare(setup, 4096, 4096, 4096, benchsupport::workDir("calbrune_filter_bench"));
  }
  return setup;
}

const int64_t kBytes = int64_t(4096) * 4096 * 4 * 2;

void SetParallel(int64_t workers) { setenv("PARALLEL", std::to_string(workers).c_str(), 1); }

void BM_Filter(benchmark::State& state) {
  PAIR_SETUP& s = Large();
  s.common.adaptive_range_filtering = state.range(0) != 0;
  SetParallel(state.range(1));
  for (auto _ : state)
    if (!RunFilter(s)) state.SkipWithError("filtering failed");
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The filter's transforms with FFTW 3 alone: per image, N_r columns of
// length N_a and N_a lines of length N_r (or 2 N_r twice, adaptive), each
// forward and backward, on threads of their own buffers.
void BM_Fftw(benchmark::State& state) {
  const bool adaptive = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  // The block of a 4096 crop grows by the two filter margins to 4160 and is
  // searched to 4374 = 2 3^7.
  const int n = 4374;
  fftwf_complex* a = fftwf_alloc_complex(static_cast<size_t>(2 * n));
  fftwf_complex* b = fftwf_alloc_complex(static_cast<size_t>(2 * n));
  fftwf_plan plans[4] = {fftwf_plan_dft_1d(n, a, b, FFTW_FORWARD, FFTW_MEASURE),
                         fftwf_plan_dft_1d(n, a, b, FFTW_BACKWARD, FFTW_MEASURE),
                         fftwf_plan_dft_1d(2 * n, a, b, FFTW_FORWARD, FFTW_MEASURE),
                         fftwf_plan_dft_1d(2 * n, a, b, FFTW_BACKWARD, FFTW_MEASURE)};
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        fftwf_complex* x = fftwf_alloc_complex(static_cast<size_t>(2 * n));
        fftwf_complex* y = fftwf_alloc_complex(static_cast<size_t>(2 * n));
        std::memset(x, 0, sizeof(fftwf_complex) * 2 * n);
        for (int image = 0; image < 2; ++image)
          for (int i = t; i < n; i += threads) {
            fftwf_execute_dft(plans[0], x, y);
            fftwf_execute_dft(plans[1], y, x);
            if (adaptive) {
              for (int stage = 0; stage < 3; ++stage) {
                fftwf_execute_dft(plans[stage == 0 ? 0 : 2], x, y);
                fftwf_execute_dft(plans[stage == 2 ? 1 : 3], y, x);
              }
            } else {
              fftwf_execute_dft(plans[0], x, y);
              fftwf_execute_dft(plans[1], y, x);
            }
          }
        fftwf_free(x);
        fftwf_free(y);
      });
    for (std::thread& th : pool) th.join();
  }
  for (fftwf_plan p : plans) fftwf_destroy_plan(p);
  fftwf_free(a);
  fftwf_free(b);
  state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_Filter)->ArgsProduct({{0, 1}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Fftw)->ArgsProduct({{0, 1}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();

long StatusKilobytes(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, key, n) == 0) value = std::atol(line + n);
  std::fclose(status);
  return value;
}

// Peak resident set of a whole filtering less the set before it, in a
// child forked after the pair is written (the generator's arrays are
// returned to the system by then).
double PeakOfFiltering(int lines) {
  const std::string dir = benchsupport::workDir("calbrune_filter_bench");
  PAIR_SETUP s;
  Prepare(s, 1024, lines, 512, dir);
  s.phase = std::vector<float>();
  s.rows = std::vector<const float*>();
  s.common.adaptive_range_filtering = false;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    double value = -1;
    try {
      InitSinCosTable();
      const long before = StatusKilobytes("VmRSS:");
      if (RunFilter(s)) value = (StatusKilobytes("VmHWM:") - before) / 1024.0;
    } catch (...) {
    }
    if (write(pipe_fd[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  double value = -1;
  if (read(pipe_fd[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = -1;
  close(pipe_fd[0]);
  int status;
  waitpid(child, &status, 0);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RatioReporter reporter("bytes_per_second", "MB/s", [](const std::string& run) {
    return run.rfind("BM_Filter/", 0) == 0 ? "BM_Fftw/" + run.substr(10) : std::string();
  });
  const int code = benchsupport::runBenchmarks(argc, argv, reporter);
  if (code != 0) return code;
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  // One block of 512 + 2 x 64 lines (complex floats: 3.3 MB), its bank and
  // worker buffers, the manager's file blocks and waiting strips: a few
  // blocks' worth, whatever the scene length.
  std::printf("\nPeak memory of a whole filtering, 512 x 512 blocks over 1024 samples:\n");
  for (int lines : {1024, 4096}) std::printf("  %5d lines: %7.1f MB\n", lines, PeakOfFiltering(lines));
  return 0;
}
