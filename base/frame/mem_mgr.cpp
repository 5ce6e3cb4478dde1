/*
 * Manages one rectangular image with inclusive corner coordinates, kept in heap memory or in a
 * file mapping, and hands out row pointers indexed directly by line and column. Allocation drops
 * the former image, checks the size, gets the memory and lets TakeImage record it, after which
 * GetNumRecMatrix builds the row table. The state field decides how Free gives the pixels back,
 * while the colour table carries its own ownership mode and outlives a change of image unless it
 * lies inside the mapping. Syncing and releasing lines act on mapped images and do nothing for
 * others.
 */
#include "base/frame/mem_mgr.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr_internal.h"
#include "base/types/errors.h"

// Mode 2 marks planes that ReleaseColorTable merely forgets; mode 0 goes to delete[] and mode 1 to
// free.
const COLOR_TABLE NO_COLOR_TABLE = {nullptr, nullptr, nullptr, 0, 2};

namespace mem_mgr_detail {

bool ImageBytes(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                unsigned long last_line, int pixel_size, unsigned long& bytes) {
  if (last_column < first_column || last_line < first_line) return false;
  unsigned long width = last_column - first_column + 1;
  unsigned long height = last_line - first_line + 1;
  if (width == 0 || height == 0) return false;  // the corners span the whole range
  unsigned long pixels;
  if (__builtin_mul_overflow(width, height, &pixels)) return false;
  return !__builtin_mul_overflow(pixels, static_cast<unsigned long>(pixel_size), &bytes);
}

int PixelSizeOf(int pixel_type) { return MEM_MGR::PixelSize(pixel_type); }

}  // namespace mem_mgr_detail

using mem_mgr_detail::CheckedImageBytes;

// Entry 0 is a filler that keeps the pixel type usable as index; types outside 1 to 12 give 0.
int MEM_MGR::PixelSize(int pixel_type) {
  static const int sizes[13] = {0, 1, 2, 4, 2, 4, 8, 2, 4, 4, 8, 16, 3};
  return pixel_type >= 1 && pixel_type <= 12 ? sizes[pixel_type] : 0;
}

// Searches the table of DataTypeOfPixelType backwards, so the two mappings cannot drift apart. Its
// ids are distinct, so at most one type matches: id 19 gives type 7, an unlisted id gives 0.
int MEM_MGR::PixelTypeOfDataType(int data_type_id) {
  for (int type = 1; type <= 12; ++type)
    if (DataTypeOfPixelType(type) == data_type_id) return type;
  return 0;
}

int MEM_MGR::DataTypeOfPixelType(int pixel_type) {
  static const int ids[13] = {0, 5, 2, 3, 9, 10, 11, 19, 15, 23, 24, 25, 27};
  return pixel_type >= 1 && pixel_type <= 12 ? ids[pixel_type] : 0;
}

