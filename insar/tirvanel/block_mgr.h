// tirvanel's block manager: cuts an input image (complex Sun raster, or a
// KAVOR file with a valid area) into overlapping blocks handed out as
// COMPLEX<float> matrices, takes the processed blocks back, blends their
// overlaps and writes each sub-block into the output Sun raster once the
// last block covering it is put.
//
//     tirvanel::BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> > in, out;
//     in.Init("in.ras", size_file, 1296, 1296, 81, 81, 0, 0, lines, samples,
//             "linear_truncated_filter", 0, 0, 0, false, SUN_RASTER_FORMAT, 0, 0, 0, 0);
//     MATRIX<COMPLEX<float> > block;
//     COMPLEX<float>** rows = tirvanel::MakeBlock(block, 1296, 1296);
//     in.GetBlock(a, r, rows);
//     ... process, then out.PutBlock(a, r, rows_out);
//
// The grid is calbrune's (BLOCK_AXIS): block j starts one overlap before
// the area plus j (block - overlap); each block is three bands by three,
// overlap strips covered by 2 (4 in the corners) blocks. Weighting
// "linear"/"hamming" weights a block as it is read, "linear_truncated_
// filter" as it is put (flat sizes made odd), and the weighted
// contributions are summed; "none" averages them. Memory holds only the
// sub-blocks still waiting for a neighbour.
//
// Failures are logged at ALARM and thrown as the base library's error
// objects: ERROR_PARAMETER for a block size below twice its overlap or not
// above it, ERROR_CAN_NOT_OPEN_FILE, ERROR_CAN_NOT_READ_FILE,
// ERROR_CAN_NOT_CREATE_FILE, ERROR_CAN_NOT_WRITE_FILE,
// ERROR_CAN_NOT_LSEEK_FILE and ERROR_UNHANDLED_CASE (file type, scheme).
// A manager is used by one thread at a time; the sample conversions run on
// THREADS (a put's on workers kept from its first write), the file's writes
// on a thread of the manager's own (a large put's lines split over up to
// four, the output's blocks reserved at the first write).
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/types/complex.h"
#include "base/types/errors.h"
#include "base/types/matrix.h"
#include "insar/calbrune/block_grid.h"

namespace tirvanel {

// A rectangle of an image; sub-blocks carry their cover count, the
// contributions received and their buffer.
template <class T>
struct CBlock {
  int first_row = 0, first_col = 0, rows = 0, cols = 0;
  int cover_count = 0, done_count = 0, valid = 1;
  MATRIX<T> buffer;

