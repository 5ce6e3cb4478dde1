// The raster files of zendrafo: Sun raster files made at their full size,
// filled with zeros, then read and written block by block.
//
//     int* file = CreateFloatRasterFile(path, width, height, nullptr);
//     WriteRasterRows(block, 0, 0, n, m, c0, r0, width, height, path, file);
//     ReadRasterRows(block, c0, r0, n, m, width, height, path, file);
//     CloseRasterFile(file);   // closes the descriptor, frees the holder
//
// The header is eight big-endian words (magic 0x59a66a95, width, height,
// depth, length, type, maptype, maplength), then the colour map when there
// is one, then the rows top to bottom, unpadded, in the machine's byte order:
//
//     kind            element          bytes  depth  type
//     byte            unsigned char        1      8     1
//     float           float                4     32    99
//     complex float   COMPLEX<float>       8     64    96
//     RGB             RGB_TRIPLE           3     24     3
//
// length = width x height x bytes per pixel, of which the header keeps the
// low 32 bits (a mosaic may pass 4 GiB); positions in the file are 64-bit.
// Only byte rasters of even width are standard Sun rasters (their rows are
// otherwise padded to 16 bits), and only those are read by other tools.
//
// A creator returns a heap-allocated descriptor holder of the open file;
// the block functions take it (null means no file). Every block call reads
// the header afresh and refuses a file whose width or height is not the one
// expected, before touching data. A reader clips its window to the file:
// what lies outside reads as zeros. A writer skips the rows outside the
// file; its columns must lie inside. All failures are logged at ALARM with
// the path and thrown (table in zendrafo_raster.cpp); rows already written
// stay. Data goes through positioned reads and writes only: calls on one
// descriptor may run at the same time where their rows differ, and calls on
// different files always.
#pragma once

#include <cstdint>

#include "base/frame/mem_mgr.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/rgb_triple.h"
#include "base/types/text.h"

// The low 32 bits of width x height x bytes per pixel: the header's length.
std::uint32_t RasterHeaderLength(int width, int height, int bytes_per_pixel);

// Create (or truncate) path with permissions 0666 less the umask; a colour
// map (maptype 1, 3n bytes after the header) when color_map is not null.
int* CreateByteRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map);
int* CreateFloatRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map);
int* CreateComplexRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map);
int* CreateRgbRasterFile(const STRING& path, int width, int height, const COLOR_TABLE* color_map);

// Closes the descriptor and frees the holder; holder becomes null. False
// when close failed. Nothing happens for a null holder.
bool CloseRasterFile(int*& holder);

// Rows r0 .. r0 + m - 1 and columns c0 .. c0 + n - 1 of a file that must be
// W x H into rows 0 .. m - 1 and columns 0 .. n - 1 of the matrix (counted
// from its first row and column); the parts outside the file are zero.
void ReadRasterRows(MATRIX<unsigned char>& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder);
void ReadRasterRows(MATRIX<float>& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder);
void ReadRasterRows(MATRIX<COMPLEX<float> >& target, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder);

// The same into rows first_row .. first_row + m - 1 of the matrix, so that
// workers may read parts of one block into one matrix at once.
void ReadRasterRows(MATRIX<unsigned char>& target, int first_row, int c0, int r0, int n, int m, int W,
                    int H, const STRING& path, int* holder);
void ReadRasterRows(MATRIX<float>& target, int first_row, int c0, int r0, int n, int m, int W, int H,
                    const STRING& path, int* holder);
void ReadRasterRows(MATRIX<COMPLEX<float> >& target, int first_row, int c0, int r0, int n, int m, int W,
                    int H, const STRING& path, int* holder);

// n columns from s0 of source rows sr .. sr + m - 1 to file columns c0 ..
// c0 + n - 1 of rows r0 .. r0 + m - 1; rows outside 0 .. H - 1 are skipped,
// and a block of no rows or columns writes nothing.
void WriteRasterRows(MATRIX<unsigned char>& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder);
void WriteRasterRows(MATRIX<float>& source, int s0, int sr, int n, int m, int c0, int r0, int W,
                     int H, const STRING& path, int* holder);
void WriteRasterRows(MATRIX<COMPLEX<float> >& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder);
void WriteRasterRows(MATRIX<RGB_TRIPLE>& source, int s0, int sr, int n, int m, int c0, int r0,
                     int W, int H, const STRING& path, int* holder);
