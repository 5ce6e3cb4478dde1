// Raster file reading and writing, byte order and file information.
#include "dem/lib/demtools.h"

#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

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

// Writes all n bytes; a write that makes no progress is a failure.
bool writeFull(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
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

// Halves round away from zero; values beyond the type's range clip to it.
int16_t clip16(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  const double d = v;
  return static_cast<int16_t>(d >= 0 ? static_cast<int>(d + 0.5) : static_cast<int>(d - 0.5));
}

// Without branches (NaN and negative values give 0, halves round up), so
// that whole rows convert quickly.
inline uint8_t clip8(float v) {
  const double c = std::min(255.0, std::max(0.0, static_cast<double>(v)));
  return static_cast<uint8_t>(static_cast<int>(c + 0.5));
}

// Pixel data length of a header, the pad pixel of each row included.
int64_t dataLength(const RFHEADER* h, int pad) {
  return static_cast<int64_t>((static_cast<double>(h->xmax) + pad) * h->ymax * (h->bpp * 0.125));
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
  f->footerlength = f->filelength -
                    static_cast<int64_t>(32 + h->maplen + static_cast<double>(h->xmax) * h->ymax * h->bpp * 0.125);
  if (f->footerlength > SRF_FOOTER_LENGTH) f->footerlength = SRF_FOOTER_LENGTH;
  f->swap_on_read = h->type < 1000 ? 1 : 0;
  if (h->type >= 1000) h->type -= 1000;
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

// Bytes of one stored row of a header: the pad byte of 8-bit rows included.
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

void decodeRow(const RFHEADER* h, const unsigned char* src, float* dst, bool swap) {
  const size_t cols = static_cast<size_t>(std::max(0, h->xmax));
  if (h->bpp == 8) {
    for (size_t c = 0; c < cols; ++c) dst[c] = src[c];
  } else if (h->bpp == 16) {
    for (size_t c = 0; c < cols; ++c) {
      uint16_t v;
      std::memcpy(&v, src + 2 * c, 2);
      if (swap) v = __builtin_bswap16(v);
      dst[c] = static_cast<int16_t>(v);
    }
  } else if (!swap) {
    std::memcpy(dst, src, cols * 4);
  } else {
    for (size_t c = 0; c < cols; ++c) {
      uint32_t v;
      std::memcpy(&v, src + 4 * c, 4);
      v = __builtin_bswap32(v);
      std::memcpy(dst + c, &v, 4);
    }
  }
}

}  // namespace

size_t readAt(int fd, void* buf, size_t n, int64_t offset) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

int readSrfRows(int* fd, RFHEADER* h, FINFO* f, int pad, long first, long count, float** rows) {
  if (first < 0 || count < 0 || first + count > h->ymax) return 0;
  const size_t cols = static_cast<size_t>(std::max(0, h->xmax));
  if (h->bpp == 24) {
    for (long r = 0; r < count; ++r) std::memset(rows[r], 0, cols * sizeof(float));
    return 1;
  }
  const size_t rowBytes = storedRowBytes(h, pad);
  if (rowBytes == 0 || count == 0) return 1;
  const size_t rowsPerBlock = std::max<size_t>(1, kBlockBytes / rowBytes);
  const bool swap = f->swap_on_read == 1;
  const int64_t start = 32 + static_cast<int64_t>(h->maplen);
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(rowsPerBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = rowBuffer(nr * rowBytes);
    const int64_t at = start + (first + r0) * static_cast<int64_t>(rowBytes);
    if (readAt(*fd, buf.data(), nr * rowBytes, at) != nr * rowBytes) return 0;
    for (size_t r = 0; r < nr; ++r) decodeRow(h, buf.data() + r * rowBytes, rows[r0 + static_cast<long>(r)], swap);
    r0 += static_cast<long>(nr);
  }
  return 1;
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
  float** m = matrix(static_cast<long>(h->xmax), static_cast<long>(h->ymax), 4);
  if (!m) perr("readSrfData(4): cannot allocate memory for the pixel data");
  if (!readSrfRows(fd, h, f, *pad, 0, h->ymax, m)) {
    freeMatrix(m);
    perr("readSrfData(4): can't read pixel data of input file");
  }
  if (lseek(*fd, need, SEEK_SET) != need) perr("readSrfData(4): can't read input file");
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
    for (size_t c = 0; c < n; ++c) dst[c] = clip8(src[c]);
    if (pad) dst[n] = 0;
  } else if (h.bpp == 16) {
    for (size_t c = 0; c < cols; ++c) {
      uint16_t v = static_cast<uint16_t>(clip16(src[c]));
      if (swap) v = __builtin_bswap16(v);
      std::memcpy(dst + 2 * c, &v, 2);
    }
  } else if (!swap) {
    std::memcpy(dst, src, cols * 4);
  } else {
    for (size_t c = 0; c < cols; ++c) {
      uint32_t v;
      std::memcpy(&v, src + c, 4);
      v = __builtin_bswap32(v);
      std::memcpy(dst + 4 * c, &v, 4);
    }
  }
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
  const size_t rowsPerBlock = std::max<size_t>(1, kBlockBytes / rowBytes);
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(rowsPerBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = rowBuffer(nr * rowBytes);
    for (size_t r = 0; r < nr; ++r) encodeRow(h, row(r0 + static_cast<long>(r)), buf.data() + r * rowBytes, swap, pad);
    if (!writeFull(fd, buf.data(), nr * rowBytes)) {
      if (h.bpp == 8) perr("writeSrfData(4): Write of 8-bit data failed !\n");
      if (h.bpp == 16) perr("writeSrfData(4): Write of 16-bit data failed !\n");
      perr("writeSrfData(4): Write of 32-bit data failed !\n");
    }
    r0 += static_cast<long>(nr);
  }
  return 1;
}

}  // namespace

int writeSrfData(int* fd, RFHEADER h, float* data, FINFO* f, int pad) {
  const int64_t start = 32 + static_cast<int64_t>(h.maplen);
  if (lseek(*fd, start, SEEK_SET) != start) return 0;
  const size_t srcCols = static_cast<size_t>(std::max(0, h.xmax)) - (h.bpp == 8 ? static_cast<size_t>(pad) : 0);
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

void closeSrfOutput(int fd, const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  if (h->type % 1000 >= 100 && f->footerlength > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(f->footerlength, SRF_FOOTER_LENGTH));
    if (!writeFull(fd, foot, n)) {
      discardOutputFile(fd);
      perrf("writeSrf(5): Write of footer of output file %s failed !\n", path);
    }
  }
  if (!commitOutputFile(fd)) perrf("writeSrf(5): Write of output file %s failed !\n", path);
}

int writeSrf(const char* path, RFHEADER* h, float** data, RFFOOTER* foot, FINFO* f) {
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
