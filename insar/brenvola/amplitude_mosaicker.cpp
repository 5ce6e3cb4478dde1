#include "insar/brenvola/amplitude_mosaicker.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/brenvola/mosaic_raster.h"
#include "insar/brenvola/range_oversampling.h"

namespace {

// Grid lines a worker takes at a time: a few milliseconds of transforms,
// and windows of about a megabyte at scene widths. The last bands are
// shorter, down to kLastBandLines, so that the workers end close together.
const int kBandLines = 16, kLastBandLines = 4;

// The lines of a burst raster or mask as its mapping found them: the file
// offset of line 0 and the bytes from one line to the next.
struct LINE_LAYOUT {
  off_t first = 0;
  size_t stride = 0;
};

LINE_LAYOUT LayoutOf(const MEM_MGR& image, size_t pixel_bytes) {
  LINE_LAYOUT layout;
  layout.first = static_cast<off_t>(image.LineStart(image.GetFirst().y) -
                                    static_cast<const unsigned char*>(image.GetFileStart()));
  layout.stride = static_cast<size_t>(image.GetWidth()) * pixel_bytes;
  return layout;
}

// Lines first .. first + count - 1 of a burst file into block, stride bytes
// apart as in the file.
void ReadLines(const std::string& path, const LINE_LAYOUT& layout, int first, int count, unsigned char* block) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const size_t bytes = layout.stride * static_cast<size_t>(count);
  const bool read = fd >= 0 &&
      ReadFullyAt(fd, block, bytes, layout.first + static_cast<off_t>(layout.stride) * first) == bytes;
  if (fd >= 0) close(fd);
  if (!read) {
    global_log.Message(ALARM, "Error : amount of read data read smaller than requested : %s", path.c_str());
    throw ERROR_CAN_NOT_READ_FILE();
  }
}

// One line of the combination: count samples of a burst line onto count
// pixels of both mosaics. Four samples at a time where all four are valid
// and, averaging, new at their pixels (the common case): the mean of one
// power is the power, and the float of the double square root of a float
// is the float square root, so those pixels get sqrtf of their power, as
// the double formula gives them. The others take the formula one by one.
void CombineOne(const COMPLEX<short>& s, unsigned char m, float& a, unsigned char& n, bool average) {
  if (m != 1) return;
  const float re = static_cast<float>(s.re), im = static_cast<float>(s.im);
  const float power = re * re + im * im;
  if (average) {
    const double previous = static_cast<double>(a * a) * n;
    a = static_cast<float>(std::sqrt((previous + power) / (n + 1.0)));
    n = static_cast<unsigned char>(n + 1);
  } else {
    a = std::sqrt(power);
    n = 1;
  }
}

void CombineLine(const COMPLEX<short>* s, const unsigned char* m, float* a, unsigned char* n, long count,
                 bool average) {
  long j = 0;
#if defined(__SSE2__)
  for (; j + 4 <= count; j += 4) {
    std::uint32_t valid, counts;
    std::memcpy(&valid, m + j, 4);
    std::memcpy(&counts, n + j, 4);
    if (valid != 0x01010101u || (average && counts != 0)) {
      for (long i = j; i < j + 4; ++i) CombineOne(s[i], m[i], a[i], n[i], average);
      continue;
    }
    const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    const __m128 re = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(parts, 16), 16));
    const __m128 im = _mm_cvtepi32_ps(_mm_srai_epi32(parts, 16));
    _mm_storeu_ps(a + j, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    const std::uint32_t ones = 0x01010101u;  // a first count, or the replacing 1
    std::memcpy(n + j, &ones, 4);
  }
#endif
  for (; j < count; ++j) CombineOne(s[j], m[j], a[j], n[j], average);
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

void AMPLITUDE_MOSAICKER::Run(const std::function<void()>& begin_commit) {
  global_log.Message(INFO, "  - Create output files");
  CreateOutputFiles();
  global_log.Message(INFO, "  - Perform mosaicking");
  MosaickBursts();
  global_log.Message(INFO, "  - Close output files");
  CloseOutputFiles(begin_commit);
}