  CBlock() {}
  CBlock(int fr, int fc, int r, int c) : first_row(fr), first_col(fc), rows(r), cols(c) {}
};

// A matrix of rows x cols from (0, 0) and its row pointers, its samples
// as the allocator leaves them (for a caller that writes every one);
// ERROR_NO_MEMORY when it cannot be had.
// Asks for transparent huge pages over the whole 2 MB pages of a block of
// at least 8 MB: the column passes visit every line of a block, one 4 kB
// page each, and so miss the TLB at every line with small pages. Only
// advice: without it the block works as before.
inline void AdviseHugePages(void* block, std::size_t bytes) {
  const std::uintptr_t huge = std::uintptr_t(1) << 21;
  if (bytes < 4 * huge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The samples are not even constructed (a complex sample's constructor
// zeroes it): the pages are first touched by whoever writes them, the
// workers side by side rather than the main thread alone.
template <class T>
T** AllocateBlock(MATRIX<T>& m, int rows, int cols) {
  m.Free();
  if (rows > 0 && cols > 0) {
    if (m.CreateRaw(cols, rows) != 0) throw ERROR_NO_MEMORY();
    AdviseHugePages(m.data, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(T));
  } else if (m.Create(POINT<int>(0, 0), POINT<int>(cols - 1, rows - 1)) != 0) {
    throw ERROR_NO_MEMORY();
  }
  T** r = m.GetNumRecMatrix(0, 0);
  if (r == nullptr && rows > 0) throw ERROR_NO_MEMORY();
  return r;
}

// The same matrix zeroed.
template <class T>
T** MakeBlock(MATRIX<T>& m, int rows, int cols) {
  T** r = AllocateBlock(m, rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) r[i][k] = T();
  return r;
}

// A matrix of rows x cols whose every row starts on a 64-byte line (rows
// cols rounded up to 8 samples apart), as the engines want them: the range
// engine transforms a row where it lies instead of through a copy, the
// azimuth engine writes a group's lines past the caches. The samples are as
// the allocator leaves them; ERROR_NO_MEMORY when it cannot be had.
class ALIGNED_ROWS {
public:
  ALIGNED_ROWS() {}
  ~ALIGNED_ROWS() { std::free(data_); }
  ALIGNED_ROWS(const ALIGNED_ROWS&) = delete;
  ALIGNED_ROWS& operator=(const ALIGNED_ROWS&) = delete;

  COMPLEX<float>** Make(int rows, int cols) {
    const std::size_t stride = (static_cast<std::size_t>(cols) + 7) / 8 * 8;
    const std::size_t bytes = sizeof(COMPLEX<float>) * stride * static_cast<std::size_t>(std::max(rows, 1));
    std::free(data_);
    data_ = nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, 4096, bytes) != 0) throw ERROR_NO_MEMORY();
    data_ = static_cast<COMPLEX<float>*>(p);
    AdviseHugePages(p, bytes);
    rows_.resize(static_cast<std::size_t>(std::max(rows, 1)));
    for (int i = 0; i < rows; ++i) rows_[i] = data_ + stride * static_cast<std::size_t>(i);
    return rows_.data();
  }

private:
  COMPLEX<float>* data_ = nullptr;
  std::vector<COMPLEX<float>*> rows_;
};

// The half-float encoder of the oversampled output: +-65504 beyond it,
// the float's 11 leading mantissa bits rounded up on the next bit, and only
// then the underflow test (below 2^-14 after rounding: +0, whatever the
// sign), NaN as 0x7fff with its sign. By bits only: a NaN sample trips no
// trap.
std::uint16_t EncodeHalf(float v);
// The 16-bit part: rounded half away from zero, saturated.
short EncodeShort(float v);

// The recogniser: (file type, data type), both 0 unless recognised
// (1 Sun raster / 2 KAVOR; 1 COMPLEX<short> / 2 COMPLEX<FLOAT_2>); logs
// at PARAMETER, refusals at ALARM, thrown as their texts.
void InitializeFileDescription(std::pair<int, int>& result, const char* path);

// A header-only Sun raster file: width, height, depth 32, length 4 x width
// (one line), the raster type (97, 92 or 1 for the overlap mask).
void create_outputfile(const char* aname, int height, int width, std::uint32_t raster_type);

// Weights the margins of a block of H x W samples (see the header's
// schemes); an unknown name: ALARM "Specified weighting scheme is unknown",
// ERROR_UNHANDLED_CASE.
void ApplyWeighting(COMPLEX<float>** block, int H, int W, int overlap_row, int overlap_col,
                    const char* weighting_scheme, int flat_size_row, int flat_size_col);

// The rectangle cfile of the file (Sun raster 1, KAVOR 2) into the
// rectangle cblock of block; outside the valid area zeros.
template <class TIN>
void GetBlockfromFile(const CBlock<TIN>& cfile, const char* fname, const CBlock<TIN>& cblock, TIN** block,
                      int valid_cols, int valid_rows, int offset_cols, int offset_rows, int file_type);
// class_block.rows lines of class_block.cols samples of block (from its
// row 0, column 0) into the existing Sun raster file.
template <class T>
void PutBlockintoFile(const CBlock<T>& class_block, T* const* block, const char* fname);

// Copies the source rectangle into the destination rectangle, converting;
// source lines and samples outside the source matrix give zeros.
template <class TSRC, class TDST>
void MapBlockToBlock(const CBlock<TSRC>& src_block, TSRC* const* src, int src_width, int src_height,
                     const CBlock<TDST>& dst_block, TDST** dst, int mapping_option);

template <class TCALC>
class BLOCK_MGR_BASE {
public:
  virtual ~BLOCK_MGR_BASE() {}
  virtual void Init(const std::string& Vfile_in, const std::string& Vfile_out, int block_size_row,
                    int block_size_col, int overlap_row, int overlap_col, int first_row, int first_col,
                    int number_rows, int number_cols, const char* weighting_scheme, unsigned int flat_size_row,
                    unsigned int flat_size_col, int mapping_option, bool ram_mapping, int file_type, int valid_rows,
                    int valid_cols, int offset_rows, int offset_cols) = 0;
  virtual int GetNumberRowInputData() const = 0;
  virtual int GetNumberColInputData() const = 0;
  virtual int GetNumberBlockRow() const = 0;
  virtual int GetNumberBlockCol() const = 0;
  virtual int GetBlockFirstRow(int idx_block_row, int idx_block_col) const = 0;
  virtual int GetBlockFirstCol(int idx_block_row, int idx_block_col) const = 0;
  virtual void GetBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) = 0;
  virtual void PutBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) = 0;
  virtual void SaveOverlapMask(const std::string& aname) = 0;
};

