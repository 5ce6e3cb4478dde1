#include "insar/calbrune/block_transfer.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/byte_swap.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/file_io.h"
#include "insar/calbrune/worker_pool.h"

namespace {

std::uint32_t BigEndianWord(const unsigned char* b) {
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

void PutBigEndianWord(unsigned char* b, std::uint32_t word) {
  b[0] = static_cast<unsigned char>(word >> 24);
  b[1] = static_cast<unsigned char>(word >> 16);
  b[2] = static_cast<unsigned char>(word >> 8);
  b[3] = static_cast<unsigned char>(word);
}

// Where the lines of a rectangle lie in the input file, and which of its
// lines and samples hold data.
struct FILE_LAYOUT {
  long long header_bytes = 0;
  long long stride = 0;  // 4-byte cells per line
  long long first_line = 0, first_sample = 0;  // of the rectangle, in file cells
  long long first_valid_line = 0, last_valid_line = -1;
  long long first_valid_sample = 0, last_valid_sample = -1;
  bool swap = false;
};

FILE_LAYOUT ReadLayout(int fd, const BLOCK_RECT& cfile, int valid_cols, int valid_rows, int offset_cols,
                       int offset_rows, int file_type) {
  FILE_LAYOUT layout;
  if (file_type != SUN_RASTER_FORMAT && file_type != KAVOR_FORMAT)
    throw NON_IDENTIFIED_FILE_FORMAT(BMG_WHERE_GET_BLOCK_FROM_FILE);
  if (file_type == SUN_RASTER_FORMAT) {
    unsigned char header[32];
    if (!ReadAt(fd, header, sizeof header, 0)) throw BME_OPEN_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
    const long long width = BigEndianWord(header + 4), height = BigEndianWord(header + 8);
    layout.header_bytes = 32;
    layout.stride = width;
    layout.first_line = cfile.first_row;
    layout.first_sample = cfile.first_col;
    layout.last_valid_line = height - 1;
    layout.last_valid_sample = width - 1;
    return layout;
  }
  std::uint32_t magic = 0, words[4];
  if (!ReadAt(fd, &magic, 4, 28) || !ReadAt(fd, words, sizeof words, 0))
    throw BME_OPEN_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
  layout.swap = magic != KAVOR_MAGIC;
  if (layout.swap)
    for (std::uint32_t& w : words) SwapBytes32(&w);
  const std::uint32_t range_samples = words[2], azimuth_samples = words[3];
  global_log << PARAMETER << "\t\tNumber range samples  :" << range_samples << "\n";
  global_log << PARAMETER << "\t\tNumber azimuth samples:" << azimuth_samples << "\n";
  global_log << PARAMETER << "\t\tSize of header:        " << 0 << "\n";
  // The four header lines count as lines, the two annotation cells of a
  // line as samples.
  layout.stride = static_cast<long long>(range_samples) + 2;
  layout.first_line = static_cast<long long>(cfile.first_row) + offset_rows + 4;
  layout.first_sample = static_cast<long long>(cfile.first_col) + offset_cols + 2;
  layout.first_valid_line = static_cast<long long>(offset_rows) + 4;
  layout.last_valid_line = static_cast<long long>(offset_rows) + valid_rows + 3;
  layout.first_valid_sample = static_cast<long long>(offset_cols) + 2;
  layout.last_valid_sample = static_cast<long long>(offset_cols) + valid_cols + 1;
  global_log << PARAMETER << "\t\t - first_valid_row   " << layout.first_valid_line << "\n";
  global_log << PARAMETER << "\t\t - last_valid_row    " << layout.last_valid_line << "\n";
  global_log << PARAMETER << "\t\t - first_valid_col   " << layout.first_valid_sample << "\n";
  global_log << PARAMETER << "\t\t - last_valid_col    " << layout.last_valid_sample << "\n";
  global_log << PARAMETER << "\t\t - byte swap of data " << (layout.swap ? "required" : "not required") << "\n";
  return layout;
}

template <class T>
void Zero(T* samples, long long count) {
  for (long long k = 0; k < count; ++k) samples[k] = T();
}

void Swap(COMPLEX<short>* samples, std::size_t n) { SwapBytesComplexShort(samples, n); }
void Swap(COMPLEX<FLOAT_2>* samples, std::size_t n) { SwapBytesComplexShort(samples, n); }

// The copy of MapBlockToBlock over source lines first .. first + count - 1
// of the rectangle; convert turns a run of samples of a line.
template <class S, class D, class CONVERT>
void MapLines(const BLOCK_RECT& source, const Mat<S>& from, const BLOCK_RECT& destination, Mat<D>& to,
              unsigned int first, unsigned int count, CONVERT convert) {
  const int first_inside = std::max(0, -source.first_col);
  const int end_inside = std::min(source.cols, from.cols - source.first_col);
  for (unsigned int i = first; i < first + count; ++i) {
    const int y = source.first_row + static_cast<int>(i);
    D* out = to[destination.first_row + static_cast<int>(i)];
    if (y < 0 || y >= from.rows) {
      Zero(out, static_cast<long long>(destination.first_col) + destination.cols);
      continue;
    }
    out += destination.first_col;
    const int inside_from = std::min(first_inside, std::max(source.cols, 0));
    Zero(out, inside_from);
    if (end_inside > inside_from)
      convert(from[y] + source.first_col + inside_from, out + inside_from, end_inside - inside_from);
    const int zero_from = std::max(end_inside, inside_from);
    Zero(out + zero_from, source.cols - zero_from);
  }
}

// The conversions of a run of n samples.
struct SHORT_TO_FLOAT {
  void operator()(const COMPLEX<short>* in, COMPLEX<float>* out, int n) const {
    for (int k = 0; k < n; ++k) out[k] = COMPLEX<float>(static_cast<float>(in[k].re), static_cast<float>(in[k].im));
  }
};
struct HALF_TO_FLOAT {
  void operator()(const COMPLEX<FLOAT_2>* in, COMPLEX<float>* out, int n) const {
    for (int k = 0; k < n; ++k) out[k] = COMPLEX<float>(FLOAT_2::Widen(in[k].re.bits), FLOAT_2::Widen(in[k].im.bits));
  }
};
struct FLOAT_TO_HALF {
  void operator()(const COMPLEX<float>* in, COMPLEX<FLOAT_2>* out, int n) const {
    for (int k = 0; k < n; ++k)
      out[k] = COMPLEX<FLOAT_2>(FLOAT_2::FromBits(FLOAT_2::Narrow(in[k].re)), FLOAT_2::FromBits(FLOAT_2::Narrow(in[k].im)));
  }
};
// Both parts in one run of 2 n floats. The compiler leaves FloatToShort's
// float compares unvectorised, as they might trap; the SSE2 form does the
// same steps on four parts at once (a NaN, which no step of the filter
// makes, is the only value on which the two may differ).
struct FLOAT_TO_SHORT {
  void operator()(const COMPLEX<float>* samples, COMPLEX<short>* out_samples, int n) const {
    const float* in = &samples[0].re;
    short* out = &out_samples[0].re;
    int k = 0;
#ifdef __SSE2__
    const __m128 high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
    const __m128 half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
    auto four = [&](const float* p) {
      const __m128 c = _mm_max_ps(low, _mm_min_ps(_mm_loadu_ps(p), high));
      const __m128i whole = _mm_cvttps_epi32(c);
      const __m128 fraction = _mm_sub_ps(c, _mm_cvtepi32_ps(whole));
      // A true compare is all ones, -1: subtracting it adds 1.
      const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, half));
      const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, minus_half));
      return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
    };
    for (; k + 8 <= 2 * n; k += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(four(in + k), four(in + k + 4)));
