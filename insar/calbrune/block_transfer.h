// The block transfers under the block manager: a rectangle of a KAVOR or
// Sun raster file into a matrix (GetBlockfromFile), a matrix into a
// rectangle of a Sun raster file (PutBlockintoFile), the header of a new
// output file (create_outputfile), and the copy of a rectangle between
// matrices of different sample types (MapBlockToBlock).
//
//     Mat<COMPLEX<short> > raw(100, 200);
//     GetBlockfromFile(BLOCK_RECT(-10, -10, 100, 200), "scene.kvr", BLOCK_RECT(0, 0, 100, 200), raw,
//                      valid_cols, valid_rows, offset_cols, offset_rows, KAVOR_FORMAT);
//     Mat<COMPLEX<float> > block(100, 200);
//     MapBlockToBlock(BLOCK_RECT(0, 0, 100, 200), raw, BLOCK_RECT(0, 0, 100, 200), block, 0);
//
// Reading: lines and samples outside the valid area (for a Sun raster the
// whole image) come out 0 without touching the file; a KAVOR file in the
// other byte order has every 16-bit part swapped, a Sun raster file never.
// Writing: samples in host byte order. Failures throw the
// BLOCK_MANAGER_EXCEPTION family. The forms on an open descriptor are the
// manager's, which keeps its files open between blocks.
//
// Conversions: 16-bit integers to float exactly; float to 16-bit rounded
// half away from zero and saturated to -32768 .. 32767; half floats both
// ways by FLOAT_2's rules (Widen, Narrow: no subnormals, saturation to
// +-65504, +0 below 2^-14), on all processors through THREADS.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/frame/threads.h"
#include "base/types/complex.h"
#include "insar/calbrune/block_matrix.h"

// Raster type and mapped pixel type of the output samples.
template <class T>
struct OUTPUT_SAMPLE;
template <>
struct OUTPUT_SAMPLE<COMPLEX<short> > {
  static const std::uint32_t raster_type = 97;
  static const int pixel_type = 8;
};
template <>
struct OUTPUT_SAMPLE<COMPLEX<FLOAT_2> > {
  static const std::uint32_t raster_type = 92;
  static const int pixel_type = 9;
};

// Copies the rectangle cfile of the file (Sun raster or KAVOR, by
// file_type; valid area for KAVOR only) into the rectangle cblock of
// block. Instances for COMPLEX<short> and COMPLEX<FLOAT_2>.
template <class TIN>
void GetBlockfromFile(const BLOCK_RECT& cfile, const char* fname, const BLOCK_RECT& cblock, Mat<TIN>& block,
                      int valid_cols, int valid_rows, int offset_cols, int offset_rows, int file_type);
template <class TIN>
void GetBlockfromFile(const BLOCK_RECT& cfile, int fd, const BLOCK_RECT& cblock, Mat<TIN>& block,
                      int valid_cols, int valid_rows, int offset_cols, int offset_rows, int file_type);

// Writes class_block.rows lines of class_block.cols samples of block (from
// its line 0) into the existing Sun raster file at line
// class_block.first_row and sample class_block.first_col. Instances for
// COMPLEX<short>, COMPLEX<FLOAT_2> and int.
template <class T>
void PutBlockintoFile(const BLOCK_RECT& class_block, Mat<T>& block, const char* fname);
template <class T>
void PutBlockintoFile(const BLOCK_RECT& class_block, Mat<T>& block, int fd);

// A Sun raster file of the header alone: width, height, depth 32, length
// width x 4 (one line), the raster type, no colour map. BME_CREATE_FILE,
// BME_WRITE_FILE.
void WriteOutputHeader(const char* aname, int height, int width, std::uint32_t raster_type);
void WriteOutputHeader(int fd, int height, int width, std::uint32_t raster_type);
template <class TOUT>
void create_outputfile(const char* aname, const int height, const int width) {
  WriteOutputHeader(aname, height, width, OUTPUT_SAMPLE<TOUT>::raster_type);
}

// Copies the source rectangle of the source matrix into the destination
// rectangle of the destination matrix, line by line: a source line outside
// the source matrix zeroes the destination line from sample 0 to the end
// of the rectangle, a source sample outside it gives a 0 sample. The
// destination is not checked (it may be the rows of a mapped file). The
// integer forms ignore option; the half-float forms copy nothing unless it
// is 0.
void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<short> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<float> >& destination_matrix, int option);
void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<float> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<short> >& destination_matrix, int option);
void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<FLOAT_2> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<float> >& destination_matrix, int option);
void MapBlockToBlock(const BLOCK_RECT& source, const Mat<COMPLEX<float> >& source_matrix,
                     const BLOCK_RECT& destination, Mat<COMPLEX<FLOAT_2> >& destination_matrix, int option);

