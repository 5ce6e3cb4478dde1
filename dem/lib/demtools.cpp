// Raster file reading and writing, byte order and file information.
#include "dem/lib/demtools.h"

#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"
#include "dem/lib/raster_samples.h"
#include "dem/lib/row_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows are converted and moved in blocks of about this many bytes, so that
// large rasters need no second full-size buffer.
constexpr size_t kBlockBytes = 1 << 20;

// Reads exactly n bytes unless the file ends or fails; returns the count read.
size_t readFull(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void reverseItems(char* buf, size_t len, size_t item) {
  for (size_t i = 0; i + item <= len; i += item) {
    for (size_t a = i, b = i + item - 1; a < b; ++a, --b) {
      char t = buf[a];
      buf[a] = buf[b];
      buf[b] = t;
    }
  }
}

// Beyond any file's length, and within int64.
constexpr double kClaimedBytesLimit = 4e18;

// Pixel data length of a header, the pad pixel of each row included.
// A header may claim more than any file holds: the length is held below
// the int64 limit, where it still exceeds every file.
int64_t dataLength(const RFHEADER* h, int pad) {
  return static_cast<int64_t>(
      std::min((static_cast<double>(h->xmax) + pad) * h->ymax * (h->bpp * 0.125), kClaimedBytesLimit));
}

void checkHeaderWords(const RFHEADER* h, int64_t filelength, const char* fn) {
  if (h->xmax < 0 || h->ymax < 0)
    perrf("%s: invalid image size %d x %d", fn, h->xmax, h->ymax);
  if (h->maplen < 0 || 32 + static_cast<int64_t>(h->maplen) > filelength)
    perrf("%s: colour map length %d does not fit the file of %lld bytes", fn, h->maplen,
          static_cast<long long>(filelength));
}

void finishHeader(RFHEADER* h, FINFO* f, int* pad) {
  *pad = srfPadFlag(h);
  const double claimed = 32.0 + h->maplen + static_cast<double>(h->xmax) * h->ymax * h->bpp * 0.125;
  f->footerlength = f->filelength - static_cast<int64_t>(std::min(claimed, kClaimedBytesLimit));
  if (f->footerlength > SRF_FOOTER_LENGTH) f->footerlength = SRF_FOOTER_LENGTH;
  f->swap_on_read = h->type < 1000 ? 1 : 0;
  if (h->type >= 1000) h->type -= 1000;
}

// A row of no pixels takes no byte of the file, so the file cannot vouch
// for a count of them: the row table of such an image would be allocated
// for whatever count the header claims.
void checkRowsHoldPixels(const RFHEADER* h, const char* fn) {
  if (h->xmax == 0 && h->ymax > 0) perrf("%s: invalid image size %d x %d", fn, h->xmax, h->ymax);
}

void checkDepth(const RFHEADER* h) {
  if (h->bpp != 8 && h->bpp != 16 && h->bpp != 24 && h->bpp != 32)
    perrf("readSrfHeader(3): image depth %d bits not supported \n", h->bpp);
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte order

int isBigEndian() {
  const uint64_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0 ? 1 : 0;
}

void* SwapEndian(void* p, int n) {
  static unsigned char buf[16];
  if (n == 2 || n == 3 || n == 4 || n == 8 || n == 16) {
    const unsigned char* src = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i) buf[i] = src[n - 1 - i];
  }
  return buf;
}

void swapHeader(RFHEADER* h) {
  reverseItems(reinterpret_cast<char*>(h), sizeof(RFHEADER), 4);
}

namespace {

template <class T>
T reversedValue(const T* p) {
  T r;
  std::memcpy(&r, p, sizeof(T));
  reverseItems(reinterpret_cast<char*>(&r), sizeof(T), sizeof(T));
  return r;
}

}  // namespace

short swapi2(short* p) { return reversedValue(p); }
int swapi4(int* p) { return reversedValue(p); }
float swapf4(float* p) { return reversedValue(p); }

int swapWrite(int fd, char* buf, int len, int kind, int swap) {
  size_t item = 1;
  switch (kind) {
    case 1: item = 1; break;
    case 2: item = 2; break;
    case 4:
    case 5: item = 4; break;
    case 8: item = 8; break;
    default:
      if (swap) perrf("swapWrite: swap not implemented for %d byte\n", kind);
  }
  if (len < 0) return -1;
  if (swap && item > 1) reverseItems(buf, static_cast<size_t>(len), item);
  ssize_t w = ::write(fd, buf, static_cast<size_t>(len));
  if (swap && item > 1) reverseItems(buf, static_cast<size_t>(len), item);
  return static_cast<int>(w);
}

int srfPadFlag(const RFHEADER* h) {
  long q = static_cast<long>(h->xmax) * h->bpp / 8;
  return (q % 2 != 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// File information

void initFinfo(FINFO* f, int size) {
  f->colortab_size = size;
  f->colortab = size > 0 ? static_cast<unsigned char*>(malloc(static_cast<size_t>(size))) : nullptr;
  if (size > 0 && !f->colortab) perr("initFinfo: cannot allocate colour map");
}

void freeFinfo(FINFO* f, int size) {
  if (size > 0 && f->colortab) {
    free(f->colortab);
    f->colortab = nullptr;
  }
}

void copyFinfo(FINFO* src, FINFO* dst) {
  dst->filelength = src->filelength;
  dst->footerlength = src->footerlength;
  dst->swap_on_read = src->swap_on_read;
  if (src->colortab_size > 0 && src->colortab && dst->colortab)
    std::memcpy(dst->colortab, src->colortab, static_cast<size_t>(src->colortab_size));
}

// ---------------------------------------------------------------------------
// Reading

int readSrfHeader(int* fd, RFHEADER* h, FINFO* f, int* pad) {
  if (readFull(*fd, h, 32) != 32) perr("readSrfHeader(3): can't read header of input file");
  if (h->magic == SRF_MAGIC_SWAPPED)
    swapHeader(h);
  else if (h->magic != SRF_MAGIC)
    perr("readSrfHeader(3): input file is no sun raster file format");
  checkDepth(h);
  off_t end = lseek(*fd, 0, SEEK_END);
  if (end < 0) perr("readSrfHeader(3): can't read header of input file");
  f->filelength = end;
  checkHeaderWords(h, f->filelength, "readSrfHeader(3)");
  initFinfo(f, h->maplen);
  if (h->maptype > 0 && h->maplen > 0) {
    if (lseek(*fd, 32, SEEK_SET) != 32 ||
        readFull(*fd, f->colortab, static_cast<size_t>(h->maplen)) != static_cast<size_t>(h->maplen))
      perr("readSrfHeader(3): can't read colour map of input file");
  }
  finishHeader(h, f, pad);
  lseek(*fd, 0, SEEK_END);
  return 1;
}

int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad) {
  if (fread(h, 4, 8, fp) != 8) perr("readSrfHeader(3): can't read header of input file");
  if (h->magic == SRF_MAGIC_SWAPPED)
    swapHeader(h);
  else if (h->magic != SRF_MAGIC)
    perr("readSrfHeader(3): input file is no sun raster file format");
  checkDepth(h);
  if (fseeko(fp, 0, SEEK_END) != 0) perr("readSrfHeader(3): can't read header of input file");
  f->filelength = ftello(fp);
  checkHeaderWords(h, f->filelength, "readSrfHeader(3)");
  initFinfo(f, h->maplen);
  if (h->maptype > 0 && h->maplen > 0) {
    if (fseeko(fp, 32, SEEK_SET) != 0 ||
        fread(f->colortab, 1, static_cast<size_t>(h->maplen), fp) != static_cast<size_t>(h->maplen))
      perr("readSrfHeader(3): can't read colour map of input file");
  }
  finishHeader(h, f, pad);
  fseeko(fp, 0, SEEK_END);
  return 1;
}

namespace {

// Converts cols samples of one stored row (starting at its first wanted
// sample) to floats.
void decodeRow(const unsigned char* src, float* dst, size_t cols, int bpp, bool swap) {
  if (bpp == 8)
    bytesToFloats(src, dst, cols);
  else if (bpp == 16)
    int16ToFloats(src, dst, cols, swap);
  else
    wordsToFloats(src, dst, cols, swap);
}

// Bytes of one stored row, the pad byte of an odd 8-bit row included.
size_t storedRowBytes(const RFHEADER* h, int pad) {
  const size_t cols = static_cast<size_t>(std::max(0, h->xmax));
  return h->bpp == 8 ? cols + static_cast<size_t>(pad) : cols * static_cast<size_t>(h->bpp / 8);
}

// Conversion buffer of the row functions, kept between calls so that row by
// row access allocates nothing per row.
std::vector<unsigned char>& rowBuffer(size_t bytes) {
  static thread_local std::vector<unsigned char> buf;
  if (buf.size() < bytes) buf.resize(bytes);
  return buf;
}

// Rows first to first + count - 1, columns col0 to col0 + cols - 1, of the
// pixel data at offset start of fd into rows[0] .. rows[count - 1], read in
// blocks of rows without moving the file position; false when the file
// ends or fails first. 24-bit rows are not read and become zeros.
bool readRows(int fd, const RFHEADER* h, const FINFO* f, int pad, int64_t start, long first, long count, long col0,
              long cols, float** rows) {
  if (count <= 0 || cols <= 0) return true;
  if (h->bpp == 24) {
    for (long r = 0; r < count; ++r) std::memset(rows[r], 0, static_cast<size_t>(cols) * sizeof(float));
    return true;
  }
  const size_t rowBytes = storedRowBytes(h, pad);
  const size_t sampleBytes = static_cast<size_t>(h->bpp / 8);
  const size_t rowsPerBlock = std::max<size_t>(1, kBlockBytes / rowBytes);
  const bool swap = f->swap_on_read == 1;
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(rowsPerBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = rowBuffer(nr * rowBytes);
    const int64_t at = start + (first + r0) * static_cast<int64_t>(rowBytes);
    if (!preadFull(fd, buf.data(), nr * rowBytes, at)) return false;
    for (size_t r = 0; r < nr; ++r)
      decodeRow(buf.data() + r * rowBytes + static_cast<size_t>(col0) * sampleBytes, rows[r0 + static_cast<long>(r)],
                static_cast<size_t>(cols), h->bpp, swap);
    r0 += static_cast<long>(nr);
  }
  return true;
}

// The window of cols x rows samples from column col0 and row row0 of the
// pixel data at offset start of fd as a new matrix; fn names the caller in
// messages.
float** readWindow(int fd, RFHEADER* h, FINFO* f, int pad, int64_t start, long col0, long row0, long cols,
                   long rows, const char* fn) {
  float** m = matrix(cols, rows, 4);
  if (!m) perrf("%s: cannot allocate memory for the pixel data", fn);
  if (!readRows(fd, h, f, pad, start, row0, rows, col0, cols, m)) {
    freeMatrix(m);
    perrf("%s: can't read pixel data of input file", fn);
  }
  return m;
}

}  // namespace

int readSrfRows(int* fd, RFHEADER* h, FINFO* f, int pad, long first, long count, float** rows) {
  if (first < 0 || count < 0 || first + count > h->ymax) return 0;
  return readRows(*fd, h, f, pad, 32 + static_cast<int64_t>(h->maplen), first, count, 0, std::max(0, h->xmax), rows)
             ? 1
             : 0;
}

float** readSrfData(int* fd, RFHEADER* h, FINFO* f, int* pad) {
  // Sizes come from the file: check that it holds them before allocating.
  const int64_t start = 32 + static_cast<int64_t>(h->maplen);
  const int64_t need = start + dataLength(h, *pad);
  struct stat st;
  if (fstat(*fd, &st) != 0) perr("readSrfData(4): can't read input file");
  if (h->xmax < 0 || h->ymax < 0 || need > st.st_size)
    perrf("readSrfData(4): input file of %lld bytes is too short for %d x %d pixels of %d bits",
          static_cast<long long>(st.st_size), h->xmax, h->ymax, h->bpp);
  checkRowsHoldPixels(h, "readSrfData(4)");
  float** m = readWindow(*fd, h, f, *pad, start, 0, 0, h->xmax, h->ymax, "readSrfData(4)");
  // The footer follows: the file stands after the pixel data, as after
  // reading them in order.
  if (lseek(*fd, need, SEEK_SET) != need) perr("readSrfData(4): can't read input file");
  return m;
}

float** readSrfWindow(const char* path, RFHEADER* h, FINFO* f, int col0, int row0, int cols, int rows) {
  if (col0 < 0 || row0 < 0 || cols < 0 || rows < 0 || static_cast<int64_t>(col0) + cols > h->xmax ||
      static_cast<int64_t>(row0) + rows > h->ymax)
    perrf("readSrfWindow(7): window %d %d of %d x %d pixels lies outside the %d x %d pixels of the file", col0, row0,
          cols, rows, h->xmax, h->ymax);
  checkRowsHoldPixels(h, "readSrfWindow(7)");
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) perr("readSrfWindow(7): Input file not found");
  const int pad = srfPadFlag(h);
  const int64_t start = 32 + static_cast<int64_t>(h->maplen);
  struct stat st;
  if (fstat(fd, &st) != 0 || start + dataLength(h, pad) > st.st_size) {
    close(fd);
    perr("readSrfWindow(7): input file is too short for its pixels");
  }
  float** m = readWindow(fd, h, f, pad, start, col0, row0, cols, rows, "readSrfWindow(7)");
  close(fd);
  return m;
}

int readSrfFooter(int* fd, RFHEADER* h, RFFOOTER* foot, int pad) {
  int type = h->type % 1000;
  if (type == 199) type = 101;
  if (type == 200) type = 100;
  const int64_t pos = 32 + static_cast<int64_t>(h->maplen) + dataLength(h, pad);
  if (type != 100 && type != 101) {
    printf("readSrfFooter(3): Footer type %d not supported yet !\n", type);
    return 0;
  }
  if (lseek(*fd, pos, SEEK_SET) != pos) return 0;
  // A footer may be shorter than 418 bytes; the fields it lacks keep their
  // previous contents. A footer type without any footer byte is a failure.
  size_t got = readFull(*fd, foot, sizeof(RFFOOTER));
  return got > 0 ? 1 : 0;
}

namespace {

// The footer bytes that follow the rows with their pad bytes: the footer
// length counts from the rows without them.
int64_t footerBytesRead(const RFHEADER* h, const FINFO* f, int pad) {
  const int64_t at = 32 + static_cast<int64_t>(h->maplen) + dataLength(h, pad);
  return std::min<int64_t>(f->footerlength, f->filelength - at);
}

}  // namespace

float** readSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) perr("readSrf(4): Input file not found");
  int pad = 0;
  if (readSrfHeader(&fd, h, f, &pad) != 1) {
    close(fd);
    perr("readSrf(4): Failed to read srf header\n");
  }
  float** m = readSrfData(&fd, h, f, &pad);
  if (h->type % 1000 >= 100) {
    if (readSrfFooter(&fd, h, foot, pad) == 0) {
      close(fd);
      freeMatrix(m);
      perr("readSrf(4): Failed to read srf footer\n");
    }
    const int64_t footer_bytes = footerBytesRead(h, f, pad);
    if (badFooterNumber(foot, footer_bytes)) {
      // The refusal may be caught (the fuzz targets do): nothing stays open.
      close(fd);
      freeMatrix(m);
      checkFooterNumbers(foot, footer_bytes, path);
    }
  }
  close(fd);
  return m;
}

