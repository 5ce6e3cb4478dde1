// Failures, each logged at ALARM with the path:
//
//   creator: file not opened   "Error: pointer not correctly initialized: %s"  ERROR_I_O
//            header short      "Error: can not write header: %s"               ERROR_CAN_NOT_WRITE_FILE
//            colour map short  "Error: can not write colormap: %s" + counts    ERROR_CAN_NOT_WRITE_FILE
//            zeros short       "Error: can not write content: %s"              ERROR_CAN_NOT_WRITE_FILE
//   block:   no holder         "Error : file pointer not initialized: %s"      ERROR_I_O
//            header unread     "Error : cannot read file  header : %s"         ERROR_CAN_NOT_READ_FILE
//            width differs     "Error : input number of columns does not match file header : %s"  ERROR_I_O
//            height differs    "Error : input number of rows does not match file header : %s"     ERROR_I_O
//            block off matrix  "Error : block outside the matrix or the file columns : %s"        ERROR_ARGUMENT
//   reader:  short read        "Error : amount of read data read smaller than requested : %s"     ERROR_CAN_NOT_READ_FILE
//   writer:  short write       "Error : amount of written data read smaller than requested : %s"  ERROR_CAN_NOT_WRITE_FILE
#include "insar/zendrafo/zendrafo_raster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/frame/pending_output.h"
#include "base/types/errors.h"

namespace {

const std::uint32_t kMagic = 0x59a66a95u;
const int kHeaderBytes = 32;
// Zero rows are written this many at a time.
const int kZeroBlockRows = 100;

const char* PathText(const STRING& path) { return path.data ? path.data : ""; }

bool ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset) {
  return ReadFullyAt(fd, bytes, size, static_cast<off_t>(offset)) == size;
}

bool WriteAt(int fd, const void* bytes, std::size_t size, std::int64_t offset) {
  return WriteFullyAt(fd, bytes, size, static_cast<off_t>(offset)) == size;
}

// write until all bytes are through; false on an error or a full disk,
// with the bytes that did go through added to *written.
bool WriteAll(int fd, const void* bytes, std::size_t size, std::size_t* written = nullptr) {
  const std::size_t done = WriteFully(fd, bytes, size);
  if (written != nullptr) *written += done;
  return done == size;
}

[[noreturn]] void CreatorFailure(int fd, const char* format, const STRING& path) {
  global_log.Message(ALARM, format, PathText(path));
  close(fd);
  throw ERROR_CAN_NOT_WRITE_FILE();
}

// The heap holder of an open descriptor; the descriptor is closed when the
// holder cannot be had.
int* Holder(int fd) {
  int* holder = new (std::nothrow) int(fd);
  if (holder == nullptr) {
    close(fd);
    throw ERROR_NO_MEMORY();
  }
  return holder;
}

int* CreateRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map,
                      int bytes_per_pixel, std::uint32_t type) {
  const std::uint32_t entries = color_map ? color_map->entries : 0;
  const std::uint32_t words[8] = {kMagic,
                                  static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height),
                                  8u * static_cast<std::uint32_t>(bytes_per_pixel),
                                  RasterHeaderLength(width, height, bytes_per_pixel),
                                  type,
                                  color_map ? 1u : 0u,
                                  3u * entries};
  std::uint32_t header[8];
  for (int i = 0; i < 8; ++i) header[i] = htonl(words[i]);

  const std::size_t row_bytes = static_cast<std::size_t>(std::max(width, 0)) * bytes_per_pixel;

  // An output's temporary file, once a signal's handler removed it, is not
  // made again by a writer on another thread.
  int fd = open(PathText(path), PendingOutputOpenFlags(PathText(path), O_RDWR | O_CREAT | O_TRUNC), 0666);
  if (fd < 0) {
    global_log.Message(ALARM, "Error: pointer not correctly initialized: %s", PathText(path));
    throw ERROR_I_O();
  }
  if (!WriteAll(fd, header, sizeof header)) CreatorFailure(fd, "Error: can not write header: %s", path);
  if (color_map != nullptr) {
    // The three tables one after the other, as the header announces them.
    std::size_t written = 0;
    for (const unsigned char* table : {color_map->red, color_map->green, color_map->blue})
      if (!WriteAll(fd, table, entries, &written)) break;
    if (written != 3u * entries) {
      global_log.Message(ALARM, "Error: can not write colormap: %s", PathText(path));
      global_log.Message(ALARM, "       have written          : %i", static_cast<int>(written));
      global_log.Message(ALARM, "       expected              : %i", static_cast<int>(3u * entries));
      close(fd);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
  }
  // Zeros over the whole pixel area, so that a full disk shows here and not
  // in the middle of the run. Reserved rather than written where the file
  // system can: the area reads as zeros all the same, and no gigabytes of
  // zeros wait for the disk at the first block's flush. On any refusal the
  // zeros are written, and the writes show its cause as they always did.
  const int rows = std::max(height, 0);
  const std::int64_t pixel_bytes = static_cast<std::int64_t>(row_bytes) * rows;
  const std::int64_t data_start = kHeaderBytes + 3 * static_cast<std::int64_t>(entries);
  if (pixel_bytes > 0 && fallocate(fd, 0, static_cast<off_t>(data_start), static_cast<off_t>(pixel_bytes)) == 0)
    return Holder(fd);
  std::vector<unsigned char> zeros(row_bytes * kZeroBlockRows, 0);
  for (int block = 0; block < rows / kZeroBlockRows; ++block)
    if (!WriteAll(fd, zeros.data(), zeros.size())) CreatorFailure(fd, "Error: can not write content: %s", path);
  for (int row = 0; row < rows % kZeroBlockRows; ++row)
    if (!WriteAll(fd, zeros.data(), row_bytes)) CreatorFailure(fd, "Error: can not write content: %s", path);
  return Holder(fd);
}