void AMPLITUDE_MOSAICKER::CreateOutputFiles() {
  amplitude_output_.reset(new PENDING_OUTPUT(amplitude_path_));
  mask_output_.reset(new PENDING_OUTPUT(mask_path_));
  amplitude_fd_ = CreateFloatSunRasterFile(amplitude_output_->Path(), width_, height_);
  mask_fd_ = CreateByteSunRasterFile(mask_output_->Path(), width_, height_);
}

void AMPLITUDE_MOSAICKER::CloseOutputFiles(const std::function<void()>& begin_commit) {
  CloseChecked(amplitude_fd_, amplitude_path_);
  CloseChecked(mask_fd_, mask_path_);
  if (begin_commit) begin_commit();
  if (amplitude_output_) amplitude_output_->Commit();
  if (mask_output_) mask_output_->Commit();
}

// The blocks of a worker: the burst lines of a band as read, their
// oversampled form (bytes as the reads and the oversampler leave them, not
// cleared), their row tables and an oversampler per burst shape. All are
// laid out by the calling thread in one mapping of fresh pages before any
// worker starts, which touches only its own: an allocation that maps memory
// takes the process's mapping lock for writing, and would stall the
// others' population of the mosaic pages (a read of that lock).
struct WORKER_BLOCKS {
  unsigned char* raster = nullptr;
  unsigned char* mask = nullptr;
  std::vector<const COMPLEX<short>*> rows;
  std::vector<const unsigned char*> mask_rows;
  std::vector<COMPLEX<short>*> oversampled_rows;
  std::vector<unsigned char*> oversampled_mask_rows;
  std::vector<std::unique_ptr<RANGE_OVERSAMPLER> > oversamplers;  // by shape
};

// The bands of the grid, taken one at a time by the workers.
struct AMPLITUDE_MOSAICKER::BAND_WORK {
  std::vector<LINE_LAYOUT> rasters, masks;  // by burst
  std::vector<int> shape;                   // by burst: its oversampler, -1 for none
  std::vector<std::unique_ptr<RANGE_OVERSAMPLER> > shapes;  // the plans and columns of each
  std::vector<int> shape_burst;               // a burst of each shape
  size_t raster_stride = 0, mask_stride = 0;  // the widest lines of any burst
  int widest = 0;                             // the widest oversampled burst
  MOSAIC_MAPPING* amplitude = nullptr;
  MOSAIC_MAPPING* mask = nullptr;
  int bands = 0;
  std::vector<int> band_first;      // by band, and the grid's height after the last
  std::atomic<int> next{0};         // the first band not yet taken
  std::atomic<bool> failed{false};  // a worker failed: the others stop
};

namespace {

// Fresh pages of the process, unmapped with the object.
class PAGES {
public:
  explicit PAGES(size_t bytes) : bytes_(bytes) {
    void* start = bytes == 0 ? nullptr : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    start_ = static_cast<unsigned char*>(start);
  }
  ~PAGES() {
    if (start_ != nullptr) munmap(start_, bytes_);
  }
  PAGES(const PAGES&) = delete;
  PAGES& operator=(const PAGES&) = delete;
  unsigned char* Start() const { return start_; }

private:
  size_t bytes_;
  unsigned char* start_ = nullptr;
};

size_t PageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t Rounded(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A worker's stack, with a page below it that faults. What a worker calls
// (reads, transforms, a logged and thrown failure) takes a few pages of it,
// in the sanitizer build as well.
const size_t kStackBytes = 1u << 20;

}  // namespace

// The workers of a run: the calling thread is worker 0 and starts the
// others on stacks laid out beforehand, so that no thread maps memory, then
// takes bands with them until none is left. (Started by one another, the
// workers would wait for each other's turns on a busy machine.) A failure
// stops the others at their next band; Run joins them all and throws the
// failure of the lowest-numbered worker that failed, as it was thrown, or
// that of a thread that could not be started.
class MOSAIC_CREW {
public:
  MOSAIC_CREW(const AMPLITUDE_MOSAICKER& mosaicker, AMPLITUDE_MOSAICKER::BAND_WORK& work, int workers,
              std::vector<WORKER_BLOCKS>& blocks)
      : mosaicker_(mosaicker), work_(work), members_(static_cast<size_t>(workers)),
        stacks_(static_cast<size_t>(workers - 1) * (kStackBytes + PageBytes())) {
    for (size_t i = 0; i < members_.size(); ++i) {
      members_[i].crew = this, members_[i].blocks = &blocks[i];
      if (i > 0) {
        // Where the guard can not be made (the process at its limit of
        // mappings), the thread takes a stack of the C library's, which has
        // one, rather than one that would overrun into its neighbour's.
        unsigned char* guard = stacks_.Start() + (i - 1) * (kStackBytes + PageBytes());
        if (mprotect(guard, PageBytes(), PROT_NONE) == 0) members_[i].stack = guard + PageBytes();
      }
    }
  }
  ~MOSAIC_CREW() { Join(); }
  MOSAIC_CREW(const MOSAIC_CREW&) = delete;
  MOSAIC_CREW& operator=(const MOSAIC_CREW&) = delete;

