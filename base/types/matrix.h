// MATRIX: two-dimensional block with a free first column and first row,
// handing out row-pointer matrices (m[row][column]) for any origins.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/errors.h"
#include "base/types/mem_allocation/mem_alloc_implementation.h"
#include "base/types/value_types.h"

namespace matrix_detail {
// sum += a * b, for the element types of matrix products.
template <class T>
inline void AddProduct(T& sum, const T& a, const T& b) {
  sum += a * b;
}
template <class T>
inline void AddProduct(COMPLEX<T>& sum, const COMPLEX<T>& a, const COMPLEX<T>& b) {
  sum.re += a.re * b.re - a.im * b.im;
  sum.im += a.re * b.im + a.im * b.re;
}
}  // namespace matrix_detail

template <class T>
class MATRIX {
public:
  // One cached row-pointer vector, built for a column origin. The vector
  // belongs to the matrix, which releases it; a link never does.
  struct POINTER_VECTOR_LINK_T {
    int origin;
    T** vector;
    POINTER_VECTOR_LINK_T() : origin(0), vector(nullptr) {}
    ~POINTER_VECTOR_LINK_T() {
      origin = 0;
      vector = nullptr;
    }
  };

  RANGE<int> column_range;  // first column, Width
  RANGE<int> row_range;     // first row, Height
  T* data;                  // Height x Width elements, row-major
  bool raw;                 // release without element destructors
  ARRAY<POINTER_VECTOR_LINK_T> row_links;

  MATRIX() { MATRIX<T>::Init(); }

  // Corners are (column, row) points.
  MATRIX(const POINT<int>& first, const POINT<int>& last) {
    MATRIX<T>::Init();
    Create(first, last);
  }

  MATRIX(const MATRIX& other) {
    MATRIX<T>::Init();
    *this = other;
  }

  virtual ~MATRIX() { Free(); }

  virtual void Init() {
    data = nullptr;
    raw = false;
    column_range.first = 0;
    column_range.size = 0;
    row_range.first = 0;
    row_range.size = 0;
  }

  // 0 done, 3 negative column count, 4 negative row count, 2 no block. The
  // ranges are stored before they are tested; a held block is not released.
  int Create(const POINT<int>& first, const POINT<int>& last) {
    column_range.first = first.x;
    column_range.size = last.x - first.x + 1;
    row_range.first = first.y;
    row_range.size = last.y - first.y + 1;
    if (column_range.size < 0) {
      return 3;
    }
    if (row_range.size < 0) {
      return 4;
    }
    std::size_t count = static_cast<std::size_t>(column_range.size) * static_cast<std::size_t>(row_range.size);
    T* block = GetArrayMemory<T>(count);
    if (block == nullptr) {
      if (count == 0) {
        // No columns means no rows, and the other way round.
        column_range = RANGE<int>(0, 0);
        row_range = RANGE<int>(0, 0);
        return 0;
      }
      column_range = RANGE<int>(0, 0);
      row_range = RANGE<int>(0, 0);
      return 2;
    }
    data = block;
    return 0;
  }

  // The same storage without constructing the elements (a complex
  // element's constructor zeroes it), for trivially destructible elements
  // whose every cell is written before it is read: the pages are first
  // touched by whoever writes them. A held block is released first. 0 done,
  // 3 or 4 a negative count, 2 no block.
  // (A template, so that explicit instantiations of other matrices skip it.)
  template <class E = T>
  int CreateRaw(int width, int height) {
    static_assert(std::is_trivially_destructible<E>::value, "released without destructors");
    Free();
    if (width < 0) return 3;
    if (height < 0) return 4;
    void* block = mem_allocation::AllocateArrayBlock(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                                     sizeof(E));
    if (block == nullptr) return 2;
    column_range = RANGE<int>(0, width);
    row_range = RANGE<int>(0, height);
    data = static_cast<T*>(block);
    raw = true;
    return 0;
  }

  void Free() {
    if (data != nullptr) {
      if (raw) {
        mem_allocation::ReleaseArrayBlock(data);
      } else {
        ReleaseArrayMemory(data);
      }
    }
    raw = false;
    POINTER_VECTOR_LINK_T* links = row_links.GetPointer(0);
    for (int k = 0; k < row_links.GetSize(); ++k) {
      delete[] links[k].vector;
    }
    row_links.Free();
    Init();
  }

  int Resize(const POINT<int>& first, const POINT<int>& last) {
    if (data != nullptr && column_range.first == first.x && column_range.size == last.x - first.x + 1 &&
        row_range.first == first.y && row_range.size == last.y - first.y + 1) {
      return 0;
    }
    Free();
    return Create(first, last);
  }