#endif
    for (; k < 2 * n; ++k) out[k] = FloatToShort(in[k]);
  }
};

void LogThread(const THREAD_ARGUMENT& arg) {
  global_log.Message(TRACE, "\t\t\t    - Thread %d, start = %u, end = %u", arg.thread_number, arg.range.first,
                     arg.range.first + arg.range.size - 1);
}

template <class ARG, class S, class D>
void MapThreaded(const char* start, const char* end, void (*worker)(ARG*), const BLOCK_RECT& source,
                 const Mat<S>& from, const BLOCK_RECT& destination, Mat<D>& to, int option) {
  global_log << PARAMETER << start;
  if (source.rows > 0) {
    ARG prototype;
    prototype.source = source;
    prototype.source_matrix = &from;
    prototype.target = destination;
    prototype.target_matrix = &to;
    prototype.skip = option;
    POOLED_THREADS<ARG> pool(worker, URANGE<unsigned int>(0, static_cast<unsigned int>(source.rows)), prototype);
    pool.Run();
  }
  global_log << PARAMETER << end;
}

// The integer forms on workers too: a block of a whole scene's width is
// converted in the calling thread otherwise, while the filter's workers wait.
template <class S, class D>
struct MAP_ARGUMENT : THREAD_ARGUMENT {
  BLOCK_RECT source;
  const Mat<S>* source_matrix = nullptr;
  BLOCK_RECT target;
  Mat<D>* target_matrix = nullptr;
};

