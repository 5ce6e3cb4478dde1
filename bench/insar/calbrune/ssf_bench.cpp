// The spectral shift filter on a generated 4096 x 4096 pair of known
// spectral shift (range fringe and Doppler offset), filtered in azimuth and
// range, standard (argument 0) or adaptive range (1), at PARALLEL 1 and 15:
// MB/s of both images' c_int_16 samples. Beside it, in the same run, FFTW
// 3's own fftwf transforms of the same lengths and counts (forward and
// backward per column of the azimuth step and per line of the range step,
// twice the lines at twice the length for the adaptive lines' 2 N_r
// stages) on as many threads, each on its own buffers: the goal is at least
// 70 % of its rate per core and 12 times one core on 15. And the output
// writes alone on one thread, as the filter's writer makes them, with
// their share of a 15-worker filtering. Then the peak
// private memory of a whole filtering (in a child of its own) over 1024
// samples and 1024 or 4096 lines in blocks of 512: the same for both.
// Then whole runs of the program (20000 and 40000 lines of 256 samples),
// given a wisdom file of its lengths as the workflow gives one, the best
// of three at PARALLEL 1 and 15, and 15 workers over 1. The filter's plans
// are made before its timed runs. Work files, in $TMPDIR (else /dev/shm,
// where the syncs at commit do not time a disk the machine's users share,
// else /tmp), go away at the end, also on failure.
//
//     build/bench/calbrune_filter_bench [--benchmark_filter=Filter]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "insar/calbrune/support_routines.h"
#include "child_measure.h"
#include "spectral_pair_filter.h"
#include "support/bench_support.h"

namespace {

// The pair of the runs: a range fringe of 0.1 f_s and a Doppler offset of
// 0.1 prf, Hamming windows of 0.75, blocks of the given length.
void Prepare(SSF_PAIR_RUN& run, int width, int height, int block, const std::string& dir) {
  run.pair.width = width;
  run.pair.height = height;
  run.pair.fringe_rg = 0.1 * SPECTRAL_RANGE_SAMPLING_FREQUENCY;
  run.pair.doppler_offset = 0.1 * SPECTRAL_PRF;
  run.hamming = 0.75;
  run.Prepare(dir);
  run.common.range_block_length = run.common.azimuth_block_length = block;
  run.common.range_security_overlap = run.common.azimuth_security_overlap = 64;
}

bool RunFilter(const SSF_PAIR_RUN& run, const std::string& dir, bool with_phase) {
  int code;
  return run.Filter(dir, with_phase, "master_out.ras", "slave_out.ras")->Filter(code);
}

SSF_PAIR_RUN& Large() {
  static SSF_PAIR_RUN run;
  static bool made = false;
  if (!made) {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    InitSinCosTable();
    Prepare(run, 4096, 4096, 4096, benchsupport::workDir("calbrune_filter_bench"));
    made = true;
  }
  return run;
}

const int64_t kBytes = int64_t(4096) * 4096 * 4 * 2;

void SetParallel(int64_t workers) { setenv("PARALLEL", std::to_string(workers).c_str(), 1); }

// The plans of the filter's lengths, made once before any timed run as a
// wisdom file makes them at once (N and 2 N, both directions).
void PlanLengths(int n) {
  for (int d = 0; d < 2; ++d) {
    FFT_PLAN a(d, n), b(d, 2 * n);
  }
}

void BM_Filter(benchmark::State& state) {
  SSF_PAIR_RUN& run = Large();
  run.common.adaptive_range_filtering = state.range(0) != 0;
  SetParallel(state.range(1));
  PlanLengths(4374);
  for (auto _ : state)
    if (!RunFilter(run, benchsupport::workDir("calbrune_filter_bench"), true))
      state.SkipWithError("filtering failed");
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

// The filter's output bytes (both images' c_int_16 samples) written as its
// output writer writes them, on one thread: per image into a new file of
// the work directory whose size is reserved first (the writer reserves it
// while the first block is filtered: untimed here), in writes of 4 MB; the
// file removed after, untimed. Writes to one file wait for each other in
// the file system, so this part of a filtering does not run on the
// workers.
void BM_OutputWrites(benchmark::State& state) {
  const std::string base = benchsupport::workDir("calbrune_filter_bench") + "/writes";
  const std::size_t image = std::size_t(4096) * 4096 * 4, chunk = std::size_t(4) << 20;
  std::vector<char> lines(chunk, 1);
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) {
      state.PauseTiming();
      const std::string path = base + std::to_string(i);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        state.SkipWithError("cannot create the file");
        return;
      }
      if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(image + 32)) != 0) {
        // Not supported: the writes go on as the program's do.
      }
      state.ResumeTiming();
      bool written = true;
      for (std::size_t at = 0; at < image && written; at += chunk)
        written = pwrite(fd, lines.data(), chunk, static_cast<off_t>(32 + at)) == static_cast<ssize_t>(chunk);
      state.PauseTiming();
      close(fd);
      unlink(path.c_str());
      state.ResumeTiming();
      if (!written) {
        state.SkipWithError("write failed");
        return;
      }
    }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * image));
}

