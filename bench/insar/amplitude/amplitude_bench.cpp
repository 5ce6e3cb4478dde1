// The amplitude tools beside their references:
//   Calibration/<set>/<workers>  nomabrel's calibration kernel, samples per
//                  second, for the corrections of ALOS and CSK (set 0:
//                  power over the constant), SEN, QMA and RSAT (1: sigma
//                  nought) and ENV and ERS (2: every correction), with one
//                  worker and with all cores (workers 0); the wall time
//                  gives the speed-up, the CPU time of all workers what the
//                  split itself costs (on a loaded machine the speed-up only
//                  shows the cores the run got)
//   Cores/<workers>              the reference of those speed-ups: 10 log10
//                  of 4000 x 1000 powers, lines from the same queue, with
//                  one worker and all cores; nothing shared but the queue,
//                  so its speed-up is that of the cores the run got
//   FmaUnits/<threads>           vector multiply-adds alone in units from
//                  one queue (bench support): what the cores give work that
//                  keeps their arithmetic units busy
//   Quicklook/<workers>          the quicklook of 5 x 5 looks every 4 x 4
//                  samples of a dB image with a mask, input samples per second
//   CalibrationLanded/<set>, QuicklookLanded
//                  the per-sample loops of the two kernels as they were
//                  with a libm call per function and sample, on one thread:
//                  the reference of one worker's speed
//   CalibrationPooled/<set>/<workers>, CoresPooled/<workers>,
//   QuicklookPooled/<workers>
//                  the same three, each run handed to workers started once
//                  before the timing, as nomabrel runs its two stages: the
//                  rows above make their threads in every run
//   MaskCombination, Footprint, MappedFootprint, Memcpy
//                  velumbra's combination of three 16 MB masks, the read and
//                  write back of a burst's footprint of a page-cached mosaic
//                  (pread, pwrite per line), the same footprint updated in
//                  place through the mosaic's mapping as brenvola's workers
//                  do it (16 lines made writable, read and written, released),
//                  and memcpy of 16 MB, beyond the cache: bytes read and
//                  written per second
//   MosaicFill/<threads>         the reference of BrenvolaRun's speed-up:
//                  a fresh float mosaic of its size filled in place through
//                  the mapping, bands of 16 lines from one queue, on one
//                  thread and on all cores (0), nothing read or transformed
//   Oversampling, FftwAlone      OversampleRangeRows of 20000 -> 25000
//                  samples beside FFTW's own transforms of those lengths
//   BrenvolaRun/<workers>        brenvola's whole run (burstToScene,
//                  averaged) on three beams of three bursts of 4000 x 1000
//                  samples at a range factor of 1.25, with the FFTW wisdom
//                  of their lengths, at PARALLEL 1 and on all cores (0),
//                  the best of three runs (the machine is shared: a run
//                  that another job slowed says nothing of the program)
//   NomabrelRun/<workers>        nomabrel's whole run (sigma nought in dB,
//                  quicklooks of 5 x 5 looks every 4 x 4 samples) on a
//                  4000 x 3000 scene, at PARALLEL 1 and on all cores (0),
//                  the best of three runs
//   NomabrelPages/<threads>/<large>  the reference of NomabrelRun's
//                  calibration: the pages of its output, a new file reserved
//                  whole, made by writing its lines two at a time from one
//                  queue, on one thread and on all cores (0), in pages or
//                  large folios (1), nothing read or computed
//   BrenvolaMemory/<bursts>      brenvola's peak resident size on a scene of
//                  2 and of 8 bursts (the same largest burst)
//   VelumbraMemory/<side>, NomabrelMemory/<side>
//                  the anonymous memory of the two programs at their exit,
//                  on images of two sizes (16 times the pixels): the images
//                  are mappings, only row tables grow with the lines
// then the ratios. The work files go into a directory under $TMPDIR (or
// /tmp) that is removed when the program ends, also by a signal.
//
//     build/bench/amplitude_bench [--benchmark_filter=Calibration]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fftw3.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "amplitude_layers.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/number_text.h"
#include "bench/support/bench_support.h"
#include "burst_scene.h"
#include "calibration_scene.h"
#include "insar/brenvola/mosaic_raster.h"
#include "insar/brenvola/range_oversampling.h"
#include "insar/nomabrel/cal_kernels.h"
#include "insar/velumbra/mask_combination.h"

