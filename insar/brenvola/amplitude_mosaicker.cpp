#include "insar/brenvola/amplitude_mosaicker.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/brenvola/mosaic_raster.h"
#include "insar/brenvola/range_oversampling.h"

namespace {

// Lines a worker takes at a time: a few milliseconds of transforms, and
// blocks of a few megabytes per worker at the widest bursts.
const int kChunkLines = 16;

// Rows of a block of lines x columns elements, the block made once.
template <class T>
std::vector<T*> BlockRows(std::vector<T>& block, int lines, int columns) {
  if (block.empty()) block.resize(static_cast<size_t>(lines) * static_cast<size_t>(columns));
  std::vector<T*> rows(static_cast<size_t>(lines));
  for (int r = 0; r < lines; ++r) rows[static_cast<size_t>(r)] = block.data() + static_cast<size_t>(r) * columns;
  return rows;
}

// The rows of a mapped image, lines 0 .. lines - 1.
template <class T>
std::vector<const T*> Rows(const MEM_MGR& image, int lines) {
  std::vector<const T*> rows(static_cast<size_t>(lines));
  for (int r = 0; r < lines; ++r) rows[static_cast<size_t>(r)] = reinterpret_cast<const T*>(image.LineStart(image.GetFirst().y + static_cast<unsigned long>(r)));
  return rows;
}

void CloseChecked(int& fd, const std::string& path) {
  if (fd < 0) return;
  const int result = close(fd);
  fd = -1;
  if (result != 0) {
    global_log.Message(ALARM, "Error: can not write content: %s", path.c_str());
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

}  // namespace

AMPLITUDE_MOSAICKER::AMPLITUDE_MOSAICKER(const std::string& amplitude_path, const std::string& mask_path, int width,
                                         int height, const std::vector<std::string>& rasters,
                                         const std::vector<std::string>& masks, const std::vector<int>& x0,
                                         const std::vector<int>& y0, const std::vector<int>& ns,
                                         const std::vector<int>& nl, const std::vector<float>& factors,
                                         bool average_overlap)
    : amplitude_path_(amplitude_path), mask_path_(mask_path), width_(width), height_(height),
      count_(static_cast<int>(rasters.size())), average_(average_overlap) {
  const size_t n = rasters.size();
  if (masks.size() != n || x0.size() != n || y0.size() != n || ns.size() != n || nl.size() != n ||
      factors.size() != n) {
    global_log.Message(ALARM, "Error: sizes of input arrays are inconsistent");
    throw ERROR_DATA();
  }
  rasters_ = rasters;
  masks_ = masks;
  x0_ = x0;
  y0_ = y0;
  ns_ = ns;
  nl_ = nl;
  factors_ = factors;
  oversample_.assign(n, false);
  w_.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const float f = factors[k];
    if (std::fabs(f - 1.0f) < 0.001f) {
      w_[k] = ns[k];
    } else {
      const float product = static_cast<float>(ns[k]) * f;
      w_[k] = static_cast<int>(static_cast<double>(std::ceil(product)) + 0.1);
      oversample_[k] = true;
    }
  }
}

AMPLITUDE_MOSAICKER::~AMPLITUDE_MOSAICKER() {
  if (amplitude_fd_ >= 0) close(amplitude_fd_);
  if (mask_fd_ >= 0) close(mask_fd_);
}

void AMPLITUDE_MOSAICKER::Run() {
  global_log.Message(INFO, "  - Create output files");
  CreateOutputFiles();
  global_log.Message(INFO, "  - Perform mosaicking");
  MosaickBursts();
  global_log.Message(INFO, "  - Close output files");
  CloseOutputFiles();
}

void AMPLITUDE_MOSAICKER::CreateOutputFiles() {
  amplitude_output_.reset(new PENDING_OUTPUT(amplitude_path_));
  mask_output_.reset(new PENDING_OUTPUT(mask_path_));
  amplitude_fd_ = CreateFloatSunRasterFile(amplitude_output_->Path(), width_, height_);
  mask_fd_ = CreateByteSunRasterFile(mask_output_->Path(), width_, height_);
}

void AMPLITUDE_MOSAICKER::CloseOutputFiles() {
  CloseChecked(amplitude_fd_, amplitude_path_);
  CloseChecked(mask_fd_, mask_path_);
  if (amplitude_output_) amplitude_output_->Commit();
  if (mask_output_) mask_output_->Commit();
}

// The blocks of a worker, kChunkLines rows of the widest burst each, kept
// from burst to burst; made by the worker that uses them.
struct WORKER_BLOCKS {
  std::vector<float> amplitude;
  std::vector<unsigned char> counts, oversampled_mask;
  std::vector<COMPLEX<short> > oversampled;
};

// One burst's lines, handed out kChunkLines at a time to its workers.
struct AMPLITUDE_MOSAICKER::BURST_WORK {
  int burst = 0;
  int widest = 0;                                // the columns of the blocks
  std::vector<WORKER_BLOCKS>* blocks = nullptr;  // by worker number
  const COMPLEX<short>* const* rows = nullptr;
  const unsigned char* const* mask_rows = nullptr;
  std::atomic<int> next{0};         // the first line not yet taken
  std::atomic<bool> failed{false};  // a worker failed: the others stop
};

struct MOSAIC_THREAD_ARG : THREAD_ARGUMENT {
  const AMPLITUDE_MOSAICKER* mosaicker = nullptr;
  AMPLITUDE_MOSAICKER::BURST_WORK* work = nullptr;
};

// A persistent worker: one burst a job. A failure stops the burst's other
// workers at their next chunk and reaches the calling thread as thrown.
struct MOSAIC_WORKER {
  static void Run(MOSAIC_THREAD_ARG* arg) {
    ServeJobs(arg, [](MOSAIC_THREAD_ARG& job) {
      try {
        job.mosaicker->MosaickLines(*job.work, (*job.work->blocks)[static_cast<size_t>(job.thread_number)]);
      } catch (...) {
        job.work->failed = true;
        throw;
      }
    });
  }
};

void AMPLITUDE_MOSAICKER::MosaickLines(BURST_WORK& work, WORKER_BLOCKS& blocks) const {
  const size_t b = static_cast<size_t>(work.burst);
  const int lines = nl_[b], columns = w_[b];
  std::vector<float*> amplitude = BlockRows(blocks.amplitude, kChunkLines, work.widest);
  std::vector<unsigned char*> counts = BlockRows(blocks.counts, kChunkLines, work.widest);
  std::vector<COMPLEX<short>*> oversampled;
  std::vector<unsigned char*> oversampled_mask;
  std::unique_ptr<RANGE_OVERSAMPLER> oversampler;
  if (oversample_[b]) {
    oversampled = BlockRows(blocks.oversampled, kChunkLines, work.widest);
    oversampled_mask = BlockRows(blocks.oversampled_mask, kChunkLines, work.widest);
    oversampler.reset(new RANGE_OVERSAMPLER(ns_[b], factors_[b], columns));
  }
  const char* amplitude_file = amplitude_output_->Path();
  const char* mask_file = mask_output_->Path();
  for (;;) {
    const int first = work.next.fetch_add(kChunkLines);
    if (first >= lines || work.failed) return;
    const int count = std::min(kChunkLines, lines - first);
    const COMPLEX<short>* const* source = work.rows + first;
    const unsigned char* const* source_mask = work.mask_rows + first;
    if (oversampler) {
      oversampler->Run(source, source_mask, count, oversampled.data(), oversampled_mask.data());
      source = oversampled.data();
      source_mask = oversampled_mask.data();
    }
    const long y0 = static_cast<long>(y0_[b]) + first, x0 = x0_[b];
    ReadFootprint(amplitude_fd_, amplitude_file, width_, height_, 4, y0, count, x0, columns,
                  reinterpret_cast<unsigned char* const*>(amplitude.data()));
    ReadFootprint(mask_fd_, mask_file, width_, height_, 1, y0, count, x0, columns, counts.data());
    Combine(source, source_mask, amplitude.data(), counts.data(), count, columns);
    WriteFootprint(amplitude_fd_, amplitude_file, width_, height_, 4, y0, count, x0, columns,
                   reinterpret_cast<unsigned char* const*>(amplitude.data()));
    WriteFootprint(mask_fd_, mask_file, width_, height_, 1, y0, count, x0, columns, counts.data());
  }
}

void AMPLITUDE_MOSAICKER::MosaickBursts() {
  int widest = 0;
  for (int k = 0; k < count_; ++k) widest = std::max(widest, w_[static_cast<size_t>(k)]);
  const int workers = static_cast<int>(std::max(1L, get_parallel_count()));
  std::vector<WORKER_BLOCKS> blocks(static_cast<size_t>(workers));
  // Started once for every burst: no threads made and stacks unmapped per
  // burst.
  THREADS<MOSAIC_THREAD_ARG> pool(&MOSAIC_WORKER::Run, URANGE<unsigned int>(0, static_cast<unsigned int>(workers)),
                                  MOSAIC_THREAD_ARG(), workers, true);
  pool.StartPersistent();
  for (int k = 0; k < count_; ++k) {
    const size_t b = static_cast<size_t>(k);
    global_log.Message(INFO, "    burst %3i / %i", k, count_);
    const int lines = nl_[b], columns = w_[b];
    MEM_MGR burst, burst_mask;
    burst.MapSunRasterFile<8>(rasters_[b].c_str(), 0);
    burst_mask.MapSunRasterFile<1>(masks_[b].c_str(), 0);
    std::vector<const COMPLEX<short>*> burst_rows = Rows<COMPLEX<short> >(burst, lines);
    std::vector<const unsigned char*> mask_rows = Rows<unsigned char>(burst_mask, lines);
    if (oversample_[b]) {
      CheckRangeOversampling(ns_[b], lines, factors_[b], columns);
      // The plans of the burst's lengths are made here, before the workers
      // look for them.
      RANGE_OVERSAMPLER plans(ns_[b], factors_[b], columns);
    }
    // The steps of the burst, told before its lines go to the workers,
    // which do them a chunk at a time.
    global_log.Message(TRACE, "    Read slave amplitude");
    global_log.Message(TRACE, "    Read mask");
    global_log.Message(TRACE, "    Mosaick block");
    global_log.Message(TRACE, "    Write amplitude");
    global_log.Message(TRACE, "    Write mask");
    if (lines <= 0) continue;
    BURST_WORK work;
    work.burst = k;
    work.widest = widest;
    work.blocks = &blocks;
    work.rows = burst_rows.data();
    work.mask_rows = mask_rows.data();
    const int active = std::min(workers, (lines + kChunkLines - 1) / kChunkLines);
    for (int i = 0; i < active; ++i) {
      pool.GetArgument(i).mosaicker = this;
      pool.GetArgument(i).work = &work;
    }
    pool.RunJobs(0, active);
  }
  pool.Stop();
}

void AMPLITUDE_MOSAICKER::Combine(const COMPLEX<short>* const* source, const unsigned char* const* source_mask,
                                  float* const* amplitude, unsigned char* const* counts, int lines, int columns) const {
  for (int r = 0; r < lines; ++r) {
    const COMPLEX<short>* s = source[r];
    const unsigned char* m = source_mask[r];
    float* a = amplitude[r];
    unsigned char* n = counts[r];
    for (int j = 0; j < columns; ++j) {
      if (m[j] != 1) continue;
      const float re = static_cast<float>(s[j].re), im = static_cast<float>(s[j].im);
      const float power = re * re + im * im;
      if (average_) {
        const double previous = static_cast<double>(a[j] * a[j]) * n[j];
        a[j] = static_cast<float>(std::sqrt((previous + power) / (n[j] + 1.0)));
        n[j] = static_cast<unsigned char>(n[j] + 1);
      } else {
        a[j] = std::sqrt(power);
        n[j] = 1;
      }
    }
  }
}
