// zendrafo's mosaicking object:
//   Oversample/<case>/<threads>   vectors per second of COMPLEX_MATRIX_OVERSAMPLE:
//                                 azimuth 1500 -> 3000 with a Doppler centroid
//                                 and rate (its masks valid throughout, and
//                                 "edges": not valid in the first and last 60
//                                 lines, as bursts have them), range
//                                 1000 -> 1250, range 20000 -> 25000, at 1
//                                 and 15 workers, beside
//   Fftw/<case>                   fftwf_execute of the same forward and
//                                 backward lengths per vector, one thread,
//                                 on FFTW's own planned arrays: the reference
//   Mosaick/<fsync>, Multilook/<fsync>
//                                 MB/s of the two steps of ZENDRAFO::Run on a
//                                 beam of three overlapping bursts (the bytes
//                                 they read and write), with the fsync after
//                                 each block (1) and without (0), beside
//   Memcpy/<bytes>                memcpy of as many bytes: the reference
//   FsyncWrites                   the writes alone that Mosaick/1 makes
//                                 durable: the footprint's bytes of each
//                                 burst into four files, one thread per
//                                 file, each write followed by its fsync;
//                                 its rate counts Mosaick's bytes, so that
//                                 against the same Memcpy it is the ceiling
//                                 those fsync calls leave Mosaick/1
//   PeakRss/<bursts>              the peak RSS of whole runs of 4 and 8 bursts
//                                 in processes of their own (this program
//                                 started again), their peak resident size
//                                 read at their exit (peak_MB), against the
//                                 model (model_MB): the larger of the
//                                 mosaicking's buffers (the largest
//                                 footprint's and its mapped burst) and the
//                                 multilooking's (one block of the mosaics
//                                 and of the products, and each worker's),
//                                 whatever the number of bursts, and the
//                                 process's own part (base_MB), what a run
//                                 of bursts of 200 x 60 holds beyond its
//                                 buffers' model.
//   Program/<ram>/<threads>       whole runs of the program zendrafo on a work
//                                 tree of 3 beams x 3 bursts of 20000 x 1500
//                                 samples, RAM processing off (0) and on (1),
//                                 at 1 worker and at all cores: its seconds
//                                 (set-up and layout, the mosaicking object's
//                                 run, pools and RAM copy-back) and its peak
//                                 RSS (peak_MB, the program's own, read at its
//                                 exit) against the model (model_MB):
//                                 the object's (as PeakRss) on the tree, and
//                                 the process's own part (base_MB), what a
//                                 run on a tree of the same shape with
//                                 bursts of 200 x 60 holds beyond its
//                                 object's model.
//
// After the runs the ratio table compares each run's "rate" with its
// reference's (the shared RatioReporter):
//   Oversample/<case>/1 against Fftw/<case>: vectors per CPU second of the
//     process, so per core whatever the machine's other load (goal >= 0.70);
//   Oversample/<case>/15 against Oversample/<case>/1: the same, which is the
//     share of a worker's speed that each of 15 keeps, and 15 times it the
//     gain on 15 idle cores (goal >= 0.80, that is 12 x);
//   Mosaick/<f>, Multilook/<f> and FsyncWrites against Memcpy of their
//     bytes (FsyncWrites: of Mosaick's): bytes per
//     second (goal >= 0.50), with fsync_seconds_per_second, the share of the
//     step's time in fsync calls (the IO workers call it at once, so their
//     sum may pass 1);
//   Program/<ram>/<all> against Program/<ram>/1: runs per second, the gain
//     of all cores on the whole program.
//
//     build/bench/zendrafo_bench [--benchmark_filter=Oversample]
//
// The work files live in a fresh directory under $TMPDIR (or /tmp), removed
// at the end, also after a failure or a fatal signal.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/frame/logging.h"
#include "burst_layout.h"
#include "insar/zendrafo/complex_matrix_oversample.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_rig.h"
#include "support/bench_support.h"

// fsync timed for the whole process, or left out for the runs that measure
// the steps without it: the library's calls resolve to this definition,
// which makes the system call itself.
namespace {
std::atomic<long long> fsync_nanoseconds{0};
std::atomic<bool> fsync_off{false};
}
extern "C" int fsync(int fd) {
  if (fsync_off) return 0;
  const auto start = std::chrono::steady_clock::now();
  const int result = static_cast<int>(syscall(SYS_fsync, fd));
  fsync_nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return result;
}