struct FILE_LAYOUT {
  std::int64_t data_start;  // 32 + maplength
};

// The checks every block call makes before it touches data.
FILE_LAYOUT CheckedLayout(int W, int H, const STRING& path, int* holder) {
  if (holder == nullptr) {
    global_log.Message(ALARM, "Error : file pointer not initialized: %s", PathText(path));
    throw ERROR_I_O();
  }
  std::uint32_t header[8];
  if (!ReadAt(*holder, header, sizeof header, 0)) {
    global_log.Message(ALARM, "Error : cannot read file  header : %s", PathText(path));
    throw ERROR_CAN_NOT_READ_FILE();
  }
  for (std::uint32_t& word : header) word = ntohl(word);
  if (header[1] != static_cast<std::uint32_t>(W)) {
    global_log.Message(ALARM, "Error : input number of columns does not match file header : %s",
                       PathText(path));
    throw ERROR_I_O();
  }
  if (header[2] != static_cast<std::uint32_t>(H)) {
    global_log.Message(ALARM, "Error : input number of rows does not match file header : %s",
                       PathText(path));
    throw ERROR_I_O();
  }
  return FILE_LAYOUT{kHeaderBytes + static_cast<std::int64_t>(header[7])};
}

[[noreturn]] void OutsideBlock(const STRING& path) {
  global_log.Message(ALARM, "Error : block outside the matrix or the file columns : %s", PathText(path));
  throw ERROR_ARGUMENT();
}

template <class T>
T** RowsOf(MATRIX<T>& matrix) {
  T** rows = matrix.GetNumRecMatrix(0, 0);
  if (rows == nullptr && matrix.Height() > 0) throw ERROR_NO_MEMORY();
  return rows;
}

std::int64_t PixelOffset(const FILE_LAYOUT& layout, int row, int W, int column, int bytes) {
  return layout.data_start +
         (static_cast<std::int64_t>(row) * W + column) * static_cast<std::int64_t>(bytes);
}

// Rows i .. i + count - 1 of the matrix lie one after the other in memory.
template <class T>
int ContiguousRows(T** rows, int i, int last, int width) {
  int count = 1;
  while (i + count <= last && rows[i + count] == rows[i + count - 1] + width) ++count;
  return count;
}

template <class T>
void ReadRows(MATRIX<T>& target, int first_row, int c0, int r0, int n, int m, int W, int H,
              const STRING& path, int* holder) {
  const FILE_LAYOUT layout = CheckedLayout(W, H, path, holder);
  if (n <= 0 || m <= 0) return;
  if (n > target.Width() || first_row < 0 || m > target.Height() - first_row) OutsideBlock(path);
  T** rows = RowsOf(target) + first_row;
  const int first = std::max(c0, 0);
  const int p = std::max(-c0, 0);
  const int k = std::min(c0 + n, W) - first;
  const std::size_t bytes = sizeof(T);
  // Zeros where the file has no samples only: what the reads fill is not
  // written twice.
  const int first_inside = k <= 0 ? m : std::min(m, std::max(0, -r0));
  const int last_inside = k <= 0 ? m - 1 : std::max(first_inside - 1, std::min(m, H - r0) - 1);
  for (int i = 0; i < m; ++i) {
    if (i < first_inside || i > last_inside) {
      std::memset(static_cast<void*>(rows[i]), 0, bytes * n);
      continue;
    }
    if (p > 0) std::memset(static_cast<void*>(rows[i]), 0, bytes * p);
    if (p + k < n) std::memset(static_cast<void*>(rows[i] + p + k), 0, bytes * (n - p - k));
  }
  if (k <= 0) return;
  // Whole rows that follow each other in the file and in the matrix go in
  // one read.
  const bool whole_rows = k == W && k == target.Width();
  for (int i = first_inside; i <= last_inside;) {
    const int count = whole_rows ? ContiguousRows(rows, i, last_inside, k) : 1;
    if (!ReadAt(*holder, rows[i] + p, bytes * k * count, PixelOffset(layout, r0 + i, W, first, bytes))) {
      global_log.Message(ALARM, "Error : amount of read data read smaller than requested : %s",
                         PathText(path));
      throw ERROR_CAN_NOT_READ_FILE();
    }
    i += count;
  }
}

