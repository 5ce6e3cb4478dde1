#include "insar/meltravo/matrix_ops.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

#include "base/types/errors.h"
#include "insar/calbrune/common/transpose_tiles.h"

namespace {

const double kPi = 3.141592653589793;

// Left unset: every sample of the blocks is written before it is read (the
// rows by each pass, the columns by each gather), so that a worker touches
// only the pages of the sizes it transforms, not those of the largest.
COMPLEX<float>* Block(size_t elements) {
  void* block = fftwf_malloc(sizeof(COMPLEX<float>) * elements);
  if (block == nullptr) throw ERROR_NO_MEMORY();
  return static_cast<COMPLEX<float>*>(block);
}

inline void ToFloat(const COMPLEX<double>* from, COMPLEX<float>* to, int n) {
  for (int i = 0; i < n; ++i) {
    to[i].re = static_cast<float>(from[i].re);
    to[i].im = static_cast<float>(from[i].im);
  }
}

// The conversions of TransformPass four samples a step (each part rounded
// or widened alone, as above).
__attribute__((target("avx2"))) void ToFloatAvx2(const COMPLEX<double>* from, COMPLEX<float>* to, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm256_cvtpd_ps(_mm256_loadu_pd(&from[i].re));
    const __m128 b = _mm256_cvtpd_ps(_mm256_loadu_pd(&from[i + 2].re));
    _mm256_storeu_ps(&to[i].re, _mm256_set_m128(b, a));
  }
  ToFloat(from + i, to + i, n - i);
}

__attribute__((target("avx2"))) void ToDoubleAvx2(const COMPLEX<float>* from, COMPLEX<double>* to, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256 v = _mm256_loadu_ps(&from[i].re);
    _mm256_storeu_pd(&to[i].re, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
    _mm256_storeu_pd(&to[i + 2].re, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
  }
  for (; i < n; ++i) {
    to[i].re = from[i].re;
    to[i].im = from[i].im;
  }
}

// Elements from one row (or column) of a block to the next: n rounded up to
// whole cache lines, an odd number of them, so that a gather across rows,
// which touches one line per row, spreads over every set of the cache
// (power-of-two strides would fill a few).
int PaddedStride(int n) {
  const int lines = (n + 7) / 8;
  return 8 * (lines % 2 ? lines : lines + 1);
}

// Columns [x0, x0 + count) of the rows (row_stride apart) into the column
// buffers (stride apart) and back; count a constant for whole blocks.
template <int COUNT>
inline void GatherColumns(const COMPLEX<float>* rows, std::ptrdiff_t row_stride, int height, int count,
                          COMPLEX<float>* in, std::ptrdiff_t stride) {
  const int n = COUNT > 0 ? COUNT : count;
  for (int y = 0; y < height; ++y, rows += row_stride)
    for (int b = 0; b < n; ++b) in[b * stride + y] = rows[b];
}

template <int COUNT>
inline void ScatterColumns(const COMPLEX<float>* out, std::ptrdiff_t stride, int height, int count,
                           COMPLEX<float>* rows, std::ptrdiff_t row_stride) {
  const int n = COUNT > 0 ? COUNT : count;
  for (int y = 0; y < height; ++y, rows += row_stride)
    for (int b = 0; b < n; ++b) rows[b] = out[b * stride + y];
}

// The same for whole blocks with AVX2: 4 x 4 samples at a time through a
// transpose in registers (the samples only moved, their bits unchanged).
__attribute__((target("avx2"))) void GatherBlockAvx2(const COMPLEX<float>* rows, std::ptrdiff_t row_stride,
                                                     int height, COMPLEX<float>* in, std::ptrdiff_t stride) {
  int y = 0;
  for (; y + 4 <= height; y += 4)
    for (int b = 0; b < COLUMN_BLOCKS::COUNT; b += 4)
      Transpose4x4Avx2(rows + y * row_stride + b, row_stride, in + b * stride + y, stride);
  GatherColumns<COLUMN_BLOCKS::COUNT>(rows + y * row_stride, row_stride, height - y, 0, in + y, stride);
}

__attribute__((target("avx2"))) void ScatterBlockAvx2(const COMPLEX<float>* out, std::ptrdiff_t stride,
                                                      int height, COMPLEX<float>* rows, std::ptrdiff_t row_stride) {
  int y = 0;
  for (; y + 4 <= height; y += 4)
    for (int b = 0; b < COLUMN_BLOCKS::COUNT; b += 4)
      Transpose4x4Avx2(out + b * stride + y, stride, rows + y * row_stride + b, row_stride);
  ScatterColumns<COLUMN_BLOCKS::COUNT>(out + y, stride, height - y, 0, rows + y * row_stride, row_stride);
}

// Rows [y0, y1) of the columns [x0, x0 + count) into the column buffers.
void GatherRows(const COMPLEX<float>* block, std::ptrdiff_t row_stride, int y0, int y1, int count,
                COMPLEX<float>* in, std::ptrdiff_t stride, bool avx2) {
  if (y1 <= y0) return;
  const COMPLEX<float>* from = block + y0 * row_stride;
  if (count == COLUMN_BLOCKS::COUNT && avx2)
    GatherBlockAvx2(from, row_stride, y1 - y0, in + y0, stride);
  else if (count == COLUMN_BLOCKS::COUNT)
    GatherColumns<COLUMN_BLOCKS::COUNT>(from, row_stride, y1 - y0, count, in + y0, stride);
  else
    GatherColumns<0>(from, row_stride, y1 - y0, count, in + y0, stride);
}

}  // namespace