template <class S, class D, class CONVERT>
void MapWorker(MAP_ARGUMENT<S, D>* arg) {
  LogThread(*arg);
  MapLines(arg->source, *arg->source_matrix, arg->target, *arg->target_matrix, arg->range.first, arg->range.size,
           CONVERT());
}

template <class CONVERT, class S, class D>
void MapOnWorkers(const BLOCK_RECT& source, const Mat<S>& from, const BLOCK_RECT& destination, Mat<D>& to) {
  global_log << PARAMETER << "\t\t\t    - Generic Version : START\n";
  if (source.rows > 0) {
    MAP_ARGUMENT<S, D> prototype;
    prototype.source = source;
    prototype.source_matrix = &from;
    prototype.target = destination;
    prototype.target_matrix = &to;
    POOLED_THREADS<MAP_ARGUMENT<S, D> > pool(MapWorker<S, D, CONVERT>,
                                             URANGE<unsigned int>(0, static_cast<unsigned int>(source.rows)), prototype);
    pool.Run();
  }
  global_log << PARAMETER << "\t\t\t    - Generic Version : END\n";
}

}  // namespace

template <class TIN>
void GetBlockfromFile(const BLOCK_RECT& cfile, int fd, const BLOCK_RECT& cblock, Mat<TIN>& block, int valid_cols,
                      int valid_rows, int offset_cols, int offset_rows, int file_type) {
  static_assert(sizeof(TIN) == 4, "a file sample is 4 bytes");
  global_log << PARAMETER << "\t\tGetBlockfromFile::Start\n";
  const FILE_LAYOUT f = ReadLayout(fd, cfile, valid_cols, valid_rows, offset_cols, offset_rows, file_type);
  const long long first = std::max(0LL, f.first_valid_sample - f.first_sample);
  const long long last = std::min(static_cast<long long>(cblock.cols) - 1, f.last_valid_sample - f.first_sample);
  for (int i = 0; i < cblock.rows; ++i) {
    TIN* line = block[cblock.first_row + i] + cblock.first_col;
    const long long file_line = f.first_line + i;
    if (file_line < f.first_valid_line || file_line > f.last_valid_line || first > last) {
      Zero(line, cblock.cols);
      continue;
    }
    Zero(line, first);
    Zero(line + last + 1, cblock.cols - 1 - last);
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    const long long offset = f.header_bytes + 4 * (file_line * f.stride + f.first_sample + first);
    if (!ReadAt(fd, line + first, 4 * n, offset)) throw BME_READ_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
    if (f.swap) Swap(line + first, n);
  }
  global_log << PARAMETER << "\t\tGetBlockfromFile::End\n";
}