int readSrfHeaderFooter(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) perr("readSrf(4): Input file not found");
  int pad = 0;
  readSrfHeader(&fd, h, f, &pad);
  if (h->type % 1000 >= 100) {
    if (readSrfFooter(&fd, h, foot, pad) == 0) {
      close(fd);
      perr("readSrf(4): Failed to read srf footer\n");
    }
    const int64_t footer_bytes = footerBytesRead(h, f, pad);
    if (badFooterNumber(foot, footer_bytes)) {
      close(fd);
      checkFooterNumbers(foot, footer_bytes, path);
    }
  }
  close(fd);
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void encodeRow(const RFHEADER& h, const float* src, unsigned char* dst, bool swap, int pad) {
  const size_t cols = static_cast<size_t>(std::max(0, h.xmax));
  if (h.bpp == 8) {
    const size_t n = cols - static_cast<size_t>(pad);
    floatsToBytes(src, dst, n);
    if (pad) dst[n] = 0;
  } else if (h.bpp == 16) {
    floatsToInt16(src, dst, cols, swap);
  } else {
    floatsToWords(src, dst, cols, swap);
  }
}

[[noreturn]] void writeFailure(int bpp) {
  if (bpp == 8) perr("writeSrfData(4): Write of 8-bit data failed !\n");
  if (bpp == 16) perr("writeSrfData(4): Write of 16-bit data failed !\n");
  perr("writeSrfData(4): Write of 32-bit data failed !\n");
}