COLUMN_BLOCKS::COLUMN_BLOCKS(int width, int height)
    : rows(nullptr), kept(nullptr), in(nullptr), out(nullptr), row_stride(PaddedStride(width)),
      stride(PaddedStride(height)), max_width(width), max_height(height) {
  rows = Block(static_cast<size_t>(height) * static_cast<size_t>(row_stride));
  try {
    kept = Block(static_cast<size_t>(height) * static_cast<size_t>(row_stride));
    in = Block(static_cast<size_t>(COUNT) * static_cast<size_t>(stride));
    out = Block(static_cast<size_t>(COUNT) * static_cast<size_t>(stride));
  } catch (...) {
    if (in != nullptr) fftwf_free(in);
    if (kept != nullptr) fftwf_free(kept);
    fftwf_free(rows);
    throw;
  }
}

COLUMN_BLOCKS::~COLUMN_BLOCKS() {
  fftwf_free(out);
  fftwf_free(in);
  fftwf_free(kept);
  fftwf_free(rows);
}

void TransformColumns(int width, int height, int zero_first, int zero_count, FFT_PLAN& column_plan,
                      COLUMN_BLOCKS& columns) {
  // Columns COUNT at a time, gathered and scattered row by row: each row
  // is read and written in runs of COUNT adjacent elements, the transforms
  // going back into the rows (still in the cache from the gather). The
  // zero rows the row pass left unwritten are neither read nor gathered.
  const std::ptrdiff_t row_stride = columns.row_stride;
  const std::ptrdiff_t stride = columns.stride;
  COMPLEX<float>* in = columns.in;
  COMPLEX<float>* out = columns.out;
  const bool avx2 = __builtin_cpu_supports("avx2");
  const int zero_begin = zero_count > 0 ? std::max(0, std::min(zero_first, height)) : 0;
  const int zero_end = zero_count > 0 ? std::max(zero_begin, std::min(zero_first + zero_count, height)) : 0;
  // The zeros once: the gathers leave those rows of the buffers alone, and
  // the plans, out of place, do not write their input.
  for (int b = 0; b < COLUMN_BLOCKS::COUNT && b < width; ++b)
    std::fill(in + b * stride + zero_begin, in + b * stride + zero_end, COMPLEX<float>(0.0f, 0.0f));
  for (int x0 = 0; x0 < width; x0 += COLUMN_BLOCKS::COUNT) {
    const int count = width - x0 < COLUMN_BLOCKS::COUNT ? width - x0 : COLUMN_BLOCKS::COUNT;
    COMPLEX<float>* block = columns.rows + x0;
    GatherRows(block, row_stride, 0, zero_begin, count, in, stride, avx2);
    GatherRows(block, row_stride, zero_end, height, count, in, stride, avx2);
    for (int b = 0; b < count; ++b) column_plan.Execute(in + b * stride, out + b * stride);
    if (count == COLUMN_BLOCKS::COUNT && avx2)
      ScatterBlockAvx2(out, stride, height, block, row_stride);
    else if (count == COLUMN_BLOCKS::COUNT)
      ScatterColumns<COLUMN_BLOCKS::COUNT>(out, stride, height, count, block, row_stride);
    else
      ScatterColumns<0>(out, stride, height, count, block, row_stride);
  }
}

void RowToFloat(const COMPLEX<double>* from, COMPLEX<float>* to, int n) {
  if (__builtin_cpu_supports("avx2"))
    ToFloatAvx2(from, to, n);
  else
    ToFloat(from, to, n);
}

