// Reading and writing raster files in the revised library.
#include "dem/skolvara/srfrev.h"

#include "dem/lib/output_file.h"
#include "dem/lib/row_io.h"
#include "dem/lib/strformat.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace srfrev {

namespace {

// Rows move in blocks of about this many bytes, whatever the image size.
constexpr size_t kBlockBytes = 1 << 20;

// Types from 1000 on are the plain types with 1000 added, as openSrfOutput writes them, so 1101
// counts as 101.
bool unsignedType(int type) {
  const int t = type % 1000;
  return t == 101 || t == 91;
}

// Stored bytes of one row: 8-bit rows carry a pad byte, 24-bit rows a pad
// pixel, when the row has an odd byte count.
size_t rowBytes(const RFHEADER& h, int pad) {
  // The pad joins the width before the multiplication, so a 24-bit row gains a whole pixel: 101
  // pixels with pad 1 take 3 * 102 = 306 bytes. Rows of 16 and 32 bits have an even byte count at
  // every width and leave the pad out.
  const size_t cols = static_cast<size_t>(std::max(0, h.xmax)) + static_cast<size_t>(pad);
  switch (h.bpp) {
    case 8: return cols;
    case 16: return 2 * static_cast<size_t>(std::max(0, h.xmax));
    case 24: return 3 * cols;
    case 32: return 4 * static_cast<size_t>(std::max(0, h.xmax));
    // A depth without a row layout here gives 0, which readSrfRows answers with zeroed rows.
    // 64-bit files end here too, which is why finishHeader works out their size itself.
    default: return 0;
  }
}

int64_t dataBytes(const RFHEADER& h, int pad) {
  return static_cast<int64_t>(rowBytes(h, pad)) * std::max(0, h.ymax);
}

// The checks and settings after the eight words are in host order; file
// length and colour map come from the caller.
void finishHeader(RFHEADER* h, FINFO* f, int* pad, bool depth64, bool keep) {
  // Only the FILE* reader passes depth64. The row functions have no 64-bit decoding, so the
  // descriptor path has to turn that depth away here.
  const bool depthOk = h->bpp == 8 || h->bpp == 16 || h->bpp == 24 || h->bpp == 32 || (depth64 && h->bpp == 64);
  if (!depthOk) pErr(strformat("readSrfHeader(3): image depth %d bits not supported \n", h->bpp).c_str());
  if (h->xmax < 0 || h->ymax < 0 || h->maplen < 0)
    pErr("readSrfHeader(3): input file is no sun raster file format");
  *pad = (static_cast<int64_t>(h->xmax) * h->bpp / 8) % 2 != 0 ? 1 : 0;
  // The footer follows the stored rows, pad bytes included.
  const int64_t rowsEnd = 32 + static_cast<int64_t>(h->maplen) +
                          (h->bpp == 64 ? static_cast<int64_t>(h->xmax) * h->ymax * 8 : dataBytes(*h, *pad));
  // Clamped at both ends: a file that stops with its rows or earlier gets footer length 0, and
  // bytes beyond a full footer are not counted. closeSrfOutput writes a footer only when this
  // length is above 0, so the value matters again when the same FINFO serves an output.
  f->footerlength = std::max<int64_t>(0, std::min<int64_t>(f->filelength - rowsEnd, SRF_FOOTER_LENGTH));
  // The 1000 in the type tells whether pixels need swapping, so it has to be evaluated before the
  // last line takes it away. With keep set the type stays as stored, for example 1101, and
  // comparisons need % 1000.
  f->swap_on_read = h->type < 1000 ? 1 : 0;
  f->swap_on_write = f->swap_on_read;
  if (h->type >= 1000 && !keep) h->type -= 1000;
}

// Has to run before any other header word is used. The magic number is accepted in either byte
// order, and the reversed one means that all words still have to be turned into host order.
void takeWords(RFHEADER* h) {
  if (h->magic == SRF_MAGIC_SWAPPED)
    swapHeader(h);
  else if (h->magic != SRF_MAGIC)
    pErr("readSrfHeader(3): input file is no sun raster file format");
}

// Fills xmax slots from one stored row. A pad byte or pad pixel at the end of the row is not
// looked at; the caller steps over it by advancing rowBytes for each row.
void decodeRow(const RFHEADER& h, const unsigned char* src, float* dst, bool swap) {
  const size_t cols = static_cast<size_t>(std::max(0, h.xmax));
  switch (h.bpp) {
    case 8:
      for (size_t c = 0; c < cols; ++c) dst[c] = src[c];
      break;
    case 16: {
      const bool uns = h.type % 1000 == 101;
      for (size_t c = 0; c < cols; ++c) {
        uint16_t v;
        std::memcpy(&v, src + 2 * c, 2);
        if (swap) v = __builtin_bswap16(v);
        // The sign is settled after the swap: the host-order value 0xfffe becomes 65534 for type
        // 101 and -2 for the other types. A float holds either range exactly.
        dst[c] = uns ? static_cast<float>(v) : static_cast<float>(static_cast<int16_t>(v));
      }
      break;
    }
    case 24:
      for (size_t c = 0; c < cols; ++c) dst[c] = packPixel(src[3 * c], src[3 * c + 1], src[3 * c + 2]);
      break;
    case 32:
      for (size_t c = 0; c < cols; ++c) {
        // The value is swapped as an integer and its bits copied over, so the pattern is not
        // handled as a float before its bytes are in order.
        uint32_t v;
        std::memcpy(&v, src + 4 * c, 4);
        if (swap) v = __builtin_bswap32(v);
        std::memcpy(dst + c, &v, 4);
      }
      break;
    default:
      std::memset(dst, 0, cols * sizeof(float));
  }
}

uint16_t encode16(float value, bool uns) {
  // NaN has to be caught first, because converting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  const double v = value;
  if (uns) {
    // (v + 0.5) truncated for either sign, the unsigned range and the
    // negative values of the signed one kept.
    const double r = std::trunc(std::min(65535.0, std::max(-32768.0, v + 0.5)));
    return static_cast<uint16_t>(static_cast<int32_t>(r));
  }
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. The clamp comes before the
  // cast, so 40000 is stored as 32767 instead of wrapping to a negative value.
  const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  return static_cast<uint16_t>(static_cast<int16_t>(std::min(32767.0, std::max(-32768.0, r))));
}

// One stored row from srcCols caller values; the pad pixel of 8- and 24-bit
// rows is 0.
void encodeRow(const RFHEADER& h, const float* src, size_t srcCols, unsigned char* dst, bool swap) {
  // h.xmax is the padded width here, while srcCols counts the values the caller really has; src
  // must not be read from srcCols on. At 16 and 32 bits there is no pad, so the two counts agree
  // and those cases read src directly.
  const size_t cols = static_cast<size_t>(std::max(0, h.xmax));
  switch (h.bpp) {
    case 8:
      for (size_t c = 0; c < cols; ++c) {
        const float v = c < srcCols ? src[c] : 0.0f;
        // The negated comparison sends NaN to 0 together with the negative values. Halves go up,
        // so 12.5 is stored as 13, and 255 stays floor(255.5) = 255.
        dst[c] = !(v >= 0) ? 0 : v > 255 ? 255 : static_cast<unsigned char>(std::floor(v + 0.5));
      }
      break;
    case 16: {
      const bool uns = unsignedType(h.type);
      for (size_t c = 0; c < cols; ++c) {
        uint16_t v = encode16(src[c], uns);
        if (swap) v = __builtin_bswap16(v);
        std::memcpy(dst + 2 * c, &v, 2);
      }
      break;
    }
    case 24:
      for (size_t c = 0; c < cols; ++c) {
        const uint32_t p = c < srcCols ? pixelBits(src[c]) : 0;
        dst[3 * c] = static_cast<unsigned char>(p & 0xff);
        dst[3 * c + 1] = static_cast<unsigned char>((p >> 8) & 0xff);
        dst[3 * c + 2] = static_cast<unsigned char>((p >> 16) & 0xff);
      }
      break;
    default:
      for (size_t c = 0; c < cols; ++c) {
        uint32_t v;
        std::memcpy(&v, src + c, 4);
        if (swap) v = __builtin_bswap32(v);
        std::memcpy(dst + 4 * c, &v, 4);
      }
  }
}

// One buffer serves reading and writing alike, is kept between calls and only grows. Old contents
// remain in it, so each user has to fill the bytes it goes on to use, and the next block or call
// overwrites them. Being static, it is also shared between threads.
std::vector<unsigned char>& scratch(size_t bytes) {
  static std::vector<unsigned char> buf;
  if (buf.size() < bytes) buf.resize(bytes);
  return buf;
}

// The row callable turns a row number into a pointer to the caller's values, so one contiguous
// block and an array of row pointers share this loop. Rows are appended where the descriptor
// stands: they must come from top to bottom, after openSrfOutput has written the header and colour
// map.
template <class Row>
int writeRows(int fd, const RFHEADER& h, Row row, long count, FINFO* f, int pad) {
  if (h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) return 1;
  // The header's width already holds the pad pixel.
  const size_t bytes = static_cast<size_t>(std::max(0, h.xmax)) * static_cast<size_t>(h.bpp / 8);
  const size_t srcCols = static_cast<size_t>(std::max(0, h.xmax - pad));
  if (bytes == 0 || count <= 0) return 1;
  // At least one row moves per block, even when a row is longer than the block. A 32-bit row of
  // 4000 pixels takes 16000 bytes, so 1048576 / 16000 = 65 rows go at a time.
  const size_t perBlock = std::max<size_t>(1, kBlockBytes / bytes);
  const bool swap = f->swap_on_write == 1;
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(perBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = scratch(nr * bytes);
    for (size_t r = 0; r < nr; ++r) encodeRow(h, row(r0 + static_cast<long>(r)), srcCols, buf.data() + r * bytes, swap);
    if (!writeFull(fd, buf.data(), nr * bytes))
      pErr(strformat("writeSrfData(4): Write of %d-bit data failed !\n", h.bpp).c_str());
    r0 += static_cast<long>(nr);
  }
  return 1;
}

}  // namespace