namespace {

const int kManyThreads = 15;

const std::string& WorkDirectory() { return benchsupport::workDir("zendrafo_bench"); }

// Process CPU time, all threads: per core the rates compare without the
// machine's other load.
double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

// --- Oversampler ------------------------------------------------------------

struct OVS_CASE {
  const char* name;
  int direction;  // 1 azimuth, 0 range
  int g, f;       // vector lengths in and out
  int vectors;
  float factor;
  int N, M;       // the transform lengths the oversampler chooses
  int edge_lines = 0;  // along azimuth, mask lines not valid at either end
};

// Widths of no power of two, as bursts have them (rows 4096 bytes apart
// would fall into one cache set).
const OVS_CASE kCases[] = {{"azimuth1500", 1, 1500, 3000, 1000, 2.0f, 1500, 3000},
                           {"azimuth1500edges", 1, 1500, 3000, 1000, 2.0f, 1500, 3000, 60},
                           {"range1000", 0, 1000, 1250, 1000, 1.25f, 1000, 1250},
                           {"range20000", 0, 20000, 25000, 60, 1.25f, 20000, 25000}};

struct OVS_IMAGES {
  MATRIX<COMPLEX<short> > in, out;
  MATRIX<unsigned char> in_mask, out_mask;
  std::vector<double> fdc, rate, ref;
  explicit OVS_IMAGES(const OVS_CASE& c) {
    const int w = c.direction == 1 ? c.vectors : c.g, h = c.direction == 1 ? c.g : c.vectors;
    const int ow = c.direction == 1 ? c.vectors : c.f, oh = c.direction == 1 ? c.f : c.vectors;
    in.Create(POINT<int>(0, 0), POINT<int>(w - 1, h - 1));
    in_mask.Create(POINT<int>(0, 0), POINT<int>(w - 1, h - 1));
    out.Create(POINT<int>(0, 0), POINT<int>(ow - 1, oh - 1));
    out_mask.Create(POINT<int>(0, 0), POINT<int>(ow - 1, oh - 1));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-8000, 8000);
    for (int k = 0; k < w * h; ++k) {
      in.data[k] = COMPLEX<short>(static_cast<short>(value(random)), static_cast<short>(value(random)));
      const int line = k / w;
      in_mask.data[k] = line < c.edge_lines || line >= h - c.edge_lines ? 0 : 1;
    }
    fdc.assign(c.vectors, 0.17);
    rate.assign(c.vectors, 2e-5);
    ref.assign(c.vectors, (c.g - 1) / 2.0);
  }
};

void BM_Oversample(benchmark::State& state, const OVS_CASE& c) {
  WORKER_COUNT workers(static_cast<int>(state.range(0)));
  OVS_IMAGES images(c);
  COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;
  const bool azimuth = c.direction == 1;
  auto run = [&] {
    ovs.Oversample(images.in.GetNumRecMatrix(0, 0), images.in_mask.GetNumRecMatrix(0, 0),
                   azimuth ? c.vectors : c.g, azimuth ? c.g : c.vectors, images.out.GetNumRecMatrix(0, 0),
                   c.factor, images.out_mask.GetNumRecMatrix(0, 0), azimuth ? c.vectors : c.f,
                   azimuth ? c.f : c.vectors, c.direction, azimuth ? images.fdc.data() : nullptr,
                   azimuth ? images.rate.data() : nullptr, azimuth ? images.ref.data() : nullptr);
  };
  run();  // plans and work vectors made
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) run();
  state.SetItemsProcessed(state.iterations() * c.vectors);
  state.counters["rate"] = state.iterations() * c.vectors / (ProcessCpuSeconds() - cpu);
}

