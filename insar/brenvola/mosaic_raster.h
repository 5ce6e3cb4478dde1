// The two mosaics of brenvola as Sun raster files updated in place through
// a plain descriptor: created once at full size with zero pixels, then read
// and written footprint by footprint (a rectangle of grid lines and
// columns), one positioned read or write per line, or filled band by band
// through a mapping (MOSAIC_MAPPING, below), as the mosaicker does.
//
//     int fd = CreateFloatSunRasterFile(path, width, height);
//     ReadFootprint(fd, path, width, height, 4, y0, lines, x0, columns, rows);
//     ... combine the block ...
//     WriteFootprint(fd, path, width, height, 4, y0, lines, x0, columns, rows);
//
// Layout: 32 header bytes (eight big-endian words: magic, width, height,
// depth, pixel bytes, type, colour map type and length), the colour map,
// then the pixels line by line in the machine's byte order. Byte offsets
// are 64-bit; the header's pixel length keeps the low 32 bits of a longer
// one, as readers take the size from width and height.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The colour entries to write after the header: 3 x entries bytes as they
// are, or none.
struct MOSAIC_COLOR_TABLE {
  const unsigned char* bytes = nullptr;
  unsigned int entries = 0;
};

// Creates or truncates the file (mode 0666 before the file-creation mask):
// header, colour map and width x height zero pixels (float 0.0, raster type
// 99, depth 32; or bytes, type 1, depth 8). Returns the open descriptor,
// which the caller owns. Failures are logged at ALARM and throw ERROR_I_O
// (no file) or ERROR_CAN_NOT_WRITE_FILE (a short write, or a disk too small
// for the mosaic). The zero pixels are reserved blocks, not written (written
// where the file system reserves nothing).
int CreateFloatSunRasterFile(const char* path, int width, int height,
                             const MOSAIC_COLOR_TABLE& colors = MOSAIC_COLOR_TABLE());
int CreateByteSunRasterFile(const char* path, int width, int height,
                            const MOSAIC_COLOR_TABLE& colors = MOSAIC_COLOR_TABLE());

// The prologue of every transfer: the header read and its width and height
// compared with the expected ones (the messages and throws below); returns
// the offset of the first pixel.
off_t CheckMosaicHeader(int fd, const char* path, int width, int height);

// The footprint of grid lines y0 .. y0 + lines - 1 and columns x0 .. x0 +
// columns - 1 to and from a block of lines rows of columns elements of
// element_size bytes (row r, element j stands for grid line y0 + r, column
// x0 + j). Only the grid columns in [0, width) and lines in [0, height) are
// transferred; a read sets the rest of each block line to 0, a write skips
// them. The file's header is read and its width and height compared with the
// expected ones before every transfer. Failures are logged at ALARM and
// throw ERROR_I_O, ERROR_CAN_NOT_READ_FILE or ERROR_CAN_NOT_WRITE_FILE.
void ReadFootprint(int fd, const char* path, int width, int height, int element_size, long y0, int lines, long x0,
                   int columns, unsigned char* const* rows);
void WriteFootprint(int fd, const char* path, int width, int height, int element_size, long y0, int lines,
                    long x0, int columns, const unsigned char* const* rows);

// MOSAIC_MAPPING: a mosaic file mapped to be filled in place a band of
// lines at a time, by several threads at once (each its own lines):
//
//     MOSAIC_MAPPING map(fd, path, CheckMosaicHeader(fd, path, W, H), 4 * W, H);
//     map.Expect(first, last);    // every band, before the threads start
//     map.Populate(first, last);  // lines [first, last) present and writable
//     float* row = reinterpret_cast<float*>(map.Line(y));
//     map.Release(first, last);   // done with the band
//
// The pages of a band are made writable in one call, so that a worker takes
// no fault per page and a block the file system cannot give is refused
// there rather than by a signal at the first write. The file is advised
// into large folios (the page cache takes one lock per folio) which map 2
// MB at a time; a region of 2 MB leaves the process, dirty in the page
// cache, once every band expected in it is released, whole, so that no
// large mapping is split and the other threads are interrupted for a
// flush of their address translations once per region rather than per
// band. What the process holds stays with the bands in flight. A failed
// mapping or population is logged at ALARM ("Error : amount of written data
// read smaller than requested : " and the path) and throws
// ERROR_CAN_NOT_WRITE_FILE. The descriptor stays the caller's.
class MOSAIC_MAPPING {
public:
  MOSAIC_MAPPING(int fd, const char* path, off_t data, size_t line_bytes, int height);
  ~MOSAIC_MAPPING();
  MOSAIC_MAPPING(const MOSAIC_MAPPING&) = delete;
  MOSAIC_MAPPING& operator=(const MOSAIC_MAPPING&) = delete;

  unsigned char* Line(int y) const { return base_ + data_ + line_bytes_ * static_cast<size_t>(y); }
  void Expect(int first, int last);
  void Populate(int first, int last) const;
  void Release(int first, int last);

private:
  void Window(int first, int last, size_t& from, size_t& to) const;

  const char* path_;
  unsigned char* base_ = nullptr;
  size_t data_, line_bytes_, length_, page_;
  std::vector<std::atomic<int> > pending_;  // bands expected, by region
};