// Writes count rows (row(i) gives row i) at the current position of fd, in
// blocks of rows.
template <class Row>
int writeRows(int fd, const RFHEADER& h, Row row, long count, FINFO* f, int pad) {
  if (h.bpp == 24) perr("writeSrfData(4): bpp 24 not implemented for writing yet !\n");
  if (h.bpp != 8 && h.bpp != 16 && h.bpp != 32) return 1;
  // The header's width already holds the pad pixel.
  const size_t rowBytes = static_cast<size_t>(std::max(0, h.xmax)) * static_cast<size_t>(h.bpp / 8);
  if (rowBytes == 0 || count <= 0) return 1;
  const bool swap = f->swap_on_write != 0;
  // Rows are converted into a block buffer that stays in the cache and
  // written with one call per block.
  const size_t rowsPerBlock = std::max<size_t>(1, kBlockBytes / rowBytes);
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(rowsPerBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = rowBuffer(nr * rowBytes);
    for (size_t r = 0; r < nr; ++r) encodeRow(h, row(r0 + static_cast<long>(r)), buf.data() + r * rowBytes, swap, pad);
    if (!writeFull(fd, buf.data(), nr * rowBytes)) writeFailure(h.bpp);
    r0 += static_cast<long>(nr);
  }
  return 1;
}

}  // namespace