namespace {

void ConvertIn(const COMPLEX<short>* in, COMPLEX<float>* out, int n) { SHORT_TO_FLOAT()(in, out, n); }
void ConvertIn(const COMPLEX<FLOAT_2>* in, COMPLEX<float>* out, int n) { HALF_TO_FLOAT()(in, out, n); }
const char* InputMapStart(const COMPLEX<short>*) { return "\t\t\t    - Generic Version : START\n"; }
const char* InputMapEnd(const COMPLEX<short>*) { return "\t\t\t    - Generic Version : END\n"; }
const char* InputMapStart(const COMPLEX<FLOAT_2>*) { return "\t\t\t    - Multithreaded Input Version : START\n"; }
const char* InputMapEnd(const COMPLEX<FLOAT_2>*) { return "\t\t\t    - Multithreaded Input Version : END\n"; }

template <class TIN>
struct READ_ARGUMENT : THREAD_ARGUMENT {
  const FILE_LAYOUT* layout = nullptr;
  int fd = -1;
  int cols = 0;
  long long first = 0, last = -1;  // the samples of a line the file holds
  Mat<COMPLEX<float> >* block = nullptr;
  int block_rows = 0;
  unsigned int chunk = 1;
  std::atomic<unsigned int>* next = nullptr;  // the next chunk of lines to read
};

// Lines a read worker takes at once from the shared counter: a quarter of
// a worker's share, and at most a megabyte of file samples (a run of whole
// lines is read at once). A split into one part per worker waited for the
// slowest of them, and on a machine whose other users hold some cores back
// that was often several times the others' time.
unsigned int ReadChunk(unsigned int rows, long long line_samples) {
  const long long workers = std::max(1L, get_parallel_count());
  const long long most = std::max(1LL, (1LL << 20) / (4 * std::max(1LL, line_samples)));
  return static_cast<unsigned int>(std::max(1LL, std::min(static_cast<long long>(rows) / (4 * workers), most)));
}

// Block lines first .. end - 1: each read into a line of file samples as
// GetBlockfromFile reads it (zeros outside the valid area), then converted.
template <class TIN>
void ReadLines(READ_ARGUMENT<TIN>* arg, unsigned int first, unsigned int end) {
  const FILE_LAYOUT& f = *arg->layout;
  // The worker's buffers are kept from block to block: new ones of a
  // megabyte each time were cleared and faulted in by every worker.
  static thread_local std::vector<TIN> line_buffer, run_buffer;
  const std::size_t cols = static_cast<std::size_t>(arg->cols);
  if (line_buffer.size() < cols) line_buffer.resize(cols);
  TIN* const line = line_buffer.data();
  const bool any = arg->first <= arg->last;
  const std::size_t n = any ? static_cast<std::size_t>(arg->last - arg->first + 1) : 0;
  // Where a line's samples are whole lines of the file, consecutive lines
  // are read a run at a time (a read per line of a narrow image costs more
  // than its bytes).
  const bool whole_lines = any && static_cast<long long>(n) == f.stride;
  const unsigned int run_lines =
      whole_lines ? static_cast<unsigned int>(std::max<std::size_t>(1, (std::size_t(1) << 20) / (4 * n))) : 1;
  if (whole_lines && run_buffer.size() < n * run_lines) run_buffer.resize(n * run_lines);
  TIN* const run = run_buffer.data();
  unsigned int run_first = 0, run_count = 0;  // block lines in run
  for (unsigned int i = first; i < end; ++i) {
    const long long file_line = f.first_line + i;
    if (file_line < f.first_valid_line || file_line > f.last_valid_line || !any) {
      Zero(line, arg->cols);
    } else {
      Zero(line, arg->first);
      Zero(line + arg->last + 1, arg->cols - 1 - arg->last);
      TIN* samples = line + arg->first;
      if (whole_lines) {
        if (i >= run_first + run_count) {
          // The valid lines from this one on, run_lines at the most.
          run_first = i;
          run_count = static_cast<unsigned int>(
              std::min<long long>({static_cast<long long>(run_lines), static_cast<long long>(end - i),
                                   f.last_valid_line - file_line + 1}));
          const long long offset = f.header_bytes + 4 * (file_line * f.stride + f.first_sample + arg->first);
          if (!ReadAt(arg->fd, run, 4 * n * run_count, offset))
            throw BME_READ_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
        }
        std::copy(run + n * (i - run_first), run + n * (i - run_first + 1), samples);
      } else {
        const long long offset = f.header_bytes + 4 * (file_line * f.stride + f.first_sample + arg->first);
        if (!ReadAt(arg->fd, samples, 4 * n, offset)) throw BME_READ_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
      }
      if (f.swap) Swap(samples, n);
    }
    ConvertIn(line, (*arg->block)[static_cast<int>(i)], arg->cols);
  }
}

template <class TIN>
void ReadWorker(READ_ARGUMENT<TIN>* arg) {
  LogThread(*arg);
  try {
    const unsigned int rows = static_cast<unsigned int>(arg->block_rows);
    for (;;) {
      const unsigned int first = arg->next->fetch_add(arg->chunk);
      if (first >= rows) return;
      ReadLines(arg, first, std::min(rows, first + arg->chunk));
    }
  } catch (...) {
    // Rethrown as it is by the caller: a failed worker would be a generic one.
    arg->failure = std::current_exception();
    // The others stop at their next chunk.
    arg->next->store(static_cast<unsigned int>(arg->block_rows));
  }
}

}  // namespace