template <class TIN, class TCALC, class TOUT>
class BLOCK_MGR : public BLOCK_MGR_BASE<TCALC> {
public:
  BLOCK_MGR();
  ~BLOCK_MGR() override;
  BLOCK_MGR(const BLOCK_MGR&) = delete;
  BLOCK_MGR& operator=(const BLOCK_MGR&) = delete;

  void Init(const std::string& Vfile_in, const std::string& Vfile_out, int block_size_row, int block_size_col,
            int overlap_row, int overlap_col, int first_row, int first_col, int number_rows, int number_cols,
            const char* weighting_scheme, unsigned int flat_size_row, unsigned int flat_size_col,
            int mapping_option, bool ram_mapping, int file_type, int valid_rows, int valid_cols, int offset_rows,
            int offset_cols) override;
  int GetNumberRowInputData() const override { return static_cast<int>(m_number_row_input_data); }
  int GetNumberColInputData() const override { return static_cast<int>(m_number_col_input_data); }
  int GetNumberBlockRow() const override { return m_number_block_row; }
  int GetNumberBlockCol() const override { return m_number_block_col; }
  int GetBlockFirstRow(int r, int c) const override { return Block(r, c).first_row; }
  int GetBlockFirstCol(int r, int c) const override { return Block(r, c).first_col; }
  void GetBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) override;
  void PutBlock(int idx_block_row, int idx_block_col, TCALC** block_Tcalc) override;
  void SaveOverlapMask(const std::string& aname) override;
  // PutBlock a band of lines at a time: rows[0 .. count) are lines first
  // .. first + count - 1 of block (a, r). A block's bands come in order,
  // from line 0 (or the first of GetBlockRowsInArea) to its last (or the
  // end of GetBlockRowsInArea), before the next block's; the samples and
  // the file's bytes are those of PutBlock of the whole block, and the
  // caller needs a band's memory instead of a block's.
  void PutBlockRows(int idx_block_row, int idx_block_col, TCALC** rows, int first, int count);
  // The lines [first, end) of block (a, r) that reach the file: PutBlock
  // and PutBlockRows take the others and drop them, so bands may cover
  // just these.
  void GetBlockRowsInArea(int idx_block_row, int idx_block_col, int& first, int& end) const;
  // The file's last writes may still run after PutBlockRows: Flush waits
  // for them and throws their failure. PutBlock flushes before it returns.
  void Flush();

  // The sub-block grid, row-major, for inspection.
  const CBlock<TCALC>& Subblock(int row, int col) const {
    return m_subblocks[static_cast<std::size_t>(row) * m_number_subblock_col + col];
  }
  int GetNumberSubblockRow() const { return m_number_subblock_row; }
  int GetNumberSubblockCol() const { return m_number_subblock_col; }
  int GetWeighting() const { return m_weighting; }
  int GetFlatSizeRow() const { return m_flat_size_row; }
  int GetFlatSizeCol() const { return m_flat_size_col; }

