/*
 * Stateless helpers of the filter: they clear low mantissa bits of a double, choose a transform
 * length by its largest prime factor, smooth a profile, print a matrix to the log and back a
 * matrix with a mapped raster file. The length search factors its candidates through one local
 * helper and one reused array. The mapping routine creates the file first and only then changes
 * the matrix.
 */
#include "insar/calbrune/support_routines.h"

#include <algorithm>

#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/errors.h"
#include "insar/calbrune/block_matrix.h"
#include "insar/calbrune/common/prime_factors.h"

FLOAT_8 truncateBits(const FLOAT_8& value, int bits) {
  if (bits > 52) {
    global_log << WARNING << "truncateBits::Mantissa of FLOAT_8 has a mantissa length of 52 bits\n";
    throw ERROR_ARGUMENT();
  }
  FLOAT_8 copy(value);
  if (bits <= 0) return copy;
  static const unsigned char kMask[8] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
  unsigned char* bytes = copy.Bytes();
  // Whole low bytes become zero and the mask trims the next one: 31 bits clear bytes 0 to 2 and
  // keep only the top bit of byte 3 (mask 0x80). At the limit of 52, byte 6 keeps its upper four
  // bits, which belong to the exponent.
  const int whole = bits / 8;
  std::memset(bytes, 0, static_cast<size_t>(whole));
  bytes[whole] &= kMask[bits % 8];
  return copy;
}

namespace {

// Takes the last entry as the largest, so it relies on the factors being listed in ascending
// order.
unsigned int LargestPrimeFactor(int n, ARRAY<unsigned int>& factors) {
  GetPrimeFactors(static_cast<unsigned int>(n), factors);
  return factors[factors.GetLast()];
}

}  // namespace

int FindGoodFFTLength(int from, int to, int step) {
  int best = from;
  if (to < from + step) return best;
  ARRAY<unsigned int> factors;
  unsigned int best_factor = LargestPrimeFactor(from, factors);
  // Counting in long long keeps the final step past a to near the int limit from overflowing.
  for (long long candidate = static_cast<long long>(from) + step; candidate <= to; candidate += step) {
    const unsigned int factor = LargestPrimeFactor(static_cast<int>(candidate), factors);
    if (factor < best_factor) {
      best = static_cast<int>(candidate);
      best_factor = factor;
      // No prime is below 2, so no later candidate could win.
      if (factor == 2) return best;
    }
  }
  return best;
}

void MovingAverage(const float* input, int window, int n, float* output) {
  const int half = window / 2;
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(0, i - half);
    const int hi = std::min(n - 1, i + half);
    // Each sum starts afresh, so rounding errors do not carry from one output to the next.
    float sum = 0.0f;
    for (int k = lo; k <= hi; ++k) sum += input[k];
    output[i] = sum / static_cast<float>(hi - lo + 1);
  }
}

template <>
void Mat<double>::Print() const {
  const char* dashes = "\t---------------------------------------------------\n";
  global_log << INFO << dashes;
  global_log << INFO << "\tMatrix: Height: " << rows << " x Width: " << cols << "\n";
  for (int i = 0; i < rows; ++i) {
    global_log << INFO << "\t|";
    for (int k = 0; k < cols; ++k) global_log << row[i][k] << " ";
    global_log << "| \n";
  }
  global_log << INFO << dashes;
}

void InitializeMemoryMapping(const char* path, Mat<COMPLEX<FLOAT_2> >& output_matrix, MEM_MGR& mem_mgr, int width,
                             int height) {
  global_log << PARAMETER << "\t\t => InitializeMemoryMapping for COMPLEX<FLOAT_2> \n";
  global_log << PARAMETER << "\t\t    - filename  : " << path << "\n";
  global_log << PARAMETER << "\t\t    - width     : " << width << "\n";
  global_log << PARAMETER << "\t\t    - height    : " << height << "\n";
  global_log << PARAMETER << "\t\t    - pixeltype : " << 9 << "\n";
  global_log << PARAMETER << "\t\t    - CreateAndMapSunRasterFile \n";
  mem_mgr.CreateSunRasterFile(path, 0, 0, static_cast<unsigned long>(width) - 1,
                              static_cast<unsigned long>(height) - 1, MEM_MGR::COMPLEX_FLOAT_2, NO_COLOR_TABLE);
  global_log << PARAMETER << "\t\t    - output_matrix.SetAll \n";
  // From here on the row pointers belong to mem_mgr, which must keep the file mapped while the
  // matrix is in use.
  output_matrix.Free();
  output_matrix.flag = 0;
  if (width > 0 && height > 0) output_matrix.UseRows(reinterpret_cast<COMPLEX<FLOAT_2>**>(mem_mgr.GetRows()));
  global_log << PARAMETER << "\t\t <= InitializeMemoryMapping for COMPLEX<FLOAT_2> \n";
}