template <class TIN>
void GetConvertedBlock(const BLOCK_RECT& cfile, int fd, Mat<COMPLEX<float> >& block, int valid_cols,
                       int valid_rows, int offset_cols, int offset_rows, int file_type) {
  static_assert(sizeof(TIN) == 4, "a file sample is 4 bytes");
  global_log << PARAMETER << "\t\tGetBlockfromFile::Start\n";
  const FILE_LAYOUT f = ReadLayout(fd, cfile, valid_cols, valid_rows, offset_cols, offset_rows, file_type);
  global_log << PARAMETER << "\t\tGetBlockfromFile::End\n";
  global_log << PARAMETER << " \t\t  => MapBlockToBlock \n";
  global_log << PARAMETER << InputMapStart(static_cast<const TIN*>(nullptr));
  if (cfile.rows > 0) {
    READ_ARGUMENT<TIN> prototype;
    prototype.layout = &f;
    prototype.fd = fd;
    prototype.cols = cfile.cols;
    prototype.first = std::max(0LL, f.first_valid_sample - f.first_sample);
    prototype.last = std::min(static_cast<long long>(cfile.cols) - 1, f.last_valid_sample - f.first_sample);
    prototype.block = &block;
    prototype.block_rows = cfile.rows;
    prototype.chunk = ReadChunk(static_cast<unsigned int>(cfile.rows), prototype.last - prototype.first + 1);
    std::atomic<unsigned int> next{0};
    prototype.next = &next;
    // The split gives the workers and their log lines; the lines come from
    // the counter.
    POOLED_THREADS<READ_ARGUMENT<TIN> > pool(
        ReadWorker<TIN>, URANGE<unsigned int>(0, static_cast<unsigned int>(cfile.rows)), prototype);
    pool.Run();
    for (int w = 0; w < pool.GetCount(); ++w)
      if (pool.GetArgument(w).failure) std::rethrow_exception(pool.GetArgument(w).failure);
  }
  global_log << PARAMETER << InputMapEnd(static_cast<const TIN*>(nullptr));
  global_log << PARAMETER << " \t\t  <= MapBlockToBlock \n";
}

namespace {

// Lines of line_bytes in a write of about 4 MB at the most.
int LinesPerWrite(std::size_t line_bytes) {
  const std::size_t most = std::size_t(4) << 20;
  return line_bytes == 0 || line_bytes >= most ? 1 : static_cast<int>(most / line_bytes);
}

// Lines 0 .. rect.rows - 1 of block (rect.cols samples each) into the Sun
// raster fd of width samples, from line rect.first_row and sample
// rect.first_col on. Lines of the file's width that follow each other in
// memory follow each other in the file too: written a run at a time, since
// a write per line of a narrow image costs more than its bytes.
template <class T>
void WriteLines(const BLOCK_RECT& rect, const Mat<T>& block, long long width, int fd) {
  long long offset = 4 * (rect.first_col + rect.first_row * width + 8);
  const std::size_t line_bytes = 4 * static_cast<std::size_t>(rect.cols);
  const bool whole_lines = rect.cols == width;
  for (int i = 0; i < rect.rows;) {
    if (offset < 0) throw BME_FSEEK_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
    int lines = 1;
    while (whole_lines && i + lines < rect.rows && lines < LinesPerWrite(line_bytes) &&
           block[i + lines] == block[i + lines - 1] + rect.cols)
      ++lines;
    if (!WriteAt(fd, block[i], line_bytes * static_cast<std::size_t>(lines), offset))
      throw BME_WRITE_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
    i += lines;
    offset += 4 * width * lines;
  }
}

template <class TOUT>
struct CONVERT_ARGUMENT : THREAD_ARGUMENT {
  BLOCK_RECT rect;
  const Mat<COMPLEX<float> >* source = nullptr;
  Mat<TOUT>* scratch = nullptr;
  std::atomic<unsigned int>* next = nullptr;
  // Written as converted, a chunk at a time, when fd is open: lines of
  // rect to out's lines of a file of width samples.
  int fd = -1;
  BLOCK_RECT out;
  long long width = 0;
};

// Lines a worker converts at once.
const unsigned int kConvertLines = 64;

template <class TOUT>
void ConvertWorker(CONVERT_ARGUMENT<TOUT>* arg) {
  LogThread(*arg);
  const unsigned int rows = static_cast<unsigned int>(arg->rect.rows);
  const auto convert = [](const COMPLEX<float>* in, TOUT* o, int n) { ConvertSamples(in, o, n); };
  if (arg->fd >= 0) {
    // A chunk's lines in a buffer the thread keeps: a scratch of the
    // block's size was new memory for each output, and the kernel's
    // clearing of its pages took a tenth of a filtering on one worker.
    static thread_local Mat<TOUT> chunk;
    if (chunk.rows != static_cast<int>(kConvertLines) || chunk.cols != arg->rect.cols)
      chunk.Allocate(static_cast<int>(kConvertLines), arg->rect.cols);
    try {
      for (;;) {
        const unsigned int first = arg->next->fetch_add(kConvertLines);
        if (first >= rows) return;
        const unsigned int count = std::min(kConvertLines, rows - first);
        MapLines(arg->rect, *arg->source, BLOCK_RECT(-static_cast<int>(first), 0, arg->rect.rows, arg->rect.cols),
                 chunk, first, count, convert);
        WriteLines(BLOCK_RECT(arg->out.first_row + static_cast<int>(first), arg->out.first_col,
                              static_cast<int>(count), arg->rect.cols),
                   chunk, arg->width, arg->fd);
      }
    } catch (...) {
      // Rethrown as it is by the caller; the others stop at their next chunk.
      arg->failure = std::current_exception();
      arg->next->store(rows);
    }
    return;
  }
  for (;;) {
    const unsigned int first = arg->next->fetch_add(kConvertLines);
    if (first >= rows) return;
    const unsigned int count = std::min(kConvertLines, rows - first);
    MapLines(arg->rect, *arg->source, BLOCK_RECT(0, 0, arg->rect.rows, arg->rect.cols), *arg->scratch, first, count,
             convert);
  }
}

}  // namespace

