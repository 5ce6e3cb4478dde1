/*
 * Reads overlapping blocks of an image into the calculation type and writes processed blocks back
 * with their overlaps blended. Init checks the sizes, lays out blocks and sub-blocks and creates
 * the output file, so it precedes GetBlock, PutBlock and PutBlockRows. A put block is cut into 3 x
 * 3 sub-blocks; each collects contributions until its cover count is reached, then is converted in
 * bands by kept workers and written by one background thread. An error of that thread is kept
 * until the next Flush throws it, so a caller of PutBlockRows has to end with Flush.
 */
#include "insar/tirvanel/block_mgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "insar/calbrune/byte_swap.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/weighting.h"

namespace tirvanel {

namespace {

// Filled by position: an entry dropped or moved would shift the levels and texts after it. The
// nullptr holds the place of a line that has no text here.
const FILE_FORMAT_TEXTS kFileFormatTexts = {
    PARAMETER,
    PARAMETER,
    "* Initialize file type Description",
    "1. File opening",
    "2. Get the magic number as if it was SRF (Only System Endian Handled)",
    "   - srf number read   : %d (srf magic number is %d )",
    "3. Get the magic number as if it was KAVOR (Both Endians Handled)",
    "   - kavor number read : %d  (swapped version is %d, kavor magic number is %d)",
    "4. Search the data type",
    "   - file recognized as SUN_RASTER_FORMAT",
    "   - srf type of value : %d ",
    "   - file recognized as KAVOR_FORMAT",
    "   - kavor format : version %d (for version 2: exponent length %d, mantissa length %d )",
    nullptr,
    "5. Close file",
    ALARM,
    "Cannot open file to evaluate format in InitializeFileDescription",
    "Cannot open file to evaluate format in InitializeFileDescription",
    "Cannot distinguish whether the input is SUN RASTER FORMAT or KAVOR format. InitializeFileDescription.",
    "Cannot distinguish whether the input is SUN RASTER FORMAT or KAVOR format. InitializeFileDescription.",
};

// Assembled byte by byte, so the result depends neither on the host's byte order nor on alignment:
// 00 00 02 00 gives 512. The casts come before the shifts because a byte promoted to int could
// overflow at 24 bits.
std::uint32_t BigEndian(const unsigned char* b) {
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// A FILE closed with its owner.
class OPEN_FILE {
public:
  OPEN_FILE(const char* path, const char* mode) : file_(std::fopen(path, mode)) {}
  ~OPEN_FILE() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // Two owners of one FILE would close it twice, so copying is ruled out.
  OPEN_FILE(const OPEN_FILE&) = delete;
  OPEN_FILE& operator=(const OPEN_FILE&) = delete;
  FILE* get() const { return file_; }
  // fclose's result: a write the buffer still held may fail here.
  bool Close() {
    // file_ is cleared before the close, so the destructor does not close the stream again
    // whatever fclose returns. The file must be open when this is called.
    FILE* f = file_;
    file_ = nullptr;
    return std::fclose(f) == 0;
  }

private:
  FILE* file_;
};

// Set on GetBlock's read workers: a failure's ALARM is kept here for the
// calling thread, which logs the first alone (workers racing to the same
// missing lines would each log it).
thread_local std::string* t_kept_alarm = nullptr;

// Reports the text, then throws an E. While t_kept_alarm is set on the thread, the text is stored
// there for whoever collects the failure; otherwise it is logged at once. The text is passed
// through "%s", so a percent sign in it is not taken as a format.
template <class E>
[[noreturn]] void Fail(const char* text) {
  if (t_kept_alarm != nullptr)
    *t_kept_alarm = text;
  else
    global_log.Message(ALARM, "%s", text);
  throw E();
}

template <class T>
T Zero() {
  return T();
}
// Built from zero bits, so the value does not depend on what FLOAT_2's default constructor leaves.
template <>
COMPLEX<FLOAT_2> Zero<COMPLEX<FLOAT_2> >() {
  return COMPLEX<FLOAT_2>(FLOAT_2::FromBits(0), FLOAT_2::FromBits(0));
}

// a where c holds, else b, without a branch.
std::uint32_t Pick(bool c, std::uint32_t a, std::uint32_t b) {
  // True gives 0 - 1 = 0xffffffff, which lets all of a through; false gives 0, which lets all of b
  // through.
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(c);
  return (a & mask) | (b & ~mask);
}

// The encoders, inlined into the conversions of whole lines below.
inline std::uint16_t HalfOf(float v) {
  // Copied with memcpy because reading a float through an integer pointer would break the aliasing
  // rules. The sign then moves from bit 31 to bit 15, and the magnitude alone is compared and
  // shifted.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  // Exponent and ten mantissa bits, the next bit added (a carry raises the
  // exponent); rebased by 112 exponent steps unless that leaves it below 1.
  const std::uint32_t rounded = (magnitude >> 13) + ((magnitude >> 12) & 1u);
  // For 1.0 the magnitude 0x3f800000 shifts to 0x1fc00, and taking off 112 << 10 = 0x1c000 leaves
  // 0x3c00, the half 1.0. Results below the smallest normal half become plain 0 with the sign
  // dropped, so there are no subnormal halves.
  std::uint32_t h = rounded < (113u << 10) ? 0u : sign | (rounded - (112u << 10));
  // Beyond +-65504 (0x477fe000), infinities included; NaNs.
  h = magnitude > 0x477fe000u ? sign | 0x7bffu : h;
  // Has to follow the clamp to 65504: a NaN's magnitude lies above that limit too and would
  // otherwise come out as an ordinary number.
  h = magnitude > 0x7f800000u ? sign | 0x7fffu : h;
  return static_cast<std::uint16_t>(h);
}

inline short ShortOf(float v) {
  // By bits and masks alone up to the one addition, so that a NaN trips no
  // compare trap (it saturates positive) and a line of samples stays in
  // vector registers: beyond +-32768 the value is clamped to it, then
  // rounded half away from zero (exact in double) and truncated.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  // 0x47000000 is 32768.0. Infinities are clamped here along with large finite values, the sign
  // being kept.
  bits = Pick(magnitude > 0x47000000u, (bits & 0x80000000u) | 0x47000000u, bits);
  // magnitude still belongs to the original value, so a NaN is recognised after the clamp. In the
  // other order the clamp would overwrite the 32767 again.
  bits = Pick(magnitude > 0x7f800000u, 0x46fffe00u, bits);  // 32767
  // One half with the sign of the clamped value: 2.5 becomes 3.0 and -2.5 becomes -3.0, which the
  // truncating cast turns into 3 and -3.
  const std::uint32_t half_bits = 0x3f000000u | (bits & 0x80000000u);
  float w, half;
  std::memcpy(&w, &bits, sizeof w);
  std::memcpy(&half, &half_bits, sizeof half);
  const int r = static_cast<int>(static_cast<double>(w) + static_cast<double>(half));
  // At the upper end 32768.5 truncates to 32768, one more than a short holds, and is lowered to
  // 32767. At the lower end -32768.5 truncates to -32768, which fits.
  return static_cast<short>(r - (r > 32767 ? 1 : 0));
}

// The conversions of a run of n samples, written as plain loops over whole
// lines so that the compiler can keep them in vector registers: the
// encoders work on bits and selects alone.
void ConvertRun(const COMPLEX<short>* s, COMPLEX<float>* d, int n) {
  // A float holds any 16-bit integer exactly, so this direction needs no rounding.
  for (int k = 0; k < n; ++k) {
    d[k].re = s[k].re;
    d[k].im = s[k].im;
  }
}
void ConvertRun(const COMPLEX<FLOAT_2>* s, COMPLEX<float>* d, int n) {
  // The complex samples are walked as 2 n plain numbers, real and imaginary part in turn. This
  // relies on both complex types being just these two members without padding; the two encoders'
  // loops below do the same.
  const std::uint16_t* h = reinterpret_cast<const std::uint16_t*>(s);
  float* f = reinterpret_cast<float*>(d);
  for (int k = 0; k < 2 * n; ++k) f[k] = FLOAT_2::Widen(h[k]);
}
void ConvertRun(const COMPLEX<float>* s, COMPLEX<short>* d, int n) {
  const float* f = reinterpret_cast<const float*>(s);
  short* o = reinterpret_cast<short*>(d);
  for (int k = 0; k < 2 * n; ++k) o[k] = ShortOf(f[k]);
}
void ConvertRun(const COMPLEX<float>* s, COMPLEX<FLOAT_2>* d, int n) {
  const float* f = reinterpret_cast<const float*>(s);
  std::uint16_t* o = reinterpret_cast<std::uint16_t*>(d);
  for (int k = 0; k < 2 * n; ++k) o[k] = HalfOf(f[k]);
}

// The two rectangles and the line arrays they index. The inherited range counts lines from the top
// of the blocks, not rows of the arrays. All pointers are borrowed, so blocks and lines have to
// outlive the run.
template <class TSRC, class TDST>
struct MT_ARG_MapBlockToBlock : THREAD_ARGUMENT {
  const CBlock<TSRC>* src_block = nullptr;
  TSRC* const* src_lines = nullptr;
  int src_width = 0;
  int src_height = 0;
  const CBlock<TDST>* dst_block = nullptr;
  TDST** dst_lines = nullptr;
  int mapping_option = 0;
};

// Converts the lines in range from the source rectangle to the same lines of the target rectangle.
// Source positions outside the src_width x src_height array give zeros, so a block may overhang
// its data. A line writes only its own target row, so workers with disjoint ranges need no lock.
template <class TSRC, class TDST>
void MapWorker(MT_ARG_MapBlockToBlock<TSRC, TDST>* arg) {
  const unsigned int f = arg->range.first, n = arg->range.size;
  global_log.Message(TRACE, "   - Thread %d, start = %u, end = %u", arg->thread_number, f, f + n - 1);
  const CBlock<TSRC>& s = *arg->src_block;
  const CBlock<TDST>& d = *arg->dst_block;
  const TDST zero = Zero<TDST>();
  for (unsigned int k = f; k < f + n; ++k) {
    const int i = s.first_row + static_cast<int>(k);
    TDST* out = arg->dst_lines[d.first_row + static_cast<int>(k)];
    if (i < 0 || i >= arg->src_height) {
      for (int x = 0; x < d.first_col + d.cols; ++x) out[x] = zero;
      continue;
    }
    // Source columns j0 .. j1 - 1 lie in the matrix, the rest give zeros.
    const int j0 = std::max(s.first_col, 0), j1 = std::min(s.first_col + s.cols, arg->src_width);
    // Source column j lands in target column shift + j. A source block of 5 columns starting at -2
    // and a target starting at 0 give shift 2, j0 = 0 and j1 = 3: target columns 0 and 1 become
    // zero, 2 to 4 are converted.
    const int shift = d.first_col - s.first_col;
    // The bounds of this loop and of the one after the conversion keep to the block even when it
    // lies wholly beside the array. Then j1 <= j0, nothing is converted, and exactly one of the
    // loops clears the whole line.
    for (int j = s.first_col; j < std::min(j0, s.first_col + s.cols); ++j) out[shift + j] = zero;
    if (j1 > j0) ConvertRun(arg->src_lines[i] + j0, out + shift + j0, j1 - j0);
    for (int j = std::max(j1, s.first_col); j < s.first_col + s.cols; ++j) out[shift + j] = zero;
  }
}

// The argument of a kept worker: CONVERTERS::Map fills it anew for each call, whereas the one-time
// pools get their MapWorker argument directly.
template <class TSRC, class TDST>
struct CONVERT_JOB : THREAD_ARGUMENT {
  MT_ARG_MapBlockToBlock<TSRC, TDST> map;
};

template <class TSRC, class TDST>
void ConvertWorker(CONVERT_JOB<TSRC, TDST>* arg) {
  ServeJobs(arg, [](CONVERT_JOB<TSRC, TDST>& job) {
    // MapWorker reads the range inside map, while CONVERTERS::Map sets that of the job itself.
    job.map.range = job.range;
    MapWorker<TSRC, TDST>(&job.map);
  });
}

// GetBlock's lines a worker reads and converts at a time.
const int kReadLines = 16;

// Shared by the threads of one read or one put. The lock guards error and alarm; failed is atomic
// so that the others can poll it without locking. The caller looks at error only after the threads
// have ended.
struct READ_FAILURE {
  std::mutex lock;
  std::exception_ptr error;
  std::string alarm;  // the first failure's ALARM text, if it had one
  std::atomic<bool> failed{false};
};

// A worker's failures keep their ALARM in alarm for as long as it lives.
class KEEP_ALARM {
public:
  explicit KEEP_ALARM(std::string& alarm) : previous_(t_kept_alarm) { t_kept_alarm = &alarm; }
  // The earlier pointer is put back rather than null, because a part may run on the calling
  // thread, which can have a target of its own or log directly afterwards.
  ~KEEP_ALARM() { t_kept_alarm = previous_; }
  KEEP_ALARM(const KEEP_ALARM&) = delete;
  KEEP_ALARM& operator=(const KEEP_ALARM&) = delete;

private:
  std::string* previous_;
};

template <class TIN, class TCALC>
struct READ_ARG : THREAD_ARGUMENT {
  const char* file = nullptr;
  const CBlock<TIN>* cfile = nullptr;  // the block's rectangle of the file
  TCALC** block = nullptr;
  int valid_cols = 0, valid_rows = 0, offset_cols = 0, offset_rows = 0, file_type = 0, mapping_option = 0;
  READ_FAILURE* failure = nullptr;
};

// Chunks range.first .. of kReadLines lines each, into the block.
template <class TIN, class TCALC>
void ReadWorker(READ_ARG<TIN, TCALC>* arg) {
  const CBlock<TIN>& c = *arg->cfile;
  // Declared before keep, so that t_kept_alarm is reset before the string it points to is
  // destroyed. Both stand outside the try block, so the handler still finds the text.
  std::string alarm;
  KEEP_ALARM keep(alarm);
  try {
    // One buffer of at most 16 lines for each worker, reused for all its chunks.
    MATRIX<TIN> temporary;
    TIN** rows = AllocateBlock(temporary, std::min(kReadLines, c.rows), c.cols);
    for (unsigned int chunk = arg->range.first; chunk < arg->range.first + arg->range.size; ++chunk) {
      // Polled once per chunk: after a failure elsewhere this worker stops at the next chunk. The
      // block is then incomplete, which GetBlock covers by throwing.
      if (arg->failure->failed.load()) return;
      const int k = static_cast<int>(chunk) * kReadLines;
      const int n = std::min(kReadLines, c.rows - k);
      GetBlockfromFile(CBlock<TIN>(c.first_row + k, c.first_col, n, c.cols), arg->file, CBlock<TIN>(0, 0, n, c.cols),
                       rows, arg->valid_cols, arg->valid_rows, arg->offset_cols, arg->offset_rows, arg->file_type);
      const CBlock<TIN> from(0, 0, n, c.cols);
      // The target moves to line k of the block, so chunks on different workers fill disjoint
      // lines.
      const CBlock<TCALC> to(k, 0, n, c.cols);
      MT_ARG_MapBlockToBlock<TIN, TCALC> map;
      map.thread_number = arg->thread_number;
      map.range = URANGE<unsigned int>(0, static_cast<unsigned int>(n));
      map.src_block = &from;
      map.src_lines = rows;
      // The source size is that of the chunk itself, so the mapping adds no zeros of its own;
      // samples outside the file were already set to zero by GetBlockfromFile.
      map.src_width = c.cols;
      map.src_height = n;
      map.dst_block = &to;
      map.dst_lines = arg->block;
      map.mapping_option = arg->mapping_option;
      MapWorker<TIN, TCALC>(&map);
    }
  } catch (...) {
    // Only the first failure is kept, together with its own alarm text, so that the caller logs
    // and throws one error however many workers failed.
    std::lock_guard<std::mutex> hold(arg->failure->lock);
    if (!arg->failure->error) {
      arg->failure->error = std::current_exception();
      arg->failure->alarm = alarm;
    }
    arg->failure->failed.store(true);
  }
}

// The zero area k = (f - 1) / 2 of the truncated ramp, as logged.
int ZeroArea(int flat) { return (flat - 1) / 2; }

// Names other than "linear" and "hamming" get the truncated ramp, so an unknown name has to be
// refused beforehand; WeightTables does that and returns early for "none".
std::vector<float> Table(const char* scheme, int ov, int flat) {
  if (std::strcmp(scheme, "linear") == 0) return LinearWeights(ov);
  if (std::strcmp(scheme, "hamming") == 0) return HammingWeights(ov);
  return TruncatedWeights(ov, flat);
}

// PutBlockintoFile, its DEBUG lines only where logged: a put split over
// several writers logs them once, as one writer does.
template <class T>
void PutRows(const CBlock<T>& class_block, T* const* block, const char* fname, bool logged) {
  // The offsets and the fwrite below count 4 bytes to a sample, so another sample size would write
  // to wrong places.
  static_assert(sizeof(T) == 4, "4-byte samples");
  if (logged) global_log.Message(DEBUG, "  - PutBlockintoFile");
  // Mode "rb+" changes the file in place and needs it to exist; a "w" mode would cut off what
  // other blocks have written. Each call has a stream of its own, so parallel writers do not
  // disturb each other's file position.
  OPEN_FILE file(fname, "rb+");
  if (file.get() == nullptr) Fail<ERROR_CAN_NOT_OPEN_FILE>("Error: can not open file in order to put block into it");
  unsigned char header[32];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
    Fail<ERROR_CAN_NOT_READ_FILE>("Error: can not read file in order to put block into it");
  // Taken from the file's header, since a row's place depends on the image width and not on the
  // block's.
  const long long width = BigEndian(header + 4);
  if (logged)
    global_log.Message(DEBUG, "  - Image size : %i x %i", static_cast<int>(width),
                       static_cast<int>(BigEndian(header + 8)));
  for (int k = 0; k < class_block.rows; ++k) {
    // With a width of 1000, row 2 and column 10 lie at 32 + 4 x (2 x 1000 + 10) = 8072. The row is
    // widened before the product, because images beyond 2 GB exceed an int.
    const long long offset = 32 + 4 * ((static_cast<long long>(class_block.first_row) + k) * width + class_block.first_col);
    if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
      Fail<ERROR_CAN_NOT_LSEEK_FILE>("Error: can not fseek file in order to put block into it");
    if (std::fwrite(block[k], 4, static_cast<std::size_t>(class_block.cols), file.get()) !=
        static_cast<std::size_t>(class_block.cols))
      Fail<ERROR_CAN_NOT_WRITE_FILE>("Error: can not fseek write in order to put block into it");
  }
  if (!file.Close()) Fail<ERROR_CAN_NOT_WRITE_FILE>("Error: can not fseek write in order to put block into it");
}

// The writers of one large put: buffered writes to one file by several
// threads measure about 1.5 to 2 times one thread's rate here (the page
// cache copy, not the disk, is the limit); beyond four they only spin on
// the file's lock. Parts of at least 4 MB, so that a small put stays one
// write as it was.
const long long kWriterPart = 4LL << 20;
const int kMostWriters = 4;

int WriterCount(long long bytes) {
  // 10 MB make two parts; less than 4 MB would make none and is raised to one. The result is then
  // capped by kMostWriters and by the parallel count.
  const long long parts = std::max(1LL, bytes / kWriterPart);
  return static_cast<int>(std::min<long long>(parts, std::min<long>(kMostWriters, std::max(1L, get_parallel_count()))));
}

// PutBlockintoFile of rows [0, at.rows) of lines, split into WriterCount
// parts of whole lines on threads of their own, its DEBUG lines logged by
// the first part alone (which always runs). The first failure is thrown
// with its ALARM logged once (parts failing side by side, on a file gone,
// would each log one); the parts after it are not started.
template <class T>
void PutBlockByWriters(const CBlock<T>& at, T* const* lines, const char* fname) {
  const int parts = WriterCount(4LL * at.rows * at.cols);
  // Parts consist of whole lines, so a block of a single line cannot be split however wide it is.
  if (parts <= 1 || at.rows < 2) {
    PutRows(at, lines, fname, true);
    return;
  }
  READ_FAILURE failure;
  // Captures by reference, which holds because all threads are joined before this function returns
  // or throws.
  const auto part = [&](int k) {
    std::string alarm;
    KEEP_ALARM keep(alarm);
    // The end of part k is the start of part k + 1, so no line is lost or written twice: 10 rows
    // in 4 parts give 0-2, 2-5, 5-7 and 7-10, the ends not included. The product is formed in long
    // long.
    const int y0 = static_cast<int>(static_cast<long long>(at.rows) * k / parts);
    const int y1 = static_cast<int>(static_cast<long long>(at.rows) * (k + 1) / parts);
    try {
      // The first part always runs, and logs for the put.
      if (k > 0 && failure.failed.load()) return;
      PutRows(CBlock<T>(at.first_row + y0, at.first_col, y1 - y0, at.cols), lines + y0, fname, k == 0);
    } catch (...) {
      // Nothing may leave the lambda. On a std::thread an escaping exception would terminate the
      // program, and on the calling thread it would skip the joins.
      std::lock_guard<std::mutex> hold(failure.lock);
      if (!failure.error) {
        failure.error = std::current_exception();
        failure.alarm = alarm;
      }
      failure.failed.store(true);
    }
  };
  std::vector<std::thread> writers;
  try {
    // Threads take the parts from 1 on, part 0 stays with the calling thread. When a thread cannot
    // be started, writers holds just those running, so size() + 1 is the first part without one.
    for (int k = 1; k < parts; ++k) writers.emplace_back(part, k);
  } catch (...) {
    // A thread that cannot be started: the parts not started run here.
    for (int k = static_cast<int>(writers.size()) + 1; k < parts; ++k) part(k);
  }
  part(0);
  // Joining comes before failure is read and before the locals used by the threads go out of
  // scope.
  for (std::thread& w : writers) w.join();
  if (failure.error) {
    if (!failure.alarm.empty()) global_log.Message(ALARM, "%s", failure.alarm.c_str());
    std::rethrow_exception(failure.error);
  }
}

}  // namespace

std::uint16_t EncodeHalf(float v) { return HalfOf(v); }

short EncodeShort(float v) { return ShortOf(v); }

void InitializeFileDescription(std::pair<int, int>& result, const char* path) {
  RecogniseFileFormat(path, kFileFormatTexts, result.first, result.second);
}

namespace {

// The blocks of the output's samples reserved at once, the file's size
// left to the writes: the writes then fill reserved blocks instead of
// allocating them page by page, and a rename over an older file finds no
// blocks still to allocate (the file system would otherwise write the
// whole file out inside the rename). Only advice: where it is refused the
// writes allocate as before.
void ReserveSamples(const char* path, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return;
  // Without O_CREAT and O_TRUNC: a missing file is not created here, and the header already in the
  // file stays.
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 32, 4 * static_cast<off_t>(rows) * cols);
  close(fd);
}

}  // namespace

// Writes the 32-byte header only, truncating a file that already exists. The samples come later
// from PutRows, which reads the width back from this header.
void create_outputfile(const char* aname, int height, int width, std::uint32_t raster_type) {
  // The order of the words is fixed by the readers: PutRows, GetBlockfromFile and Init look for
  // the width at byte 4 and the height at byte 8.
  const std::uint32_t words[8] = {0x59a66a95u,
                                  static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height),
                                  32u,
                                  4u * static_cast<std::uint32_t>(width),
                                  raster_type,
                                  0u,
                                  0u};
  unsigned char header[32];
  for (int k = 0; k < 8; ++k) {
    // High byte first on any host, matching BigEndian: a width of 512 is stored as 00 00 02 00.
    header[4 * k] = static_cast<unsigned char>(words[k] >> 24);
    header[4 * k + 1] = static_cast<unsigned char>(words[k] >> 16);
    header[4 * k + 2] = static_cast<unsigned char>(words[k] >> 8);
    header[4 * k + 3] = static_cast<unsigned char>(words[k]);
  }
  OPEN_FILE file(aname, "wb+");
  if (file.get() == nullptr) Fail<ERROR_CAN_NOT_CREATE_FILE>("Error: can not create output file");
  // Close is reached only after a complete write; after a short one the destructor closes the
  // file.
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header || !file.Close())
    Fail<ERROR_CAN_NOT_WRITE_FILE>("Error: can not write into output file");
}