void RowToDouble(const COMPLEX<float>* from, COMPLEX<double>* to, int n) {
  if (__builtin_cpu_supports("avx2")) {
    ToDoubleAvx2(from, to, n);
    return;
  }
  for (int x = 0; x < n; ++x) {
    to[x].re = from[x].re;
    to[x].im = from[x].im;
  }
}

void TransformPass(COMPLEX<double>* const* src, COMPLEX<double>* const* dst, int width, int height,
                   int zero_first, int zero_count, FFT_PLAN& row_plan, FFT_PLAN& column_plan,
                   COLUMN_BLOCKS& columns) {
  TransformRows([src, width](int y, COMPLEX<float>* in) { RowToFloat(src[y], in, width); }, width, height,
                zero_first, zero_count, row_plan, columns);
  TransformColumns(width, height, zero_first, zero_count, column_plan, columns);
  // The whole rows into dst at once, in full runs (a scatter straight into
  // them, a few samples per row down power-of-two strides, is slower).
  const std::ptrdiff_t row_stride = columns.row_stride;
  for (int y = 0; y < height; ++y) RowToDouble(columns.rows + y * row_stride, dst[y], width);
}

void MultiplyRowPhaseRamp(CMATRIX& m, double frequency, double rate, double scale) {
  const double step = 2 * kPi * frequency / (rate * scale);
  const int width = m.Width();
  for (int y = 0; y < m.Height(); ++y) {
    const double t = y * step;
    const double c = std::cos(t), s = std::sin(t);
    COMPLEX<double>* row = m.data + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const double p = row[x].re, q = row[x].im;
      row[x].re = p * c - q * s;
      row[x].im = q * c + p * s;
    }
  }
}

void ComplexToAmplitude(const COMPLEX<double>* const* in, double* const* out, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[y][x] = std::sqrt(in[y][x].re * in[y][x].re + in[y][x].im * in[y][x].im);
}

MATRIX_OVERSAMPLER::MATRIX_OVERSAMPLER(int width_, int height_, int factor_rg_, int factor_az_,
                                       COLUMN_BLOCKS& columns)
    : width(width_), height(height_), factor_rg(factor_rg_), factor_az(factor_az_),
      forward_rg_(0, width_), forward_az_(0, height_), backward_rg_(1, factor_rg_ * width_),
      backward_az_(1, factor_az_ * height_), columns_(columns) {
  if (columns.max_height < factor_az * height || columns.max_width < factor_rg * width) throw ERROR_ARGUMENT();
}

void MATRIX_OVERSAMPLER::Oversample(CMATRIX& patch, double* const* amplitude, double doppler, double prf) {
  if (doppler != 0) MultiplyRowPhaseRamp(patch, -doppler, prf, 1.0);
  COMPLEX<double>** p = patch.GetNumRecMatrix(0, 0);
  if (p == nullptr) throw ERROR_NO_MEMORY();
  TransformPass(p, p, width, height, 0, 0, forward_rg_, forward_az_, columns_);

  // The widened spectrum is formed row by row as the backward row
  // transforms take it, and the magnitudes come straight from the backward
  // pass's single-precision rows: no matrix of the wide size in double.
  // The (n + 1) / 2 lowest frequencies of each direction, DC included, stay
  // at its start; the n / 2 others, the negative ones, go to its end.
  const int wide_width = factor_rg * width, wide_height = factor_az * height;
  const int low_rg = (width + 1) / 2, low_az = (height + 1) / 2;
  const int gap_rg = wide_width - width, gap_az = wide_height - height;
  const int w = width;
  TransformRows([p, low_rg, low_az, gap_rg, gap_az, w](int y, COMPLEX<float>* in) {
    const COMPLEX<double>* from = p[y < low_az ? y : y - gap_az];
    ToFloat(from, in, low_rg);
    for (int x = low_rg; x < low_rg + gap_rg; ++x) in[x] = COMPLEX<float>(0.0f, 0.0f);
    ToFloat(from + low_rg, in + low_rg + gap_rg, w - low_rg);
  }, wide_width, wide_height, low_az, gap_az, backward_rg_, columns_);
  TransformColumns(wide_width, wide_height, low_az, gap_az, backward_az_, columns_);
  const double scale = static_cast<double>(width) * height;
  for (int y = 0; y < wide_height; ++y) {
    const COMPLEX<float>* row = columns_.rows + static_cast<std::ptrdiff_t>(y) * columns_.row_stride;
    double* out = amplitude[y];
    for (int x = 0; x < wide_width; ++x) {
      const double re = row[x].re / scale, im = row[x].im / scale;
      out[x] = std::sqrt(re * re + im * im);
    }
  }
}