// Does not return, so a caller has to close descriptors or discard an unfinished output before
// calling it.
void pErr(const char* text) {
  printf("%s\n", text);
  fflush(stdout);
  exit(1);
}

// The bits are copied, not converted: bytes 1, 2, 3 give the pattern 0x030201. The top byte stays
// 0, so the slot is zero or a tiny number and not a NaN. Any rounding or scaling on the way to
// pixelBits would destroy the pixel.
float packPixel(unsigned char b0, unsigned char b1, unsigned char b2) {
  const uint32_t p = static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16;
  float f;
  std::memcpy(&f, &p, 4);
  return f;
}

// The mask drops the top byte, which packPixel leaves 0. A slot holding an ordinary number gives a
// meaningless colour: 1.0f is 0x3f800000 and yields the bytes 0, 0, 128.
uint32_t pixelBits(float slot) {
  uint32_t p;
  std::memcpy(&p, &slot, 4);
  return p & 0xffffffu;
}

// ---------------------------------------------------------------------------
// Reading

int readSrfHeader(int* fd, RFHEADER* h, FINFO* f, int* pad) {
  // The eight words land in the struct in file order and mean nothing until takeWords has checked
  // them.
  if (!preadFull(*fd, h, 32, 0)) pErr("readSrfHeader(3): can't read header of input file");
  takeWords(h);
  struct stat st;
  if (fstat(*fd, &st) != 0) pErr("readSrfHeader(3): can't read header of input file");
  f->filelength = st.st_size;
  // The colour map length comes from the file, so it is held against the file size before
  // initFinfo receives it and before that many bytes are read.
  if (h->maplen < 0 || 32 + static_cast<int64_t>(h->maplen) > f->filelength)
    pErr("readSrfHeader(3): input file is no sun raster file format");
  initFinfo(f, h->maplen);
  // Without a map type the table is not loaded, but its maplen bytes still count in the offsets of
  // the rows and the footer.
  if (h->maptype > 0 && h->maplen > 0 && !preadFull(*fd, f->colortab, static_cast<size_t>(h->maplen), 32))
    pErr("readSrfHeader(3): can't read header of input file");
  finishHeader(h, f, pad, false, false);
  return 1;
}