namespace {

// ApplyWeighting's log lines and tables; false for "none".
bool WeightTables(int overlap_row, int overlap_col, const char* weighting_scheme, int flat_size_row,
                  int flat_size_col, std::vector<float>& w_row, std::vector<float>& w_col) {
  // Logs the scheme and fills both tables. For "none" the tables stay as they were and the result
  // is false, so the caller has to leave the samples alone.
  if (std::strcmp(weighting_scheme, "linear") == 0) {
    global_log.Message(DEBUG, "  - Weigthing scheme initialized: LINEAR");
  } else if (std::strcmp(weighting_scheme, "hamming") == 0) {
    global_log.Message(DEBUG, "  - Weigthing scheme initialized: HAMMING");
  } else if (std::strcmp(weighting_scheme, "none") == 0) {
    global_log.Message(DEBUG, "  - Weigthing scheme initialized: NONE");
    return false;
  } else if (std::strcmp(weighting_scheme, "linear_truncated_filter") == 0) {
    global_log.Message(DEBUG, "  - Weigthing scheme initialized: LINEAR + TRUNCATED FILTER");
    global_log.Message(DEBUG, "    - azimuth (row) overlap          : %i", overlap_row);
    global_log.Message(DEBUG, "                    filter size      : %i", flat_size_row);
    global_log.Message(DEBUG, "                    zero area size   : %i", ZeroArea(flat_size_row));
    global_log.Message(DEBUG, "    - range   (col) overlap          : %i", overlap_col);
    global_log.Message(DEBUG, "                    filter size      : %i", flat_size_col);
    global_log.Message(DEBUG, "                    zero area size   : %i", ZeroArea(flat_size_col));
  } else {
    Fail<ERROR_UNHANDLED_CASE>("Specified weighting scheme is unknown");
  }
  w_row = Table(weighting_scheme, overlap_row, flat_size_row);
  w_col = Table(weighting_scheme, overlap_col, flat_size_col);
  global_log.Message(DEBUG, "  - Apply weigthing scheme");
  return true;
}

// ApplyWeightTables on lines first .. first + count - 1 (in rows[0 ..
// count)) of a block of H x W samples: per sample the same products in the
// same order, the range factors of a line before its azimuth factors.
void ApplyWeightRows(COMPLEX<float>* const* rows, int first, int count, int H, int W, const std::vector<float>& w_row,
                     const std::vector<float>& w_col) {
  const std::vector<float> none;
  // Only the line pointers are copied; the samples are weighted in place. The empty row table
  // keeps ApplyWeightTables to the range factors, because the azimuth factors depend on a line's
  // place in the whole block, which a band does not show.
  std::vector<COMPLEX<float>*> lines(rows, rows + count);
  ApplyWeightTables(lines.data(), count, W, none, w_col);
  const int nA = static_cast<int>(w_row.size());
  for (int y = std::max(first, 0); y < first + count; ++y) {
    const bool top = y < nA, bottom = y >= H - nA;
    if (!top && !bottom) continue;
    COMPLEX<float>* line = rows[y - first];
    for (int x = 0; x < W; ++x) {
      if (top) {
        line[x].re *= w_row[y];
        line[x].im *= w_row[y];
      }
      if (bottom) {
        line[x].re *= w_row[H - 1 - y];
        line[x].im *= w_row[H - 1 - y];
      }
    }
  }
}

}  // namespace