template <class T>
void WriteRows(MATRIX<T>& source, int s0, int sr, int n, int m, int c0, int r0, int W, int H,
               const STRING& path, int* holder) {
  const FILE_LAYOUT layout = CheckedLayout(W, H, path, holder);
  if (n <= 0 || m <= 0) return;
  if (s0 < 0 || sr < 0 || s0 + n > source.Width() || sr + m > source.Height() || c0 < 0 || c0 + n > W)
    OutsideBlock(path);
  T** rows = RowsOf(source);
  const std::size_t bytes = sizeof(T);
  const bool whole_rows = s0 == 0 && n == W && n == source.Width();
  const int first_inside = std::max(0, -r0), last_inside = std::min(m, H - r0) - 1;
  for (int i = first_inside; i <= last_inside;) {
    const int count = whole_rows ? ContiguousRows(rows + sr, i, last_inside, n) : 1;
    if (!WriteAt(*holder, rows[sr + i] + s0, bytes * n * count, PixelOffset(layout, r0 + i, W, c0, bytes))) {
      global_log.Message(ALARM, "Error : amount of written data read smaller than requested : %s",
                         PathText(path));
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
    i += count;
  }
}

}  // namespace

std::uint32_t RasterHeaderLength(int width, int height, int bytes_per_pixel) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) *
                              static_cast<std::uint32_t>(height) *
                              static_cast<std::uint32_t>(bytes_per_pixel);
  return static_cast<std::uint32_t>(bytes);
}

int* CreateByteRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map) {
  return CreateRasterFile(path, width, height, color_map, 1, 1);
}

int* CreateFloatRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map) {
  return CreateRasterFile(path, width, height, color_map, 4, 99);
}

int* CreateComplexRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map) {
  return CreateRasterFile(path, width, height, color_map, 8, 96);
}

int* CreateRgbRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map) {
  return CreateRasterFile(path, width, height, color_map, 3, 3);
}

bool CloseRasterFile(int*& holder) {
  if (holder == nullptr) return true;
  const bool closed = close(*holder) == 0;
  delete holder;
  holder = nullptr;
  return closed;
}

void ReadRasterRows(MATRIX<unsigned char>& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder) {
  ReadRows(target, 0, c0, r0, n, m, W, H, path, holder);
}

void ReadRasterRows(MATRIX<float>& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder) {
  ReadRows(target, 0, c0, r0, n, m, W, H, path, holder);
}

void ReadRasterRows(MATRIX<COMPLEX<float> >& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder) {
  ReadRows(target, 0, c0, r0, n, m, W, H, path, holder);
}

void ReadRasterRows(MATRIX<unsigned char>& target, int first_row, int c0, int r0, int n, int m, int W,
                    int H, const STRING& path, int* holder) {
  ReadRows(target, first_row, c0, r0, n, m, W, H, path, holder);
}

void ReadRasterRows(MATRIX<float>& target, int first_row, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder) {
  ReadRows(target, first_row, c0, r0, n, m, W, H, path, holder);
}

void ReadRasterRows(MATRIX<COMPLEX<float> >& target, int first_row, int c0, int r0, int n, int m, int W,
                    int H, const STRING& path, int* holder) {
  ReadRows(target, first_row, c0, r0, n, m, W, H, path, holder);
}

void WriteRasterRows(MATRIX<unsigned char>& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder) {
  WriteRows(source, s0, sr, n, m, c0, r0, W, H, path, holder);
}

void WriteRasterRows(MATRIX<float>& source, int s0, int sr, int n, int m, int c0, int r0, int W,
                     int H, const STRING& path, int* holder) {
  WriteRows(source, s0, sr, n, m, c0, r0, W, H, path, holder);
}

void WriteRasterRows(MATRIX<COMPLEX<float> >& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder) {
  WriteRows(source, s0, sr, n, m, c0, r0, W, H, path, holder);
}

void WriteRasterRows(MATRIX<RGB_TRIPLE>& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder) {
  WriteRows(source, s0, sr, n, m, c0, r0, W, H, path, holder);
}
