#include "insar/calbrune/block_mgr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/replaced_file.h"
#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/calbrune/block_grid.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/block_transfer.h"
#include "insar/calbrune/byte_swap.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/file_io.h"
#include "insar/calbrune/pending_files.h"
#include "insar/calbrune/support_routines.h"
#include "insar/calbrune/weighting.h"
#include "insar/calbrune/worker_pool.h"

namespace {

// A refusal of Init: the reason, then Init's where-text.
[[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
  char reason[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  throw BME_INVALID_ARGUMENT(std::string(reason) + BMG_WHERE_INIT);
}

// A new temporary beside target (pending_files.h).
int CreateBeside(const std::string& target, std::string& temp, const char* where) {
  const int fd = CreatePendingBeside(target, temp);
  if (fd < 0) throw BME_CREATE_FILE(where);
  return fd;
}

// fsync and close of a written file (none when fd is -1).
void Sync(int& fd, const char* where) {
  if (fd < 0) return;
  const bool synced = fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  fd = -1;
  if (!synced || !closed) throw BME_WRITE_FILE(where);
}

// Sync, then the rename onto target.
void Finish(int& fd, const std::string& temp, const std::string& target, const char* where) {
  Sync(fd, where);
  // The older file is freed on a thread nobody waits for: the managers go
  // right after the filtering, and the pools' commits that follow need not
  // wait for the freeing.
  CloseReplacedDetached(CommitHoldingReplaced(target, [&] {
    if (!CommitPending(temp, target)) throw BME_WRITE_FILE(where);
  }));
}

// The output matrix over the mapped output, by sample type.
void MapOutput(const std::string& path, Mat<COMPLEX<short> >& output, MEM_MGR& memory, int width, int height) {
  memory.CreateSunRasterFile(path.c_str(), 0, 0, static_cast<unsigned long>(width) - 1,
                             static_cast<unsigned long>(height) - 1, OUTPUT_SAMPLE<COMPLEX<short> >::pixel_type,
                             NO_COLOR_TABLE);
  if (width > 0 && height > 0) output.UseRows(reinterpret_cast<COMPLEX<short>**>(memory.GetRows()));
}

void MapOutput(const std::string& path, Mat<COMPLEX<FLOAT_2> >& output, MEM_MGR& memory, int width, int height) {
  InitializeMemoryMapping(path.c_str(), output, memory, width, height);
}

struct LINES_ARGUMENT : THREAD_ARGUMENT {
  const std::function<void(int)>* line = nullptr;
};

void LinesWorker(LINES_ARGUMENT* arg) {
  for (unsigned int y = arg->range.first; y < arg->range.first + arg->range.size; ++y)
    (*arg->line)(static_cast<int>(y));
}

// line(y) for y = 0 .. count - 1 on the workers; line must not throw.
void OnLines(int count, const std::function<void(int)>& line) {
  if (count <= 0) return;
  LINES_ARGUMENT prototype;
  prototype.line = &line;
  POOLED_THREADS<LINES_ARGUMENT> pool(LinesWorker, URANGE<unsigned int>(0, static_cast<unsigned int>(count)),
                                      prototype);
  pool.Run();
}

// The pages of a new block faulted in by the workers, each 2 MB of it by
// one: a huge page that several workers touch first is cleared by each of
// them, and in one thread the faults take as long as the filling.
template <class T>
void FaultInOnWorkers(Mat<T>& block) {
  const std::size_t huge = std::size_t(2) << 20;
  const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(block.rows) * static_cast<std::size_t>(block.cols);
  if (bytes < 2 * huge) return;
  char* first = reinterpret_cast<char*>(block[0]);
  OnLines(static_cast<int>((bytes + huge - 1) / huge), [first](int page) {
    *static_cast<volatile char*>(first + static_cast<std::size_t>(page) * huge) = 0;
  });
}

// Lines of a chunk of the overlap mask: the width of the area times this
// at the most.
const int kMaskLines = 256;

}  // namespace


// The writes of an output in mode 1 on a thread of their own, so that they
// overlap the filtering of the next block: writes to one file wait for each
// other in the file system, and at fifteen workers they took more than
// half of a whole run. Rectangles are written in the order they come. A
// failed write is thrown again by the next Push or by Wait, as it was
// thrown; later rectangles are dropped. Pending lines are bounded: Push
// waits while more than limit bytes wait. The file's first size bytes are
// reserved first, while the first block is filtered: in a memory file
// system the writes of new pages took more than twice as long as those of
// reserved ones, and they are the part of a block's time that does not
// run on the workers. The reserve is only a hint; it changes no size.
template <class TOUT>
class OUTPUT_WRITER {
public:
  OUTPUT_WRITER(int fd, long long width, std::size_t limit, long long size)
      : fd_(fd), width_(width), limit_(limit), busy_(size > 0) {
    thread_ = std::thread([this, size] {
      if (size > 0) Reserve(size);
      Serve();
    });
  }
  ~OUTPUT_WRITER() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  OUTPUT_WRITER(const OUTPUT_WRITER&) = delete;
  OUTPUT_WRITER& operator=(const OUTPUT_WRITER&) = delete;

  // A buffer of rows x cols samples, one the writer is done with when it
  // has one of that size.
  Mat<TOUT> Buffer(int rows, int cols) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t k = 0; k < free_.size(); ++k)
        if (free_[k].rows == rows && free_[k].cols == cols) {
          Mat<TOUT> m = std::move(free_[k]);
          free_.erase(free_.begin() + static_cast<long>(k));
          return m;
        }
    }
    Mat<TOUT> m;
    m.Allocate(rows, cols);
    return m;
  }

  // Lines 0 .. out.rows - 1 of lines to the rectangle out of the file; with
  // writeback, the writeback of its whole pages started after.
  void Push(const BLOCK_RECT& out, Mat<TOUT>&& lines, bool writeback) {
    const std::size_t bytes = 4 * static_cast<std::size_t>(out.rows) * static_cast<std::size_t>(out.cols);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || pending_ == 0 || pending_ + bytes <= limit_; });
    if (failure_) std::rethrow_exception(failure_);
    jobs_.push_back(JOB{out, std::move(lines), writeback});
    pending_ += bytes;
    changed_.notify_all();
  }

  // Until every rectangle is written; the failure of one thrown again.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || (jobs_.empty() && !busy_); });
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  struct JOB {
    BLOCK_RECT out;
    Mat<TOUT> lines;
    bool writeback;
  };

  // Busy until the reserve is made, so that no Wait returns (and no
  // Commit closes the file) while it runs.
  void Reserve(long long size) {
    if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
      // Not supported, or no room: the writes say so if it matters.
    }
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    changed_.notify_all();
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      // Stopped before a Wait: the output is not committed, nothing more
      // of it is needed.
      if (stop_) return;
      JOB job = std::move(jobs_.front());
      jobs_.pop_front();
      const std::size_t bytes = 4 * static_cast<std::size_t>(job.out.rows) * static_cast<std::size_t>(job.out.cols);
      const bool failed = static_cast<bool>(failure_);
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      if (!failed) {
        try {
          WriteRectangle(job.out, job.lines, width_, fd_);
          if (job.writeback) StartWriteback(job.out);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      lock.lock();
      busy_ = false;
      if (failure && !failure_) failure_ = failure;
      pending_ -= bytes;
      // Buffers kept for the next rectangles of these sizes: lines handed
      // over as they are final come in chunks from every worker.
      if (free_.size() < 32) free_.push_back(std::move(job.lines));
      changed_.notify_all();
    }
  }

  // Whole pages of whole lines only: no later write of this output touches
  // them, so none waits for their writeback. The sync at Commit then waits
  // for what is left; a failure shows there.
  void StartWriteback(const BLOCK_RECT& out) const {
    if (out.cols != width_ || out.rows <= 0) return;
    const long long page = 4096, line = 4LL * out.cols;
    const long long start = (32 + line * out.first_row + page - 1) / page * page;
    const long long end = (32 + line * (static_cast<long long>(out.first_row) + out.rows)) / page * page;
    if (end > start) sync_file_range(fd_, start, end - start, SYNC_FILE_RANGE_WRITE);
  }

  const int fd_;
  const long long width_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<JOB> jobs_;
  std::vector<Mat<TOUT> > free_;
  std::size_t pending_ = 0;
  bool busy_;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