void ApplyWeighting(COMPLEX<float>** block, int H, int W, int overlap_row, int overlap_col,
                    const char* weighting_scheme, int flat_size_row, int flat_size_col) {
  std::vector<float> w_row, w_col;
  if (WeightTables(overlap_row, overlap_col, weighting_scheme, flat_size_row, flat_size_col, w_row, w_col))
    ApplyWeightTables(block, H, W, w_row, w_col);
}

// Fills a block with the file's samples starting at cfile's first row and column; the size is
// taken from cblock. Samples outside the valid area come as zeros, so a block may start before the
// image or end beyond it.
template <class TIN>
void GetBlockfromFile(const CBlock<TIN>& cfile, const char* fname, const CBlock<TIN>& cblock, TIN** block,
                      int valid_cols, int valid_rows, int offset_cols, int offset_rows, int file_type) {
  global_log.Message(DEBUG, "  - GetBlockfromFile");
  OPEN_FILE file(fname, "rb");
  if (file.get() == nullptr) Fail<ERROR_CAN_NOT_OPEN_FILE>("Error: can not open file in order to get block from it");
  long long line_length = 0, data_offset = 0, start_line = 0, start_cell = 0;
  long long first_line = 0, last_line = -1, first_cell = 0, last_cell = -1;
  bool swap = false;
  if (file_type == 1) {
    unsigned char header[32];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
      Fail<ERROR_CAN_NOT_READ_FILE>("Error: can not read file in order to get block from it");
    // For this format the header alone bounds the readable samples; the valid and offset arguments
    // play no part.
    line_length = BigEndian(header + 4);
    data_offset = 32;
    last_line = static_cast<long long>(BigEndian(header + 8)) - 1;
    last_cell = line_length - 1;
    start_line = cfile.first_row;
    start_cell = cfile.first_col;
  } else if (file_type == 2) {
    std::uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (std::fread(words, 4, 8, file.get()) != 8)
      Fail<ERROR_CAN_NOT_READ_FILE>("Error: can not read file in order to get block from it");
    // The words are read in host order. When the magic number does not match as it stands, the
    // file is taken to be in the other byte order, and both the sizes and the samples are swapped.
    swap = words[7] != KAVOR_MAGIC;
    std::uint32_t range_samples = words[2], azimuth_samples = words[3];
    if (swap) {
      SwapBytes32(&range_samples);
      SwapBytes32(&azimuth_samples);
    }
    global_log.Message(DEBUG, "  - Number range samples   : %i ", static_cast<int>(range_samples));
    global_log.Message(DEBUG, "  - Number azimuth samples : %i ", static_cast<int>(azimuth_samples));
    global_log.Message(DEBUG, "  - Size of header         : %i ", 0);
    // Each line holds two extra cells before its samples, and four lines precede the first image
    // line, so data_offset stays 0. With 1000 range samples and no offsets the first sample lies
    // at 4 x (4 x 1002 + 2) = 16040 bytes.
    line_length = static_cast<long long>(range_samples) + 2;
    start_line = static_cast<long long>(cfile.first_row) + offset_rows + 4;
    start_cell = static_cast<long long>(cfile.first_col) + offset_cols + 2;
    // The valid window in file coordinates, in which start_line and start_cell are given as well;
    // anything outside it is treated as missing even where the file has samples.
    first_line = static_cast<long long>(offset_rows) + 4;
    last_line = first_line + valid_rows - 1;
    first_cell = static_cast<long long>(offset_cols) + 2;
    last_cell = first_cell + valid_cols - 1;
    global_log.Message(DEBUG, "  - first_valid_row   : %i", static_cast<int>(first_line));
    global_log.Message(DEBUG, "  - last_valid_row    : %i", static_cast<int>(last_line));
    global_log.Message(DEBUG, "  - first_valid_col   : %i", static_cast<int>(first_cell));
    global_log.Message(DEBUG, "  - last_valid_col    : %i", static_cast<int>(last_cell));
    global_log.Message(DEBUG, "  - byte swap of data : %s", swap ? "required" : "not required");
  } else {
    Fail<ERROR_UNHANDLED_CASE>("Non supported input file format");
  }
  // Columns o to m of the rectangle have data. Starting at cell -3 with 10 columns and cells 0 to
  // 99 gives o = 3, m = 9 and 7 samples. Starting at cell 120 gives m = -21 and a count of -20,
  // which the loop takes as nothing to read.
  const long long o = start_cell < first_cell ? first_cell - start_cell : 0;
  const long long m = start_cell + cblock.cols - 1 > last_cell ? last_cell - start_cell : cblock.cols - 1;
  const long long count = m - o + 1;
  const TIN zero = Zero<TIN>();
  for (int row = cblock.first_row; row < cblock.rows; ++row) {
    TIN* out = block[row];
    const long long L = start_line + (row - cblock.first_row);
    if (L < first_line || L > last_line || count <= 0) {
      // A line outside the file, or a rectangle beside its samples.
      for (int k = 0; k < cblock.cols; ++k) out[cblock.first_col + k] = zero;
      continue;
    }
    // Clears just the columns beside the data; the columns from o to m are filled by the read.
    for (long long k = 0; k < cblock.cols; ++k)
      if (k < o || k > m) out[cblock.first_col + k] = zero;
    const long long offset = data_offset + 4 * (L * line_length + start_cell + o);
    TIN* target = out + cblock.first_col + o;
    if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(target, 4, static_cast<std::size_t>(count), file.get()) != static_cast<std::size_t>(count))
      Fail<ERROR_CAN_NOT_READ_FILE>("Error: can not read file in order to get block from it");
    // Only the samples read are swapped, the zeros need no swap. Both sample types used here
    // consist of two 2-byte halves, and each half is swapped on its own.
    if (swap) SwapBytesComplexShort(target, static_cast<std::size_t>(count));
  }
}

