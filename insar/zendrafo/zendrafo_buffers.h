// The working buffers of the ZENDRAFO steps.
#pragma once

#include <cstring>

#include "base/types/errors.h"
#include "base/types/matrix.h"

// The matrix sized height x width (kept when it has that size), zeroed, and
// its row table from (0, 0).
template <class T>
T** ZeroedRows(MATRIX<T>& matrix, int height, int width) {
  if (matrix.Resize(POINT<int>(0, 0), POINT<int>(width - 1, height - 1)) != 0) throw ERROR_NO_MEMORY();
  if (matrix.data != nullptr)
    std::memset(static_cast<void*>(matrix.data), 0,
                sizeof(T) * static_cast<size_t>(width) * static_cast<size_t>(height));
  T** rows = matrix.GetNumRecMatrix(0, 0);
  if (rows == nullptr && height > 0) throw ERROR_NO_MEMORY();
  return rows;
}

// The matrix sized height x width (kept when it has that size), and its row
// table from (0, 0), for a buffer whose every element is written before it
// is read: the pages come in where they are first written, on the workers.
template <class T>
T** SizedRows(MATRIX<T>& matrix, int height, int width) {
  if (matrix.Resize(POINT<int>(0, 0), POINT<int>(width - 1, height - 1)) != 0) throw ERROR_NO_MEMORY();
  T** rows = matrix.GetNumRecMatrix(0, 0);
  if (rows == nullptr && height > 0) throw ERROR_NO_MEMORY();
  return rows;
}