// GetBlockfromFile of the rectangle cfile into a block of its size and
// MapBlockToBlock of it to floats in one pass, line by line on the
// workers (each reads its lines into a line of its own): the same samples
// and the same log lines as the two calls, without the block of file
// samples between them. Failures throw as GetBlockfromFile's.
template <class TIN>
void GetConvertedBlock(const BLOCK_RECT& cfile, int fd, Mat<COMPLEX<float> >& block, int valid_cols,
                       int valid_rows, int offset_cols, int offset_rows, int file_type);

// MapBlockToBlock of the rectangle rect of source into lines 0 .. of
// scratch (at least rect's size) on the workers, then PutBlockintoFile of
// them at the rectangle out of the open Sun raster file fd from the
// calling thread, whole lines in writes of up to 4 MB; one worker writes
// each chunk of lines as it converts it instead, and scratch stays
// untouched. The same file bytes, log lines (but the workers') and
// failures as the two calls.
template <class TOUT>
void PutConvertedBlock(const BLOCK_RECT& rect, const Mat<COMPLEX<float> >& source, const BLOCK_RECT& out,
                       Mat<TOUT>& scratch, int fd);

// PutConvertedBlock in parts, for a writer that writes later:
// ConvertForFile converts as it does and logs its lines up to the size,
// returning the file's width; WriteRectangle writes lines 0 ..
// rect.rows - 1 of block at the rectangle rect of the file, as
// PutBlockintoFile does; EndPutIntoFile logs the closing line.
// BeginPutIntoFile logs PutBlockintoFile's opening lines and returns the
// width (BME_READ_FILE for a short header).
template <class TOUT>
long long ConvertForFile(const BLOCK_RECT& rect, const Mat<COMPLEX<float> >& source, Mat<TOUT>& scratch, int fd);
template <class T>
void WriteRectangle(const BLOCK_RECT& rect, const Mat<T>& block, long long width, int fd);
long long BeginPutIntoFile(int fd);
void EndPutIntoFile();

// The conversions of MapBlockToBlock, on a run of n samples.
void ConvertSamples(const COMPLEX<float>* in, COMPLEX<short>* out, int n);
void ConvertSamples(const COMPLEX<float>* in, COMPLEX<FLOAT_2>* out, int n);

// The log lines MapBlockToBlock writes around its copy to the sample type.
void LogMapStart(const COMPLEX<short>*);
void LogMapEnd(const COMPLEX<short>*);
void LogMapStart(const COMPLEX<FLOAT_2>*);
void LogMapEnd(const COMPLEX<FLOAT_2>*);

// A float part as a 16-bit sample part: 32767 above 32767, -32768 below
// -32768, else v + 0.5 (v > 0) or v - 0.5 truncated toward zero, in double
// precision. Computed in float without a rounding: the fraction v - trunc(v)
// of a float below 2^23 is exact, and v + 0.5 truncates to trunc(v) + 1
// exactly when that fraction is at least 0.5 (-1 for at most -0.5 below
// 0). Every step unconditional, so that the copy loops vectorise it.
inline short FloatToShort(float v) {
  const float c = std::max(-32768.0f, std::min(v, 32767.0f));
  const int whole = static_cast<int>(c);
  const float fraction = c - static_cast<float>(whole);
  return static_cast<short>(whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0));
}

// The workers of the half-float forms; the work range counts source lines
// from the rectangle's first.
struct MT_ARG_MapBlockToBlock_Input : THREAD_ARGUMENT {
  BLOCK_RECT source;
  const Mat<COMPLEX<FLOAT_2> >* source_matrix = nullptr;
  BLOCK_RECT target;
  Mat<COMPLEX<float> >* target_matrix = nullptr;
  int skip = 0;
};
struct MT_ARG_MapBlockToBlock_Output : THREAD_ARGUMENT {
  BLOCK_RECT source;
  const Mat<COMPLEX<float> >* source_matrix = nullptr;
  BLOCK_RECT target;
  Mat<COMPLEX<FLOAT_2> >* target_matrix = nullptr;
  int skip = 0;
};
void MapBlockToBlockInputWorker(MT_ARG_MapBlockToBlock_Input* arg);
void MapBlockToBlockOutputWorker(MT_ARG_MapBlockToBlock_Output* arg);