int writeSrfData(int* fd, RFHEADER h, float* data, FINFO* f, int pad) {
  const int64_t start = 32 + static_cast<int64_t>(h.maplen);
  if (lseek(*fd, start, SEEK_SET) != start) return 0;
  const size_t srcCols = static_cast<size_t>(std::max(0, h.xmax)) - (h.bpp == 8 ? static_cast<size_t>(pad) : 0);
  if (h.bpp == 32 && !f->swap_on_write) {
    // The file's samples are the matrix's bytes.
    const size_t n = srcCols * static_cast<size_t>(std::max(0, h.ymax)) * 4;
    if (n > 0 && !writeFull(*fd, data, n)) writeFailure(h.bpp);
    return 1;
  }
  return writeRows(*fd, h, [&](long r) { return data + static_cast<size_t>(r) * srcCols; }, std::max(0, h.ymax), f, pad);
}

int writeSrfRows(int* fd, RFHEADER h, float** rows, long count, FINFO* f, int pad) {
  return writeRows(*fd, h, [&](long r) { return rows[r]; }, count, f, pad);
}

int openSrfOutput(const char* path, RFHEADER* h, FINFO* f, int* pad) {
  // The new file is written beside its target and renamed over it when it is
  // complete, so that a failed write leaves the old file in place.
  const int fd = createOutputFile(path);
  if (fd < 0) perrf("writeSrf(5): Can't open file %s for output !\n", path);
  h->type = f->swap_on_write ? h->type % 1000 : h->type % 1000 + 1000;
  *pad = srfPadFlag(h);
  h->xmax += *pad;
  h->size = static_cast<int32_t>(static_cast<double>(h->xmax) * h->ymax * h->bpp * 0.125);

  RFHEADER out = *h;
  if (!isBigEndian()) swapHeader(&out);
  if (!writeFull(fd, &out, 32)) {
    discardOutputFile(fd);
    perrf("writeSrf(5): Write of header of output file %s failed !\n", path);
  }
  if (h->maplen > 0) {
    if (!f->colortab || f->colortab_size < h->maplen ||
        !writeFull(fd, f->colortab, static_cast<size_t>(h->maplen))) {
      discardOutputFile(fd);
      perr("writeSrf(5): transfer of LUT failed");
    }
  }
  return fd;
}