long long BeginPutIntoFile(int fd) {
  global_log << INFO << "\t\t\t  => PutBlockintoFile\n";
  unsigned char header[32];
  if (!ReadAt(fd, header, sizeof header, 0)) throw BME_READ_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
  const long long width = BigEndianWord(header + 4), height = BigEndianWord(header + 8);
  global_log << INFO << "\t\t\t    - Size : " << width << " " << height << "\n";
  return width;
}

void EndPutIntoFile() { global_log << INFO << "\t\t\t  <= PutBlockintoFile\n"; }

template <class T>
void WriteRectangle(const BLOCK_RECT& rect, const Mat<T>& block, long long width, int fd) {
  WriteLines(rect, block, width, fd);
}

namespace {

// ConvertForFile; with write, each chunk of lines written as converted at
// the rectangle out instead (scratch untouched).
template <class TOUT>
long long ConvertLines(const BLOCK_RECT& rect, const Mat<COMPLEX<float> >& source, Mat<TOUT>& scratch, int fd,
                       bool write, const BLOCK_RECT& out) {
  static_assert(sizeof(TOUT) == 4, "a file sample is 4 bytes");
  global_log << PARAMETER << " \t\t\t  => MapBlockToBlock \n";
  LogMapStart(static_cast<const TOUT*>(nullptr));
  LogMapEnd(static_cast<const TOUT*>(nullptr));
  global_log << PARAMETER << " \t\t\t  <= MapBlockToBlock \n";
  const long long width = BeginPutIntoFile(fd);
  if (rect.rows > 0) {
    std::atomic<unsigned int> next{0};
    CONVERT_ARGUMENT<TOUT> prototype;
    prototype.rect = rect;
    prototype.source = &source;
    prototype.scratch = &scratch;
    prototype.next = &next;
    if (write) {
      prototype.fd = fd;
      prototype.out = out;
      prototype.width = width;
    }
    const unsigned int chunks = (static_cast<unsigned int>(rect.rows) + kConvertLines - 1) / kConvertLines;
    POOLED_THREADS<CONVERT_ARGUMENT<TOUT> > pool(ConvertWorker<TOUT>, URANGE<unsigned int>(0, chunks), prototype);
    pool.Run();
    for (int w = 0; w < pool.GetCount(); ++w)
      if (pool.GetArgument(w).failure) std::rethrow_exception(pool.GetArgument(w).failure);
  }
  return width;
}

}  // namespace

template <class TOUT>
long long ConvertForFile(const BLOCK_RECT& rect, const Mat<COMPLEX<float> >& source, Mat<TOUT>& scratch, int fd) {
  return ConvertLines(rect, source, scratch, fd, false, BLOCK_RECT());
}