  MATRIX& operator=(const MATRIX& other) {
    if (this == &other) {
      return *this;
    }
    POINT<int> first(other.column_range.first, other.row_range.first);
    POINT<int> last(other.column_range.first + other.column_range.size - 1,
                    other.row_range.first + other.row_range.size - 1);
    if (Resize(first, last) != 0) {
      throw ERROR_NO_MEMORY();
    }
    std::size_t count = static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height());
    if (other.data != nullptr) {
      for (std::size_t k = 0; k < count; ++k) {
        data[k] = other.data[k];
      }
    }
    return *this;
  }

  int Width() const { return column_range.size; }
  int Height() const { return row_range.size; }
  RANGE<int> GetColumnRange() const { return RANGE<int>(column_range.first, column_range.size); }
  RANGE<int> GetRowRange() const { return RANGE<int>(row_range.first, row_range.size); }

  // A new vector of Height row pointers, entry i = block + i * Width -
  // origin, recorded in the row links; null (and nothing recorded) when it
  // cannot be had.
  T** GetPointerVector(int origin) {
    int height = Height();
    T** vector = new (std::nothrow) T*[height > 0 ? height : 0];
    if (vector == nullptr) {
      return nullptr;
    }
    int count = row_links.GetSize();
    if (row_links.Resize(RANGE<int>(0, count + 1)) != 0) {
      delete[] vector;
      return nullptr;
    }
    POINTER_VECTOR_LINK_T& link = row_links.GetPointer(0)[count];
    link.origin = origin;
    link.vector = vector;
    for (int i = 0; i < height; ++i) {
      vector[i] = data == nullptr ? nullptr : data + static_cast<std::ptrdiff_t>(i) * Width() - origin;
    }
    return vector;
  }

  // this = a x b, for number and COMPLEX elements: re-created with b's
  // column range and a's row range (kept when it has them already), then
  // element [j][i] = the sum over k of a[j][k] * b[k][i], rows and columns
  // counted from 0 within each matrix, k increasing, starting from 0. When
  // b's height is not a's width it throws the text "MATRIX::MatMult():
  // a.Width() != b.Height()" and changes nothing; ERROR_NO_MEMORY when the
  // block cannot be had. Neither a nor b may be this matrix. (A member
  // template, so that matrices of elements without arithmetic still
  // instantiate.)
  template <class M = MATRIX>
  void MatMult(const M& a, const M& b) {
    if (a.Width() != b.Height()) {
      throw "MATRIX::MatMult(): a.Width() != b.Height()";
    }
    POINT<int> first(b.column_range.first, a.row_range.first);
    POINT<int> last(b.column_range.first + b.Width() - 1, a.row_range.first + a.Height() - 1);
    if (Resize(first, last) != 0) {
      throw ERROR_NO_MEMORY();
    }
    const std::ptrdiff_t rows = Height();
    const std::ptrdiff_t columns = Width();
    const std::ptrdiff_t inner = a.Width();
    std::ptrdiff_t j = 0;
    if (columns == 1) {
      // A column result: four rows at a time, four independent sums, each
      // still in increasing k.
      for (; j + 4 <= rows; j += 4) {
        const T* a0 = a.data + j * inner;
        const T* a1 = a0 + inner;
        const T* a2 = a1 + inner;
        const T* a3 = a2 + inner;
        T s0 = T(), s1 = T(), s2 = T(), s3 = T();
        for (std::ptrdiff_t k = 0; k < inner; ++k) {
          const T b_k = b.data[k];
          matrix_detail::AddProduct(s0, a0[k], b_k);
          matrix_detail::AddProduct(s1, a1[k], b_k);
          matrix_detail::AddProduct(s2, a2[k], b_k);
          matrix_detail::AddProduct(s3, a3[k], b_k);
        }
        data[j] = s0;
        data[j + 1] = s1;
        data[j + 2] = s2;
        data[j + 3] = s3;
      }
    }
    // k outside the column loop walks b by rows; every element still adds
    // its products in increasing k from 0.
    for (; j < rows; ++j) {
      T* out = data + j * columns;
      for (std::ptrdiff_t i = 0; i < columns; ++i) {
        out[i] = T();
      }
      const T* a_row = a.data + j * inner;
      for (std::ptrdiff_t k = 0; k < inner; ++k) {
        const T a_jk = a_row[k];
        const T* b_row = b.data + k * columns;
        for (std::ptrdiff_t i = 0; i < columns; ++i) {
          matrix_detail::AddProduct(out[i], a_jk, b_row[i]);
        }
      }
    }
  }

  // Row-pointer matrix with m[first_row + i][first_column + j] the element
  // of row position i and column position j; null when it cannot be had.
  T** GetNumRecMatrix(int first_column, int first_row) {
    T** vector = nullptr;
    POINTER_VECTOR_LINK_T* links = row_links.GetPointer(0);
    for (int k = 0; k < row_links.GetSize(); ++k) {
      if (links[k].origin == first_column) {
        vector = links[k].vector;
        break;
      }
    }
    if (vector == nullptr) {
      vector = GetPointerVector(first_column);
    }
    if (vector == nullptr) {
      return nullptr;
    }
    return vector - first_row;
  }
};