template <class T>
void PutBlockintoFile(const CBlock<T>& class_block, T* const* block, const char* fname) {
  PutRows(class_block, block, fname, true);
}

template <class TSRC, class TDST>
void MapBlockToBlock(const CBlock<TSRC>& src_block, TSRC* const* src, int src_width, int src_height,
                     const CBlock<TDST>& dst_block, TDST** dst, int mapping_option) {
  global_log.Message(DEBUG, "  - Multithreaded MapBlockToBlock");
  // An empty block has nothing to share out, and a negative row count would turn into a huge range
  // in the unsigned cast below.
  if (src_block.rows < 1) return;
  MT_ARG_MapBlockToBlock<TSRC, TDST> prototype;
  prototype.src_block = &src_block;
  prototype.src_lines = src;
  prototype.src_width = src_width;
  prototype.src_height = src_height;
  prototype.dst_block = &dst_block;
  prototype.dst_lines = dst;
  prototype.mapping_option = mapping_option;
  THREADS<MT_ARG_MapBlockToBlock<TSRC, TDST> > pool(MapWorker<TSRC, TDST>,
                                                    URANGE<unsigned int>(0, static_cast<unsigned int>(src_block.rows)),
                                                    prototype);
  pool.Run();
}

template <class TIN, class TCALC, class TOUT>
struct BLOCK_MGR<TIN, TCALC, TOUT>::CONVERTERS {
  std::unique_ptr<THREADS<CONVERT_JOB<TCALC, TOUT> > > pool;