template <class TOUT>
void PutConvertedBlock(const BLOCK_RECT& rect, const Mat<COMPLEX<float> >& source, const BLOCK_RECT& out,
                       Mat<TOUT>& scratch, int fd) {
  // Converted on the workers, written from here in runs of up to 4 MB:
  // writes to one file wait for each other in the file system, and
  // writers that wait spin there, so several cost more than one. One
  // worker writes each chunk as it converts it, from memory it keeps.
  if (get_parallel_count() <= 1) {
    ConvertLines(rect, source, scratch, fd, true, out);
  } else {
    const long long width = ConvertForFile(rect, source, scratch, fd);
    if (rect.rows > 0)
      WriteLines(BLOCK_RECT(out.first_row, out.first_col, rect.rows, rect.cols), scratch, width, fd);
  }
  EndPutIntoFile();
}

template long long ConvertForFile(const BLOCK_RECT&, const Mat<COMPLEX<float> >&, Mat<COMPLEX<short> >&, int);
template long long ConvertForFile(const BLOCK_RECT&, const Mat<COMPLEX<float> >&, Mat<COMPLEX<FLOAT_2> >&, int);
template void WriteRectangle(const BLOCK_RECT&, const Mat<COMPLEX<short> >&, long long, int);
template void WriteRectangle(const BLOCK_RECT&, const Mat<COMPLEX<FLOAT_2> >&, long long, int);
template void PutConvertedBlock(const BLOCK_RECT&, const Mat<COMPLEX<float> >&, const BLOCK_RECT&,
                                Mat<COMPLEX<short> >&, int);
template void PutConvertedBlock(const BLOCK_RECT&, const Mat<COMPLEX<float> >&, const BLOCK_RECT&,
                                Mat<COMPLEX<FLOAT_2> >&, int);

void ConvertSamples(const COMPLEX<float>* in, COMPLEX<short>* out, int n) { FLOAT_TO_SHORT()(in, out, n); }
void ConvertSamples(const COMPLEX<float>* in, COMPLEX<FLOAT_2>* out, int n) { FLOAT_TO_HALF()(in, out, n); }
void LogMapStart(const COMPLEX<short>*) { global_log << PARAMETER << "\t\t\t    - Generic Version : START\n"; }
void LogMapEnd(const COMPLEX<short>*) { global_log << PARAMETER << "\t\t\t    - Generic Version : END\n"; }
void LogMapStart(const COMPLEX<FLOAT_2>*) {
  global_log << PARAMETER << "\t\t\t    - Multithreaded Output Version : START\n";
}
void LogMapEnd(const COMPLEX<FLOAT_2>*) {
  global_log << PARAMETER << "\t\t\t    - Multithreaded Output Version : END\n";
}

template void GetConvertedBlock<COMPLEX<short> >(const BLOCK_RECT&, int, Mat<COMPLEX<float> >&, int, int, int, int,
                                                 int);
template void GetConvertedBlock<COMPLEX<FLOAT_2> >(const BLOCK_RECT&, int, Mat<COMPLEX<float> >&, int, int, int,
                                                   int, int);