// Takes the same steps as the descriptor reader, but also accepts 64-bit depth and, with keep
// nonzero, leaves the 1000 in the type.
int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad, int keep) {
  if (fseeko(fp, 0, SEEK_SET) != 0 || fread(h, 4, 8, fp) != 8)
    pErr("readSrfHeader(3): can't read header of input file");
  takeWords(h);
  if (fseeko(fp, 0, SEEK_END) != 0) pErr("readSrfHeader(3): can't read header of input file");
  f->filelength = ftello(fp);
  if (h->maplen < 0 || 32 + static_cast<int64_t>(h->maplen) > f->filelength)
    pErr("readSrfHeader(3): input file is no sun raster file format");
  initFinfo(f, h->maplen);
  if (h->maptype > 0 && h->maplen > 0 &&
      (fseeko(fp, 32, SEEK_SET) != 0 || fread(f->colortab, 1, static_cast<size_t>(h->maplen), fp) !=
                                           static_cast<size_t>(h->maplen)))
    pErr("readSrfHeader(3): can't read header of input file");
  finishHeader(h, f, pad, true, keep != 0);
  // Leaves the stream at the first pixel row, so the caller can go on reading from there.
  fseeko(fp, 32 + h->maplen, SEEK_SET);
  return 1;
}

int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad) { return readSrfHeader(fp, h, f, pad, 0); }

