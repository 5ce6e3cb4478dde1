// The block manager of complex images: cuts the area to process of an
// input image (KAVOR or complex Sun raster) into overlapping blocks, hands
// each block out as a matrix of COMPLEX<float>, takes the processed block
// back, blends the overlaps and writes the output image.
//
//     BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> > manager;
//     manager.Init("master.slc", "master_filtered.ras", 4096, 4096, 100, 100,
//                  first_line, first_sample, lines, samples, "linear_truncated_filter", 0,
//                  range_support, azimuth_support, valid_lines, valid_samples,
//                  line_offset, sample_offset, KAVOR_FORMAT, false);
//     Mat<COMPLEX<float> > block(4096, 4096);
//     for (int j = 0; j < manager.GetNumberBlockRow(); ++j)
//       for (int i = 0; i < manager.GetNumberBlockCol(); ++i) {
//         manager.GetBlock(j, i, block);
//         ... process block ...
//         manager.PutBlock(j, i, block);
//       }
//     manager.Commit();   // the output gets its name
//
// Geometry: block (j, i) starts one overlap before the area plus j (or i)
// times block size less overlap; neighbours share ov lines or samples.
// Each block splits into 3 x 3 sub-blocks (overlap strip, interior,
// overlap strip); a sub-block is written once, when the last block that
// covers it (1, 2 or 4 of them) has been put, whatever the order of the
// blocks, and its buffer is freed. So between blocks the manager holds only
// the sub-blocks still waiting for a neighbour: in block row order, the
// lower overlap strip of one block row (image width x azimuth overlap)
// and one block's worth of scratch.
//
// Overlaps blend by the weighting scheme: "linear" and "hamming" weight
// the block handed out, "linear_truncated_filter" the block put back, and
// the weighted contributions add up; "none" averages them.
//
// Output: a Sun raster of the area (raster type 97 or 92), written with
// file writes or, with memory_mapping, through a mapping. It is written
// under a temporary name beside its target and takes the target's name at
// Commit, which refuses while a block is missing; a manager destroyed
// uncommitted removes it, so no failed image stays under the final name.
// A fatal signal removes it as well (pending_files.h). A failed read names
// the input file in the exception's text.
//
// Coordinates: lines and samples of the input image; for a KAVOR input
// counted from the first valid line and sample, so that the valid area is
// lines 0 .. valid_rows - 1 and samples 0 .. valid_cols - 1.
//
// Refusals (BME_INVALID_ARGUMENT): by Init an unknown scheme, a negative
// overlap, a block size below twice its overlap or below 1, an empty area
// and a KAVOR valid area outside the file's samples or before its first
// data line; by GetBlock and PutBlock a block index outside the grid; by
// PutBlock a block of another size and a block put before. Other failures
// throw the BLOCK_MANAGER_EXCEPTION family; those of a mapped output
// (MEM_MGR's errors) pass unchanged. One thread uses a manager; its reads,
// conversions and blends run on the workers (THREADS, PARALLEL). With file
// writes and more than one worker, a thread of the output writes the
// converted pieces in order while the caller goes on (writes to one file
// wait for each other in the file system, so one writer does as well as
// several): a failed write is thrown by the next PutBlock or by Commit,
// and at most a block of file samples waits.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/types/complex.h"
#include "insar/calbrune/block_matrix.h"

template <class TOUT>
class OUTPUT_WRITER;