template <class TIN>
void GetBlockfromFile(const BLOCK_RECT& cfile, const char* fname, const BLOCK_RECT& cblock, Mat<TIN>& block,
                      int valid_cols, int valid_rows, int offset_cols, int offset_rows, int file_type) {
  FILE_DESCRIPTOR file(open(fname, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw BME_OPEN_FILE(BMG_WHERE_GET_BLOCK_FROM_FILE);
  GetBlockfromFile(cfile, file.get(), cblock, block, valid_cols, valid_rows, offset_cols, offset_rows, file_type);
}


template <class T>
void PutBlockintoFile(const BLOCK_RECT& class_block, Mat<T>& block, int fd) {
  static_assert(sizeof(T) == 4, "a file sample is 4 bytes");
  global_log << INFO << "\t\t\t  => PutBlockintoFile\n";
  unsigned char header[32];
  if (!ReadAt(fd, header, sizeof header, 0)) throw BME_READ_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
  const long long width = BigEndianWord(header + 4), height = BigEndianWord(header + 8);
  global_log << INFO << "\t\t\t    - Size : " << width << " " << height << "\n";
  WriteLines(class_block, block, width, fd);
  global_log << INFO << "\t\t\t  <= PutBlockintoFile\n";
}

template <class T>
void PutBlockintoFile(const BLOCK_RECT& class_block, Mat<T>& block, const char* fname) {
  FILE_DESCRIPTOR file(open(fname, O_RDWR | O_CLOEXEC));
  if (file.get() < 0) throw BME_OPEN_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
  PutBlockintoFile(class_block, block, file.get());
  if (!file.Close()) throw BME_WRITE_FILE(BMG_WHERE_PUT_BLOCK_INTO_FILE);
}

void WriteOutputHeader(int fd, int height, int width, std::uint32_t raster_type) {
  unsigned char header[32];
  const std::uint32_t words[8] = {SUN_RASTER_MAGIC,
                                  static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height),
                                  32,
                                  static_cast<std::uint32_t>(width) * 4u,
                                  raster_type,
                                  0,
                                  0};
  for (int k = 0; k < 8; ++k) PutBigEndianWord(header + 4 * k, words[k]);
  if (!WriteAt(fd, header, sizeof header, 0)) throw BME_WRITE_FILE(BMG_WHERE_CREATE_OUTPUTFILE);
}

void WriteOutputHeader(const char* aname, int height, int width, std::uint32_t raster_type) {
  FILE_DESCRIPTOR file(open(aname, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) throw BME_CREATE_FILE(BMG_WHERE_CREATE_OUTPUTFILE);
  WriteOutputHeader(file.get(), height, width, raster_type);
  if (!file.Close()) throw BME_WRITE_FILE(BMG_WHERE_CREATE_OUTPUTFILE);
}

void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<short> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<float> >& destination_matrix, int) {
  MapOnWorkers<SHORT_TO_FLOAT>(source, source_matrix, destination, destination_matrix);
}

void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<float> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<short> >& destination_matrix, int) {
  MapOnWorkers<FLOAT_TO_SHORT>(source, source_matrix, destination, destination_matrix);
}

void MapBlockToBlockInputWorker(MT_ARG_MapBlockToBlock_Input* arg) {
  LogThread(*arg);
  if (arg->skip != 0) return;
  MapLines(arg->source, *arg->source_matrix, arg->target, *arg->target_matrix, arg->range.first, arg->range.size,
           HALF_TO_FLOAT());
}

void MapBlockToBlockOutputWorker(MT_ARG_MapBlockToBlock_Output* arg) {
  LogThread(*arg);
  if (arg->skip != 0) return;
  MapLines(arg->source, *arg->source_matrix, arg->target, *arg->target_matrix, arg->range.first, arg->range.size,
           FLOAT_TO_HALF());
}

void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<FLOAT_2> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<float> >& destination_matrix, int option) {
  MapThreaded("\t\t\t    - Multithreaded Input Version : START\n", "\t\t\t    - Multithreaded Input Version : END\n",
              MapBlockToBlockInputWorker, source, source_matrix, destination, destination_matrix, option);
}

void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<float> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<FLOAT_2> >& destination_matrix, int option) {
  MapThreaded("\t\t\t    - Multithreaded Output Version : START\n",
              "\t\t\t    - Multithreaded Output Version : END\n", MapBlockToBlockOutputWorker, source,
              source_matrix, destination, destination_matrix, option);
}

template void GetBlockfromFile(const BLOCK_RECT&, const char*, const BLOCK_RECT&, Mat<COMPLEX<short> >&, int, int,
                               int, int, int);
template void GetBlockfromFile(const BLOCK_RECT&, const char*, const BLOCK_RECT&, Mat<COMPLEX<FLOAT_2> >&, int,
                               int, int, int, int);
template void GetBlockfromFile(const BLOCK_RECT&, int, const BLOCK_RECT&, Mat<COMPLEX<short> >&, int, int, int,
                               int, int);
template void GetBlockfromFile(const BLOCK_RECT&, int, const BLOCK_RECT&, Mat<COMPLEX<FLOAT_2> >&, int, int, int,
                               int, int);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<COMPLEX<short> >&, const char*);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<COMPLEX<FLOAT_2> >&, const char*);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<int>&, const char*);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<COMPLEX<short> >&, int);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<COMPLEX<FLOAT_2> >&, int);
template void PutBlockintoFile(const BLOCK_RECT&, Mat<int>&, int);