void BM_Fftw(benchmark::State& state, const OVS_CASE& c) {
  fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(c.M));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(c.M));
  fftwf_plan forward = fftwf_plan_dft_1d(c.N, in, out, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan backward = fftwf_plan_dft_1d(c.M, in, out, FFTW_BACKWARD, FFTW_MEASURE);
  std::memset(in, 0, sizeof(fftwf_complex) * c.M);
  const double cpu = ProcessCpuSeconds();
  for (auto _ : state) {
    for (int v = 0; v < c.vectors; ++v) {
      fftwf_execute(forward);
      fftwf_execute(backward);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * c.vectors);
  state.counters["rate"] = state.iterations() * c.vectors / (ProcessCpuSeconds() - cpu);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(in);
  fftwf_free(out);
}

// --- Mosaicking and multilooking -----------------------------------------------

// A beam of three bursts of 4000 x 1000 samples overlapping by 100 lines,
// with the bytes each step moves; its files are written on first use.
struct BEAM {
  BURST_LAYOUT layout;
  double mosaic_bytes = 0, multilook_bytes = 0;
  LAYOUT_FILES files;
  std::unique_ptr<ZENDRAFO_RIG> rig;

  BEAM() {
    layout = GridLayout(1, 3, 4000, 1000, 0, 100);
    layout.z_range = 0.01;
    layout.flat_early = {0.1, 1e-4};
    layout.flat_late = {0.2, 1e-4};
    // Mosaicking reads the burst images and masks (10 bytes per sample)
    // and reads and writes the footprint of the four mosaics (17 bytes).
    double samples = 0;
    for (const LAYOUT_BURST& burst : layout.bursts) samples += static_cast<double>(burst.size_range) * burst.size_azimuth;
    mosaic_bytes = samples * (10 + 2 * 17);
    // Multilooking reads the four mosaics and the simulated phase (21
    // bytes per sample) and writes the eleven products (five floats, five
    // bytes and the colour's three: 28 bytes per pixel).
    const double pixels = static_cast<double>(layout.width / 2) * (layout.height / 10);
    multilook_bytes = static_cast<double>(layout.width) * layout.height * 21 + pixels * 28;
  }

  ZENDRAFO_RIG& Rig() {
    if (!rig) {
      files = WriteBurstLayout(layout, WorkDirectory());
      rig.reset(new ZENDRAFO_RIG(layout, files, WorkDirectory()));
      rig->looks_range = 4;
      rig->looks_azimuth = 20;
      rig->subsample_range = 2;
      rig->subsample_azimuth = 10;
    }
    return *rig;
  }
};

BEAM& Beam() {
  static BEAM beam;
  return beam;
}

// A step timed on its own, with (argument 1) or without (0) its fsync
// calls; ready runs the steps before it once.
template <class READY, class STEP>
void TimeStep(benchmark::State& state, double bytes, READY ready, STEP step) {
  BEAM& beam = Beam();
  std::unique_ptr<ZENDRAFO> z = beam.Rig().Make();
  z->CreateOutputFiles();
  ready(*z);
  fsync_off = state.range(0) == 0;
  long long fsync_total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const long long before = fsync_nanoseconds;
    const auto start = std::chrono::steady_clock::now();
    step(*z);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    fsync_total += fsync_nanoseconds - before;
  }
  fsync_off = false;
  z->CloseOutputFiles();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["rate"] = benchmark::Counter(state.iterations() * bytes, benchmark::Counter::kIsRate);
  state.counters["fsync_seconds_per_second"] = fsync_total * 1e-9 / seconds;
}

void BM_Mosaick(benchmark::State& state) {
  TimeStep(state, Beam().mosaic_bytes, [](ZENDRAFO&) {}, [](ZENDRAFO& z) { z.MosaickBursts(); });
}