  void Run() {
    int error = 0;
    for (size_t i = 1; i < members_.size() && error == 0; ++i) {
      MEMBER& m = members_[i];
      if (m.stack == nullptr) {
        error = pthread_create(&m.thread, nullptr, &MOSAIC_CREW::Start, &m);
      } else {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, m.stack, kStackBytes);
        error = pthread_create(&m.thread, &attributes, &MOSAIC_CREW::Start, &m);
        pthread_attr_destroy(&attributes);
      }
      m.started = error == 0;
    }
    if (error != 0) work_.failed = true;
    Serve(members_[0]);
    Join();
    if (error != 0) threads_detail::ThreadCreationFailed(error);
    for (MEMBER& m : members_)
      if (m.failure) std::rethrow_exception(m.failure);
  }

private:
  struct MEMBER {
    MOSAIC_CREW* crew = nullptr;
    unsigned char* stack = nullptr;
    pthread_t thread{};
    bool started = false;
    WORKER_BLOCKS* blocks = nullptr;
    std::exception_ptr failure;
  };

  static void* Start(void* member) {
    MEMBER& m = *static_cast<MEMBER*>(member);
    m.crew->Serve(m);
    return nullptr;
  }

  void Serve(MEMBER& m) {
    try {
      mosaicker_.MosaickBands(work_, *m.blocks);
    } catch (...) {
      m.failure = std::current_exception();
      work_.failed = true;
    }
  }

  void Join() {
    for (MEMBER& m : members_)
      if (m.started) {
        pthread_join(m.thread, nullptr);
        m.started = false;
      }
  }

  const AMPLITUDE_MOSAICKER& mosaicker_;
  AMPLITUDE_MOSAICKER::BAND_WORK& work_;
  std::vector<MEMBER> members_;
  PAGES stacks_;
};

// Whether any burst has lines and columns on grid lines [first, last).
bool AMPLITUDE_MOSAICKER::Covered(int first, int last) const {
  for (int k = 0; k < count_; ++k) {
    const size_t b = static_cast<size_t>(k);
    if (y0_[b] < last && y0_[b] + nl_[b] > first && x0_[b] < width_ && x0_[b] + w_[b] > 0) return true;
  }
  return false;
}

// Lays out the blocks of a worker on memory (fresh pages) and returns the
// bytes they take; with no memory only counts them.
size_t AMPLITUDE_MOSAICKER::MakeBlocks(const BAND_WORK& work, WORKER_BLOCKS& own, unsigned char* memory) const {
  size_t used = 0;
  auto take = [&](size_t bytes) {
    unsigned char* at = memory == nullptr ? nullptr : memory + used;
    used += Rounded(bytes, 64);
    return at;
  };
  own.raster = take(work.raster_stride * kBandLines);
  own.mask = take(work.mask_stride * kBandLines);
  const size_t columns = static_cast<size_t>(work.widest);
  unsigned char* oversampled = take(sizeof(COMPLEX<short>) * columns * kBandLines);
  unsigned char* oversampled_mask = take(columns * kBandLines);
  std::vector<unsigned char*> buffers;
  for (const std::unique_ptr<RANGE_OVERSAMPLER>& shape : work.shapes) buffers.push_back(take(shape->BufferBytes()));
  if (memory == nullptr) return used;
  own.rows.resize(kBandLines);
  own.mask_rows.resize(kBandLines);
  if (!work.shapes.empty())
    for (int r = 0; r < kBandLines; ++r) {
      own.oversampled_rows.push_back(reinterpret_cast<COMPLEX<short>*>(oversampled) + columns * r);
      own.oversampled_mask_rows.push_back(oversampled_mask + columns * r);
    }
  for (size_t s = 0; s < work.shapes.size(); ++s)
    own.oversamplers.emplace_back(new RANGE_OVERSAMPLER(*work.shapes[s], buffers[s]));
  return used;
}