private:
  const CBlock<TCALC>& Block(int r, int c) const {
    return m_blocks[static_cast<std::size_t>(r) * m_number_block_col + c];
  }
  CBlock<TCALC>& Sub(int r, int c) { return m_subblocks[static_cast<std::size_t>(r) * m_number_subblock_col + c]; }
  // Lines from.first_row .. of the rectangle from of rows (a matrix of
  // width x height) converted to TOUT and written at place in the output.
  void WriteConverted(const CBlock<TCALC>& from, TCALC* const* rows, int width, int height,
                      const CBlock<TOUT>& place);
  // The sub-blocks' share of lines first .. first + count - 1 of block
  // (a, r), weighted already; a contribution ends with its last line.
  void PutRows(int idx_block_row, int idx_block_col, TCALC* const* rows, int first, int count, bool opens_block);
  void SetBlockGeometry(int block_size_row, int block_size_col, int overlap_row, int overlap_col, int first_row,
                        int first_col, int number_rows, int number_cols, const char* weighting_scheme,
                        int mapping_option);

  std::uint32_t m_number_col_input_data = 0;
  std::uint32_t m_number_row_input_data = 0;
  int m_number_block_row = 0, m_number_block_col = 0;
  int m_block_size_row = 0, m_block_size_col = 0;
  int m_overlap_row = 0, m_overlap_col = 0;
  int m_weighting = 1;
  int m_io_mode = 0;
  int m_mapping_option = 0;
  int m_first_row = 0, m_first_col = 0;
  int m_number_rows = 0, m_number_cols = 0;
  int m_number_subblock_row = 0, m_number_subblock_col = 0;
  int m_flat_size_col = 0, m_flat_size_row = 0;
  int m_valid_cols = 0, m_valid_rows = 0;
  int m_offset_cols = 0, m_offset_rows = 0;
  int m_file_type = 0;
  std::string m_file_in, m_file_out;
  std::string m_weighting_scheme;
  std::vector<CBlock<TCALC> > m_blocks;     // m_number_block_row x m_number_block_col
  std::vector<CBlock<TCALC> > m_subblocks;  // m_number_subblock_row x m_number_subblock_col
  // The converted lines of WriteConverted, kept from call to call: fresh
  // pages for every band would be cleared by the kernel each time.
  // Two of them: one is converted while the other is written by
  // m_file_writer.
  MATRIX<TOUT> m_converted[2];
  int m_converted_rows = 0, m_converted_cols = 0, m_next_converted = 0;
  std::thread m_file_writer;
  std::exception_ptr m_write_error;
  // The conversions' workers, started at the first write and kept: a
  // band's conversion would otherwise start and end a thread a worker.
  struct CONVERTERS;
  std::unique_ptr<CONVERTERS> m_converters;
  // PutBlockRows' weight tables, made at a block's first band.
  std::vector<float> m_band_w_row, m_band_w_col;
  int m_band_block = -1;  // the block (row-major index) of the last band
};

extern template class BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >;
extern template class BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >;

// The raster type of the output samples.
template <class T>
struct RASTER_TYPE;
template <>
struct RASTER_TYPE<COMPLEX<short> > {
  static const std::uint32_t value = 97;
};
template <>
struct RASTER_TYPE<COMPLEX<FLOAT_2> > {
  static const std::uint32_t value = 92;
};

}  // namespace tirvanel