void readSrfRows(int* fd, RFHEADER* h, FINFO* f, int pad, long first, long count, float** rows) {
  const size_t bytes = rowBytes(*h, pad);
  if (count <= 0) return;
  if (bytes == 0) {
    for (long r = 0; r < count; ++r) std::memset(rows[r], 0, sizeof(float) * static_cast<size_t>(std::max(0, h->xmax)));
    return;
  }
  // Without this check a row past the last one would have footer bytes decoded as pixels.
  if (first < 0 || first + count > h->ymax) pErr("readSrfData(4): row outside the image");
  const size_t perBlock = std::max<size_t>(1, kBlockBytes / bytes);
  // Offsets are worked out from the row number, so rows can be asked for in any order. With a
  // colour map of 768 bytes and 8-bit rows of 101 pixels, stored as 102 bytes, row 10 begins at 32
  // + 768 + 10 * 102 = 1820.
  const int64_t start = 32 + static_cast<int64_t>(h->maplen);
  for (long r0 = 0; r0 < count;) {
    const size_t nr = std::min(perBlock, static_cast<size_t>(count - r0));
    std::vector<unsigned char>& buf = scratch(nr * bytes);
    if (!preadFull(*fd, buf.data(), nr * bytes, start + (first + r0) * static_cast<int64_t>(bytes)))
      pErr(strformat("readSrfData(4): Read of %d-bit data failed at row %ld !", h->bpp, first + r0).c_str());
    for (size_t r = 0; r < nr; ++r)
      decodeRow(*h, buf.data() + r * bytes, rows[r0 + static_cast<long>(r)], f->swap_on_read == 1);
    r0 += static_cast<long>(nr);
  }
}

float** readSrfData(int* fd, RFHEADER* h, FINFO* f, int* pad) {
  // Sizes come from the file: it must hold them before they are allocated.
  if (32 + h->maplen + dataBytes(*h, *pad) > f->filelength)
    pErr(strformat("readSrfData(4): input file too short for %d x %d pixels of %d bits !", h->xmax, h->ymax, h->bpp)
             .c_str());
  float** m = matrix(static_cast<unsigned long>(std::max(0, h->xmax)), static_cast<unsigned long>(std::max(0, h->ymax)), 4);
  if (!m) pErr("readSrfData(4): cannot allocate memory for the pixel data !");
  srfrev::readSrfRows(fd, h, f, *pad, 0, h->ymax, m);
  return m;
}

int readSrfFooter(int* fd, RFHEADER* h, RFFOOTER* foot, int pad) {
  // The mapping only chooses the footer layout; h->type keeps 199 or 200.
  int type = h->type % 1000;
  if (type == 199) type = 101;
  if (type == 200) type = 100;
  if (type != 100 && type != 101) {
    printf("readSrfFooter(3): Footer type %d not supported yet !\n", type);
    return 0;
  }
  // Type 101 carries no data base field; fields the file lacks stay empty,
  // all of them when the file ends with its rows (its footer length is 0,
  // and callers take it for a raster without footer).
  const size_t want = type == 100 ? SRF_FOOTER_LENGTH : SRF_FOOTER_LENGTH - sizeof foot->database;
  std::memset(foot, 0, sizeof *foot);
  const int64_t at = 32 + static_cast<int64_t>(h->maplen) + dataBytes(*h, pad);
  preadSome(*fd, foot, want, at);
  return 1;
}

int openSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f, int* pad) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) pErr("readSrf(4): Input file not found");
  if (srfrev::readSrfHeader(&fd, h, f, pad) != 1) {
    close(fd);
    pErr("readSrf(4): Failed to read srf header\n");
  }
  // For types below 100 foot is left as the caller passed it, so its fields may only be used after
  // a look at the type.
  if (h->type % 1000 >= 100 && srfrev::readSrfFooter(&fd, h, foot, *pad) == 0) {
    close(fd);
    pErr("readSrf(4): Failed to read srf footer\n");
  }
  return fd;
}

// The matrix belongs to the caller, who releases it with freeMatrix. h->xmax stays the width
// without pad, which is also the length of its rows.
float** readSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  int pad = 0;
  int fd = srfrev::openSrf(path, h, foot, f, &pad);
  float** m = srfrev::readSrfData(&fd, h, f, &pad);
  close(fd);
  return m;
}

// ---------------------------------------------------------------------------
// Writing

