// Kernel weights and the tables of 128 x 128 sub-pixel offsets.
#include <cmath>
#include <new>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

// Piecewise cubic in the distance |x|, so the weight is even in x. Both sizes give 1 at zero, 0 at
// every other whole distance and 0 beyond n/2, so a sample exactly on a tap is reproduced. Any
// other n throws, whatever x is.
float KernelWeight(int n, float x) {
  const double t = std::fabs(static_cast<double>(x));
  double w = 0.0;
  if (n == 4) {
    if (t <= 1.0) {
      w = t * t * t - 2.0 * t * t + 1.0;
    } else if (t <= 2.0) {
      w = -t * t * t + 5.0 * t * t - 8.0 * t + 4.0;
    }
  } else if (n == 6) {
    if (t <= 1.0) {
      w = 4.0 / 3.0 * t * t * t - 7.0 / 3.0 * t * t + 1.0;
    } else if (t <= 2.0) {
      w = -7.0 / 12.0 * t * t * t + 3.0 * t * t - 59.0 / 12.0 * t + 2.5;
    } else if (t <= 3.0) {
      w = 1.0 / 12.0 * t * t * t - 2.0 / 3.0 * t * t + 7.0 / 4.0 * t - 1.5;
    }
  } else {
    global_log.Message(ALARM, "Interpolation kernel size %d not defined", n);
    throw ERROR_PARAMETER();
  }
  return static_cast<float>(w);
}

float KernelWeight2D(int n, float x, float y) { return KernelWeight(n, x) * KernelWeight(n, y); }

// Both bounds are inclusive. The elements lie in one block, and the pointers are shifted so that
// m[first_row][first_column] is its first element: matrix(1, 4, 1, 4) allocates 16 floats,
// starting at m[1][1].
float** matrix(int first_row, int last_row, int first_column, int last_column) {
  const long rows = last_row - first_row + 1, columns = last_column - first_column + 1;
  float** m = new (std::nothrow) float*[static_cast<size_t>(rows)];
  float* block = m ? new (std::nothrow) float[static_cast<size_t>(rows * columns)] : nullptr;
  if (block == nullptr) {
    delete[] m;
    global_log.Message(ALARM, "allocation failure 1 in matrix()");
    throw ERROR_NO_MEMORY();
  }
  for (long r = 0; r < rows; ++r) m[r] = block + r * columns - first_column;
  return m - first_row;
}

// Needs the same first_row and first_column as matrix() got, since undoing those shifts recovers
// the two allocated addresses.
void free_matrix(float** m, int first_row, int first_column) {
  if (m == nullptr) return;
  float** rows = m + first_row;
  delete[] (rows[0] + first_column);
  delete[] rows;
}

// The entries of rows point into pointers, so they need no delete of their own.
KERNEL_TABLE::~KERNEL_TABLE() {
  delete[] weights;
  delete[] row_pointers;
  delete[] pointers;
}

// The weight of entry (i, j)[l][k] is the product of the one-dimensional
// weights of line tap l at offset i and sample tap k at offset j, so the
// 128 x n of them are evaluated once rather than once per matrix.
void CreateKernelTable(KERNEL_TABLE& table, int n) {
  table.pointers = new (std::nothrow) float**[128 * 128]();
  if (table.pointers == nullptr) {
    global_log.Message(ALARM, "no memory");
    throw ERROR_NO_MEMORY();
  }
  const size_t matrices = 128 * 128, taps = n > 0 ? static_cast<size_t>(n) : 0;
  table.row_pointers = new (std::nothrow) float*[matrices * taps];
  // Left null when the row pointers failed too, so the one test below catches both failures.
  table.weights = table.row_pointers ? new (std::nothrow) float[matrices * taps * taps] : nullptr;
  if (table.weights == nullptr) {
    global_log.Message(ALARM, "allocation failure 1 in matrix()");
    throw ERROR_NO_MEMORY();
  }
  table.size = n;
  const float step = 1.0f / 128.0f;
  const double centre = n / 2.0;
  std::vector<float> tap(128 * taps);
  // Offset i stands for i/128 of a sample past tap n/2 - 1. With n = 4, i = 0 gives weights 0, 1,
  // 0, 0 and i = 64 gives -0.125, 0.625, 0.625, -0.125.
  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < n; ++k)
      tap[i * taps + k] = KernelWeight(n, static_cast<float>(static_cast<float>(k - i * step) - centre + 1.0));
  for (int i = 0; i < 128; ++i) {
    table.rows[i] = table.pointers + 128 * i;
    for (int j = 0; j < 128; ++j) {
      const size_t m = static_cast<size_t>(128 * i + j);
      float** w = table.row_pointers + m * taps;
      table.rows[i][j] = w;
      for (int l = 0; l < n; ++l) {
        // Matrices follow each other without gaps: n = 4, i = 1, j = 2, l = 3 gives m = 130 and
        // starts at weight 2092.
        w[l] = table.weights + (m * taps + l) * taps;
        // KernelWeight2D's product, in its order.
        for (int k = 0; k < n; ++k) w[l][k] = tap[i * taps + l] * tap[j * taps + k];
      }
    }
  }
}