void AMPLITUDE_MOSAICKER::MosaickBands(BAND_WORK& work, WORKER_BLOCKS& blocks) const {
  std::vector<const COMPLEX<short>*>& rows = blocks.rows;
  std::vector<const unsigned char*>& mask_rows = blocks.mask_rows;
  std::vector<COMPLEX<short>*>& oversampled = blocks.oversampled_rows;
  std::vector<unsigned char*>& oversampled_mask = blocks.oversampled_mask_rows;
  for (;;) {
    const int band = work.next.fetch_add(1);
    if (band >= work.bands || work.failed) return;
    const int first = work.band_first[static_cast<size_t>(band)];
    const int last = work.band_first[static_cast<size_t>(band) + 1];
    if (!Covered(first, last)) continue;  // left as the file's zeros
    CheckMosaicHeader(amplitude_fd_, amplitude_output_->Path(), width_, height_);
    CheckMosaicHeader(mask_fd_, mask_output_->Path(), width_, height_);
    work.amplitude->Populate(first, last);
    work.mask->Populate(first, last);
    for (int k = 0; k < count_; ++k) {
      const size_t b = static_cast<size_t>(k);
      const int from = std::max(first, y0_[b]), to = std::min(last, y0_[b] + nl_[b]);
      const long x0 = x0_[b], skip = x0 < 0 ? -x0 : 0;
      const long columns = std::min(x0 + w_[b], static_cast<long>(width_)) - std::max(x0, 0L);
      if (from >= to || columns <= 0) continue;
      const int line = from - y0_[b], lines = to - from;
      const LINE_LAYOUT& raster = work.rasters[b];
      const LINE_LAYOUT& mask = work.masks[b];
      ReadLines(rasters_[b], raster, line, lines, blocks.raster);
      ReadLines(masks_[b], mask, line, lines, blocks.mask);
      for (int r = 0; r < lines; ++r) {
        rows[static_cast<size_t>(r)] =
            reinterpret_cast<const COMPLEX<short>*>(blocks.raster + raster.stride * static_cast<size_t>(r));
        mask_rows[static_cast<size_t>(r)] = blocks.mask + mask.stride * static_cast<size_t>(r);
      }
      const COMPLEX<short>* const* source = rows.data();
      const unsigned char* const* source_mask = mask_rows.data();
      if (work.shape[b] >= 0) {
        RANGE_OVERSAMPLER* oversampler = blocks.oversamplers[static_cast<size_t>(work.shape[b])].get();
        oversampler->Run(source, source_mask, lines, oversampled.data(), oversampled_mask.data());
        source = oversampled.data();
        source_mask = oversampled_mask.data();
      }
      for (int r = 0; r < lines; ++r) {
        float* a = reinterpret_cast<float*>(work.amplitude->Line(from + r)) + x0 + skip;
        unsigned char* n = work.mask->Line(from + r) + x0 + skip;
        CombineLine(source[r] + skip, source_mask[r] + skip, a, n, columns, average_);
      }
    }
    work.amplitude->Release(first, last);
    work.mask->Release(first, last);
  }
}