void BM_Multilook(benchmark::State& state) {
  TimeStep(state, Beam().multilook_bytes, [](ZENDRAFO& z) { z.MosaickBursts(); },
           [](ZENDRAFO& z) { z.MultilookAndSubsample(); });
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  // Half read, half written, as the steps move their bytes.
  std::vector<char> from(bytes / 2, 1), to(bytes / 2, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes / 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["rate"] = benchmark::Counter(static_cast<double>(state.iterations()) * bytes, benchmark::Counter::kIsRate);
}

void BM_FsyncWrites(benchmark::State& state) {
  const BEAM& beam = Beam();
  // Bytes per sample of the four mosaics: interferogram, master, slave, mask.
  const int sample_bytes[4] = {8, 4, 4, 1};
  size_t largest = 0;
  for (const LAYOUT_BURST& burst : beam.layout.bursts)
    largest = std::max(largest, static_cast<size_t>(burst.size_range) * burst.size_azimuth * 8);
  const std::vector<char> bytes(largest, 3);
  int fds[4] = {-1, -1, -1, -1};
  std::string paths[4];
  // The files go when the run ends, so that the later runs have their
  // disk space.
  const auto remove = [&] {
    for (int k = 0; k < 4; ++k) {
      if (fds[k] >= 0) close(fds[k]);
      if (!paths[k].empty()) unlink(paths[k].c_str());
    }
  };
  for (int k = 0; k < 4; ++k) {
    paths[k] = WorkDirectory() + "/fsync_writes_" + std::to_string(k);
    fds[k] = open(paths[k].c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fds[k] < 0) {
      remove();
      state.SkipWithError("cannot create the files");
      return;
    }
  }
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (int k = 0; k < 4; ++k)
      writers.emplace_back([&, k] {
        off_t offset = 0;
        for (const LAYOUT_BURST& burst : beam.layout.bursts) {
          const size_t size = static_cast<size_t>(burst.size_range) * burst.size_azimuth * sample_bytes[k];
          if (pwrite(fds[k], bytes.data(), size, offset) != static_cast<ssize_t>(size) || fsync(fds[k]) != 0)
            failed = true;
          offset += static_cast<off_t>(size);
        }
      });
    for (std::thread& writer : writers) writer.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  remove();
  if (failed) state.SkipWithError("a write or fsync failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * beam.mosaic_bytes));
  state.counters["rate"] =
      benchmark::Counter(state.iterations() * beam.mosaic_bytes, benchmark::Counter::kIsRate);
}

// --- Peak RSS -------------------------------------------------------------------

struct RSS_RUN {
  long peak_kb = 0;
  double model_bytes = 0;
};

// Runs work in a child and returns its resource use; false when it failed.
template <class WORK>
bool InChild(WORK work, rusage& usage) {
  pid_t child = fork();
  if (child == 0) {
    int code = 0;
    try {
      work();
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  int status = 1;
  return child > 0 && wait4(child, &status, 0, &usage) == child && status == 0;
}

// The resident memory of a ZENDRAFO run by the buffers the program holds:
// the larger of its two steps, since the multilooking resizes the footprint
// buffers (the matrices free their block before they take the new one) and
// each burst's mapping ends with its burst. Bursts of one size, no
// oversampling and no antialias, as the runs here have them.
struct MEMORY_MODEL {
  int burst_width = 0, burst_height = 0, mosaic_width = 0, mosaic_height = 0;
  int looks_range = 1, looks_azimuth = 1, subsample_range = 1, subsample_azimuth = 1;
  int workers = 1;

  // Mosaicking: the footprint buffers (count 1, amplitudes 4 + 4, raw
  // interferogram 8 bytes a sample) and the mapped images and masks of the
  // burst (4 + 4 + 1 + 1), with the row tables of the eight (a pointer a
  // line).
  double Mosaicking() const {
    return static_cast<double>(burst_width) * burst_height * (17 + 10) + 8.0 * 8 * burst_height;
  }

  // Multilooking: a block of up to 2000 / subsample_azimuth output lines
  // over its window lines of the four mosaics (17 bytes a sample) and the
  // simulated phase (4; its buffer holds one line more, which no block
  // reads, so that its pages never come in); the eleven products (five
  // floats, five bytes and the colour's three: 28 bytes an output pixel);
  // the flat phases of the first and last line (two doubles a sample); and
  // each worker's window terms, one line of them or a window's lines when
  // they fit 16 MB (52 bytes a sample), and its line of window sums (seven
  // doubles and a count an output pixel): every worker holds these at once,
  // so at 15 workers they pass a few lines of the mosaics. Each of the
  // sixteen blocks has its row table, a pointer a line.
  double Multilooking() const {
    const int output_width = mosaic_width / subsample_range / 2 * 2;
    const int output_height = mosaic_height / subsample_azimuth / 2 * 2;
    const int held = std::max(1, std::min(2000 / subsample_azimuth, output_height));
    const int margin_azimuth = (looks_azimuth - subsample_azimuth) / 2;
    const int window_lines = std::max(looks_azimuth, subsample_azimuth + 2 * margin_azimuth);
    const double rows = (held - 1.0) * subsample_azimuth + window_lines;
    // The budget counts a line's samples; the line holds them in
    // subsample_range planes of equal length.
    const double term_line = 52.0 * subsample_range * ((mosaic_width + subsample_range - 1) / subsample_range);
    const int ring_lines = subsample_azimuth + 2 * margin_azimuth;
    const double ring = ring_lines * 52.0 * mosaic_width <= 16.0 * 1024 * 1024 ? ring_lines * term_line : term_line;
    double blocks = 0;
    for (int bytes : {8, 4, 4, 1, 4}) blocks += Block(rows * mosaic_width * bytes);
    for (int bytes : {4, 1, 4, 1, 1, 4, 1, 4, 1, 4, 3}) blocks += Block(static_cast<double>(held) * output_width * bytes);
    // Only the workers given lines of the largest block make their buffers.
    const int active = std::min(workers, held);
    return blocks + 16.0 * mosaic_width + active * (ring + 60.0 * output_width) + 8 * (5 * rows + 1 + 11.0 * held);
  }

  // A block's pages. One of 32 MiB or more is a mapping of its own (the
  // allocator maps every request that large), its elements after their
  // 32-byte header and the allocator's 64 bytes before it at a 32-byte
  // alignment, every page from the mapping's first to the one of the last
  // element in; a smaller one may lie on the allocator's heap beside
  // others, counted by its bytes.
  static double Block(double bytes) {
    if (bytes < 32.0 * 1024 * 1024) return bytes;
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    return std::ceil((96 + bytes) / page) * page;
  }

  double Bytes() const { return std::max(Mosaicking(), Multilooking()); }
};

// The model of a run on a layout whose bursts have the first's size.
MEMORY_MODEL ModelOf(const BURST_LAYOUT& layout, int looks_range, int looks_azimuth, int subsample_range,
                     int subsample_azimuth, int workers) {
  MEMORY_MODEL model;
  model.burst_width = layout.bursts[0].size_range;
  model.burst_height = layout.bursts[0].size_azimuth;
  model.mosaic_width = layout.width;
  model.mosaic_height = layout.height;
  model.looks_range = looks_range;
  model.looks_azimuth = looks_azimuth;
  model.subsample_range = subsample_range;
  model.subsample_azimuth = subsample_azimuth;
  model.workers = workers;
  return model;
}

// Waits for child, a program that asked to be traced before its exec, and
// gives its peak resident size in kB, read at its exit; false when it could
// not be started or did not end with 0.
bool TracedPeak(pid_t child, long& peak_kb) {
  if (child < 0) return false;
  bool asked = false;
  peak_kb = 0;
  const auto atExit = [&peak_kb](pid_t p) { peak_kb = benchsupport::processStatusKilobytes(p, "VmHWM:"); };
  int status = 1;
  do {
    if (waitpid(child, &status, 0) != child) return false;
  } while (benchsupport::continueTracedChild(child, status, asked, atExit));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The rig of a PeakRss run on the files of dir, written for that layout.
ZENDRAFO_RIG PeakRssRig(const BURST_LAYOUT& layout, int bursts, const std::string& dir) {
  // The names the writer gives the files.
  LAYOUT_FILES files;
  for (int b = 0; b < bursts; ++b) {
    const std::string n = std::to_string(b);
    files.master.push_back(dir + "/master_" + n + ".ras");
    files.master_mask.push_back(dir + "/master_mask_" + n + ".ras");
    files.slave.push_back(dir + "/slave_" + n + ".ras");
    files.slave_mask.push_back(dir + "/slave_mask_" + n + ".ras");
  }
  files.simulated_phase = dir + "/simulated_phase.ras";
  ZENDRAFO_RIG rig(layout, files, dir);
  rig.looks_azimuth = 4;
  rig.subsample_azimuth = 2;
  return rig;
}

BURST_LAYOUT PeakRssLayout(int bursts, int width, int height) {
  return GridLayout(1, bursts, width, height, 0, height / 10);
}

// The run of a PeakRss child: this program started again with
// kPeakRssRun bursts width height dir.
const char kPeakRssRun[] = "--peak-rss-run";
int PeakRssChild(char** argv) {
  const int bursts = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const std::string dir = argv[5];
  try {
    PeakRssRig(PeakRssLayout(bursts, width, height), bursts, dir).Make()->Run();
  } catch (...) {
    return 1;
  }
  return 0;
}

// A whole run of one beam of bursts of 2000 x 600 (the files written by a
// child before) in a process of its own, this program started again, whose
// peak resident size is read at its exit: a forked child would also count,
// or reuse, the pages of this process.
RSS_RUN PeakRss(int bursts, int width = 2000, int height = 600) {
  RSS_RUN result;
  const std::string dir = WorkDirectory() + "/rss" + std::to_string(bursts) + "_" + std::to_string(width);
  const BURST_LAYOUT layout = PeakRssLayout(bursts, width, height);
  rusage usage;
  // A later repetition finds the directory of the first and writes its files again.
  if ((mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) || !InChild([&] { WriteBurstLayout(layout, dir); }, usage))
    return result;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return result;
  self[n] = 0;
  const std::string args[] = {std::to_string(bursts), std::to_string(width), std::to_string(height)};
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    execl(self, self, kPeakRssRun, args[0].c_str(), args[1].c_str(), args[2].c_str(), dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  long peak_kb = 0;
  if (!TracedPeak(child, peak_kb)) return result;
  result.peak_kb = peak_kb;
  const ZENDRAFO_RIG rig = PeakRssRig(layout, bursts, dir);
  result.model_bytes = ModelOf(layout, rig.looks_range, rig.looks_azimuth, rig.subsample_range, rig.subsample_azimuth,
                               static_cast<int>(get_parallel_count()))
                           .Bytes();
  return result;
}

// The model is the object's buffers and the process's own part beside them
// (base_MB: its code, runtime and pools), what a run of as many bursts of
// 200 x 60 holds beyond its buffers' model.
void BM_PeakRss(benchmark::State& state) {
  const int bursts = static_cast<int>(state.range(0));
  RSS_RUN run, small;
  for (auto _ : state) run = PeakRss(bursts);
  small = PeakRss(bursts, 200, 60);
  if (run.peak_kb == 0 || small.peak_kb == 0) {
    state.SkipWithError("the run in the child failed");
    return;
  }
  const double base = small.peak_kb * 1024.0 - small.model_bytes;
  state.counters["peak_MB"] = run.peak_kb / 1024.0;
  state.counters["base_MB"] = base / 1048576;
  state.counters["model_MB"] = (run.model_bytes + base) / 1048576;
}


// --- The whole program ------------------------------------------------------------

// The layout of Program's tree: 3 beams x 3 bursts of 20000 x 1500; and
// one of the same shape whose buffers are a few hundred kilobytes.
BURST_LAYOUT ProgramLayout() { return GridLayout(3, 3, 20000, 1500, 200, 100); }
BURST_LAYOUT SmallProgramLayout() { return GridLayout(3, 3, 200, 60, 20, 10); }

// A tree of the layout under the work directory, written once (in a child)
// for all runs; empty when it could not be written.
std::string ProgramTree(const std::string& name, const BURST_LAYOUT& layout) {
  const std::string dir = WorkDirectory() + "/" + name;
  struct stat status;
  if (stat((dir + "/.written").c_str(), &status) == 0) return dir;
  rusage usage;
  if ((mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) ||
      !InChild([&] { WriteZendrafoTree(layout, ZENDRAFO_TREE(), dir); }, usage))
    return std::string();
  std::FILE* mark = std::fopen((dir + "/.written").c_str(), "w");
  if (mark != nullptr) std::fclose(mark);
  return dir;
}

// The program beside this benchmark: build/bench/.. /bin/zendrafo.
std::string ProgramPath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "zendrafo";
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/zendrafo";
}

// The first number after text on a line of the log, else -1.
double LoggedNumber(const std::string& log, const std::string& text) {
  const size_t at = log.rfind(text);
  return at == std::string::npos ? -1 : std::atof(log.c_str() + at + text.size());
}

// One run of the program in the tree, with its own peak resident size in
// kB, read at its exit (the kernel's peak of the child would also count
// this benchmark's pages, which its forked copy held before the exec);
// false when it failed.
bool RunProgram(const std::string& dir, bool ram, int threads, long& peak_kb) {
  const std::string program = ProgramPath();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    setenv("PARALLEL", std::to_string(threads).c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
    execl(program.c_str(), program.c_str(), "-lsl", "ALARM", "-RAM_PROCESSING", ram ? "yes" : "no",
          "-KEEP_FULL_MOSAICKS", "yes", static_cast<char*>(nullptr));
    _exit(127);
  }
  return TracedPeak(child, peak_kb);
}

// The object's model (see MEMORY_MODEL) on a tree's layout and looks.
MEMORY_MODEL ProgramModel(const BURST_LAYOUT& layout, int threads) {
  const ZENDRAFO_TREE tree;
  return ModelOf(layout, tree.looks_range, tree.looks_azimuth, tree.subsample_range, tree.subsample_azimuth, threads);
}

void BM_Program(benchmark::State& state) {
  const bool ram = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  const std::string dir = ProgramTree("program", ProgramLayout());
  const std::string small = ProgramTree("program_small", SmallProgramLayout());
  if (dir.empty() || small.empty()) {
    state.SkipWithError("the tree could not be written");
    return;
  }
  double run_seconds = 0, total_seconds = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long run_peak_kb = 0;
    if (!RunProgram(dir, ram, threads, run_peak_kb)) {
      state.SkipWithError("the program failed");
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total_seconds += seconds;
    peak_kb = std::max(peak_kb, run_peak_kb);
    // The object's own run, as the program logs it: whole seconds, so the
    // split is meaningful on the full-size runs (minutes) only.
    std::FILE* log = std::fopen((dir + "/log.zendrafo").c_str(), "r");
    std::string text;
    if (log != nullptr) {
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, log)) > 0;) text.append(buffer, got);
      std::fclose(log);
    }
    run_seconds += LoggedNumber(text, "               ellapsed sec ");
    std::remove((dir + "/log.zendrafo").c_str());
  }
  // The process's own part: its text, libraries, runtime, pools and thread
  // stacks, as the same run on the small tree holds them beside its few
  // buffers (its model taken off).
  long small_peak_kb = 0;
  if (!RunProgram(small, ram, threads, small_peak_kb)) {
    state.SkipWithError("the program failed on the small tree");
    return;
  }
  std::remove((small + "/log.zendrafo").c_str());
  const double base = small_peak_kb * 1024.0 - ProgramModel(SmallProgramLayout(), threads).Bytes();
  const double n = static_cast<double>(state.iterations());
  state.counters["total_s"] = total_seconds / n;
  state.counters["run_s"] = run_seconds / n;
  state.counters["other_s"] = (total_seconds - run_seconds) / n;
  state.counters["rate"] = n / total_seconds;
  state.counters["peak_MB"] = peak_kb / 1024.0;
  state.counters["base_MB"] = base / 1048576;
  state.counters["model_MB"] = (ProgramModel(ProgramLayout(), threads).Bytes() + base) / 1048576;
}

// --- Reporter -------------------------------------------------------------------

// The reference of a run in the ratio table (empty: none).
std::string ReferenceOf(const std::string& run) {
  for (const OVS_CASE& c : kCases) {
    const std::string name = "Oversample/" + std::string(c.name) + "/";
    if (run == name + "1") return "Fftw/" + std::string(c.name);
    if (run == name + std::to_string(kManyThreads)) return name + "1";
  }
  const BEAM& beam = Beam();
  const auto copy = [](double bytes) { return "Memcpy/" + std::to_string(static_cast<long long>(bytes)); };
  if (run.rfind("Program/", 0) == 0 && run.size() > 10 && run.compare(run.size() - 2, 2, "/1") != 0)
    return run.substr(0, 10) + "1";
  if (run.rfind("Mosaick/", 0) == 0 || run.rfind("FsyncWrites", 0) == 0) return copy(beam.mosaic_bytes);
  if (run.rfind("Multilook/", 0) == 0) return copy(beam.multilook_bytes);
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  if (argc == 6 && std::strcmp(argv[1], kPeakRssRun) == 0) return PeakRssChild(argv);
  // Between two benchmarks no thread of theirs lives: the children fork
  // from a process of one thread.
  benchmark::RegisterBenchmark("PeakRss", BM_PeakRss)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

  for (const OVS_CASE& c : kCases) {
    benchmark::RegisterBenchmark(("Oversample/" + std::string(c.name)).c_str(), BM_Oversample, c)
        ->Arg(1)
        ->Arg(kManyThreads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Fftw/" + std::string(c.name)).c_str(), BM_Fftw, c)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Mosaick", BM_Mosaick)
      ->Arg(1)
      ->Arg(0)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Multilook", BM_Multilook)
      ->Arg(1)
      ->Arg(0)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FsyncWrites", BM_FsyncWrites)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (double bytes : {Beam().mosaic_bytes, Beam().multilook_bytes})
    benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)->Arg(static_cast<int64_t>(bytes))->Unit(benchmark::kMillisecond);

  const int all = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  benchmark::RegisterBenchmark("Program", BM_Program)
      ->ArgsProduct({{0, 1}, {1, all}})
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  benchsupport::RatioReporter reporter("rate", "M/s", ReferenceOf);
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