  // Starts as many kept workers as the parallel count allows, at least one. The range given here
  // only sets up the pool; Map gives each job its real lines.
  CONVERTERS() {
    const long workers = std::max(1L, get_parallel_count());
    CONVERT_JOB<TCALC, TOUT> prototype;
    pool.reset(new THREADS<CONVERT_JOB<TCALC, TOUT> >(
        ConvertWorker<TCALC, TOUT>, URANGE<unsigned int>(0, static_cast<unsigned int>(workers)), prototype,
        static_cast<int>(workers), true));
    pool->StartPersistent();
  }
  ~CONVERTERS() {
    // A destructor must not let an exception out, which would terminate the program, so a failure
    // of Stop is dropped.
    try {
      pool->Stop();
    } catch (...) {
    }
  }
  // MapBlockToBlock's conversion (mapping option 0) on the kept workers.
  void Map(const CBlock<TCALC>& src_block, TCALC* const* src, int src_width, int src_height,
           const CBlock<TOUT>& dst_block, TOUT** dst) {
    global_log.Message(DEBUG, "  - Multithreaded MapBlockToBlock");
    if (src_block.rows < 1) return;
    ARRAY<URANGE<unsigned int> > parts;
    const unsigned int count = URANGE<unsigned int>(0, static_cast<unsigned int>(src_block.rows))
                                   .Split(static_cast<unsigned int>(pool->GetCount()), parts);
    // Only as many jobs are filled and run as Split made parts. A worker beyond them still holds
    // the argument of an earlier call and must not be started.
    for (unsigned int k = 0; k < count; ++k) {
      CONVERT_JOB<TCALC, TOUT>& job = pool->GetArgument(static_cast<int>(k));
      job.range = parts[k];
      job.map.thread_number = static_cast<int>(k);
      // These may point to temporaries of the caller, so the jobs have to be finished by the time
      // RunJobs returns.
      job.map.src_block = &src_block;
      job.map.src_lines = src;
      job.map.src_width = src_width;
      job.map.src_height = src_height;
      job.map.dst_block = &dst_block;
      job.map.dst_lines = dst;
      job.map.mapping_option = 0;
    }
    pool->RunJobs(0, static_cast<int>(count));
  }
};