namespace {

bool writesFooter(const RFHEADER* h, const FINFO* f) { return h->type % 1000 >= 100 && f->footerlength > 0; }

}  // namespace

void closeSrfOutput(int fd, const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  if (writesFooter(h, f)) {
    // The width may hold a pad pixel here: the frame may span one fewer.
    double pixels = 0;
    const long cols = h->bpp == 8 && unheldFooterSpacing(foot, h->xmax, h->ymax, &pixels) ? h->xmax - 1 : h->xmax;
    if (unheldFooterSpacing(foot, cols, h->ymax, &pixels)) {
      discardOutputFile(fd);
      checkFooterSpacing(foot, cols, h->ymax, path);
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(f->footerlength, SRF_FOOTER_LENGTH));
    if (!writeFull(fd, foot, n)) {
      discardOutputFile(fd);
      perrf("writeSrf(5): Write of footer of output file %s failed !\n", path);
    }
  }
  if (!commitOutputFile(fd)) perrf("writeSrf(5): Write of output file %s failed !\n", path);
}

int writeSrf(const char* path, RFHEADER* h, float** data, RFFOOTER* foot, FINFO* f) {
  if (writesFooter(h, f)) checkFooterSpacing(foot, h->xmax, h->ymax, path);
  int pad = 0;
  int fd = openSrfOutput(path, h, f, &pad);
  if (writeSrfData(&fd, *h, data ? data[0] : nullptr, f, pad) != 1) {
    discardOutputFile(fd);
    perr("writeSrf(5): Failed to write dataset\n");
  }
  closeSrfOutput(fd, path, h, foot, f);
  return 1;
}