template <class TCALC>
class BLOCK_MGR_BASE {
public:
  virtual ~BLOCK_MGR_BASE() {}
  virtual void Init(const char* Vfile_in, const char* Vfile_out, int block_size_row, int block_size_col,
                    int overlap_row, int overlap_col, int first_row, int first_col, int number_rows,
                    int number_cols, const char* weighting_scheme, int mapping_option, int flat_size_col,
                    int flat_size_row, int valid_rows, int valid_cols, int offset_rows, int offset_cols,
                    int file_type, bool memory_mapping) = 0;
  virtual int GetNumberRowInputData() const = 0;
  virtual int GetNumberColInputData() const = 0;
  virtual int GetNumberBlockRow() const = 0;
  virtual int GetNumberBlockCol() const = 0;
  virtual int GetBlockFirstRow(int idx_block_row, int idx_block_col) const = 0;
  virtual int GetBlockFirstCol(int idx_block_row, int idx_block_col) const = 0;
  // Fills block_Tcalc (made block size when it is not) with the block;
  // lines and samples outside the valid input are 0.
  virtual void GetBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block_Tcalc) = 0;
  // Takes the processed block (of the block size) back; may weight it in
  // place.
  virtual void PutBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block) = 0;
  // Lines first .. first + count - 1 of the block GetBlock gave last,
  // final before it is put. Those PutBlock would write as they are (of a
  // sub-block no other block covers, whole lines of the output, file
  // writes on a thread of the output) are converted and handed to that
  // thread now, so that their writes overlap the rest of the block's work;
  // PutBlock then writes the others only. For several threads at once,
  // between GetBlock and PutBlock of that block (given the same block),
  // each line once at the most; a failure is thrown by that PutBlock.
  // Without a thread of the output, everything is left to PutBlock.
  virtual void PutFinalLines(int /*idx_block_row*/, int /*idx_block_col*/, const Mat<TCALC>& /*block*/,
                             int /*first*/, int /*count*/) {}
  // Returns once every piece put so far is in the output file (file writes
  // on workers are written by a thread of the output); throws the failure
  // of one of those writes as PutBlock would have.
  virtual void Flush() = 0;
  // The number of blocks covering each sample of the area (1, 2 or 4) as
  // a Sun raster of 32-bit integers (raster type 1).
  virtual void SaveOverlapMask(const char* aname) = 0;
  // Writes and syncs the whole output under its temporary name once every
  // block has been put (refusing as Commit otherwise); Commit then only
  // renames it. For outputs that take their names together.
  virtual void Complete() = 0;
  // Gives the output its name once every block has been put.
  virtual void Commit() = 0;
};

template <class TIN, class TCALC, class TOUT>
class BLOCK_MGR : public BLOCK_MGR_BASE<TCALC> {
public:
  BLOCK_MGR();
  ~BLOCK_MGR() override;
  BLOCK_MGR(const BLOCK_MGR&) = delete;
  BLOCK_MGR& operator=(const BLOCK_MGR&) = delete;

  void Init(const char* Vfile_in, const char* Vfile_out, int block_size_row, int block_size_col, int overlap_row,
            int overlap_col, int first_row, int first_col, int number_rows, int number_cols,
            const char* weighting_scheme, int mapping_option, int flat_size_col, int flat_size_row, int valid_rows,
            int valid_cols, int offset_rows, int offset_cols, int file_type, bool memory_mapping) override;
  int GetNumberRowInputData() const override { return static_cast<int>(m_number_row_input_data); }
  int GetNumberColInputData() const override { return static_cast<int>(m_number_col_input_data); }
  int GetNumberBlockRow() const override { return m_number_block_row; }
  int GetNumberBlockCol() const override { return m_number_block_col; }
  int GetBlockFirstRow(int idx_block_row, int idx_block_col) const override {
    return m_blocks[idx_block_row][idx_block_col].first_row;
  }
  int GetBlockFirstCol(int idx_block_row, int idx_block_col) const override {
    return m_blocks[idx_block_row][idx_block_col].first_col;
  }
  void GetBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block_Tcalc) override;
  void PutBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block) override;
  void PutFinalLines(int idx_block_row, int idx_block_col, const Mat<TCALC>& block, int first,
                     int count) override;
  void Flush() override;
  void SaveOverlapMask(const char* aname) override;
  void Complete() override;
  void Commit() override;

  // The sub-block grid, for inspection.
  const Mat<CBlock<TCALC> >& GetSubblocks() const { return m_subblocks; }
  // The path the output is written under until Commit; empty without one.
  const std::string& GetTemporaryOutput() const { return m_file_tmp; }