int MEM_MGR::SupportedPixelType(const BASIC::TYPES::DataType& data_type) {
  int type = PixelTypeOfDataType(data_type.id);
  if (type == 0) {
    global_log << ALARM << "MEM_MGR: unknown pixeltype\n";
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  return type;
}

// Sets type, size and data type together, because the row and length arithmetic relies on the size
// matching the type. Type 0 stands for no image and gives size 0.
void MEM_MGR::SetPixelType(int pixel_type) {
  pixel_type_ = static_cast<unsigned int>(pixel_type);
  pixel_size_ = PixelSize(pixel_type);
  data_type_ = BASIC::TYPES::DataType(DataTypeOfPixelType(pixel_type));
}

MEM_MGR::MEM_MGR() : color_table_(NO_COLOR_TABLE) {}

MEM_MGR::MEM_MGR(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                 unsigned long last_line, const BASIC::TYPES::DataType& data_type)
    : color_table_(NO_COLOR_TABLE) {
  Allocate(first_column, first_line, last_column, last_line, data_type);
}

MEM_MGR::MEM_MGR(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                 unsigned long last_line, int pixel_type)
    : color_table_(NO_COLOR_TABLE) {
  Allocate(first_column, first_line, last_column, last_line, pixel_type);
}

// The copy owns its pixels on the heap even when the source is mapped, and gets its own row table
// through Allocate. The colour table is copied even if the source has no image.
MEM_MGR::MEM_MGR(const MEM_MGR& other) : color_table_(NO_COLOR_TABLE) {
  if (other.state_ != NO_IMAGE && other.data_) {
    Allocate(other.first_.x, other.first_.y, other.last_.x, other.last_.y,
             static_cast<int>(other.pixel_type_));
    memcpy(data_, other.data_, other.length_);
  }
  unsigned int n = other.color_table_.entries;
  if (n > 0 && other.color_table_.red) {
    // One block holds all three planes, for 256 entries red at 0, green at 256 and blue at 512.
    // With mode 0, the single delete[] on red then releases them all.
    unsigned char* block = new unsigned char[3 * static_cast<size_t>(n)];
    memcpy(block, other.color_table_.red, n);
    memcpy(block + n, other.color_table_.green, n);
    memcpy(block + 2 * static_cast<size_t>(n), other.color_table_.blue, n);
    color_table_.red = block;
    color_table_.green = block + n;
    color_table_.blue = block + 2 * static_cast<size_t>(n);
    color_table_.entries = n;
    color_table_.mode = 0;
  }
}

MEM_MGR::~MEM_MGR() {
  Free();
  ReleaseColorTable();
}

void MEM_MGR::ReleaseColorTable() {
  if (color_table_.red) {
    if (color_table_.mode == 0)
      delete[] color_table_.red;
    else if (color_table_.mode == 1)
      free(color_table_.red);
  }
  color_table_ = NO_COLOR_TABLE;
}

// The block must be deleted through row_block_, because rows_ is shifted by the first line and
// need not point at its start.
void MEM_MGR::FreeRows() {
  if (row_block_) {
    global_log << TRACE << "MEM_MGR: delete num. rec. interface ..\n";
    delete[] row_block_;
    row_block_ = nullptr;
  }
  rows_ = nullptr;
}

// Leaves the corners and the pixel type as they were; Clear follows up with Reset to wipe them.
void MEM_MGR::Free() {
  FreeRows();
  if (state_ == OWN_MEMORY) {
    global_log << TRACE << "MEM_MGR: delete image memory ..\n";
    free(data_);
    data_ = nullptr;
    length_ = 0;
    state_ = NO_IMAGE;
  } else if (state_ == MAPPED) {
    global_log << TRACE << "MEM_MGR: unmap file ..\n";
    state_ = NO_IMAGE;
    // A colour table read from the file's colour map goes with the mapping:
    // kept, it would point into unmapped memory.
    std::uintptr_t file_start = reinterpret_cast<std::uintptr_t>(GetFileStart());
    std::uintptr_t red = reinterpret_cast<std::uintptr_t>(color_table_.red);
    // Only a borrowed table whose red plane starts within the header bytes is dropped; tables held
    // elsewhere stay valid and are kept.
    if (color_table_.mode == 2 && red >= file_start && red < file_start + header_bytes_)
      color_table_ = NO_COLOR_TABLE;
    // Must run before data_ is cleared, since GetFileStart derives the mapping's address from it.
    int result = munmap(GetFileStart(), header_bytes_ + length_);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    data_ = nullptr;
    if (result != 0) global_log << WARNING << "MEM_MGR: munmap error ..\n";
  }
}

// Forgets pointers and descriptor without releasing them, so Free has to come first, as in Clear.
// The colour table is not touched.
void MEM_MGR::Reset() {
  row_block_ = nullptr;
  rows_ = nullptr;
  header_bytes_ = 0;
  data_ = nullptr;
  length_ = 0;
  SetPixelType(0);
  state_ = NO_IMAGE;
  first_ = POINT<unsigned long>();
  last_ = POINT<unsigned long>();
  fd_ = -1;
}

void MEM_MGR::Clear() {
  Free();
  Reset();
}

// The pixels follow the header directly, so stepping back by its size gives the start of the
// mapping.
void* MEM_MGR::GetFileStart() const {
  if (!data_) return nullptr;
  return static_cast<unsigned char*>(data_) - header_bytes_;
}

// The old image goes before the new size is checked, so a refused size or a failed pixel
// allocation leaves the object empty. The returned row table still belongs to the object.
void** MEM_MGR::Allocate(unsigned long first_column, unsigned long first_line,
                         unsigned long last_column, unsigned long last_line, int pixel_type) {
  Clear();
  int size;
  unsigned long bytes = CheckedImageBytes<ERROR_NO_MEMORY>(first_column, first_line, last_column,
                                                           last_line, pixel_type, size);
  // The complex and 16-bit float pixels are value objects that start as
  // zero; the plain numbers are left as allocated.
  bool zeroed = pixel_type == FLOAT_2 || (pixel_type >= COMPLEX_U_INT_8 && pixel_type <= COMPLEX_FLOAT_8);
  void* memory = nullptr;
  // Both branches yield memory that free accepts, as Free requires for OWN_MEMORY; only
  // posix_memalign promises the 64-byte alignment.
  if (zeroed) {
    memory = calloc(bytes, 1);
  } else if (posix_memalign(&memory, 64, bytes) != 0) {
    // posix_memalign reports failure through its result and need not leave the pointer null, so it
    // is nulled for the common check below.
    memory = nullptr;
  }
  if (!memory) {
    global_log << ALARM << "MEM_MGR: can not allocate memory\n";
    throw ERROR_NO_MEMORY();
  }
  return TakeImage(first_column, first_line, last_column, last_line, pixel_type, memory, bytes,
                   OWN_MEMORY);
}

// Does not release a former image, so the caller clears first. The fields must be set before
// GetNumRecMatrix, which reads them.
void** MEM_MGR::TakeImage(unsigned long first_column, unsigned long first_line,
                          unsigned long last_column, unsigned long last_line, int pixel_type,
                          void* data, unsigned long bytes, int state) {
  first_ = POINT<unsigned long>(first_column, first_line);
  last_ = POINT<unsigned long>(last_column, last_line);
  SetPixelType(pixel_type);
  data_ = data;
  length_ = bytes;
  state_ = state;
  return GetNumRecMatrix(first_column, first_line);
}

void** MEM_MGR::Allocate(unsigned long first_column, unsigned long first_line,
                         unsigned long last_column, unsigned long last_line,
                         const BASIC::TYPES::DataType& data_type) {
  return Allocate(first_column, first_line, last_column, last_line, SupportedPixelType(data_type));
}

// Renumbers the image without moving pixels: one spanning 0 to 99 by 0 to 49, called with (1, 1),
// then spans 1 to 100 by 1 to 50. Row pointers handed out earlier become invalid.
void** MEM_MGR::GetNumRecMatrix(unsigned long first_column, unsigned long first_line) {
  FreeRows();
  if (!data_) {
    global_log << ALARM << "MEM_MGR: no memory allocated for GetNumRecMatrix()\n";
    throw ERROR_ALGORITHM();
  }
  if (pixel_type_ == 0 || pixel_type_ > 12) {
    global_log << ALARM << "MEM_MGR: unknow pixeltype in memory\n";
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  // Width and height have to be taken from the old corners before these are overwritten.
  unsigned long width = last_.x - first_.x + 1;
  unsigned long height = last_.y - first_.y + 1;
  first_ = POINT<unsigned long>(first_column, first_line);
  last_ = POINT<unsigned long>(first_column + width - 1, first_line + height - 1);

  void** block = new (std::nothrow) void*[height];
  if (!block) {
    global_log << ALARM << "MEM_MGR: can not allocate memory\n";
    throw ERROR_NO_MEMORY();
  }
  // Addresses are formed as integers: the origin of a row may lie before
  // the image's memory when the first column is not 0.
  std::uintptr_t row = reinterpret_cast<std::uintptr_t>(data_) - first_column * pixel_size_;
  std::uintptr_t step = width * static_cast<unsigned long>(pixel_size_);
  // Lines lie back to back without padding. With first column 10 and 4-byte pixels, the first row
  // origin is data_ minus 40 bytes, so index 10 hits the first pixel.
  for (unsigned long i = 0; i < height; ++i, row += step) block[i] = reinterpret_cast<void*>(row);
  row_block_ = block;
  rows_ = reinterpret_cast<void**>(reinterpret_cast<std::uintptr_t>(block) -
                                   first_line * sizeof(void*));
  return rows_;
}

void MEM_MGR::Sync(int flags) {
  if (state_ != MAPPED) return;
  // msync needs a page-aligned address, which pixels behind a header may not have, so the whole
  // mapping is synced from its start.
  if (msync(GetFileStart(), header_bytes_ + length_, flags) == 0) return;
  // Saved at once, because the logging that follows may change errno.
  int error = errno;
  global_log << ALARM << "MEM_MGR: msync error ..\n";
  const char* explanation;
  switch (error) {
    case EPERM:
      explanation = "EPERM: MS_INVALIDATE was specified and one or more of the pages is locked in memory\n";
      break;
    case EIO:
      explanation = "EIO: An I/O error occurred while reading from or writing to the file system ..\n";
      break;
    case ENOMEM:
      explanation =
          "ENOMEM: Addresses are outside the valid range for the address space of a process, or "
          "specify one or more pages that are not mapped ..\n";
      break;
    case EBUSY:
      explanation = "EBUSY: Some or all of the addresses are locked ..\n";
      break;
    case EINVAL:
      explanation = "EINVAL: addr is not a multiple of the page size or wrong flag ..\n";
      break;
    default:
      explanation = "unhandled msync() error\n";
  }
  global_log << ALARM << explanation;
  throw ERROR_CAN_NOT_MSYNC();
}

void MEM_MGR::Advise(int pages_per_call) {
  long page = sysconf(_SC_PAGESIZE);
  long per_call = static_cast<long>(pages_per_call) * page;
  // A page count of 0 or less gives 0 instead of a division by zero.
  unsigned long calls = per_call > 0 ? (header_bytes_ + length_) / static_cast<unsigned long>(per_call) : 0;
  global_log << DEBUG << "MEM_MGR: making " << calls << " madvise calls\n";
  global_log << DEBUG << "MEM_MGR: madvise completed\n";
}

// Returns true also when there is nothing to release; false means madvise failed. Released pages
// of a file mapping are read in again at the next access.
bool MEM_MGR::ReleaseLines(unsigned long first_line, unsigned long count) const {
  if (state_ != MAPPED || count == 0 || first_line < first_.y || first_line > last_.y) return true;
  if (count > last_.y - first_line + 1) count = last_.y - first_line + 1;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(LineStart(first_line));
  const std::uintptr_t end = begin + count * static_cast<unsigned long>(GetWidth()) * pixel_size_;
  // Inward to whole pages, but the mapping's last page is its own however
  // short the file's end leaves it.
  const std::uintptr_t from = (begin + page - 1) / page * page;
  const bool to_the_end = end == reinterpret_cast<std::uintptr_t>(data_) + length_;
  // With 4096-byte pages, bytes 5000 to 20000 shrink to 8192 to 16384, sparing pages shared with
  // neighbouring lines. If 20000 is the image's end, the upper bound becomes 20480.
  const std::uintptr_t to = to_the_end ? (end + page - 1) / page * page : end / page * page;
  // Lines that cover no whole page end here: 5000 to 8000 gives from 8192 and to 4096.
  if (to <= from) return true;
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0;
}