template <class TIN, class TCALC, class TOUT>
BLOCK_MGR<TIN, TCALC, TOUT>::BLOCK_MGR() {}

template <class TIN, class TCALC, class TOUT>
BLOCK_MGR<TIN, TCALC, TOUT>::~BLOCK_MGR() {
  // Destroying a joinable std::thread terminates the program, and the writer still uses this
  // object's buffers and file name.
  if (m_file_writer.joinable()) m_file_writer.join();
  global_log.Message(DEBUG, "  - Destructing the block manager");
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Init(const std::string& Vfile_in, const std::string& Vfile_out,
                                       int block_size_row, int block_size_col, int overlap_row, int overlap_col,
                                       int first_row, int first_col, int number_rows, int number_cols,
                                       const char* weighting_scheme, unsigned int flat_size_row,
                                       unsigned int flat_size_col, int mapping_option, bool /*ram_mapping*/,
                                       int file_type, int valid_rows, int valid_cols, int offset_rows,
                                       int offset_cols) {
  // A block of no more than its overlap has no step; one below twice the
  // overlap gives bands of negative size.
  if (overlap_row < 0 || overlap_col < 0 || block_size_row <= overlap_row || block_size_col <= overlap_col ||
      block_size_row < 2LL * overlap_row || block_size_col < 2LL * overlap_col) {
    global_log.Message(ALARM, "Block size (%d x %d) below twice the overlap (%d x %d)", block_size_row,
                       block_size_col, overlap_row, overlap_col);
    throw ERROR_PARAMETER();
  }
  m_file_type = file_type;
  m_file_in = Vfile_in;
  {
    OPEN_FILE file(m_file_in.c_str(), "rb");
    if (file.get() == nullptr) Fail<ERROR_CAN_NOT_OPEN_FILE>("Can not open file for Block Manager Initialization");
    if (file_type == 1) {
      unsigned char header[32];
      if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        Fail<ERROR_CAN_NOT_READ_FILE>("Can not read file for Block Manager Initialization");
      // The whole image counts as valid here, so the caller's valid sizes and offsets are replaced
      // by the header's sizes and 0.
      m_number_col_input_data = BigEndian(header + 4);
      m_number_row_input_data = BigEndian(header + 8);
      m_valid_cols = static_cast<int>(m_number_col_input_data);
      m_valid_rows = static_cast<int>(m_number_row_input_data);
      m_offset_cols = 0;
      m_offset_rows = 0;
    } else if (file_type == 2) {
      std::uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      if (std::fread(words, 4, 8, file.get()) != 8)
        Fail<ERROR_CAN_NOT_READ_FILE>("Can not read file for Block Manager Initialization");
      if (words[7] != KAVOR_MAGIC) {
        // Only the two words used below are swapped; GetBlockfromFile works out the byte order
        // again on each read.
        SwapBytes32(&words[2]);
        SwapBytes32(&words[3]);
      }
      m_number_col_input_data = words[2];
      m_number_row_input_data = words[3];
      global_log.Message(DEBUG, "  - Block MGR Init : ");
      global_log.Message(DEBUG, "    range   size  : %i", static_cast<int>(m_number_col_input_data));
      global_log.Message(DEBUG, "    azimuth size  : %i", static_cast<int>(m_number_row_input_data));
      m_valid_cols = valid_cols;
      m_valid_rows = valid_rows;
      m_offset_cols = offset_cols;
      m_offset_rows = offset_rows;
    } else {
      Fail<ERROR_UNHANDLED_CASE>("Non supported input file format");
    }
  }
  // Comes before the output file is made, because it sets m_number_rows and m_number_cols, which
  // go into the file's header.
  SetBlockGeometry(block_size_row, block_size_col, overlap_row, overlap_col, first_row, first_col, number_rows,
                   number_cols, weighting_scheme, mapping_option);
  global_log.Message(DEBUG, "  - Block MGR file creationg for output");
  m_io_mode = 1;
  m_file_out = Vfile_out;
  create_outputfile(m_file_out.c_str(), m_number_rows, m_number_cols, RASTER_TYPE<TOUT>::value);
  m_flat_size_row = static_cast<int>(flat_size_row);
  // An even filter length is raised to the next odd one, so that (flat - 1) / 2 leaves no
  // remainder: 8 becomes 9, with a zero area of 4.
  if (m_flat_size_row % 2 == 0) {
    ++m_flat_size_row;
    global_log.Message(TRACE, "    Adjusted filter length row = %5d", m_flat_size_row);
  }
  m_flat_size_col = static_cast<int>(flat_size_col);
  if (m_flat_size_col % 2 == 0) {
    ++m_flat_size_col;
    global_log.Message(TRACE, "    Adjusted filter length col = %5d", m_flat_size_col);
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::SetBlockGeometry(int block_size_row, int block_size_col, int overlap_row,
                                                   int overlap_col, int first_row, int first_col, int number_rows,
                                                   int number_cols, const char* weighting_scheme,
                                                   int mapping_option) {
  m_block_size_row = block_size_row;
  m_block_size_col = block_size_col;
  m_overlap_row = overlap_row;
  m_overlap_col = overlap_col;
  m_first_row = first_row;
  m_first_col = first_col;
  m_number_rows = number_rows;
  m_number_cols = number_cols;
  m_weighting_scheme = weighting_scheme != nullptr ? weighting_scheme : "";
  m_mapping_option = mapping_option;
  // The code decides how overlaps are treated: with 0 GetBlock weights the samples read, with 2
  // the put functions weight the results, and with 1 PutRows averages the contributions.
  m_weighting = WeightingCode(m_weighting_scheme.c_str(), m_weighting);
  const BLOCK_AXIS rows = MakeBlockAxis(block_size_row, overlap_row, first_row, number_rows);
  const BLOCK_AXIS cols = MakeBlockAxis(block_size_col, overlap_col, first_col, number_cols);
  m_number_block_row = rows.blocks;
  m_number_block_col = cols.blocks;
  m_number_subblock_row = rows.bands;
  m_number_subblock_col = cols.bands;
  // Cleared before the resize, so that buffers and counts of an earlier geometry do not survive.
  // The list has one entry for each pair of a row band and a column band.
  m_subblocks.clear();
  m_subblocks.resize(static_cast<std::size_t>(rows.bands) * cols.bands);
  for (int j = 0; j < rows.bands; ++j)
    for (int i = 0; i < cols.bands; ++i)
      SetSubblock(Sub(j, i), rows, cols, j, i);
  m_blocks.clear();
  m_blocks.resize(static_cast<std::size_t>(rows.blocks) * cols.blocks);
  for (int j = 0; j < rows.blocks; ++j)
    for (int i = 0; i < cols.blocks; ++i) {
      // Row-major order, the same numbering that PutBlockRows uses. Blocks have the full size even
      // at the borders, where they may overhang the area; PutRows clips them at its lower and
      // right ends.
      CBlock<TCALC>& b = m_blocks[static_cast<std::size_t>(j) * cols.blocks + i];
      b = CBlock<TCALC>(rows.BlockStart(j), cols.BlockStart(i), block_size_row, block_size_col);
    }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::GetBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) {
  const CBlock<TCALC>& b = Block(idx_block_row, idx_block_col);
  // A block reaching beyond the image is passed on as it is; GetBlockfromFile supplies the zeros.
  const CBlock<TIN> cfile(b.first_row, b.first_col, m_block_size_row, m_block_size_col);
  const CBlock<TIN> cblock(0, 0, m_block_size_row, m_block_size_col);
  // Read and converted on the workers, each its own lines a few at a
  // time: the file's samples take those lines' memory, not a block's, and
  // the block's fresh pages are faulted side by side. The first failure
  // is thrown here as it was thrown.
  READ_ARG<TIN, TCALC> prototype;
  prototype.file = m_file_in.c_str();
  prototype.cfile = &cfile;
  prototype.block = block_Tcalc;
  prototype.valid_cols = m_valid_cols;
  prototype.valid_rows = m_valid_rows;
  prototype.offset_cols = m_offset_cols;
  prototype.offset_rows = m_offset_rows;
  prototype.file_type = m_file_type;
  prototype.mapping_option = m_mapping_option;
  READ_FAILURE failure;
  prototype.failure = &failure;
  // Rounded up, so that a rest of fewer than 16 lines gets a chunk too: 256 lines give 16 chunks,
  // 257 give 17.
  const unsigned int chunks = static_cast<unsigned int>((m_block_size_row + kReadLines - 1) / kReadLines);
  {
    // In a scope of its own, so that the pool is gone before failure is looked at; failure is
    // declared outside because the workers write to it.
    THREADS<READ_ARG<TIN, TCALC> > pool(ReadWorker<TIN, TCALC>, URANGE<unsigned int>(0, chunks), prototype);
    pool.Run();
  }
  if (failure.error) {
    if (!failure.alarm.empty()) global_log.Message(ALARM, "%s", failure.alarm.c_str());
    std::rethrow_exception(failure.error);
  }
  // Applied only after the failure check, as the weights need all lines of the block.
  if (m_weighting == 0)
    ApplyWeighting(block_Tcalc, m_block_size_row, m_block_size_col, m_overlap_row, m_overlap_col,
                   m_weighting_scheme.c_str(), m_flat_size_row, m_flat_size_col);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PutBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) {
  global_log.Message(DEBUG, "  - Put Block (ra:%i, az:%i)", idx_block_col, idx_block_row);
  // The weights are multiplied into the caller's block, which is therefore changed by this call.
  if (m_weighting == 2)
    ApplyWeighting(block_Tcalc, m_block_size_row, m_block_size_col, m_overlap_row, m_overlap_col,
                   m_weighting_scheme.c_str(), m_flat_size_row, m_flat_size_col);
  PutRows(idx_block_row, idx_block_col, block_Tcalc, 0, m_block_size_row, true);
  // Waits for the block's last write, so that its failure is thrown here and not from a later
  // call.
  Flush();
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PutBlockRows(int idx_block_row, int idx_block_col, TCALC** rows, int first,
                                               int count) {
  const int block = idx_block_row * m_number_block_col + idx_block_col;
  // A change of the block number marks a block's first band. Log lines and weight tables are then
  // made once and reused by its later bands, so a block's bands should follow each other without
  // another block in between.
  const bool opens_block = block != m_band_block;
  if (opens_block) {
    m_band_block = block;
    global_log.Message(DEBUG, "  - Put Block (ra:%i, az:%i)", idx_block_col, idx_block_row);
    // Emptied first, so that tables of the previous block do not remain when WeightTables returns
    // false; ApplyWeightRows leaves the samples unchanged with empty tables.
    m_band_w_row.clear();
    m_band_w_col.clear();
    if (m_weighting == 2)
      WeightTables(m_overlap_row, m_overlap_col, m_weighting_scheme.c_str(), m_flat_size_row, m_flat_size_col,
                   m_band_w_row, m_band_w_col);
  }
  if (m_weighting == 2)
    ApplyWeightRows(rows, first, count, m_block_size_row, m_block_size_col, m_band_w_row, m_band_w_col);
  PutRows(idx_block_row, idx_block_col, rows, first, count, opens_block);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::GetBlockRowsInArea(int idx_block_row, int idx_block_col, int& first,
                                                     int& end) const {
  // Lines first to end - 1 of the block fall into the output area. For an area of rows 0 to 999
  // and blocks of 256 lines, a start at -16 gives 16 to 256 and a start at 900 gives 0 to 100. A
  // block wholly outside gives first == end.
  const int top = Block(idx_block_row, idx_block_col).first_row;
  first = std::min(std::max(m_first_row - top, 0), m_block_size_row);
  end = std::max(std::min(m_first_row + m_number_rows - top, m_block_size_row), first);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PutRows(int idx_block_row, int idx_block_col, TCALC* const* rows, int first,
                                          int count, bool opens_block) {
  // Adds lines first to first + count - 1 of a block, held in rows[0] onwards, to its sub-blocks.
  // The bands must come from top to bottom, each line once, and a block must be complete before a
  // neighbour sharing its sub-blocks starts: done_count rises only with a sub-block's last line
  // and decides between copying and blending.
  const CBlock<TCALC> b(Block(idx_block_row, idx_block_col).first_row, Block(idx_block_row, idx_block_col).first_col,
                        m_block_size_row, m_block_size_col);
  for (int b_col = 0; b_col < 3; ++b_col)
    for (int b_row = 0; b_row < 3; ++b_row) {
      if (opens_block) global_log.Message(DEBUG, "    Sublock (ra:%i, az:%i)", b_col, b_row);
      // Neighbouring blocks share a band: block 0 covers bands 0 to 2 and block 1 bands 2 to 4, so
      // band 2 receives both.
      CBlock<TCALC>& s = Sub(2 * idx_block_row + b_row, 2 * idx_block_col + b_col);
      const int W = std::min(s.cols, m_first_col + m_number_cols - s.first_col);
      const int H = std::min(s.rows, m_first_row + m_number_rows - s.first_row);
      if (W <= 0 || H <= 0) {
        // Marks a sub-block that lies beyond the end of the area; it is neither buffered nor
        // written.
        s.valid = 0;
        continue;
      }
      if (s.valid == 0) continue;
      // Where the sub-block starts within the block. Its own buffer is counted from there, the
      // band from first.
      const int r0 = s.first_row - b.first_row, c0 = s.first_col - b.first_col;
      // The sub-block's lines y0 .. y1 - 1 of the block lie in this band.
      const int y0 = std::max(r0, first), y1 = std::min(r0 + H, first + count);
      if (y1 <= y0) continue;
      const bool opens = y0 == r0, closes = y1 == r0 + H;
      const CBlock<TOUT> place(s.first_row - m_first_row + (y0 - r0), s.first_col - m_first_col, y1 - y0, W);
      if (s.done_count == 0 && s.cover_count == 1) {
        // The only contribution is the sum: written from the block itself,
        // without a buffer of its own.
        if (closes) ++s.done_count;
        WriteConverted(CBlock<TCALC>(y0 - first, c0, y1 - y0, W), rows, m_block_size_col, count, place);
        continue;
      }
      // Allocated by the band that holds the first line alone; later bands of the same
      // contribution go on filling this buffer.
      if (s.done_count == 0 && opens) AllocateBlock(s.buffer, H, W);
      TCALC** buffer = s.buffer.GetNumRecMatrix(0, 0);
      // The first contribution is copied, later ones summed (weights that
      // add up to 1) or, with "none", averaged.
      for (int y = y0; y < y1; ++y) {
        const TCALC* src = rows[y - first] + c0;
        TCALC* dst = buffer[y - r0];
        if (s.done_count == 0) {
          for (int l = 0; l < W; ++l) dst[l] = src[l];
        } else if (m_weighting == 0 || m_weighting == 2) {
          for (int l = 0; l < W; ++l) {
            dst[l].re += src[l].re;
            dst[l].im += src[l].im;
          }
        } else if (m_weighting == 1) {
          // A running mean that needs no separate sum: with two contributions averaging 6 and a
          // third of 12, v is 1/3 and the result 6 + (12 - 6) / 3 = 8.
          const float v = static_cast<float>(1.0 / (s.done_count + 1));
          for (int l = 0; l < W; ++l) {
            dst[l].re = dst[l].re + v * (src[l].re - dst[l].re);
            dst[l].im = dst[l].im + v * (src[l].im - dst[l].im);
          }
        }
      }
      // The increment runs only when closes holds, so a contribution counts once however many
      // bands it came in. With the last one the sub-block is written and its buffer freed, which
      // limits memory to the sub-blocks still open.
      if (closes && ++s.done_count == s.cover_count) {
        WriteConverted(CBlock<TCALC>(0, 0, H, W), buffer, W, H,
                       CBlock<TOUT>(s.first_row - m_first_row, s.first_col - m_first_col, H, W));
        s.buffer.Free();
      }
    }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::WriteConverted(const CBlock<TCALC>& from, TCALC* const* rows, int width,
                                                 int height, const CBlock<TOUT>& place) {
  // In bands of lines: the converted samples take a band's memory, not a
  // sub-block's (which is the whole image when one block covers it).
  const int band = std::min(from.rows, 256);
  if (band > m_converted_rows || from.cols > m_converted_cols) {
    // The buffers are about to be allocated anew, and a write still running reads from one of
    // them, so it has to finish first.
    Flush();
    // At the first write: a manager that only reads leaves its file as it
    // was made.
    if (m_converted_rows == 0) ReserveSamples(m_file_out.c_str(), m_number_rows, m_number_cols);
    // Neither size shrinks, so a wide sub-block after a tall one keeps the rows already reached
    // and the buffers settle at the largest of both.
    m_converted_rows = std::max(band, m_converted_rows);
    m_converted_cols = std::max(from.cols, m_converted_cols);
    for (MATRIX<TOUT>& m : m_converted) AllocateBlock(m, m_converted_rows, m_converted_cols);
  }
  for (int k = 0; k < from.rows; k += band) {
    const int n = std::min(band, from.rows - k);
    TOUT** out = m_converted[m_next_converted].GetNumRecMatrix(0, 0);
    // Made at the first write, so a manager that only reads starts no conversion workers.
    if (!m_converters) m_converters.reset(new CONVERTERS());
    m_converters->Map(CBlock<TCALC>(from.first_row + k, from.first_col, n, from.cols), rows, width, height,
                      CBlock<TOUT>(0, 0, n, from.cols), out);
    // Converted while the other band is written; the file's writes wait
    // for each other anyway, so one at a time on a thread of its own.
    Flush();
    const CBlock<TOUT> at(place.first_row + k, place.first_col, n, place.cols);
    // at and out are captured by value because the thread outlives this pass of the loop. It also
    // uses the manager itself, which is why Flush or the destructor has to join it.
    m_file_writer = std::thread([this, at, out] {
      try {
        PutBlockByWriters(at, out, m_file_out.c_str());
      } catch (...) {
        // Stored without a lock, since Flush reads it only after joining this thread.
        m_write_error = std::current_exception();
      }
    });
    // Switches between 0 and 1, so the next band is converted into the buffer that the running
    // thread does not read.
    m_next_converted ^= 1;
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Flush() {
  // The join also makes m_write_error readable without a lock, as no other thread writes it
  // afterwards.
  if (m_file_writer.joinable()) m_file_writer.join();
  if (m_write_error) {
    // Cleared before the throw, so that one failed write is reported once and the following Flush
    // starts without it.
    const std::exception_ptr e = m_write_error;
    m_write_error = nullptr;
    std::rethrow_exception(e);
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::SaveOverlapMask(const std::string& aname) {
  // Written in bands of sub-block rows rather than as one image-sized
  // matrix: memory follows the width, not the scene.
  create_outputfile(aname.c_str(), m_number_rows, m_number_cols, 1);
  const int end_row = m_first_row + m_number_rows, end_col = m_first_col + m_number_cols;
  for (int j = 0; j < m_number_subblock_row; ++j) {
    // Sub-blocks of one band share their rows, so the first of them gives the rows of all.
    const CBlock<TCALC>& band = Sub(j, 0);
    // Clipped to the area: with the area starting at row 100, a band at row 90 with 30 rows gives
    // rows 100 to 119, written from file row 0.
    const int y0 = std::max(band.first_row, m_first_row), y1 = std::min(band.first_row + band.rows, end_row);
    if (y1 <= y0) continue;
    MATRIX<int> chunk;
    int** rows = MakeBlock(chunk, y1 - y0, m_number_cols);
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < m_number_cols; ++x) rows[y][x] = 1;
    for (int i = 0; i < m_number_subblock_col; ++i) {
      const CBlock<TCALC>& s = Sub(j, i);
      // The chunk was preset to 1, so only sub-blocks covered more than once have to be filled in.
      if (s.cover_count <= 1) continue;
      const int x0 = std::max(s.first_col, m_first_col), x1 = std::min(s.first_col + s.cols, end_col);
      for (int y = 0; y < y1 - y0; ++y)
        for (int x = x0; x < x1; ++x) rows[y][x - m_first_col] = s.cover_count;
    }
    // Rows are counted from the start of the area here, matching the file, whose header was made
    // with the area's size.
    PutBlockintoFile(CBlock<int>(y0 - m_first_row, 0, y1 - y0, m_number_cols), rows, aname.c_str());
  }
}

// The template bodies are in this source file alone, so a sample type used elsewhere needs its own
// instantiation here; without one the program does not link.
template void GetBlockfromFile(const CBlock<COMPLEX<short> >&, const char*, const CBlock<COMPLEX<short> >&,
                               COMPLEX<short>**, int, int, int, int, int);
template void GetBlockfromFile(const CBlock<COMPLEX<FLOAT_2> >&, const char*, const CBlock<COMPLEX<FLOAT_2> >&,
                               COMPLEX<FLOAT_2>**, int, int, int, int, int);
template void PutBlockintoFile(const CBlock<COMPLEX<short> >&, COMPLEX<short>* const*, const char*);
template void PutBlockintoFile(const CBlock<COMPLEX<FLOAT_2> >&, COMPLEX<FLOAT_2>* const*, const char*);
template void PutBlockintoFile(const CBlock<int>&, int* const*, const char*);
template void MapBlockToBlock(const CBlock<COMPLEX<short> >&, COMPLEX<short>* const*, int, int,
                              const CBlock<COMPLEX<float> >&, COMPLEX<float>**, int);
template void MapBlockToBlock(const CBlock<COMPLEX<FLOAT_2> >&, COMPLEX<FLOAT_2>* const*, int, int,
                              const CBlock<COMPLEX<float> >&, COMPLEX<float>**, int);
template void MapBlockToBlock(const CBlock<COMPLEX<float> >&, COMPLEX<float>* const*, int, int,
                              const CBlock<COMPLEX<short> >&, COMPLEX<short>**, int);
template void MapBlockToBlock(const CBlock<COMPLEX<float> >&, COMPLEX<float>* const*, int, int,
                              const CBlock<COMPLEX<FLOAT_2> >&, COMPLEX<FLOAT_2>**, int);

// Both variants calculate in COMPLEX<float> and write the sample type they read.
template class BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >;
template class BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >;

}  // namespace tirvanel