void AMPLITUDE_MOSAICKER::MosaickBursts() {
  const int workers = static_cast<int>(std::max(1L, get_parallel_count()));
  BAND_WORK work;
  work.rasters.resize(static_cast<size_t>(count_));
  work.masks.resize(static_cast<size_t>(count_));
  work.shape.assign(static_cast<size_t>(count_), -1);
  std::vector<int>& shape_burst = work.shape_burst;
  for (int k = 0; k < count_; ++k) {
    const size_t b = static_cast<size_t>(k);
    global_log.Message(INFO, "    burst %3i / %i", k, count_);
    const int lines = nl_[b], columns = w_[b];
    {
      MEM_MGR burst, burst_mask;
      burst.MapSunRasterFile<8>(rasters_[b].c_str(), 0);
      burst_mask.MapSunRasterFile<1>(masks_[b].c_str(), 0);
      work.rasters[b] = LayoutOf(burst, sizeof(COMPLEX<short>));
      work.masks[b] = LayoutOf(burst_mask, 1);
      if (oversample_[b]) {
        CheckRangeOversampling(ns_[b], lines, factors_[b], columns);
        for (size_t s = 0; s < shape_burst.size() && work.shape[b] < 0; ++s) {
          const size_t o = static_cast<size_t>(shape_burst[s]);
          if (ns_[o] == ns_[b] && factors_[o] == factors_[b] && w_[o] == w_[b]) work.shape[b] = static_cast<int>(s);
        }
        if (work.shape[b] < 0) {
          // The plans of a new shape's lengths are made here, before the
          // workers look for them.
          work.shapes.emplace_back(new RANGE_OVERSAMPLER(ns_[b], factors_[b], columns));
          work.shape[b] = static_cast<int>(shape_burst.size());
          shape_burst.push_back(k);
        }
        work.widest = std::max(work.widest, columns);
      }
      // The steps of the burst, told before its lines go to the workers,
      // which do them a band at a time.
      global_log.Message(TRACE, "    Read slave amplitude");
      global_log.Message(TRACE, "    Read mask");
      global_log.Message(TRACE, "    Mosaick block");
      global_log.Message(TRACE, "    Write amplitude");
      global_log.Message(TRACE, "    Write mask");
    }
    if (lines <= 0) continue;
    work.raster_stride = std::max(work.raster_stride, work.rasters[b].stride);
    work.mask_stride = std::max(work.mask_stride, work.masks[b].stride);
  }
  // Bands of kBandLines while the lines left give every worker two more,
  // then of a share of what is left.
  for (int first = 0; first < height_;) {
    work.band_first.push_back(first);
    const int left = height_ - first;
    first += std::min(left, std::max(kLastBandLines, std::min(kBandLines, left / (2 * workers))));
  }
  work.bands = static_cast<int>(work.band_first.size());
  work.band_first.push_back(height_);
  if (count_ == 0 || work.bands == 0 || width_ == 0) return;
  MOSAIC_MAPPING amplitude(amplitude_fd_, amplitude_output_->Path(),
                           CheckMosaicHeader(amplitude_fd_, amplitude_output_->Path(), width_, height_),
                           4 * static_cast<size_t>(width_), height_);
  MOSAIC_MAPPING mask(mask_fd_, mask_output_->Path(),
                      CheckMosaicHeader(mask_fd_, mask_output_->Path(), width_, height_),
                      static_cast<size_t>(width_), height_);
  for (int band = 0; band < work.bands; ++band) {
    const int first = work.band_first[static_cast<size_t>(band)];
    const int last = work.band_first[static_cast<size_t>(band) + 1];
    if (!Covered(first, last)) continue;
    amplitude.Expect(first, last);
    mask.Expect(first, last);
  }
  work.amplitude = &amplitude;
  work.mask = &mask;
  const int active = std::min(workers, work.bands);
  std::vector<WORKER_BLOCKS> blocks(static_cast<size_t>(active));
  const size_t share = Rounded(MakeBlocks(work, blocks[0], nullptr), PageBytes());
  const PAGES memory(share * static_cast<size_t>(active));
  for (int i = 0; i < active; ++i) MakeBlocks(work, blocks[static_cast<size_t>(i)], memory.Start() + share * static_cast<size_t>(i));
  MOSAIC_CREW(*this, work, active, blocks).Run();
}