template <class TIN, class TCALC, class TOUT>
const bool BLOCK_MGR<TIN, TCALC, TOUT>::kHalfInput = std::is_same<TIN, COMPLEX<FLOAT_2> >::value;

template <class TIN, class TCALC, class TOUT>
BLOCK_MGR<TIN, TCALC, TOUT>::BLOCK_MGR() {}

template <class TIN, class TCALC, class TOUT>
BLOCK_MGR<TIN, TCALC, TOUT>::~BLOCK_MGR() {
  global_log << INFO << "Destructing the block manager\n";
  ReleaseOutput();
  if (m_input_fd >= 0) close(m_input_fd);
  m_subblocks.Free();
  m_block_subblocks.Free();
  m_blocks.Free();
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::ReleaseOutput() {
  m_writer.reset();
  m_final_row = m_final_col = -1;
  m_final_pieces.clear();
  m_final_failure = nullptr;
  if (output_matrix != nullptr) {
    output_matrix->Detach();
    delete output_matrix;
    output_matrix = nullptr;
  }
  m_mem_mgr.Free();
  if (m_output_fd >= 0) close(m_output_fd);
  m_output_fd = -1;
  if (!m_file_tmp.empty() && !m_committed) RemovePending(m_file_tmp);
  m_file_tmp.clear();
  m_committed = false;
  m_completed = false;
  m_io_mode = 0;
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Init(const char* Vfile_in, const char* Vfile_out, int block_size_row,
                                       int block_size_col, int overlap_row, int overlap_col, int first_row,
                                       int first_col, int number_rows, int number_cols,
                                       const char* weighting_scheme, int mapping_option, int flat_size_col,
                                       int flat_size_row, int valid_rows, int valid_cols, int offset_rows,
                                       int offset_cols, int file_type, bool memory_mapping) {
  // A second Init starts over: an output not committed goes.
  ReleaseOutput();
  if (m_input_fd >= 0) close(m_input_fd);
  m_input_fd = -1;

  // Refusals of what the geometry cannot work with: a division by zero,
  // negative sub-blocks, an empty image, weights never applied.
  if (weighting_scheme == nullptr || !IsWeightingScheme(weighting_scheme))
    Refuse("Unknown weighting scheme \"%s\".", weighting_scheme != nullptr ? weighting_scheme : "");
  if (overlap_row < 0 || overlap_col < 0)
    Refuse("Negative overlap: %d lines, %d samples.", overlap_row, overlap_col);
  if (block_size_row < 1 || block_size_row < 2LL * overlap_row)
    Refuse("Azimuth block size %d is not positive or below twice the overlap of %d lines.", block_size_row,
           overlap_row);
  if (block_size_col < 1 || block_size_col < 2LL * overlap_col)
    Refuse("Range block size %d is not positive or below twice the overlap of %d samples.", block_size_col,
           overlap_col);
  if (number_rows < 1 || number_cols < 1)
    Refuse("Empty area to process: %d lines x %d samples.", number_rows, number_cols);

  m_file_type = file_type;
  m_file_in = Vfile_in != nullptr ? Vfile_in : "";
  m_input_fd = open(m_file_in.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_input_fd < 0) throw BME_OPEN_FILE(BMG_WHERE_INIT);

  if (file_type == SUN_RASTER_FORMAT) {
    std::uint32_t header[8];
    if (!ReadAt(m_input_fd, header, sizeof header, 0)) throw BME_OPEN_FILE(BMG_WHERE_INIT);
    for (std::uint32_t& word : header) word = __builtin_bswap32(word);
    m_number_col_input_data = header[1];
    m_number_row_input_data = header[2];
    m_valid_cols = static_cast<int>(header[1]);
    m_valid_rows = static_cast<int>(header[2]);
    m_offset_cols = 0;
    m_offset_rows = 0;
  } else if (file_type == KAVOR_FORMAT) {
    std::uint32_t magic = 0, words[4];
    if (!ReadAt(m_input_fd, &magic, 4, 28) || !ReadAt(m_input_fd, words, sizeof words, 0))
      throw BME_OPEN_FILE(BMG_WHERE_INIT);
    if (magic != KAVOR_MAGIC)
      for (std::uint32_t& word : words) SwapBytes32(&word);
    m_number_col_input_data = words[2];
    m_number_row_input_data = words[3];
    global_log << PARAMETER << "\t - BMG Init: Number range samples  : " << m_number_col_input_data << "\n";
    global_log << PARAMETER << "\t - BMG Init: Number azimuth samples: " << m_number_row_input_data << "\n";
    // A valid area beyond a line's samples would read the next line's
    // annotation cells and samples as samples; one before the first data
    // line would read header lines.
    if (valid_rows < 0 || valid_cols < 0)
      Refuse("Negative KAVOR valid area: %d lines x %d samples.", valid_rows, valid_cols);
    if (offset_rows < 0) Refuse("The KAVOR valid lines begin at line %d, before the first data line.", offset_rows);
    if (offset_cols < 0 || static_cast<long long>(offset_cols) + valid_cols > m_number_col_input_data)
      Refuse("The KAVOR valid samples %d to %lld do not lie within the %u range samples of a line.", offset_cols,
             static_cast<long long>(offset_cols) + valid_cols - 1, m_number_col_input_data);
    m_valid_cols = valid_cols;
    m_valid_rows = valid_rows;
    m_offset_cols = offset_cols;
    m_offset_rows = offset_rows;
  } else {
    throw NON_IDENTIFIED_FILE_FORMAT(BMG_WHERE_INIT);
  }

  SetBlockGeometry(block_size_row, block_size_col, overlap_row, overlap_col, first_row, first_col, number_rows,
                   number_cols, weighting_scheme, mapping_option);
  m_file_out = Vfile_out != nullptr ? Vfile_out : "";
  m_flat_size_row = flat_size_row;
  m_flat_size_col = flat_size_col;
  CreateOutput(memory_mapping);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::SetBlockGeometry(int block_size_row, int block_size_col, int overlap_row,
                                                   int overlap_col, int first_row, int first_col, int number_rows,
                                                   int number_cols, const char* weighting_scheme,
                                                   int mapping_option) {
  m_block_size_row = block_size_row;
  m_block_size_col = block_size_col;
  m_overlap_row = overlap_row;
  m_overlap_col = overlap_col;
  m_first_row = first_row;
  m_first_col = first_col;
  m_number_rows = number_rows;
  m_number_cols = number_cols;
  m_weighting_scheme = weighting_scheme;
  m_mapping_option = mapping_option;
  m_weighting = WeightingCode(weighting_scheme, 0);

  const BLOCK_AXIS rows = MakeBlockAxis(block_size_row, overlap_row, first_row, number_rows);
  const BLOCK_AXIS cols = MakeBlockAxis(block_size_col, overlap_col, first_col, number_cols);
  m_number_block_row = rows.blocks;
  m_number_block_col = cols.blocks;
  m_number_subblock_row = rows.bands;
  m_number_subblock_col = cols.bands;

  m_subblocks.Set(m_number_subblock_row, m_number_subblock_col);
  for (int j = 0; j < m_number_subblock_row; ++j)
    for (int i = 0; i < m_number_subblock_col; ++i)
      SetSubblock(m_subblocks[j][i], rows, cols, j, i);

  m_blocks.Set(m_number_block_row, m_number_block_col);
  m_block_subblocks.Set(m_number_block_row, m_number_block_col);
  for (int j = 0; j < m_number_block_row; ++j)
    for (int i = 0; i < m_number_block_col; ++i) {
      CBlock<TCALC>& b = m_blocks[j][i];
      b.first_row = rows.BlockStart(j);
      b.first_col = cols.BlockStart(i);
      b.rows = block_size_row;
      b.cols = block_size_col;
      b.cover_count = 1;
      b.done_count = 0;
      b.valid = 1;
      Mat<CBlock<TCALC>*>& pieces = m_block_subblocks[j][i];
      pieces.Set(3, 3);
      for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 3; ++k) pieces[l][k] = &m_subblocks[2 * j + l][2 * i + k];
    }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::CreateOutput(bool memory_mapping) {
  const std::string target = ResolvedTarget(m_file_out);
  const int fd = CreateBeside(target, m_file_tmp, BMG_WHERE_CREATE_OUTPUTFILE);
  if (memory_mapping) {
    global_log << PARAMETER << "\t - BMG Init: Memory mapping output has been activated \n";
    m_io_mode = 3;
    close(fd);
    output_matrix = new Mat<TOUT>();
    MapOutput(m_file_tmp, *output_matrix, m_mem_mgr, m_number_cols, m_number_rows);
    global_log << PARAMETER << "\t - BMG Init: ( width : " << m_mem_mgr.GetWidth() << " )  x ( height: "
               << m_mem_mgr.GetHeight() << " ) , (pixel type " << m_mem_mgr.GetPixelType() << ")\n";
  } else {
    global_log << PARAMETER << "\t - BMG Init: fWrite output has been activated \n";
    m_io_mode = 1;
    m_output_fd = fd;
    WriteOutputHeader(m_output_fd, m_number_rows, m_number_cols, OUTPUT_SAMPLE<TOUT>::raster_type);
    // With workers, the writes on a thread of their own, a block of file
    // samples waiting at the most; one worker writes as it goes.
    if (get_parallel_count() > 1)
      m_writer.reset(new OUTPUT_WRITER<TOUT>(
          m_output_fd, m_number_cols,
          4 * static_cast<std::size_t>(m_block_size_row) * static_cast<std::size_t>(m_block_size_col),
          32 + 4LL * m_number_rows * m_number_cols));
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::CheckBlockIndex(int idx_block_row, int idx_block_col, const char* where) const {
  if (idx_block_row < 0 || idx_block_row >= m_number_block_row || idx_block_col < 0 ||
      idx_block_col >= m_number_block_col) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "Block (%d, %d) is not one of the %d x %d blocks.", idx_block_row,
                  idx_block_col, m_number_block_row, m_number_block_col);
    throw BME_INVALID_ARGUMENT(std::string(reason) + where);
  }
}

template <class TIN, class TCALC, class TOUT>
int BLOCK_MGR<TIN, TCALC, TOUT>::ClippedRows(const CBlock<TCALC>& s) const {
  return std::min(s.rows, m_first_row + m_number_rows - s.first_row);
}

template <class TIN, class TCALC, class TOUT>
int BLOCK_MGR<TIN, TCALC, TOUT>::ClippedCols(const CBlock<TCALC>& s) const {
  return std::min(s.cols, m_first_col + m_number_cols - s.first_col);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::GetBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block_Tcalc) {
  m_final_row = m_final_col = -1;
  try {
    CheckBlockIndex(idx_block_row, idx_block_col, BMG_WHERE_GET_BLOCK);
    const CBlock<TCALC>& b = m_blocks[idx_block_row][idx_block_col];
    const BLOCK_RECT cfile(b.first_row, b.first_col, m_block_size_row, m_block_size_col);
    const BLOCK_RECT cblock(0, 0, m_block_size_row, m_block_size_col);
    // The half-float copy under another option copies nothing; every other
    // one converts each sample as it is read, on the workers.
    if (m_mapping_option == 0 || !kHalfInput) {
      if (block_Tcalc.rows != m_block_size_row || block_Tcalc.cols != m_block_size_col) {
        block_Tcalc.Allocate(m_block_size_row, m_block_size_col);
        FaultInOnWorkers(block_Tcalc);
      }
      GetConvertedBlock<TIN>(cfile, m_input_fd, block_Tcalc, m_valid_cols, m_valid_rows, m_offset_cols,
                             m_offset_rows, m_file_type);
      if (m_weighting == 0)
        ApplyWeightingOnWorkers(block_Tcalc, m_overlap_row, m_overlap_col, m_weighting_scheme.c_str(),
                                m_flat_size_row, m_flat_size_col);
      PrepareFinalLines(idx_block_row, idx_block_col);
      return;
    }
    // The file block is kept from block to block: every sample of it is
    // read or set to 0 each time, so it is never zeroed first.
    if (m_input_block.rows != m_block_size_row || m_input_block.cols != m_block_size_col)
      m_input_block.Allocate(m_block_size_row, m_block_size_col);
    GetBlockfromFile(cfile, m_input_fd, cblock, m_input_block, m_valid_cols, m_valid_rows, m_offset_cols,
                     m_offset_rows, m_file_type);
    // The mapping writes every sample of the block, except the half-float
    // one under another option, which copies nothing.
    if (block_Tcalc.rows != m_block_size_row || block_Tcalc.cols != m_block_size_col) {
      if (m_mapping_option == 0)
        block_Tcalc.Allocate(m_block_size_row, m_block_size_col);
      else
        block_Tcalc.Set(m_block_size_row, m_block_size_col);
    }
    global_log << PARAMETER << " \t\t  => MapBlockToBlock \n";
    MapBlockToBlock(cblock, m_input_block, cblock, block_Tcalc, m_mapping_option);
    global_log << PARAMETER << " \t\t  <= MapBlockToBlock \n";
    if (m_weighting == 0)
      ApplyWeightingOnWorkers(block_Tcalc, m_overlap_row, m_overlap_col, m_weighting_scheme.c_str(),
                              m_flat_size_row, m_flat_size_col);
    PrepareFinalLines(idx_block_row, idx_block_col);
  } catch (const BME_READ_FILE&) {
    // The readers know the descriptor only; the file is named here.
    throw BLOCK_MANAGER_EXCEPTION(BME_READ_FILE(" File: " + m_file_in + "." + BMG_WHERE_GET_BLOCK_FROM_FILE));
  } catch (const BLOCK_MANAGER_EXCEPTION& e) {
    throw BLOCK_MANAGER_EXCEPTION(e);
  } catch (const std::exception&) {
    throw BME_POINTER_INPUT(BMG_WHERE_GET_BLOCK);
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PrepareFinalLines(int idx_block_row, int idx_block_col) {
  m_final_pieces.clear();
  m_final_failure = nullptr;
  if (m_io_mode != 1 || !m_writer) return;
  const CBlock<TCALC>& put = m_blocks[idx_block_row][idx_block_col];
  if (put.done_count != 0) return;
  Mat<CBlock<TCALC>*>& pieces = m_block_subblocks[idx_block_row][idx_block_col];
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) {
      CBlock<TCALC>& s = *pieces[l][k];
      const int e = ClippedRows(s), o = ClippedCols(s);
      if (e <= 0 || o != m_number_cols || s.valid == 0 || s.cover_count != 1 || s.done_count != 0) continue;
      const BLOCK_RECT rect(s.first_row - put.first_row, s.first_col - put.first_col, e, o);
      // PutBlock's weights change the block's margins only: a piece inside
      // them is written as the filtering left it.
      const bool inside = rect.first_row >= m_overlap_row && rect.first_row + e <= m_block_size_row - m_overlap_row &&
                          rect.first_col >= m_overlap_col && rect.first_col + o <= m_block_size_col - m_overlap_col;
      if (m_weighting == 2 && !inside) continue;
      m_final_pieces.push_back(
          FINAL_PIECE{&s, rect, BLOCK_RECT(s.first_row - m_first_row, s.first_col - m_first_col, e, o)});
    }
  if (m_final_pieces.empty()) return;
  m_final_put.assign(static_cast<std::size_t>(m_block_size_row), 0);
  m_final_row = idx_block_row;
  m_final_col = idx_block_col;
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PushLines(const FINAL_PIECE& piece, const Mat<TCALC>& block, int y0, int y1) {
  const int o = piece.rect.cols;
  Mat<TOUT> lines = m_writer->Buffer(y1 - y0, o);
  for (int y = y0; y < y1; ++y) ConvertSamples(block[y] + piece.rect.first_col, lines[y - y0], o);
  m_writer->Push(BLOCK_RECT(piece.out.first_row + (y0 - piece.rect.first_row), piece.out.first_col, y1 - y0, o),
                 std::move(lines), true);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PutFinalLines(int idx_block_row, int idx_block_col, const Mat<TCALC>& block,
                                                int first, int count) {
  if (idx_block_row != m_final_row || idx_block_col != m_final_col || count <= 0) return;
  if (block.rows != m_block_size_row || block.cols != m_block_size_col) return;
  for (const FINAL_PIECE& piece : m_final_pieces) {
    const int y0 = std::max(first, piece.rect.first_row);
    const int y1 = std::min(first + count, piece.rect.first_row + piece.rect.rows);
    if (y0 >= y1) continue;
    {
      std::lock_guard<std::mutex> lock(*m_final_mutex);
      if (m_final_failure) return;
    }
    try {
      PushLines(piece, block, y0, y1);
      for (int y = y0; y < y1; ++y) m_final_put[static_cast<std::size_t>(y)] = 1;
    } catch (...) {
      std::lock_guard<std::mutex> lock(*m_final_mutex);
      if (!m_final_failure) m_final_failure = std::current_exception();
      return;
    }
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::WriteSubblock(const CBlock<TCALC>& s, const BLOCK_RECT& rect,
                                                const Mat<TCALC>& source, int e, int o) {
  const BLOCK_RECT out(s.first_row - m_first_row, s.first_col - m_first_col, e, o);
  if (m_io_mode == 1 && m_writer) {
    // The same conversions and log lines; the writer writes the lines.
    Mat<TOUT> lines = m_writer->Buffer(e, o);
    if (o == m_number_cols) {
      ConvertForFile(rect, source, lines, m_output_fd);
    } else {
      global_log << PARAMETER << " \t\t\t  => MapBlockToBlock \n";
      MapBlockToBlock(rect, source, BLOCK_RECT(0, 0, e, o), lines, 0);
      global_log << PARAMETER << " \t\t\t  <= MapBlockToBlock \n";
      BeginPutIntoFile(m_output_fd);
    }
    EndPutIntoFile();
    m_writer->Push(out, std::move(lines), o == m_number_cols);
  } else if (m_io_mode == 1) {
    if (m_output_block.rows < e || m_output_block.cols < o)
      m_output_block.Allocate(std::max(e, m_output_block.rows), std::max(o, m_output_block.cols));
    if (o == m_number_cols) {
      // Whole lines: converted by the workers, written in runs of lines.
      PutConvertedBlock(rect, source, out, m_output_block, m_output_fd);
      StartWriteback(out);
    } else {
      // A part of each line: a write per line, and writes from several
      // workers wait for each other at the file.
      global_log << PARAMETER << " \t\t\t  => MapBlockToBlock \n";
      MapBlockToBlock(rect, source, BLOCK_RECT(0, 0, e, o), m_output_block, 0);
      global_log << PARAMETER << " \t\t\t  <= MapBlockToBlock \n";
      PutBlockintoFile(out, m_output_block, m_output_fd);
    }
  } else {
    global_log << PARAMETER << " \t\t\t  => MapBlockToBlock \n";
    MapBlockToBlock(rect, source, out, *output_matrix, 0);
    global_log << PARAMETER << " \t\t\t  <= MapBlockToBlock \n";
  }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::StartWriteback(const BLOCK_RECT& out) {
  // Whole lines only, and whole pages of them: no later write of this
  // output touches those pages, so none waits for their writeback.
  if (out.cols != m_number_cols || out.rows <= 0) return;
  const long long page = 4096, line = 4LL * out.cols;
  const long long start = (32 + line * out.first_row + page - 1) / page * page;
  const long long end = (32 + line * (static_cast<long long>(out.first_row) + out.rows)) / page * page;
  // The sync at Commit then waits for what is left; a failure shows there.
  if (end > start) sync_file_range(m_output_fd, start, end - start, SYNC_FILE_RANGE_WRITE);
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::PutBlock(int idx_block_row, int idx_block_col, Mat<TCALC>& block) {
  CheckBlockIndex(idx_block_row, idx_block_col, BMG_WHERE_PUT_BLOCK);
  if (block.rows != m_block_size_row || block.cols != m_block_size_col) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "A block of %d x %d samples is not one of %d x %d.", block.rows,
                  block.cols, m_block_size_row, m_block_size_col);
    throw BME_INVALID_ARGUMENT(std::string(reason) + BMG_WHERE_PUT_BLOCK);
  }
  if (m_io_mode == 0) throw BME_WRITE_FILE(BMG_WHERE_PUT_BLOCK);
  // A second contribution of one block would be blended as a neighbour's.
  CBlock<TCALC>& put = m_blocks[idx_block_row][idx_block_col];
  if (put.done_count != 0) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "Block (%d, %d) has been put before.", idx_block_row, idx_block_col);
    throw BME_INVALID_ARGUMENT(std::string(reason) + BMG_WHERE_PUT_BLOCK);
  }
  put.done_count = 1;
  // The lines handed over before: theirs the first failure, and the
  // pieces PutFinalLines wrote.
  const bool final_lines = idx_block_row == m_final_row && idx_block_col == m_final_col;
  m_final_row = m_final_col = -1;
  if (final_lines && m_final_failure) std::rethrow_exception(m_final_failure);
  if (m_weighting == 2)
    ApplyWeightingOnWorkers(block, m_overlap_row, m_overlap_col, m_weighting_scheme.c_str(), m_flat_size_row,
                            m_flat_size_col);
  const int F = put.first_row;
  const int G = put.first_col;
  Mat<CBlock<TCALC>*>& pieces = m_block_subblocks[idx_block_row][idx_block_col];
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) {
      CBlock<TCALC>& s = *pieces[l][k];
      global_log << PARAMETER << " \t\t\t Subblock ( " << k << " , " << l << " ) . . . . . . . . . . . \n";
      const int e = ClippedRows(s), o = ClippedCols(s);
      if (e <= 0 || o <= 0) {
        s.valid = 0;
        continue;
      }
      if (s.valid == 0) continue;
      const bool only = s.cover_count == 1;
      if (s.done_count == 0) {
        global_log << PARAMETER << " \t\t\t  => Init Block\n";
        global_log << PARAMETER << " \t\t\t     => Set \n";
        // A sub-block of one block is written from the block itself; the
        // first contribution is copied into every sample of the others.
        if (!only) s.buffer.Allocate(e, o);
        global_log << PARAMETER << " \t\t\t     <= Set \n";
        global_log << PARAMETER << " \t\t\t     => SetValue \n";
        global_log << PARAMETER << " \t\t\t     <= SetValue \n";
        global_log << PARAMETER << " \t\t\t  <= Init Block\n";
      }
      global_log << PARAMETER << " \t\t\t  => SetCBlock A\n";
      const BLOCK_RECT a(s.first_row - F, s.first_col - G, e, o);
      global_log << PARAMETER << " \t\t\t  <= SetCBlock A\n";
      global_log << PARAMETER << " \t\t\t  => SetCBlock B\n";
      const BLOCK_RECT b(0, 0, e, o);
      global_log << PARAMETER << " \t\t\t  <= SetCBlock B\n";
      global_log << PARAMETER << " \t\t\t  => ModifyBlock \n";
      if (only) {
        global_log << PARAMETER << " \t\t\t  <= ModifyBlock \n";
        ++s.done_count;
        const FINAL_PIECE* early = nullptr;
        if (final_lines)
          for (const FINAL_PIECE& piece : m_final_pieces)
            if (piece.subblock == &s &&
                std::find(m_final_put.begin() + a.first_row, m_final_put.begin() + a.first_row + e, 1) !=
                    m_final_put.begin() + a.first_row + e)
              early = &piece;
        if (early == nullptr) {
          WriteSubblock(s, a, block, e, o);
          continue;
        }
        // WriteSubblock's log lines; lines not handed over (none, where the
        // caller stopped short) written from here.
        Mat<TOUT> none;
        ConvertForFile(BLOCK_RECT(a.first_row, a.first_col, 0, o), block, none, m_output_fd);
        EndPutIntoFile();
        for (int y = a.first_row; y < a.first_row + e;) {
          int end = y;
          while (end < a.first_row + e && m_final_put[static_cast<std::size_t>(end)] == 0) ++end;
          if (end > y) PushLines(*early, block, y, end);
          y = end;
          while (y < a.first_row + e && m_final_put[static_cast<std::size_t>(y)] != 0) ++y;
        }
        continue;
      }
      // The first contribution is copied, later ones added, or with "none"
      // averaged: s + (b - s) / (done + 1), the factor rounded to float.
      // Lines on the workers: a strip of a scene's width is no small part
      // of a block.
      const float f = static_cast<float>(1.0 / (s.done_count + 1));
      const int done = s.done_count, weighting = m_weighting;
      OnLines(e, [&](int y) {
        const TCALC* in = block[a.first_row + y] + a.first_col;
        TCALC* sum = s.buffer[y];
        if (done == 0) {
          for (int x = 0; x < o; ++x) sum[x] = in[x];
        } else if (weighting == 1) {
          for (int x = 0; x < o; ++x) {
            sum[x].re = sum[x].re + (in[x].re - sum[x].re) * f;
            sum[x].im = sum[x].im + (in[x].im - sum[x].im) * f;
          }
        } else {
          for (int x = 0; x < o; ++x) {
            sum[x].re += in[x].re;
            sum[x].im += in[x].im;
          }
        }
      });
      global_log << PARAMETER << " \t\t\t  <= ModifyBlock \n";
      if (++s.done_count == s.cover_count) {
        WriteSubblock(s, b, s.buffer, e, o);
        s.buffer.Free();
      }
    }
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Flush() {
  if (m_writer) m_writer->Wait();
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Complete() {
  if (m_committed || m_completed) return;
  if (m_io_mode == 0) throw BME_WRITE_FILE(BMG_WHERE_COMMIT);
  if (m_writer) {
    m_writer->Wait();
    m_writer.reset();
  }
  for (int j = 0; j < m_number_subblock_row; ++j)
    for (int i = 0; i < m_number_subblock_col; ++i) {
      const CBlock<TCALC>& s = m_subblocks[j][i];
      if (s.valid != 0 && ClippedRows(s) > 0 && ClippedCols(s) > 0 && s.done_count < s.cover_count)
        throw BME_WRITE_FILE(std::string("Not every block has been put.") + BMG_WHERE_COMMIT);
    }
  if (m_io_mode == 3) {
    try {
      m_mem_mgr.Sync(MS_SYNC);
    } catch (const ERROR_EXCEPTION&) {
      throw BME_WRITE_FILE(BMG_WHERE_COMMIT);
    }
  }
  Sync(m_output_fd, BMG_WHERE_COMMIT);
  m_completed = true;
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::Commit() {
  if (m_committed) return;
  Complete();
  Finish(m_output_fd, m_file_tmp, ResolvedTarget(m_file_out), BMG_WHERE_COMMIT);
  m_committed = true;
}

template <class TIN, class TCALC, class TOUT>
void BLOCK_MGR<TIN, TCALC, TOUT>::SaveOverlapMask(const char* aname) {
  const std::string target = ResolvedTarget(aname != nullptr ? aname : "");
  std::string temp;
  int fd = CreateBeside(target, temp, BMG_WHERE_CREATE_OUTPUTFILE);
  try {
    WriteOutputHeader(fd, m_number_rows, m_number_cols, 1);
    // Sub-blocks tile the image, so a line's values come from the
    // sub-blocks of one sub-block row; written in chunks of lines.
    Mat<int> chunk;
    const int end_row = m_first_row + m_number_rows, end_col = m_first_col + m_number_cols;
    for (int j = 0; j < m_number_subblock_row; ++j) {
      const CBlock<TCALC>& row = m_subblocks[j][0];
      const int r0 = std::max(row.first_row, m_first_row);
      const int r1 = std::min(row.first_row + row.rows, end_row);
      for (int c0 = r0; c0 < r1; c0 += kMaskLines) {
        const int lines = std::min(kMaskLines, r1 - c0);
        if (chunk.rows != lines) chunk.Set(lines, m_number_cols);
        chunk.SetValue(1);
        for (int i = 0; i < m_number_subblock_col; ++i) {
          const CBlock<TCALC>& s = m_subblocks[j][i];
          if (s.cover_count <= 1) continue;
          const int x0 = std::max(s.first_col, m_first_col), x1 = std::min(s.first_col + s.cols, end_col);
          for (int y = 0; y < lines; ++y)
            for (int x = x0; x < x1; ++x) chunk[y][x - m_first_col] = s.cover_count;
        }
        PutBlockintoFile(BLOCK_RECT(c0 - m_first_row, 0, lines, m_number_cols), chunk, fd);
      }
    }
    Finish(fd, temp, target, BMG_WHERE_CREATE_OUTPUTFILE);
  } catch (...) {
    if (fd >= 0) close(fd);
    RemovePending(temp);
    throw;
  }
}

template class BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >;
template class BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >;