private:
  void SetBlockGeometry(int block_size_row, int block_size_col, int overlap_row, int overlap_col, int first_row,
                        int first_col, int number_rows, int number_cols, const char* weighting_scheme,
                        int mapping_option);
  void CreateOutput(bool memory_mapping);
  void ReleaseOutput();
  void CheckBlockIndex(int idx_block_row, int idx_block_col, const char* where) const;
  // Lines and samples of the sub-block inside the area.
  int ClippedRows(const CBlock<TCALC>& s) const;
  int ClippedCols(const CBlock<TCALC>& s) const;
  // Writes the rectangle rect of source (the sub-block's data) at its
  // place in the output.
  void WriteSubblock(const CBlock<TCALC>& s, const BLOCK_RECT& rect, const Mat<TCALC>& source, int e, int o);
  // Starts the writeback of the output rectangle out, just written (mode
  // 1), so that Commit's sync does not wait for a whole image.
  void StartWriteback(const BLOCK_RECT& out);

  static const bool kHalfInput;
  unsigned int m_number_col_input_data = 0;
  unsigned int m_number_row_input_data = 0;
  int m_number_block_row = 0, m_number_block_col = 0;
  int m_block_size_row = 0, m_block_size_col = 0;
  int m_overlap_row = 0, m_overlap_col = 0;
  int m_weighting = 1;
  int m_io_mode = 0;
  int m_mapping_option = 0;
  int m_first_row = 0, m_first_col = 0;
  int m_number_rows = 0, m_number_cols = 0;
  int m_number_subblock_row = 0, m_number_subblock_col = 0;
  int m_flat_size_row = 0, m_flat_size_col = 0;
  int m_valid_cols = 0, m_valid_rows = 0;
  int m_offset_cols = 0, m_offset_rows = 0;
  int m_file_type = 0;
  std::string m_file_in, m_file_out;
  std::string m_weighting_scheme;
  Mat<CBlock<TCALC> > m_blocks;
  Mat<Mat<CBlock<TCALC>*> > m_block_subblocks;
  Mat<CBlock<TCALC> > m_subblocks;
  Mat<TOUT>* output_matrix = nullptr;
  MEM_MGR m_mem_mgr;

  // The input, open from Init on; the output under its temporary name
  // (open in mode 1) until Commit.
  int m_input_fd = -1;
  int m_output_fd = -1;
  std::string m_file_tmp;
  bool m_completed = false;
  bool m_committed = false;
  // Scratch reused from block to block: the block as read, and a sub-block
  // as written in mode 1.
  Mat<TIN> m_input_block;
  Mat<TOUT> m_output_block;
  // Mode 1 with workers: the thread that writes the output.
  std::unique_ptr<OUTPUT_WRITER<TOUT> > m_writer;

  // The sub-blocks of the block GetBlock gave last whose lines
  // PutFinalLines writes, and which of the block's lines it has written.
  struct FINAL_PIECE {
    CBlock<TCALC>* subblock;
    BLOCK_RECT rect;  // in the block
    BLOCK_RECT out;   // in the output
  };
  void PrepareFinalLines(int idx_block_row, int idx_block_col);
  // Lines y0 .. y1 - 1 of the block, within the piece, to the writer.
  void PushLines(const FINAL_PIECE& piece, const Mat<TCALC>& block, int y0, int y1);
  int m_final_row = -1, m_final_col = -1;
  std::vector<FINAL_PIECE> m_final_pieces;
  std::vector<unsigned char> m_final_put;
  std::unique_ptr<std::mutex> m_final_mutex{new std::mutex};
  std::exception_ptr m_final_failure;
};

extern template class BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >;
extern template class BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >;
