#include "insar/brenvola/mosaic_raster.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

const std::uint32_t kMagic = 0x59a66a95u;

void PutWord(unsigned char* at, std::uint32_t word) {
  at[0] = static_cast<unsigned char>(word >> 24);
  at[1] = static_cast<unsigned char>(word >> 16);
  at[2] = static_cast<unsigned char>(word >> 8);
  at[3] = static_cast<unsigned char>(word);
}

std::uint32_t GetWord(const unsigned char* at) {
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

int CreateMosaic(const char* path, int width, int height, int element_size, std::uint32_t type,
                 const MOSAIC_COLOR_TABLE& colors) {
  const std::uint64_t line_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(element_size);
  const bool with_colors = colors.bytes != nullptr && colors.entries > 0;
  const std::uint32_t map_length = with_colors ? 3u * colors.entries : 0u;
  unsigned char header[32];
  PutWord(header, kMagic);
  PutWord(header + 4, static_cast<std::uint32_t>(width));
  PutWord(header + 8, static_cast<std::uint32_t>(height));
  PutWord(header + 12, static_cast<std::uint32_t>(8 * element_size));
  PutWord(header + 16, static_cast<std::uint32_t>(line_bytes * static_cast<std::uint64_t>(height)));
  PutWord(header + 20, type);
  PutWord(header + 24, with_colors ? 1u : 0u);
  PutWord(header + 28, map_length);

  // A file with bytes is truncated, an empty one (a pending output's) is
  // not: the file system flushes a file truncated to nothing when it is
  // closed, in the closing thread.
  const int fd = open(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) {
    global_log.Message(ALARM, "Error: pointer not correctly initialized: %s", path);
    throw ERROR_I_O();
  }
  try {
    struct stat status;
    if (fstat(fd, &status) != 0 || (status.st_size != 0 && ftruncate(fd, 0) != 0)) {
      global_log.Message(ALARM, "Error: pointer not correctly initialized: %s", path);
      throw ERROR_I_O();
    }
    if (WriteFully(fd, header, sizeof header) != sizeof header) {
      global_log.Message(ALARM, "Error: can not write header: %s", path);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
    if (with_colors) {
      const size_t written = WriteFully(fd, colors.bytes, map_length);
      if (written != map_length) {
        global_log.Message(ALARM, "Error: can not write colormap: %s", path);
        global_log.Message(ALARM, "       have written          : %i", static_cast<int>(written));
        global_log.Message(ALARM, "       expected              : %i", static_cast<int>(map_length));
        throw ERROR_CAN_NOT_WRITE_FILE();
      }
    }
    // The pixels are the zeros of blocks reserved as unwritten, neither
    // written in one thread nor left as a hole: the workers that fill the
    // mosaic through a mapping then take no allocation lock of the file
    // system per block, and a full disk refuses here. Where the file
    // system reserves nothing, the zeros are written (100 lines a write):
    // a hole would take its blocks at the mapping's first writes, where a
    // full disk is a bus error rather than a message.
    const off_t data = static_cast<off_t>(sizeof header) + static_cast<off_t>(map_length);
    const off_t pixels = static_cast<off_t>(line_bytes) * static_cast<off_t>(height);
    const bool reserved = pixels == 0 || fallocate(fd, 0, data, pixels) == 0;
    if (!reserved && errno != EOPNOTSUPP && errno != ENOSYS) {
      global_log.Message(ALARM, "Error: can not write content: %s", path);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
    if (!reserved) {
      const int block_lines = std::min(height, 100);
      const std::vector<unsigned char> zeros(static_cast<size_t>(line_bytes) * static_cast<size_t>(block_lines), 0);
      for (int done = 0; done < height;) {
        const int lines = height - done >= 100 ? 100 : 1;
        const size_t bytes = static_cast<size_t>(line_bytes) * static_cast<size_t>(lines);
        if (WriteFully(fd, zeros.data(), bytes) != bytes) {
          global_log.Message(ALARM, "Error: can not write content: %s", path);
          throw ERROR_CAN_NOT_WRITE_FILE();
        }
        done += lines;
      }
    }
  } catch (...) {
    close(fd);
    throw;
  }
  return fd;
}

}  // namespace

off_t CheckMosaicHeader(int fd, const char* path, int width, int height) {
  if (fd < 0) {
    global_log.Message(ALARM, "Error : file pointer not initialized: %s", path);
    throw ERROR_I_O();
  }
  unsigned char header[32];
  if (ReadFullyAt(fd, header, sizeof header, 0) != sizeof header) {
    global_log.Message(ALARM, "Error : cannot read file  header : %s", path);
    throw ERROR_CAN_NOT_READ_FILE();
  }
  if (GetWord(header + 4) != static_cast<std::uint32_t>(width)) {
    global_log.Message(ALARM, "Error : input number of columns does not match file header : %s", path);
    throw ERROR_I_O();
  }
  if (GetWord(header + 8) != static_cast<std::uint32_t>(height)) {
    global_log.Message(ALARM, "Error : input number of rows does not match file header : %s", path);
    throw ERROR_I_O();
  }
  return static_cast<off_t>(32) + static_cast<off_t>(GetWord(header + 28));
}

namespace {

// The grid columns of [x0, x0 + columns) inside [0, width): the first block
// column and their count (0 or less: none).
void ColumnSpan(int width, long x0, int columns, long& first, long& count) {
  first = x0 < 0 ? -x0 : 0;
  count = std::min(x0 + columns, static_cast<long>(width)) - std::max(x0, 0L);
}

}  // namespace

int CreateFloatSunRasterFile(const char* path, int width, int height, const MOSAIC_COLOR_TABLE& colors) {
  return CreateMosaic(path, width, height, 4, 99, colors);
}

int CreateByteSunRasterFile(const char* path, int width, int height, const MOSAIC_COLOR_TABLE& colors) {
  return CreateMosaic(path, width, height, 1, 1, colors);
}

void ReadFootprint(int fd, const char* path, int width, int height, int element_size, long y0, int lines, long x0,
                   int columns, unsigned char* const* rows) {
  const off_t data = CheckMosaicHeader(fd, path, width, height);
  long first, count;
  ColumnSpan(width, x0, columns, first, count);
  const size_t line_bytes = static_cast<size_t>(columns) * static_cast<size_t>(element_size);
  for (int r = 0; r < lines; ++r) {
    const long y = y0 + r;
    if (y < 0 || y >= height || count <= 0) {
      std::memset(rows[r], 0, line_bytes);
      continue;
    }
    // Only the columns beyond the grid are set to 0: the read fills the
    // others, so the block is not written twice.
    const size_t before = static_cast<size_t>(first) * static_cast<size_t>(element_size);
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(element_size);
    std::memset(rows[r], 0, before);
    std::memset(rows[r] + before + bytes, 0, line_bytes - before - bytes);
    const off_t offset = data + (static_cast<off_t>(y) * width + x0 + first) * element_size;
    if (ReadFullyAt(fd, rows[r] + first * element_size, bytes, offset) != bytes) {
      global_log.Message(ALARM, "Error : amount of read data read smaller than requested : %s", path);
      throw ERROR_CAN_NOT_READ_FILE();
    }
  }
}

void WriteFootprint(int fd, const char* path, int width, int height, int element_size, long y0, int lines,
                    long x0, int columns, const unsigned char* const* rows) {
  const off_t data = CheckMosaicHeader(fd, path, width, height);
  long first, count;
  ColumnSpan(width, x0, columns, first, count);
  for (int r = 0; r < lines; ++r) {
    const long y = y0 + r;
    if (y < 0 || y >= height || count <= 0) continue;
    const off_t offset = data + (static_cast<off_t>(y) * width + x0 + first) * element_size;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(element_size);
    if (WriteFullyAt(fd, rows[r] + first * element_size, bytes, offset) != bytes) {
      global_log.Message(ALARM, "Error : amount of written data read smaller than requested : %s", path);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
  }
}

MOSAIC_MAPPING::MOSAIC_MAPPING(int fd, const char* path, off_t data, size_t line_bytes, int height)
    : path_(path), data_(static_cast<size_t>(data)), line_bytes_(line_bytes),
      length_(static_cast<size_t>(data) + line_bytes * static_cast<size_t>(height)),
      page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
  void* start = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (start == MAP_FAILED) {
    global_log.Message(ALARM, "Error : amount of written data read smaller than requested : %s", path);
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  base_ = static_cast<unsigned char*>(start);
  // Large folios: a band's pages enter the page cache a few at a time
  // rather than under one lock of the file's cache per page. Only advice.
  madvise(base_, length_, MADV_HUGEPAGE);
}

MOSAIC_MAPPING::~MOSAIC_MAPPING() { munmap(base_, length_); }

void MOSAIC_MAPPING::Populate(int first, int last) const {
  size_t from, to;
  Window(first, last, from, to);
  while (madvise(base_ + from, to - from, MADV_POPULATE_WRITE) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return;  // a kernel without it: the writes fault the pages in
    global_log.Message(ALARM, "Error : amount of written data read smaller than requested : %s", path_);
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

namespace {
const size_t kRegion = 2u << 20;  // the large mappings of x86-64
}  // namespace

void MOSAIC_MAPPING::Expect(int first, int last) {
  size_t from, to;
  Window(first, last, from, to);
  if (pending_.empty()) pending_ = std::vector<std::atomic<int> >((length_ + kRegion - 1) / kRegion);
  for (size_t r = from / kRegion; r * kRegion < to; ++r) ++pending_[r];
}

void MOSAIC_MAPPING::Release(int first, int last) {
  size_t from, to;
  Window(first, last, from, to);
  for (size_t r = from / kRegion; r * kRegion < to; ++r)
    if (pending_[r].fetch_sub(1) == 1) {
      const size_t end = std::min((r + 1) * kRegion, (length_ + page_ - 1) / page_ * page_);
      madvise(base_ + r * kRegion, end - r * kRegion, MADV_DONTNEED);
    }
}

// The whole pages that hold lines [first, last), within the mapping.
void MOSAIC_MAPPING::Window(int first, int last, size_t& from, size_t& to) const {
  from = (data_ + line_bytes_ * static_cast<size_t>(first)) / page_ * page_;
  to = std::min((data_ + line_bytes_ * static_cast<size_t>(last) + page_ - 1) / page_ * page_,
                (length_ + page_ - 1) / page_ * page_);
}
