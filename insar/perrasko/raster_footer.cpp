/*
 * Locates the footer of an open raster file from four big-endian header words, then fills one
 * 306-byte buffer field by field, so that a short file is reported by the first field it cuts.
 * ReadRasterFooter does the seeking and reads through ReadAll. Text and Number later cut single
 * fields out of that same buffer.
 */
#include "insar/perrasko/raster_footer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/types/number_text.h"

namespace {

struct FIELD_READ {
  int offset;
  int width;
  const char* error;
};

// The entries adjoin in file order, because the loop reads them without seeking: 0 + 16 = 16, 16 +
// 2 = 18, and so on up to 194 + 16 = 210, where REMAINDER starts.
const FIELD_READ kFields[] = {
    {RASTER_FOOTER::GEOCODE, 16, "can not read rasterfile footer: MAP PROJECTION .."},
    {RASTER_FOOTER::PIXEL_UNIT, 2, "can not read rasterfile footer: PIXEL UNIT .."},
    {RASTER_FOOTER::NORTHING_UL, 16, "can not read rasterfile footer: NORTHING UL .."},
    {RASTER_FOOTER::EASTING_UL, 16, "can not read rasterfile footer: EASTING UL .."},
    {RASTER_FOOTER::NORTHING_LR, 16, "can not read rasterfile footer: NORTHING LR .."},
    {RASTER_FOOTER::EASTING_LR, 16, "can not read rasterfile footer: EASTING LR .."},
    {RASTER_FOOTER::MAX_VALUE, 16, "can not read rasterfile footer: MAX VALUE .."},
    {RASTER_FOOTER::MIN_VALUE, 16, "can not read rasterfile footer: MIN VALUE .."},
    {RASTER_FOOTER::MEAN_VALUE, 16, "can not read rasterfile footer: MEAN VALUE .."},
    {RASTER_FOOTER::STD_VALUE, 16, "can not read rasterfile footer: STD VALUE .."},
    {RASTER_FOOTER::RESOLUTION_NORTHING, 16, "can not read rasterfile footer: RESOLUTION NORTHING .."},
    {RASTER_FOOTER::RESOLUTION_EASTING, 16, "can not read rasterfile footer: RESOLUTION EASTING .."},
    {RASTER_FOOTER::INVALID_PIXELS, 16, "can not read rasterfile footer: no. invalid pixel .."},
    {RASTER_FOOTER::INVALID_DATA, 16, "can not read rasterfile footer: no. invalid data .."},
};

// All of size bytes, or fewer at the end of the file.
ssize_t ReadAll(int fd, char* to, size_t size) {
  size_t done = 0;
  // read may deliver fewer bytes than asked for, so a short count is no end of file; only a return
  // of 0 is.
  while (done < size) {
    const ssize_t n = read(fd, to + done, size - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Each byte is widened to 32 unsigned bits before its shift, as a byte of 128 or more shifted by
// 24 would overflow an int. The bytes 0, 0, 1, 44 give 256 + 44 = 300.
std::uint32_t BigEndianWord(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

// A field filled to its full width has no terminator and the next field follows directly, so the
// search for the end is bounded by width.
std::string RASTER_FOOTER::Text(int offset, int width) const {
  return std::string(bytes + offset, strnlen(bytes + offset, static_cast<size_t>(width)));
}

// The copy made by Text is terminated, which keeps strtod from running on into the digits of the
// next field.
double RASTER_FOOTER::Number(int offset) const {
  return QuietStrtod(Text(offset, 16).c_str(), nullptr);
}

void ReadRasterFooter(RASTER_FOOTER& footer, int fd) {
  unsigned char header[32];
  if (lseek(fd, 0, SEEK_SET) != 0 || ReadAll(fd, reinterpret_cast<char*>(header), 32) != 32) {
    throw "can not read rasterfile header ..";
  }
  const std::uint64_t width = BigEndianWord(header + 4);
  const std::uint64_t height = BigEndianWord(header + 8);
  const std::uint64_t depth = BigEndianWord(header + 12);
  const std::uint64_t map_length = BigEndianWord(header + 28);
  // The DEM family pads every row to an even number of bytes; an 8-bit row
  // of odd width is one byte longer than its pixels.
  std::uint64_t row = (width * depth + 7) / 8;
  row += row % 2;
  const std::uint64_t start = 32 + map_length + height * row;
  // Seeking beyond the end of a file succeeds, so a truncated file passes here and fails in the
  // loop below.
  if (lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(-1)) {
    throw kFields[0].error;
  }
  std::memset(footer.bytes, 0, sizeof footer.bytes);
  for (const FIELD_READ& f : kFields) {
    if (ReadAll(fd, footer.bytes + f.offset, static_cast<size_t>(f.width)) != f.width) throw f.error;
  }
  // The count is ignored because these bytes are optional; the memset has left zeros where they
  // are missing.
  ReadAll(fd, footer.bytes + RASTER_FOOTER::REMAINDER, RASTER_FOOTER::SIZE - RASTER_FOOTER::REMAINDER);
  lseek(fd, 0, SEEK_SET);
}