namespace {

const int kWidth = 4000, kHeight = 1000;

void Quiet() {
  static const bool done = [] {
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    return true;
  }();
  (void)done;
}

const std::string& WorkDir() { return benchsupport::workDir("amplitude_bench"); }

// A benchmark's own directory under the work directory, removed when it is
// done so that the next one has the disk to itself.
std::string MakeDir(const std::string& name) {
  const std::string dir = WorkDir() + "/" + name;
  mkdir(dir.c_str(), 0755);
  return dir;
}

void RemoveDir(const std::string& dir) {
  nftw(dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

int Workers(const benchmark::State& state, int arg) {
  const int workers = static_cast<int>(state.range(arg));
  return workers == 0 ? static_cast<int>(get_parallel_count()) : workers;
}

// work on the calling thread and threads - 1 others, timed from their
// start to the last one's end (the timer paused before and after).
template <class WORK>
void TimedOnThreads(benchmark::State& state, int threads, WORK& work) {
  state.ResumeTiming();
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) others.emplace_back(work);
  work();
  for (std::thread& t : others) t.join();
  state.PauseTiming();
}

// The calibration model of a set of corrections, with tables over kWidth
// columns and a 201-point antenna pattern, as CAL_PARAMS::Init leaves it.
void SetCorrections(CAL_PARAMS& params, int set) {
  params.to_sigma0 = set >= 1;
  params.antenna_compensation = params.range_spreading_loss_compensation = params.to_gamma0 =
      params.power_correction = set == 2;
  params.reference_range_distance = 847000, params.range_spreading_loss_exponent = 3;
  params.sin_reference_incidence = 0.39073112848927377;
  params.power_correction_factor = 0.5;
  params.calibration_constant = 2.0;
  ARRAY<double>* tables[6] = {&params.early_range_distance, &params.late_range_distance, &params.early_look_angle,
                              &params.late_look_angle, &params.early_incidence_angle, &params.late_incidence_angle};
  const double values[6] = {830000, 831000, 18, 19, 20, 21};
  for (int t = 0; t < 6; ++t) {
    tables[t]->Resize(RANGE<int>(0, kWidth));
    for (int c = 0; c < kWidth; ++c) (*tables[t])[c] = values[t] + 0.001 * c;
  }
  params.antenna_points.Resize(RANGE<int>(0, 201));
  for (int i = 0; i < 201; ++i) params.antenna_points[i].x = 13 + 0.05 * i, params.antenna_points[i].y = -0.01 * i;
  params.antenna_spline.Create(params.antenna_points);
}

// Workers started once, each run handed to them as a job: the prototype's
// record with the run's queue.
template <class ARG>
struct POOLED : THREAD_ARGUMENT {
  ARG job;
};

template <class ARG, void (*WORKER)(ARG*)>
void PooledWorker(POOLED<ARG>* arg) {
  ServeJobs(arg, [](POOLED<ARG>& pooled) { WORKER(&pooled.job); });
}

// Runs the prototype with a fresh queue of lines in chunks per iteration:
// in a pool made per run, or handed to workers started once.
template <class ARG, void (*WORKER)(ARG*)>
void RunLines(benchmark::State& state, ARG prototype, unsigned int lines, unsigned int chunk, int workers,
              bool pooled) {
  if (!pooled) {
    for (auto _ : state) {
      LINE_QUEUE queue(lines, chunk);
      prototype.queue = &queue;
      THREADS<ARG> pool(WORKER, URANGE<unsigned int>(0, lines), prototype, workers);
      pool.Run();
    }
    return;
  }
  POOLED<ARG> record;
  record.job = prototype;
  THREADS<POOLED<ARG> > pool(PooledWorker<ARG, WORKER>, URANGE<unsigned int>(0, lines), record, workers, true);
  pool.StartPersistent();
  for (auto _ : state) {
    LINE_QUEUE queue(lines, chunk);
    for (int i = 0; i < pool.GetCount(); ++i) {
      ARG& job = pool.GetArgument(i).job;
      job = prototype;
      job.thread_number = i;
      job.range = pool.GetParts()[i];
      job.queue = &queue;
    }
    pool.RunJobs(0, pool.GetCount());
  }
  pool.Stop();
}

// The calibration's scene: a complex input, its float output's rows and the
// corrections of the benchmark's set.
struct CalibrationScene {
  MEM_MGR input{0, 0, kWidth - 1, kHeight - 1, MEM_MGR::COMPLEX_INT_16};
  MEM_MGR output{0, 0, kWidth - 1, kHeight - 1, MEM_MGR::FLOAT_4};
  CAL_PARAMS params{kWidth, "", false};
  std::vector<float*> rows = std::vector<float*>(kHeight);
  explicit CalibrationScene(int set) {
    for (int l = 0; l < kHeight; ++l) {
      COMPLEX<short>* row = input.Row<COMPLEX<short> >(static_cast<unsigned long>(l));
      for (int c = 0; c < kWidth; ++c) row[c] = COMPLEX<short>(static_cast<short>(c % 300), static_cast<short>(l % 200));
    }
    SetCorrections(params, set);
    for (int l = 0; l < kHeight; ++l) rows[static_cast<size_t>(l)] = output.Row<float>(static_cast<unsigned long>(l));
  }
};

void Calibration(benchmark::State& state, bool pooled) {
  Quiet();
  CalibrationScene scene(static_cast<int>(state.range(0)));
  MEM_MGR& input = scene.input;
  CAL_PARAMS& params = scene.params;
  std::vector<float*>& rows = scene.rows;
  CAL_AMPL_THREAD_ARG prototype;
  prototype.input = &input;
  prototype.output = rows.data();
  prototype.unit = 1;
  prototype.width = kWidth;
  prototype.height = kHeight;
  prototype.params = &params;
  RunLines<CAL_AMPL_THREAD_ARG, cal_ampl_thread>(state, prototype, kHeight, CalibrationChunk(kWidth),
                                                 Workers(state, 1), pooled);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The calibration loop as it was, sample by sample with libm's sin, cos,
// pow and log10.
void LandedCalibrate(const CAL_PARAMS& p, const MEM_MGR& input, const std::vector<float*>& rows) {
  const double kDegree = 0.017453292519943295;
  const bool angles = p.antenna_compensation || p.to_sigma0 || p.to_gamma0;
  const bool weights = angles || p.range_spreading_loss_compensation;
  for (int j = 0; j < kHeight; ++j) {
    const COMPLEX<short>* in = input.Row<COMPLEX<short> >(static_cast<unsigned long>(j));
    const double t = weights ? static_cast<double>(j) / (kHeight - 1) : 0.0, u = 1.0 - t;
    for (int k = 0; k < kWidth; ++k) {
      double power = static_cast<double>(in[k].re) * in[k].re + static_cast<double>(in[k].im) * in[k].im;
      if (p.power_correction) power *= p.power_correction_factor;
      if (p.range_spreading_loss_compensation) {
        const double r = u * p.early_range_distance[k] + t * p.late_range_distance[k];
        power *= std::pow(r / p.reference_range_distance, p.range_spreading_loss_exponent);
      }
      if (angles) {
        const double incidence = u * p.early_incidence_angle[k] + t * p.late_incidence_angle[k];
        const double look = u * p.early_look_angle[k] + t * p.late_look_angle[k];
        if (p.to_sigma0) power = power * std::sin(incidence * kDegree) / p.sin_reference_incidence;
        if (p.to_gamma0) power = power / std::cos(incidence * kDegree);
        if (p.antenna_compensation) power = power / std::pow(10.0, AntennaGain(p.antenna_spline, look) / 10.0);
      }
      rows[static_cast<size_t>(j)][k] = static_cast<float>(PowerToDb(power / p.calibration_constant));
    }
  }
}

void BM_CalibrationLanded(benchmark::State& state) {
  Quiet();
  CalibrationScene scene(static_cast<int>(state.range(0)));
  MEM_MGR& input = scene.input;
  CAL_PARAMS& params = scene.params;
  std::vector<float*>& rows = scene.rows;
  for (auto _ : state) {
    WithoutTraps([&] {
      LandedCalibrate(params, input, rows);
      return 0;
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Calibration(benchmark::State& state) { Calibration(state, false); }
void BM_CalibrationPooled(benchmark::State& state) { Calibration(state, true); }

struct CORES_ARG : THREAD_ARGUMENT {
  LINE_QUEUE* queue = nullptr;
  std::vector<float>* out = nullptr;
};

void CoresWorker(CORES_ARG* arg) {
  unsigned int first = 0, count = 0;
  while (arg->queue->Take(first, count))
    for (unsigned int l = first; l < first + count; ++l) {
      float* row = arg->out->data() + static_cast<size_t>(l) * kWidth;
      for (int c = 0; c < kWidth; ++c) row[c] = static_cast<float>(10.0 * std::log10(1.0 + c + 0.5 * l));
    }
}

void Cores(benchmark::State& state, bool pooled) {
  std::vector<float> out(static_cast<size_t>(kWidth) * kHeight);
  CORES_ARG prototype;
  prototype.out = &out;
  RunLines<CORES_ARG, CoresWorker>(state, prototype, kHeight, CalibrationChunk(kWidth), Workers(state, 0), pooled);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Cores(benchmark::State& state) { Cores(state, false); }
void BM_CoresPooled(benchmark::State& state) { Cores(state, true); }

// The quicklook loop as it was, for dB images: libm's pow per looked
// sample and log10 per quicklook sample.
void LandedQuicklook(const QL_AMPL_THREAD_ARG& a) {
  const int hr = (a.range_looks - a.range_step) / 2, ha = (a.azimuth_looks - a.azimuth_step) / 2;
  const double threshold = std::max(1.0, static_cast<double>(a.range_looks) * a.azimuth_looks * 0.5);
  for (int i = 0; i < a.quicklook_height; ++i)
    for (int q = 0; q < a.quicklook_width; ++q) {
      long n = 0;
      double sum = 0;
      for (long y = static_cast<long>(i) * a.azimuth_step - ha; y <= static_cast<long>(i + 1) * a.azimuth_step + ha - 1;
           ++y) {
        const long line = y < 0 ? 0 : y >= a.height ? a.height - 1 : y;
        for (long x = static_cast<long>(q) * a.range_step - hr; x <= static_cast<long>(q + 1) * a.range_step + hr - 1;
             ++x) {
          const long column = x < 0 ? 0 : x >= a.width ? a.width - 1 : x;
          if (a.mask[line][column] == 0) continue;
          ++n;
          sum += std::pow(10.0, a.calibrated[line][column] / 10.0);
        }
      }
      const float value = static_cast<float>(PowerToDb(n >= threshold ? sum / n : 0.0));
      a.quicklook[i][q] = value;
      a.bytes[i][q] = value > a.byte_max ? 255
                      : value < a.byte_min || std::isnan(value)
                          ? 0
                          : static_cast<unsigned char>(static_cast<double>(value - a.byte_min) * 255.0 /
                                                       static_cast<double>(a.byte_max - a.byte_min));
      a.quicklook_mask[i][q] = n >= threshold ? 1 : 0;
    }
}

void Quicklook(benchmark::State& state, bool pooled, bool landed = false) {
  Quiet();
  MEM_MGR calibrated(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::FLOAT_4);
  MEM_MGR mask(0, 0, kWidth - 1, kHeight - 1, MEM_MGR::U_INT_8);
  for (int l = 0; l < kHeight; ++l) {
    float* row = calibrated.Row<float>(static_cast<unsigned long>(l));
    unsigned char* m = mask.Row<unsigned char>(static_cast<unsigned long>(l));
    for (int c = 0; c < kWidth; ++c) row[c] = -20.0f + 0.01f * static_cast<float>((c + l) % 3000), m[c] = c % 17 != 0;
  }
  const int step = 4, looks = 5, ql_width = kWidth / step, ql_height = kHeight / step;
  MEM_MGR ql(0, 0, ql_width - 1, ql_height - 1, MEM_MGR::FLOAT_4), bytes(0, 0, ql_width - 1, ql_height - 1, MEM_MGR::U_INT_8),
      ql_mask(0, 0, ql_width - 1, ql_height - 1, MEM_MGR::U_INT_8);
  std::vector<const float*> in_rows;
  std::vector<const unsigned char*> mask_rows;
  for (int l = 0; l < kHeight; ++l) {
    in_rows.push_back(calibrated.Row<float>(static_cast<unsigned long>(l)));
    mask_rows.push_back(mask.Row<unsigned char>(static_cast<unsigned long>(l)));
  }
  std::vector<float*> ql_rows;
  std::vector<unsigned char*> byte_rows, ql_mask_rows;
  for (int l = 0; l < ql_height; ++l) {
    ql_rows.push_back(ql.Row<float>(static_cast<unsigned long>(l)));
    byte_rows.push_back(bytes.Row<unsigned char>(static_cast<unsigned long>(l)));
    ql_mask_rows.push_back(ql_mask.Row<unsigned char>(static_cast<unsigned long>(l)));
  }
  QL_AMPL_THREAD_ARG prototype;
  prototype.unit = 1;
  prototype.range_step = prototype.azimuth_step = step;
  prototype.range_looks = prototype.azimuth_looks = looks;
  prototype.calibrated = in_rows.data();
  prototype.mask = mask_rows.data();
  prototype.width = kWidth;
  prototype.height = kHeight;
  prototype.quicklook = ql_rows.data();
  prototype.bytes = byte_rows.data();
  prototype.quicklook_mask = ql_mask_rows.data();
  prototype.quicklook_width = ql_width;
  prototype.quicklook_height = ql_height;
  prototype.byte_min = -40, prototype.byte_max = 10;
  if (landed) {
    for (auto _ : state) {
      WithoutTraps([&] {
        LandedQuicklook(prototype);
        return 0;
      });
      benchmark::ClobberMemory();
    }
  } else {
    RunLines<QL_AMPL_THREAD_ARG, ql_ampl_thread>(state, prototype, ql_height, 1, Workers(state, 0), pooled);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Quicklook(benchmark::State& state) { Quicklook(state, false); }
void BM_QuicklookLanded(benchmark::State& state) { Quicklook(state, false, true); }
void BM_QuicklookPooled(benchmark::State& state) { Quicklook(state, true); }

// Masks of 16 MB each, four times the last-level cache of the 32 MB
// machine together: memory bandwidth, not cache, as on a scene.
const int kMaskSide = 4096;

void BM_MaskCombination(benchmark::State& state) {
  const unsigned long last = kMaskSide - 1;
  MEM_MGR a(0, 0, last, last, MEM_MGR::U_INT_8), b(0, 0, last, last, MEM_MGR::U_INT_8),
      c(0, 0, last, last, MEM_MGR::U_INT_8), out(0, 0, last, last, MEM_MGR::U_INT_8);
  const size_t pixels = static_cast<size_t>(kMaskSide) * kMaskSide;
  std::memset(a.GetData(), 1, pixels);
  std::memset(b.GetData(), 1, pixels);
  std::memset(c.GetData(), 127, pixels);
  std::memset(out.GetData(), 0, pixels);
  for (auto _ : state) {
    CombineMasks(a, b, c, out);
    benchmark::ClobberMemory();
  }
  // Three bytes read and one written per pixel.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(4 * pixels));
}

// memcpy of 16 MB: as many bytes read as written.
void BM_Memcpy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(kMaskSide) * kMaskSide;
  std::vector<unsigned char> from(size, 1), to(size, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * size));
}

// A burst of 2000 x 1000 floats in the middle of a 4096 x 2048 amplitude
// mosaic: one pread and one pwrite per line, as brenvola does per burst.
const int kMosaicWidth = 4096, kMosaicHeight = 2048, kBurstColumns = 2000, kBurstLines = 1000;
const long kFootprintBytes = 4L * kBurstColumns * kBurstLines;

void BM_Footprint(benchmark::State& state) {
  Quiet();
  const std::string path = WorkDir() + "/footprint.ras";
  const int fd = CreateFloatSunRasterFile(path.c_str(), kMosaicWidth, kMosaicHeight);
  std::vector<float> block(static_cast<size_t>(kBurstColumns) * kBurstLines);
  std::vector<unsigned char*> rows;
  for (int r = 0; r < kBurstLines; ++r)
    rows.push_back(reinterpret_cast<unsigned char*>(&block[static_cast<size_t>(r) * kBurstColumns]));
  for (auto _ : state) {
    ReadFootprint(fd, path.c_str(), kMosaicWidth, kMosaicHeight, 4, 500, kBurstLines, 1000, kBurstColumns,
                  rows.data());
    WriteFootprint(fd, path.c_str(), kMosaicWidth, kMosaicHeight, 4, 500, kBurstLines, 1000, kBurstColumns,
                   rows.data());
  }
  close(fd);
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * 2 * kFootprintBytes);
}

// The same footprint updated in place through the mapping, a band of 16
// lines at a time, as brenvola fills its bands.
void BM_MappedFootprint(benchmark::State& state) {
  Quiet();
  const std::string path = WorkDir() + "/mapped_footprint.ras";
  const int fd = CreateFloatSunRasterFile(path.c_str(), kMosaicWidth, kMosaicHeight);
  {
    MOSAIC_MAPPING map(fd, path.c_str(), CheckMosaicHeader(fd, path.c_str(), kMosaicWidth, kMosaicHeight),
                       4 * static_cast<size_t>(kMosaicWidth), kMosaicHeight);
    std::vector<float> block(static_cast<size_t>(kBurstColumns) * kBurstLines, 0.5f);
    for (auto _ : state) {
      for (int first = 500; first < 500 + kBurstLines; first += 16)
        map.Expect(first, std::min(500 + kBurstLines, first + 16));
      for (int first = 500; first < 500 + kBurstLines; first += 16) {
        const int last = std::min(500 + kBurstLines, first + 16);
        map.Populate(first, last);
        for (int y = first; y < last; ++y) {
          float* row = reinterpret_cast<float*>(map.Line(y)) + 1000;
          const float* from = &block[static_cast<size_t>(y - 500) * kBurstColumns];
          for (int j = 0; j < kBurstColumns; ++j) row[j] += from[j];
        }
        map.Release(first, last);
      }
      benchmark::ClobberMemory();
    }
  }
  close(fd);
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * 2 * kFootprintBytes);
}

// The reference of BrenvolaRun's speed-up: an amplitude mosaic of its size
// (fresh, as each run makes one) filled in place by bands of 16 lines from
// one queue, on one thread and on all cores (0), as brenvola's workers fill
// theirs but without reading or transforming anything. The first writes to
// fresh pages are the part of the whole run that the cores share.
void BM_MosaicFill(benchmark::State& state) {
  Quiet();
  const int width = 3 * 4800 + 200, height = 3 * 900 + 100, threads = Workers(state, 0);
  const std::string path = WorkDir() + "/fill.ras";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    const int fd = CreateFloatSunRasterFile(path.c_str(), width, height);
    {
      MOSAIC_MAPPING map(fd, path.c_str(), CheckMosaicHeader(fd, path.c_str(), width, height),
                         4 * static_cast<size_t>(width), height);
      for (int first = 0; first < height; first += 16) map.Expect(first, std::min(height, first + 16));
      std::atomic<int> next{0};
      auto fill = [&] {
        for (int first; (first = 16 * next.fetch_add(1)) < height;) {
          const int last = std::min(height, first + 16);
          map.Populate(first, last);
          for (int y = first; y < last; ++y) {
            float* row = reinterpret_cast<float*>(map.Line(y));
            for (int j = 0; j < width; ++j) row[j] = static_cast<float>(j);
          }
          map.Release(first, last);
        }
      };
      TimedOnThreads(state, threads, fill);
    }
    close(fd);
    state.ResumeTiming();
  }
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * 4L * width * height);
}

// The reference of NomabrelRun's calibration on all cores: the pages of
// its float output (4000 x 3000, a new file reserved whole, as nomabrel
// makes it) made by writing each line, two lines at a time from one queue
// as the calibration takes them, on one thread and on all cores (0), in
// pages or (large 1) asked for in large folios as nomabrel now asks;
// nothing read or computed.
void BM_NomabrelPages(benchmark::State& state) {
  Quiet();
  const int width = 4000, height = 3000, threads = Workers(state, 0);
  const bool large = state.range(1) != 0;
  const std::string path = WorkDir() + "/pages.ras";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    {
      MEM_MGR image;
      image.CreateSunRasterFile(path.c_str(), 0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
      // The mapping's own bytes: a longer range also advises whatever is
      // mapped after it (and is refused with ENOMEM where nothing is).
      if (large) madvise(image.GetFileStart(), image.GetHeaderBytes() + image.GetLength(), MADV_HUGEPAGE);
      std::atomic<int> next{0};
      auto fill = [&] {
        for (int first; (first = 2 * next.fetch_add(1)) < height;)
          for (int y = first; y < std::min(height, first + 2); ++y) {
            float* row = image.Row<float>(static_cast<unsigned long>(y));
            for (int j = 0; j < width; ++j) row[j] = static_cast<float>(j);
          }
      };
      TimedOnThreads(state, threads, fill);
    }
    state.ResumeTiming();
  }
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * 4L * width * height);
}

const int kNs = 20000, kW = 25000, kLines = 20;

void BM_Oversampling(benchmark::State& state) {
  Quiet();
  std::vector<COMPLEX<short> > in(static_cast<size_t>(kNs) * kLines), out(static_cast<size_t>(kW) * kLines);
  std::vector<unsigned char> mask(static_cast<size_t>(kNs) * kLines, 1), out_mask(static_cast<size_t>(kW) * kLines);
  for (size_t i = 0; i < in.size(); ++i) in[i] = COMPLEX<short>(static_cast<short>(i % 1000), static_cast<short>(i % 77));
  std::vector<const COMPLEX<short>*> in_rows;
  std::vector<COMPLEX<short>*> out_rows;
  std::vector<const unsigned char*> mask_rows;
  std::vector<unsigned char*> out_mask_rows;
  for (int r = 0; r < kLines; ++r) {
    in_rows.push_back(&in[static_cast<size_t>(r) * kNs]);
    mask_rows.push_back(&mask[static_cast<size_t>(r) * kNs]);
    out_rows.push_back(&out[static_cast<size_t>(r) * kW]);
    out_mask_rows.push_back(&out_mask[static_cast<size_t>(r) * kW]);
  }
  // The plans are made once per process: before the timing.
  OversampleRangeRows(in_rows.data(), mask_rows.data(), kNs, 1, out_rows.data(), 1.25f, out_mask_rows.data(), kW);
  for (auto _ : state)
    OversampleRangeRows(in_rows.data(), mask_rows.data(), kNs, kLines, out_rows.data(), 1.25f, out_mask_rows.data(), kW);
  state.SetItemsProcessed(state.iterations() * kLines);
}

// FFTW alone: the forward transform of 20000 and the backward one of 25000
// per line, measured plans on aligned buffers.
void BM_FftwAlone(benchmark::State& state) {
  fftwf_complex* a = fftwf_alloc_complex(kW);
  fftwf_complex* b = fftwf_alloc_complex(kW);
  std::memset(a, 0, sizeof(fftwf_complex) * kW);
  fftwf_plan forward = fftwf_plan_dft_1d(kNs, a, b, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan backward = fftwf_plan_dft_1d(kW, a, b, FFTW_BACKWARD, FFTW_MEASURE);
  for (auto _ : state)
    for (int r = 0; r < kLines; ++r) {
      fftwf_execute_dft(forward, a, b);
      fftwf_execute_dft(backward, a, b);
    }
  state.SetItemsProcessed(state.iterations() * kLines);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(a);
  fftwf_free(b);
}

// A program of build/bin run in dir with its output discarded: its exit
// status, and its peak resident size (VmHWM) and anonymous resident size
// (RssAnon), in kB, as /proc shows them when it exits. The run is traced to
// stop it at its exit while its memory is still there; ru_maxrss would also
// count the pages of the forked copy of this process.
struct PROGRAM_RUN {
  int status = -1;
  long peak_kb = 0, anonymous_kb = 0;
};

// The environment of this process with the variables of env ("NAME=value")
// set as well.
PROGRAM_RUN RunProgram(const std::string& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
  PROGRAM_RUN run;
  const std::string program = std::string(IQOV_BIN_DIR) + "/" + args[0];
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || std::strncmp(*e, v.c_str(), v.find('=') + 1) == 0;
    if (!replaced) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return run;
  bool asked = false;
  const auto atExit = [&run](pid_t p) {
    run.peak_kb = benchsupport::processStatusKilobytes(p, "VmHWM:");
    run.anonymous_kb = benchsupport::processStatusKilobytes(p, "RssAnon:");
  };
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    if (!benchsupport::continueTracedChild(pid, status, asked, atExit)) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
  }
}

std::map<std::string, double> memory_mb;  // by benchmark name

void Record(benchmark::State& state, const std::string& name, const PROGRAM_RUN& run, bool anonymous) {
  if (run.status != 0) {
    state.SkipWithError((name + " failed").c_str());
    return;
  }
  const double mb = (anonymous ? run.anonymous_kb : run.peak_kb) / 1024.0;
  state.counters[anonymous ? "anonymous_MB" : "peak_RSS_MB"] = mb;
  memory_mb[name] = mb;
}

// Bursts of 1000 x 600 samples at 1.25 (1250 grid samples, so the
// oversampling blocks are there too) down one beam, each 100 lines over the
// one before.
void BM_BrenvolaMemory(benchmark::State& state) {
  Quiet();
  const int bursts = static_cast<int>(state.range(0));
  const std::string dir = MakeDir("brenvola_" + std::to_string(bursts));
  scenegen::BurstScene scene;
  scene.width = 1300, scene.height = 500 * (bursts - 1) + 600;
  std::vector<scenegen::BurstSpec> beam;
  for (int j = 0; j < bursts; ++j) {
    scenegen::BurstSpec b;
    b.x0 = 20, b.y0 = 500 * j, b.ns = 1000, b.nl = 600, b.factor = 1.25;
    b.sample = [](int c, int l) { return scenegen::ShortPair{static_cast<std::int16_t>(c % 500), static_cast<std::int16_t>(l % 300)}; };
    beam.push_back(b);
  }
  scene.beams = {beam};
  scenegen::WriteBurstScene(dir, scene);
  PROGRAM_RUN run;
  for (auto _ : state)
    run = RunProgram(dir, {"brenvola", "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pool", "-SCENE_POOL",
                           "scene.pool", "-SCENE_PATH", ".", "-AMPLITUDE_MOSAICK", "ampl.ras", "-MASK_MOSAICK",
                           "mask.ras", "-MOSAICKING_LEVEL", "burstToScene", "-AVERAGE_OVERLAP", "yes"});
  Record(state, "brenvola/" + std::to_string(bursts), run, false);
  RemoveDir(dir);
}

// The scene of BrenvolaRun, written once, and the wisdom of its lengths.
const std::string& BrenvolaRunDir() {
  static const std::string dir = [] {
    const std::string d = MakeDir("brenvola_run");
    scenegen::BurstScene scene;
    scene.width = 3 * 4800 + 200, scene.height = 3 * 900 + 100;
    for (int beam = 0; beam < 3; ++beam) {
      std::vector<scenegen::BurstSpec> bursts;
      for (int j = 0; j < 3; ++j) {
        scenegen::BurstSpec b;
        b.x0 = 4800 * beam, b.y0 = 900 * j, b.ns = 4000, b.nl = 1000, b.factor = 1.25;
        b.sample = [](int c, int l) {
          return scenegen::ShortPair{static_cast<std::int16_t>((c * 7 + l) % 900 - 450), static_cast<std::int16_t>((c + l * 3) % 300)};
        };
        b.mask = [](int c, int l) { return static_cast<std::uint8_t>((c + l) % 31 != 0); };
        bursts.push_back(b);
      }
      scene.beams.push_back(bursts);
    }
    scenegen::WriteBurstScene(d, scene);
    fftwf_complex* a = fftwf_alloc_complex(5000);
    fftwf_complex* b = fftwf_alloc_complex(5000);
    fftwf_destroy_plan(fftwf_plan_dft_1d(4000, a, b, FFTW_FORWARD, FFTW_MEASURE));
    fftwf_destroy_plan(fftwf_plan_dft_1d(5000, a, b, FFTW_BACKWARD, FFTW_MEASURE));
    fftwf_free(a);
    fftwf_free(b);
    fftwf_export_wisdom_to_filename((d + "/wisdom").c_str());
    return d;
  }();
  return dir;
}

// The best of three runs of a program in dir on workers, by hand; outputs
// removed before each run, as a workflow starts without them.
void TimeRuns(benchmark::State& state, const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& outputs, int workers) {
  for (auto _ : state) {
    double best = 0;
    for (int repetition = 0; repetition < 3; ++repetition) {
      for (const std::string& o : outputs) unlink((dir + "/" + o).c_str());
      const auto start = std::chrono::steady_clock::now();
      const PROGRAM_RUN run = RunProgram(dir, args, {"PARALLEL=" + std::to_string(workers)});
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (run.status != 0) {
        state.SkipWithError((args[0] + " failed").c_str());
        return;
      }
      if (repetition == 0 || seconds < best) best = seconds;
    }
    state.SetIterationTime(best);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BrenvolaRun(benchmark::State& state) {
  Quiet();
  TimeRuns(state, BrenvolaRunDir(),
           {"brenvola", "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pool", "-SCENE_POOL", "scene.pool",
            "-SCENE_PATH", ".", "-AMPLITUDE_MOSAICK", "ampl.ras", "-MASK_MOSAICK", "mask.ras", "-MOSAICKING_LEVEL",
            "burstToScene", "-AVERAGE_OVERLAP", "yes", "-FFTW_WISDOM_FILE", "wisdom"},
           {"ampl.ras", "mask.ras"}, Workers(state, 0));
}

void BM_NomabrelRun(benchmark::State& state) {
  Quiet();
  static const std::string dir = [] {
    const std::string d = MakeDir("nomabrel_run");
    scenegen::CalibrationScene scene;
    scene.width = 4000, scene.height = 3000;
    scene.looks_range = scene.looks_azimuth = 5;
    scene.sub_range = scene.sub_azimuth = 4;
    scenegen::WriteCalibrationScene(d, scene);
    return d;
  }();
  TimeRuns(state, dir,
           {"nomabrel", "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pool", "-CAL_MODE", "master", "-INSAR_PPOOL",
            "insar.pool", "-SLC", "slc.ras", "-SCENE_PPOOL", "scene.pool", "-AMPL", "ampl.ras", "-GENERATE_QL", "yes",
            "-AMPL_QL", "ql.ras", "-AMPL_BYTE_QL", "ql_byte.ras", "-AMPL_BYTE_MIN", "-30", "-AMPL_BYTE_MAX", "30",
            "-AMPL_MASK_QL", "ql_mask.ras", "-PATH_TO_CAL_POOLS", ".", "-OUT_UNIT", "dB"},
           {"ampl.ras", "ql.ras", "ql_byte.ras", "ql_mask.ras"}, Workers(state, 0));
}

void BM_VelumbraMemory(benchmark::State& state) {
  Quiet();
  const int side = static_cast<int>(state.range(0));
  const std::string dir = MakeDir("velumbra_" + std::to_string(side));
  scenegen::WritePairLayers(dir, side, side);
  PROGRAM_RUN run;
  for (auto _ : state)
    run = RunProgram(dir, {"velumbra", "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pool", "-INSAR_MASK",
                           "insar_mask.ras", "-LAND_MASK", "land_mask.ras", "-LAYOVER_MASK", "layover_mask.ras",
                           "-COMBINED_MASK", "combined.ras"});
  Record(state, "velumbra/" + std::to_string(side), run, true);
  RemoveDir(dir);
}

void BM_NomabrelMemory(benchmark::State& state) {
  Quiet();
  const int side = static_cast<int>(state.range(0));
  const std::string dir = MakeDir("nomabrel_" + std::to_string(side));
  scenegen::CalibrationScene scene;
  scene.width = scene.height = side;
  scene.looks_range = scene.looks_azimuth = 5;
  scene.sub_range = scene.sub_azimuth = 4;
  scenegen::WriteCalibrationScene(dir, scene);
  PROGRAM_RUN run;
  for (auto _ : state)
    run = RunProgram(dir, {"nomabrel", "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pool", "-CAL_MODE",
                           "master", "-INSAR_PPOOL", "insar.pool", "-SLC", "slc.ras", "-SCENE_PPOOL", "scene.pool",
                           "-AMPL", "ampl.ras", "-GENERATE_QL", "yes", "-AMPL_QL", "ql.ras", "-AMPL_BYTE_QL",
                           "ql_byte.ras", "-AMPL_BYTE_MIN", "-30", "-AMPL_BYTE_MAX", "30", "-AMPL_MASK_QL",
                           "ql_mask.ras", "-PATH_TO_CAL_POOLS", ".", "-OUT_UNIT", "dB"});
  Record(state, "nomabrel/" + std::to_string(side), run, true);
  RemoveDir(dir);
}

// The CPU time of every worker too: on a loaded machine the wall time of all
// cores shows the cores the run got, the CPU time per sample what the split
// costs.
BENCHMARK(BM_Calibration)->ArgsProduct({{0, 1, 2}, {1, 0}})->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Cores)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quicklook)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationLanded)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuicklookLanded)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationPooled)->ArgsProduct({{0, 1, 2}, {1, 0}})->MeasureProcessCPUTime()->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CoresPooled)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuicklookPooled)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskCombination)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Footprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MappedFootprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MosaicFill)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NomabrelPages)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Oversampling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FftwAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrenvolaRun)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_NomabrelRun)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BrenvolaMemory)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelumbraMemory)->Arg(1024)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NomabrelMemory)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintMemory(const char* label, const std::string& larger, const std::string& smaller) {
  auto a = memory_mb.find(larger), b = memory_mb.find(smaller);
  if (a != memory_mb.end() && b != memory_mb.end() && b->second > 0)
    std::printf("%-60s %6.1f MB -> %6.1f MB, %5.2f\n", label, b->second, a->second, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::RatioReporter reporter;
  const char* sets[3] = {"ALOS, CSK", "SEN, QMA, RSAT", "ENV, ERS"};
  for (int set = 0; set < 3; ++set) {
    const std::string name = "BM_Calibration/" + std::to_string(set);
    reporter.AddRatio(std::string("calibration ") + sets[set] + ", all cores / one (goal >= 12 on 15)",
                      name + "/0/process_time/real_time", name + "/1/process_time/real_time", benchsupport::RatioReporter::RATE);
    reporter.AddRatio(std::string("calibration ") + sets[set] + ", CPU time one / all cores (goal 1)",
                      name + "/1/process_time/real_time", name + "/0/process_time/real_time", benchsupport::RatioReporter::CPU);
  }
  for (int set = 0; set < 3; ++set)
    reporter.AddRatio(std::string("calibration ") + sets[set] + ", one worker / the landed loop",
                      "BM_Calibration/" + std::to_string(set) + "/1/process_time/real_time",
                      "BM_CalibrationLanded/" + std::to_string(set) + "/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("reference: log10 alone, all cores / one", "BM_Cores/0/process_time/real_time",
                    "BM_Cores/1/process_time/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("reference: log10 alone, CPU time one / all cores", "BM_Cores/1/process_time/real_time",
                    "BM_Cores/0/process_time/real_time", benchsupport::RatioReporter::CPU);
  reporter.AddRatio("quicklook, all cores / one (goal >= 12 on 15)", "BM_Quicklook/0/process_time/real_time",
                    "BM_Quicklook/1/process_time/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("quicklook, CPU time one / all cores (goal 1)", "BM_Quicklook/1/process_time/real_time",
                    "BM_Quicklook/0/process_time/real_time", benchsupport::RatioReporter::CPU);
  reporter.AddRatio("quicklook, one worker / the landed loop", "BM_Quicklook/1/process_time/real_time",
                    "BM_QuicklookLanded/real_time", benchsupport::RatioReporter::RATE);
  for (int set = 0; set < 3; ++set) {
    const std::string name = "BM_CalibrationPooled/" + std::to_string(set);
    reporter.AddRatio(std::string("calibration ") + sets[set] + ", workers started once, all cores / one (goal >= 12 on 15)",
                      name + "/0/process_time/real_time", name + "/1/process_time/real_time", benchsupport::RatioReporter::RATE);
    reporter.AddRatio(std::string("calibration ") + sets[set] + ", workers started once, CPU time one / all cores (goal 1)",
                      name + "/1/process_time/real_time", name + "/0/process_time/real_time", benchsupport::RatioReporter::CPU);
  }
  reporter.AddRatio("reference: log10 alone, workers started once, all cores / one", "BM_CoresPooled/0/process_time/real_time",
                    "BM_CoresPooled/1/process_time/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("reference: log10 alone, workers started once, CPU time one / all cores",
                    "BM_CoresPooled/1/process_time/real_time", "BM_CoresPooled/0/process_time/real_time",
                    benchsupport::RatioReporter::CPU);
  reporter.AddRatio("quicklook, workers started once, all cores / one (goal >= 12 on 15)",
                    "BM_QuicklookPooled/0/process_time/real_time", "BM_QuicklookPooled/1/process_time/real_time",
                    benchsupport::RatioReporter::RATE);
  reporter.AddRatio("quicklook, workers started once, CPU time one / all cores (goal 1)",
                    "BM_QuicklookPooled/1/process_time/real_time", "BM_QuicklookPooled/0/process_time/real_time",
                    benchsupport::RatioReporter::CPU);
  reporter.AddRatio("mask combination / memcpy, bytes (goal >= 0.5)", "BM_MaskCombination/real_time",
                    "BM_Memcpy/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("footprint read and write / memcpy, bytes (goal >= 0.5)", "BM_Footprint/real_time",
                    "BM_Memcpy/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("footprint in place through the mapping / memcpy, bytes (goal >= 0.5)",
                    "BM_MappedFootprint/real_time", "BM_Memcpy/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("oversampling 20000 -> 25000 / FFTW alone (goal >= 0.7)", "BM_Oversampling/real_time",
                    "BM_FftwAlone/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("nomabrel whole run, all cores / one (goal >= 12 on 15)", "BM_NomabrelRun/0/iterations:1/manual_time",
                    "BM_NomabrelRun/1/iterations:1/manual_time", benchsupport::RatioReporter::RATE);
  for (int large = 0; large < 2; ++large) {
    const std::string pages = large ? "in large folios" : "in pages";
    const std::string one = "BM_NomabrelPages/1/" + std::to_string(large) + "/real_time";
    reporter.AddRatio("reference: nomabrel's output made fresh " + pages + ", all cores / one",
                      "BM_NomabrelPages/0/" + std::to_string(large) + "/real_time", one, benchsupport::RatioReporter::RATE);
    reporter.AddRatio("reference: nomabrel's output made fresh " + pages + " on one thread / its whole run on all cores (time)",
                      one, "BM_NomabrelRun/0/iterations:1/manual_time", benchsupport::RatioReporter::TIME);
  }
  reporter.AddRatio("brenvola whole run, all cores / one (goal >= 10 on 15)",
                    "BM_BrenvolaRun/0/iterations:1/manual_time", "BM_BrenvolaRun/1/iterations:1/manual_time",
                    benchsupport::RatioReporter::RATE);
  reporter.AddRatio("reference: a fresh mosaic of BrenvolaRun's filled in place, all cores / one",
                    "BM_MosaicFill/0/real_time", "BM_MosaicFill/1/real_time", benchsupport::RatioReporter::RATE);
  benchsupport::registerFmaUnits(reporter, static_cast<int>(get_parallel_count()));
  const int code = benchsupport::runBenchmarks(argc, argv, reporter);
  PrintMemory("brenvola peak RSS, 2 -> 8 bursts (goal 1)", "brenvola/8", "brenvola/2");
  PrintMemory("velumbra anonymous memory, 16 x the pixels", "velumbra/4096", "velumbra/1024");
  PrintMemory("nomabrel anonymous memory, 16 x the pixels", "nomabrel/2000", "nomabrel/500");
  return code;
}
