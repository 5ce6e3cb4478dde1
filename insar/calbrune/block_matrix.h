// Mat: a matrix of rows x cols elements reached through row pointers, as
// the block manager and the filter pass blocks; CBlock: a rectangle of an
// image with a Mat buffer of its own.
//
//     Mat<COMPLEX<float> > block(4096, 4096);   // zeroed, flag 1
//     block[line][sample].re = 1.0f;
//     block.Free();                             // rows and cols 0
//
// An owning Mat holds one element block of rows x cols elements and points
// its rows into it (row i starts i x cols elements after row 0). A Mat
// over rows it does not own (UseRows: the mapped lines of an output file)
// keeps rows and cols 0 and frees nothing. A Mat is moved, never copied.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class Mat {
public:
  unsigned char flag = 0;  // 1 when the matrix holds rows
  int rows = 0;
  int cols = 0;
  T** row = nullptr;       // row pointers
  // The position of a block in its image, recorded by the filter's block
  // driver.
  int first_sample = 0;
  int first_line = 0;
  int last_sample = 0;
  int last_line = 0;

  Mat() = default;
  Mat(int rows_, int cols_) { Set(rows_, cols_); }
  ~Mat() { Release(); }
  Mat(const Mat&) = delete;
  Mat& operator=(const Mat&) = delete;
  Mat(Mat&& other) noexcept { Take(other); }
  Mat& operator=(Mat&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  // Releases the old content and makes a zeroed (value-initialised) matrix
  // of rows x cols with flag 1; a size that is not positive leaves it empty
  // with flag 0. Throws std::bad_alloc when the elements cannot be had,
  // leaving it empty.
  void Set(int rows_, int cols_) { Make(rows_, cols_, false); }

  // Set without the zeroing, for a matrix of plain samples whose every
  // element is written before it is read: zeroing a block of a scene's
  // width takes as long as filling it, and in one thread.
  void Allocate(int rows_, int cols_) {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "elements left unconstructed are plain samples");
    Make(rows_, cols_, true);
  }

  // Every element becomes v.
  void SetValue(const T& v) {
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < cols; ++k) row[i][k] = v;
  }

  // Releases the elements (with their own buffers), the element block and
  // the row pointers; rows and cols become 0, the flag stays.
  void Free() { Release(); }

  // Points the matrix at rows it does not own, with flag 1 (rows and cols
  // 0); the old content is released first.
  void UseRows(T** rows_of_image) {
    Release();
    row = rows_of_image;
    flag = 1;
  }
  // Forgets rows it does not own: null row pointers, 0 rows and cols.
  void Detach() {
    if (!owns_rows_) {
      row = nullptr;
      rows = 0;
      cols = 0;
    }
  }

  T* operator[](int i) { return row[i]; }
  const T* operator[](int i) const { return row[i]; }

  // The matrix at INFO, for a Mat of doubles.
  void Print() const;

private:
  void Make(int rows_, int cols_, bool raw) {
    Release();
    flag = 0;
    if (rows_ <= 0 || cols_ <= 0) return;
    const std::size_t count = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_);
    T** pointers = new T*[static_cast<std::size_t>(rows_)];
    T* elements;
    try {
      elements = raw ? static_cast<T*>(RawStorage(count * sizeof(T))) : new T[count]();
    } catch (...) {
      delete[] pointers;
      throw;
    }
    for (int i = 0; i < rows_; ++i) pointers[i] = elements + static_cast<std::size_t>(i) * cols_;
    row = pointers;
    block_ = elements;
    owns_rows_ = true;
    raw_ = raw;
    rows = rows_;
    cols = cols_;
    flag = 1;
  }
  void Release() {
    if (owns_rows_) {
      if (raw_)
        std::free(static_cast<void*>(block_));
      else
        delete[] block_;
      delete[] row;
    }
    block_ = nullptr;
    row = nullptr;
    owns_rows_ = false;
    raw_ = false;
    rows = 0;
    cols = 0;
  }
  // Raw storage from malloc; a large block in whole huge pages where the
  // system gives them: the first touch of a fresh 150 MB block took 100 ms
  // in small pages' faults against 20 ms in huge pages, and a column
  // gather, a sample per line, then misses the address cache less.
  static void* RawStorage(std::size_t bytes) {
    const std::size_t huge = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= 2 * huge) {
      const std::size_t whole = (bytes + huge - 1) / huge * huge;
      p = std::aligned_alloc(huge, whole);
      if (p != nullptr) madvise(p, whole, MADV_HUGEPAGE);
    } else {
      p = std::malloc(bytes);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void Take(Mat& other) {
    flag = other.flag;
    rows = other.rows;
    cols = other.cols;
    row = other.row;
    first_sample = other.first_sample;
    first_line = other.first_line;
    last_sample = other.last_sample;
    last_line = other.last_line;
    block_ = other.block_;
    owns_rows_ = other.owns_rows_;
    raw_ = other.raw_;
    other.row = nullptr;
    other.block_ = nullptr;
    other.owns_rows_ = false;
    other.raw_ = false;
    other.rows = 0;
    other.cols = 0;
    other.flag = 0;
  }

  T* block_ = nullptr;
  bool owns_rows_ = false;
  bool raw_ = false;  // block_ from Allocate: raw storage
};

template <>
void Mat<double>::Print() const;

// A rectangle of an image or a matrix: first line and sample, lines and
// samples.
struct BLOCK_RECT {
  int first_row = 0;
  int first_col = 0;
  int rows = 0;
  int cols = 0;

  BLOCK_RECT() = default;
  BLOCK_RECT(int first_row_, int first_col_, int rows_, int cols_)
      : first_row(first_row_), first_col(first_col_), rows(rows_), cols(cols_) {}
};

// A block or sub-block of the block manager.
template <class T>
struct CBlock : BLOCK_RECT {
  int cover_count = 0;  // blocks that overlap the rectangle: 1, 2 or 4
  int done_count = 0;   // contributions received so far
  int valid = 0;        // 0: the rectangle is never written
  Mat<T> buffer;        // the contributions of a sub-block
};