int selectiveOverwrite(long old, const char* text) {
  long v = strtol(text, nullptr, 10);
  if (text[0] == '+' || text[0] == '-') return static_cast<int>(old + v);
  return static_cast<int>(v);
}

void updateSrfHeader(const char* path, const char* word, const char* value) {
  int fd = ::open(path, O_RDWR);
  if (fd < 0) perr("updateSrfHeader(3): Input file not found");
  RFHEADER h;
  FINFO f;
  int pad = 0;
  readSrfHeader(&fd, &h, &f, &pad);
  freeFinfo(&f, h.maplen);
  int32_t* w = nullptr;
  if (strstr(word, "magic")) w = &h.magic;
  else if (strstr(word, "xmax")) w = &h.xmax;
  else if (strstr(word, "ymax")) w = &h.ymax;
  else if (strstr(word, "bpp")) w = &h.bpp;
  else if (strstr(word, "size")) w = &h.size;
  else if (strstr(word, "maptype")) w = &h.maptype;
  else if (strstr(word, "type")) w = &h.type;
  else if (strstr(word, "maplen")) w = &h.maplen;
  if (w) *w = selectiveOverwrite(*w, value);
  if (lseek(fd, 0, SEEK_SET) != 0 ||
      swapWrite(fd, reinterpret_cast<char*>(&h), 32, 5, isBigEndian() ? 0 : 1) != 32) {
    close(fd);
    perr("updateSrfHeader(3): Write of header failed");
  }
  close(fd);
}