int writeSrfData(int* fd, RFHEADER h, float* data, FINFO* f, int pad) {
  // Expects the header as openSrfOutput left it and data as one block without gaps. For an image
  // 101 pixels wide at 8 bits, h.xmax is 102 and pad 1, so rows start 101 values apart.
  const size_t srcCols = static_cast<size_t>(std::max(0, h.xmax - pad));
  return writeRows(*fd, h, [&](long r) { return data + static_cast<size_t>(r) * srcCols; }, std::max(0, h.ymax), f,
                   pad);
}

int writeSrfRows(int* fd, RFHEADER h, float** rows, long count, FINFO* f, int pad) {
  return writeRows(*fd, h, [&](long r) { return rows[r]; }, count, f, pad);
}

int openSrfOutput(const char* path, RFHEADER* h, FINFO* f, int* pad) {
  const int fd = createOutputFile(path);
  if (fd < 0) pErr(strformat("writeSrf(5): Can't open file %s for output !\n", path).c_str());
  // Taking % 1000 first keeps the 1000 from being added twice to a type that already carries it.
  h->type = f->swap_on_write == 1 ? h->type % 1000 : h->type % 1000 + 1000;
  *pad = (static_cast<int64_t>(h->xmax) * h->bpp / 8) % 2 != 0 ? 1 : 0;
  // The caller's header is widened in place. The later steps need this header together with this
  // pad, since they get the real width back as xmax - pad.
  h->xmax += *pad;
  // The length word wraps for images of 4 GiB and more, as the format has it.
  h->size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(h->xmax) * static_cast<uint64_t>(h->ymax) *
                                                       static_cast<uint64_t>(h->bpp / 8)));
  // The header words are big-endian in the file whatever the pixel order. A copy is swapped, so *h
  // stays in host order for the steps that follow.
  RFHEADER out = *h;
  if (!isBigEndian()) swapHeader(&out);
  if (!writeFull(fd, &out, 32)) {
    discardOutputFile(fd);
    pErr(strformat("writeSrf(5): Write of header of output file %s failed !\n", path).c_str());
  }
  // A table shorter than maplen is refused: the rows must start exactly 32 + maplen bytes into the
  // file, where readers look for them.
  if (h->maplen > 0 &&
      (!f->colortab || f->colortab_size < h->maplen || !writeFull(fd, f->colortab, static_cast<size_t>(h->maplen)))) {
    discardOutputFile(fd);
    pErr("writeSrf(5): transfer of LUT failed");
  }
  return fd;
}

void closeSrfOutput(int fd, const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f) {
  if (h->type % 1000 >= 100 && f->footerlength > 0) {
    // The width may hold a pad pixel here: the frame may span one fewer.
    std::string refusal = footerSpacingRefusal(foot, h->xmax, h->ymax, path);
    if (!refusal.empty() && (h->bpp == 8 || h->bpp == 24))
      refusal = footerSpacingRefusal(foot, h->xmax - 1, h->ymax, path);
    if (!refusal.empty()) {
      discardOutputFile(fd);
      pErr(refusal.c_str());
    }
  }
  // The footer lands directly behind the last bytes written, so all ymax rows must have gone out
  // before this call.
  if (h->type % 1000 >= 100 && f->footerlength > 0 &&
      !writeFull(fd, foot, static_cast<size_t>(std::min<int64_t>(f->footerlength, SRF_FOOTER_LENGTH)))) {
    discardOutputFile(fd);
    pErr(strformat("writeSrf(5): Write of footer of output file %s failed !\n", path).c_str());
  }
  if (!commitOutputFile(fd)) pErr(strformat("writeSrf(5): Write of output file %s failed !\n", path).c_str());
}

int writeSrf(const char* path, RFHEADER* h, float** data, RFFOOTER* foot, FINFO* f) {
  int pad = 0;
  if (!data) pErr("writeSrf(5): Failed to write dataset\n");
  // Checked against the width without pad and before an output is created, so a frame that does
  // not fit costs no writing. closeSrfOutput checks again for callers that go step by step.
  if (h->type % 1000 >= 100 && f->footerlength > 0) {
    const std::string refusal = footerSpacingRefusal(foot, h->xmax, h->ymax, path);
    if (!refusal.empty()) pErr(refusal.c_str());
  }
  // The namespace is spelled out because RFHEADER and FINFO are global types: a plain call would
  // also find the functions of the same names in dem/lib.
  int fd = srfrev::openSrfOutput(path, h, f, &pad);
  // Only data[0] is handed on and the row pointers are not followed, so the matrix has to be one
  // block, as matrix() allocates it.
  srfrev::writeSrfData(&fd, *h, data[0], f, pad);
  srfrev::closeSrfOutput(fd, path, h, foot, f);
  return 1;
}

}  // namespace srfrev