BENCHMARK(BM_Filter)->ArgsProduct({{0, 1}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Fftw)->ArgsProduct({{0, 1}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident set of a whole filtering less the set before it, in a
// child forked after the pair is written (the generator's arrays are
// returned to the system by then).
double PeakOfFiltering(int lines) {
  const std::string dir = benchsupport::workDir("calbrune_filter_bench");
  SSF_PAIR_RUN run;
  Prepare(run, 1024, lines, 512, dir);
  run.phase = std::vector<float>();
  run.phase_rows = std::vector<const float*>();
  return MeasureInChild([&] {
    InitSinCosTable();
    const long before = StatusKilobytes("VmRSS:");
    return RunFilter(run, dir, false) ? (StatusKilobytes("VmHWM:") - before) / 1024.0 : -1.0;
  });
}

// The program's path beside this benchmark's build directory.
std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "calbrune";
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/calbrune";
}

struct PROGRAM_RUN {
  double seconds = -1;
  double peak_mb = -1;
  std::vector<std::pair<std::string, double> > stages;  // stage title, seconds since the start
};

// The wisdom file of the program's transforms on a pair of 256 samples and
// lines in azimuth blocks of 4096: range blocks of the width and both
// filter margins (256 + 2 x 32) searched to 324, azimuth blocks of 4096;
// the workflow gives the program such a file.
std::string WriteWisdom(const std::string& dir) {
  const std::string path = dir + "/wisdom";
  for (int n : {FindGoodFFTLength(320, 352, 1), FindGoodFFTLength(4096, 4506, 1)})
    for (int d = 0; d < 2; ++d) FFT_PLAN plan(d, n);
  fftwf_export_wisdom_to_filename(path.c_str());
  return path;
}

// One run in dir with PARALLEL workers: wall time, the program's own peak
// resident size, and the stage lines' arrival times read from the log as
// it grows. The run is traced to stop it at its exit, where its VmHWM is
// still there: wait4's ru_maxrss would count this benchmark's pages the
// forked child held before its exec.
PROGRAM_RUN RunProgram(const std::string& dir, int workers, const std::string& wisdom) {
  PROGRAM_RUN result;
  const std::string program = ProgramPath();
  unlink((dir + "/log.calbrune").c_str());  // the log is appended to
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    setenv("PARALLEL", std::to_string(workers).c_str(), 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execl(program.c_str(), program.c_str(), "-RANGE_BLOCK_LENGTH", "256", "-AZIMUTH_BLOCK_LENGTH", "4096",
          "-FFTW_WISDOM_FILE", wisdom.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string log = dir + "/log.calbrune";
  size_t seen = 0;
  int status = 0;
  bool asked = false, exited = false;
  long peak_kb = -1;
  const auto atExit = [&peak_kb](pid_t p) { peak_kb = benchsupport::processStatusKilobytes(p, "VmHWM:"); };
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    const bool stopped = done == child && benchsupport::continueTracedChild(child, status, asked, atExit);
    if (!stopped && (done == child || done < 0)) exited = true;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (size_t at = text.find("------------------------- ", seen); at != std::string::npos;
         at = text.find("------------------------- ", seen)) {
      const size_t line_start = text.rfind('\n', at) + 1;
      const size_t title_start = text.find(" : ", text.find(" : ", line_start) + 3) + 3;
      const size_t title_end = text.find(" -", title_start);
      result.stages.push_back({text.substr(title_start, title_end - title_start), now});
      seen = at + 26;
    }
    if (exited) break;
    if (!stopped) usleep(2000);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && peak_kb >= 0) result.peak_mb = peak_kb / 1024.0;
  return result;
}

void ReportPrograms() {
  const std::string base = benchsupport::workDir("calbrune_filter_bench");
  const std::string wisdom = WriteWisdom(base);
  for (int lines : {20000, 40000}) {
    const std::string dir = base + "/program_" + std::to_string(lines);
    if (mkdir(dir.c_str(), 0777) != 0) continue;
    SPECTRAL_PAIR pair;
    pair.width = 256;
    pair.height = lines;
    pair.fringe_rg = 0.1 * SPECTRAL_RANGE_SAMPLING_FREQUENCY;
    pair.doppler_offset = 0.1 * SPECTRAL_PRF;
    WriteSpectralPair(pair, dir);
    double best[2] = {0, 0};
    for (int workers : {1, 15}) {
      // The best of three runs, the machine being shared.
      PROGRAM_RUN r;
      for (int k = 0; k < 3; ++k) {
        const PROGRAM_RUN t = RunProgram(dir, workers, wisdom);
        if (k == 0 || (t.seconds > 0 && t.seconds < r.seconds)) r = t;
      }
      best[workers == 1 ? 0 : 1] = r.seconds;
      std::printf("calbrune, %d lines, PARALLEL %d: %.2f s, peak %.1f MB\n", lines, workers, r.seconds, r.peak_mb);
      for (size_t i = 0; i < r.stages.size(); ++i) {
        const double end = i + 1 < r.stages.size() ? r.stages[i + 1].second : r.seconds;
        std::printf("  %-30s %8.3f s\n", r.stages[i].first.c_str(), end - r.stages[i].second);
      }
    }
    if (best[0] > 0 && best[1] > 0)
      std::printf("calbrune, %d lines: 15 workers over 1 %.2f (goal 10, 12)\n", lines, best[0] / best[1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The images on a memory file system unless TMPDIR says otherwise: the
  // sync of a committed image then costs nothing, and the runs measure the
  // filter rather than a disk the machine's other users share.
  struct stat shm;
  if (std::getenv("TMPDIR") == nullptr && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
      access("/dev/shm", W_OK) == 0) {
    setenv("TMPDIR", "/dev/shm", 1);
    std::printf("Work files in /dev/shm (TMPDIR unset)\n");
  }
  benchsupport::RatioReporter reporter("bytes_per_second", "MB/s", [](const std::string& run) {
    return run.rfind("BM_Filter/", 0) == 0 ? "BM_Fftw/" + run.substr(10) : std::string();
  });
  for (const char* mode : {"0", "1"})
    reporter.AddRatio(std::string("BM_Filter/") + mode + ", 15 workers over 1 (goal 10, 12)",
                      std::string("BM_Filter/") + mode + "/1/iterations:1/real_time",
                      std::string("BM_Filter/") + mode + "/15/iterations:1/real_time",
                      benchsupport::RatioReporter::TIME);
  // The share of a 15-worker filtering that its writes alone take on one
  // thread: with them left serial, 15 over 1 stays below the one-worker
  // time over this share of it.
  for (const char* mode : {"0", "1"})
    reporter.AddRatio(std::string("BM_Filter/") + mode + "/15, share of its output writes on one thread",
                      "BM_OutputWrites/real_time", std::string("BM_Filter/") + mode + "/15/iterations:1/real_time",
                      benchsupport::RatioReporter::TIME);
  const int code = benchsupport::runBenchmarks(argc, argv, reporter);
  if (code != 0) return code;
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  // One block of 512 + 2 x 64 lines (complex floats: 3.3 MB), its bank and
  // worker buffers, the manager's file blocks and waiting strips: a few
  // blocks' worth, whatever the scene length.
  std::printf("\nPeak memory of a whole filtering, 512 x 512 blocks over 1024 samples:\n");
  for (int lines : {1024, 4096}) std::printf("  %5d lines: %7.1f MB\n", lines, PeakOfFiltering(lines));
  std::printf("\nWhole runs of the program (a stage's time runs to the next stage line):\n");
  ReportPrograms();
  return 0;
}
