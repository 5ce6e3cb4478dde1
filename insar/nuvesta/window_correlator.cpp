#include "insar/nuvesta/window_correlator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/sinc_slope.h"
#include "insar/calbrune/common/transpose_tiles.h"
#include "insar/calbrune/common/weighted_rows.h"

namespace {

template <class E>
void CreateMatrix(MATRIX<E>& m, int rows, int columns) {
  if (m.Create(POINT<int>(0, 0), POINT<int>(columns - 1, rows - 1)) != 0) throw ERROR_NO_MEMORY();
}

template <class E>
E** Rows(MATRIX<E>& m, int first_column, int first_row) {
  E** rows = m.GetNumRecMatrix(first_column, first_row);
  if (rows == nullptr) throw ERROR_NO_MEMORY();
  return rows;
}

void CreateArray(ARRAY<double>& a, int size) {
  if (a.Create(RANGE<int>(0, size)) != 0) throw ERROR_NO_MEMORY();
}

void InvalidNumber(double& value) {
  global_log.Message(ALARM, "ERROR: invalid number");
  value = 0.0;
}

// The 4 bytes of a pixel turned into one real value. The bit tests find
// NaN and infinity without a floating-point comparison, which would trap on
// a signalling NaN.
struct FLOAT_READER {
  static double Value(const unsigned char* pixel) {
    std::uint32_t bits;
    std::memcpy(&bits, pixel, 4);
    double value;
    if ((bits & 0x7f800000u) == 0x7f800000u) {
      InvalidNumber(value);
      return value;
    }
    float f;
    std::memcpy(&f, pixel, 4);
    return f;
  }
};

struct COMPLEX_SHORT_READER {
  static double Value(const unsigned char* pixel) {
    COMPLEX<short> c;
    std::memcpy(&c, pixel, 4);
    double re = c.re, im = c.im;
    return std::sqrt(re * re + im * im);
  }
};

struct COMPLEX_HALF_READER {
  static double Value(const unsigned char* pixel) {
    COMPLEX<FLOAT_2> c;
    std::memcpy(&c, pixel, 4);
    double value;
    if ((c.re.bits & 0x7c00u) == 0x7c00u || (c.im.bits & 0x7c00u) == 0x7c00u) {
      InvalidNumber(value);
      return value;
    }
    double re = c.re.ToDouble(), im = c.im.ToDouble();
    return std::sqrt(re * re + im * im);
  }
};

// The amplitudes of n complex 16-bit pixels, four a step: the products and
// their sum are exact in double, the root is the correctly rounded one, so
// each value is COMPLEX_SHORT_READER's.
__attribute__((target("avx2"))) void ShortAmplitudesAvx2(const unsigned char* pixels, int n, double* amplitude) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256i parts = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * j)));
    const __m256d lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(parts));  // re0 im0 re1 im1
    const __m256d hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(parts, 1));
    const __m256d squares = _mm256_hadd_pd(_mm256_mul_pd(lo, lo), _mm256_mul_pd(hi, hi));  // 0 2 1 3
    _mm256_storeu_pd(amplitude + j, _mm256_sqrt_pd(_mm256_permute4x64_pd(squares, 0xd8)));
  }
  for (; j < n; ++j) amplitude[j] = COMPLEX_SHORT_READER::Value(pixels + 4 * j);
}

struct UNSUPPORTED_READER {
  [[noreturn]] static double Value(const unsigned char*) {
    global_log.Message(ALARM, "ERROR : unsupported pixel type");
    throw "not supported pixel type";
  }
};

// Elements from one column (or row) of a block to the next: n rounded up to
// whole cache lines, an odd number of them, so that the gathers across
// columns, which touch one line per column, spread over every set of the
// cache instead of a few (power-of-two strides would).
int PaddedStride(int n) {
  const int lines = (n + 7) / 8;
  return 8 * (lines % 2 ? lines : lines + 1);
}

// Columns of a double work area holding n: whole cache lines (four complex
// doubles), an odd number of them.
int AreaWidth(int n) {
  const int lines = (n + 3) / 4;
  return 4 * (lines % 2 ? lines : lines + 1);
}

// The row kernels of Correlate, twice: for any processor and with AVX2
// (FMA only in the cross spectrum: its products of floats are exact in
// double, so the one fused rounding is the plain sum's; elsewhere
// contraction would change the rounding).
//
// cross = slave x conjugate(master), in double precision.
__attribute__((always_inline)) inline void CrossRowBody(const COMPLEX<float>* master,
                                                        const COMPLEX<float>* slave,
                                                        COMPLEX<float>* cross, int n) {
  for (int i = 0; i < n; ++i) {
    const double m_re = master[i].re, m_im = master[i].im;
    const double s_re = slave[i].re, s_im = slave[i].im;
    cross[i].re = static_cast<float>(s_re * m_re + s_im * m_im);
    cross[i].im = static_cast<float>(s_im * m_re - s_re * m_im);
  }
}

// unweighted = row / scale, row = unweighted / weight; sums[k] gathers the
// magnitudes of the unweighted values at positions k modulo 4 (four
// independent sums, not one chain through every sample); returns the
// largest magnitude of the row (0 for none above 0; a NaN never wins).
__attribute__((always_inline)) inline double ScaleRowBody(double* row, double* unweighted,
                                                          const double* weight, double scale, int n,
                                                          double sums[4]) {
  double s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const double v0 = row[i] / scale, v1 = row[i + 1] / scale;
    const double v2 = row[i + 2] / scale, v3 = row[i + 3] / scale;
    unweighted[i] = v0;
    unweighted[i + 1] = v1;
    unweighted[i + 2] = v2;
    unweighted[i + 3] = v3;
    row[i] = v0 / weight[i];
    row[i + 1] = v1 / weight[i + 1];
    row[i + 2] = v2 / weight[i + 2];
    row[i + 3] = v3 / weight[i + 3];
    const double a0 = std::fabs(v0), a1 = std::fabs(v1), a2 = std::fabs(v2), a3 = std::fabs(v3);
    s0 += a0;
    s1 += a1;
    s2 += a2;
    s3 += a3;
    m0 = a0 > m0 ? a0 : m0;
    m1 = a1 > m1 ? a1 : m1;
    m2 = a2 > m2 ? a2 : m2;
    m3 = a3 > m3 ? a3 : m3;
  }
  double* lanes[4] = {&s0, &s1, &s2, &s3};
  double* peaks[4] = {&m0, &m1, &m2, &m3};
  for (int k = 0; i < n; ++i, ++k) {
    const double v = row[i] / scale;
    unweighted[i] = v;
    row[i] = v / weight[i];
    const double a = std::fabs(v);
    *lanes[k] += a;
    *peaks[k] = a > *peaks[k] ? a : *peaks[k];
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
  const double m01 = m1 > m0 ? m1 : m0, m23 = m3 > m2 ? m3 : m2;
  return m23 > m01 ? m23 : m01;
}
void CrossRowAny(const COMPLEX<float>* m, const COMPLEX<float>* s, COMPLEX<float>* x, int n) {
  CrossRowBody(m, s, x, n);
}
// With FMA, two samples a step and their parts left interleaved: with b =
// (s_im m_im, s_re m_im), fmsubadd(s, m_re m_re, b) gives s_re m_re + s_im
// m_im and s_im m_re - s_re m_im, each rounded once. The products of floats
// are exact in double, so a fused rounding of one product plus the other is
// the plain loop's rounding of their sum: the same bits, with a third of
// the shuffles and none of the sums, on pipes the conversions leave free.
__attribute__((target("avx2,fma"))) void CrossRowFmaAvx2(const COMPLEX<float>* master, const COMPLEX<float>* slave,
                                                         COMPLEX<float>* cross, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m256d m = _mm256_cvtps_pd(_mm_loadu_ps(&master[i].re));  // re0 im0 re1 im1
    const __m256d s = _mm256_cvtps_pd(_mm_loadu_ps(&slave[i].re));
    const __m256d b = _mm256_mul_pd(_mm256_permute_pd(s, 0x5), _mm256_permute_pd(m, 0xf));
    _mm_storeu_ps(&cross[i].re, _mm256_cvtpd_ps(_mm256_fmsubadd_pd(s, _mm256_movedup_pd(m), b)));
  }
  CrossRowBody(master + i, slave + i, cross + i, n - i);
}

// The forward pass's gather: rows [0, height) of eight complex doubles, each
// from its own row pointer plus first, rounded to float into eight columns
// (stride apart) from element 0; four rows a step, turned in registers.
// Returns the rows done.
__attribute__((target("avx2"))) int WindowToColumnsAvx2(COMPLEX<double>* const* rows, int first, int height,
                                                        COMPLEX<float>* columns, std::ptrdiff_t stride) {
  int r = 0;
  for (; r + 4 <= height; r += 4) {
    // lo[t] and hi[t]: columns 0 .. 3 and 4 .. 7 of row t, a complex float a lane.
    __m256d lo[4], hi[4];
    for (int t = 0; t < 4; ++t) {
      const double* source = &rows[r + t][first].re;
      __m128 f[4];
      for (int q = 0; q < 4; ++q) f[q] = _mm256_cvtpd_ps(_mm256_loadu_pd(source + 4 * q));
      lo[t] = _mm256_castps_pd(_mm256_set_m128(f[1], f[0]));
      hi[t] = _mm256_castps_pd(_mm256_set_m128(f[3], f[2]));
    }
    Transpose4x4InRegisters(lo);
    Transpose4x4InRegisters(hi);
    for (int b = 0; b < 4; ++b) {
      _mm256_storeu_pd(reinterpret_cast<double*>(columns + b * stride + r), lo[b]);
      _mm256_storeu_pd(reinterpret_cast<double*>(columns + (b + 4) * stride + r), hi[b]);
    }
  }
  return r;
}

// count columns (stride apart) of four rows each into four rows (row_stride
// apart), four columns at a time; returns the columns done.
__attribute__((target("avx2"))) int ColumnsToRowsAvx2(const COMPLEX<float>* columns, std::ptrdiff_t stride,
                                                      int count, COMPLEX<float>* rows, std::ptrdiff_t row_stride) {
  int i = 0;
  for (; i + 4 <= count; i += 4) Transpose4x4Avx2(columns + i * stride, stride, rows + i, row_stride);
  return i;
}

// The backward pass's gather: rows [0, height) of COLUMN_BLOCK columns
// (row_stride apart) into the column buffers (stride apart); returns the
// rows done.
__attribute__((target("avx2"))) int RowsToColumnsAvx2(const COMPLEX<float>* rows, std::ptrdiff_t row_stride,
                                                      int height, COMPLEX<float>* columns, std::ptrdiff_t stride) {
  int r = 0;
  for (; r + 4 <= height; r += 4) {
    Transpose4x4Avx2(rows + r * row_stride, row_stride, columns + r, stride);
    Transpose4x4Avx2(rows + r * row_stride + 4, row_stride, columns + 4 * stride + r, stride);
  }
  return r;
}

// The real parts of rows [0, height) of eight columns (stride apart), in
// double, into columns [first, first + 8) of the rows; four rows a step,
// turned in registers. Returns the rows done.
__attribute__((target("avx2"))) int RealPartsToRowsAvx2(const COMPLEX<float>* columns, std::ptrdiff_t stride,
                                                        int height, double** rows, int first) {
  int j = 0;
  for (; j + 4 <= height; j += 4) {
    __m256 c[8];
    for (int b = 0; b < 8; ++b) c[b] = _mm256_loadu_ps(&columns[b * stride + j].re);
    // Per half: real parts of rows 0 1 (low half) or 2 3 (high) of two columns.
    const __m256 c01 = _mm256_shuffle_ps(c[0], c[1], 0x88), c23 = _mm256_shuffle_ps(c[2], c[3], 0x88);
    const __m256 c45 = _mm256_shuffle_ps(c[4], c[5], 0x88), c67 = _mm256_shuffle_ps(c[6], c[7], 0x88);
    // Columns 0 .. 3 (or 4 .. 7) of rows 0 | 2 and 1 | 3.
    const __m256 even_lo = _mm256_shuffle_ps(c01, c23, 0x88), odd_lo = _mm256_shuffle_ps(c01, c23, 0xdd);
    const __m256 even_hi = _mm256_shuffle_ps(c45, c67, 0x88), odd_hi = _mm256_shuffle_ps(c45, c67, 0xdd);
    const __m256 halves[4][2] = {{even_lo, even_hi}, {odd_lo, odd_hi}, {even_lo, even_hi}, {odd_lo, odd_hi}};
    for (int t = 0; t < 4; ++t) {
      double* row = rows[j + t] + first;
      const bool high = t >= 2;
      for (int k = 0; k < 2; ++k) {
        const __m256 v = halves[t][k];
        _mm256_storeu_pd(row + 4 * k, _mm256_cvtps_pd(high ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v)));
      }
    }
  }
  return j;
}

double ScaleRowAny(double* row, double* unweighted, const double* weight, double scale, int n,
                   double sums[4]) {
  return ScaleRowBody(row, unweighted, weight, scale, n, sums);
}
// The same four sums and peaks, lane k of a register holding position k
// modulo 4. max_pd(a, m) keeps m when a is a NaN, as a > m ? a : m does.
// kFactors: the weights are az weight[i], multiplied as the table's were,
// so that the table, as large as the surface, is not read.
// from: the row's values, to: its weighted ones (the same row, or another).
template <bool kFactors>
__attribute__((target("avx2"))) double ScaleRowAvx2(const double* from, double* to, double* unweighted,
                                                    const double* weight, double az, double scale, int n,
                                                    double sums[4]) {
  const __m256d divisor = _mm256_set1_pd(scale), factor = _mm256_set1_pd(az);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d sum = _mm256_loadu_pd(sums);
  __m256d peak = _mm256_setzero_pd();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_div_pd(_mm256_loadu_pd(from + i), divisor);
    const __m256d w = kFactors ? _mm256_mul_pd(factor, _mm256_loadu_pd(weight + i)) : _mm256_loadu_pd(weight + i);
    _mm256_storeu_pd(unweighted + i, v);
    _mm256_storeu_pd(to + i, _mm256_div_pd(v, w));
    const __m256d a = _mm256_and_pd(v, magnitude);
    sum = _mm256_add_pd(sum, a);
    peak = _mm256_max_pd(a, peak);
  }
  double peaks[4];
  _mm256_storeu_pd(sums, sum);
  _mm256_storeu_pd(peaks, peak);
  for (int k = 0; i < n; ++i, ++k) {
    const double v = from[i] / scale;
    unweighted[i] = v;
    to[i] = v / (kFactors ? az * weight[i] : weight[i]);
    const double a = std::fabs(v);
    sums[k] += a;
    peaks[k] = a > peaks[k] ? a : peaks[k];
  }
  const double m01 = peaks[1] > peaks[0] ? peaks[1] : peaks[0];
  const double m23 = peaks[3] > peaks[2] ? peaks[3] : peaks[2];
  return m23 > m01 ? m23 : m01;
}

// The surface's real parts of rows [j0, j0 + 4) of columns [0, width), column
// i at columns + i stride (the last block of eight and the four rows
// readable in every column), in double into four rows tile_stride apart,
// padded to whole blocks.
__attribute__((target("avx2"))) void RealPartsTileAvx2(const COMPLEX<float>* columns, std::ptrdiff_t stride,
                                                      int j0, int width, double* tile, std::ptrdiff_t tile_stride) {
  for (int c0 = 0; c0 < width; c0 += 8) {
    __m256 c[8];
    for (int b = 0; b < 8; ++b) c[b] = _mm256_loadu_ps(&columns[(c0 + b) * stride + j0].re);
    // As RealPartsToRowsAvx2: columns 0 .. 3 (or 4 .. 7) of rows 0 | 2 and 1 | 3.
    const __m256 c01 = _mm256_shuffle_ps(c[0], c[1], 0x88), c23 = _mm256_shuffle_ps(c[2], c[3], 0x88);
    const __m256 c45 = _mm256_shuffle_ps(c[4], c[5], 0x88), c67 = _mm256_shuffle_ps(c[6], c[7], 0x88);
    const __m256 even_lo = _mm256_shuffle_ps(c01, c23, 0x88), odd_lo = _mm256_shuffle_ps(c01, c23, 0xdd);
    const __m256 even_hi = _mm256_shuffle_ps(c45, c67, 0x88), odd_hi = _mm256_shuffle_ps(c45, c67, 0xdd);
    const __m256 halves[4][2] = {{even_lo, even_hi}, {odd_lo, odd_hi}, {even_lo, even_hi}, {odd_lo, odd_hi}};
    for (int t = 0; t < 4; ++t)
      for (int k = 0; k < 2; ++k) {
        const __m256 h = halves[t][k];
        _mm256_storeu_pd(tile + t * tile_stride + c0 + 4 * k,
                         _mm256_cvtps_pd(t >= 2 ? _mm256_extractf128_ps(h, 1) : _mm256_castps256_ps128(h)));
      }
  }
}

// Both products of an evaluation in one sweep over the surface (h rows of
// w, row-major): by_rows[j] = sum over i of surface[j][i] u[i] and
// by_columns[i] = sum over j of v[j] surface[j][i], each from 0.0 in
// increasing index with one rounding a product and a sum: the bits of the
// two sweeps of AccumulateWeightedRows over the surface and its copy by
// columns. The surface is read once instead of twice, and needs no copy:
// from w 128 on, a surface and its copy outgrow a core's second-level
// cache, and on many workers the sweeps wait for the shared one. Eight
// rows a pass: a column sum takes their eight terms in a register, the
// row sums come from 4 x 4 blocks turned in registers, as two chains.
__attribute__((target("avx2"))) void SurfaceProductsAvx2(const double* surface, int w, int h,
                                                        const double* u, const double* v,
                                                        double* by_rows, double* by_columns) {
  for (int i = 0; i < w; ++i) by_columns[i] = 0.0;
  const std::ptrdiff_t n = w;
  const int whole = w & ~3;
  int j = 0;
  for (; j + 8 <= h; j += 8) {
    const double* row = surface + j * n;
    __m256d weight[8];
    for (int t = 0; t < 8; ++t) weight[t] = _mm256_broadcast_sd(v + j + t);
    __m256d sum_a = _mm256_setzero_pd(), sum_b = _mm256_setzero_pd();
    for (int i = 0; i < whole; i += 4) {
      __m256d a[4], b[4];
      for (int t = 0; t < 4; ++t) {
        a[t] = _mm256_loadu_pd(row + t * n + i);
        b[t] = _mm256_loadu_pd(row + (t + 4) * n + i);
      }
      __m256d c = _mm256_loadu_pd(by_columns + i);
      for (int t = 0; t < 4; ++t) c = _mm256_add_pd(c, _mm256_mul_pd(a[t], weight[t]));
      for (int t = 0; t < 4; ++t) c = _mm256_add_pd(c, _mm256_mul_pd(b[t], weight[t + 4]));
      _mm256_storeu_pd(by_columns + i, c);
      Transpose4x4InRegisters(a);
      Transpose4x4InRegisters(b);
      for (int t = 0; t < 4; ++t) {
        const __m256d k = _mm256_broadcast_sd(u + i + t);
        sum_a = _mm256_add_pd(sum_a, _mm256_mul_pd(a[t], k));
        sum_b = _mm256_add_pd(sum_b, _mm256_mul_pd(b[t], k));
      }
    }
    double sums[8];
    _mm256_storeu_pd(sums, sum_a);
    _mm256_storeu_pd(sums + 4, sum_b);
    for (int i = whole; i < w; ++i) {
      double c = by_columns[i];
      for (int t = 0; t < 8; ++t) {
        const double x = row[t * n + i];
        sums[t] += x * u[i];
        c += x * v[j + t];
      }
      by_columns[i] = c;
    }
    for (int t = 0; t < 8; ++t) by_rows[j + t] = sums[t];
  }
  for (; j < h; ++j) {
    const double* row = surface + j * n;
    const double weight = v[j];
    double sum = 0.0;
    for (int i = 0; i < w; ++i) {
      sum += row[i] * u[i];
      by_columns[i] += row[i] * weight;
    }
    by_rows[j] = sum;
  }
}

}  // namespace

bool nuvesta_wide_rows = true;

template <class T>
WINDOW_CORRELATOR<T>::WINDOW_CORRELATOR(
    int win_size_rg_, int win_size_az_, int ccf_size_rg_, int ccf_size_az_, int fft_size_rg_,
    double rel_bandwidth_rg_, double rel_bandwidth_az_, double search_step_,
    double min_search_step_, int fft_size_az_, double** lag_weights_, int pixel_type_,
    T** master_rows_, T** slave_rows_, unsigned char** master_mask_rows_,
    unsigned char** slave_mask_rows_, int image_width_, int image_height_,
    FFT_PLAN* plan_fwd_rg_, FFT_PLAN* plan_fwd_az_, FFT_PLAN* plan_bwd_rg_,
    FFT_PLAN* plan_bwd_az_)
    : n_win_samples(win_size_rg_ * win_size_az_), win_size_rg(win_size_rg_),
      win_size_az(win_size_az_), n_fft_samples(fft_size_rg_ * fft_size_az_),
      fft_size_rg(fft_size_rg_), fft_size_az(fft_size_az_),
      n_ccf_samples(ccf_size_rg_ * ccf_size_az_), ccf_size_rg(ccf_size_rg_),
      ccf_size_az(ccf_size_az_), pixel_type(pixel_type_), master_rows(master_rows_),
      slave_rows(slave_rows_), master_mask_rows(master_mask_rows_),
      slave_mask_rows(slave_mask_rows_), image_width(image_width_), image_height(image_height_),
      plan_fwd_rg(plan_fwd_rg_), plan_fwd_az(plan_fwd_az_), plan_bwd_rg(plan_bwd_rg_),
      plan_bwd_az(plan_bwd_az_), master_variance(0.0), slave_variance(0.0), ccf_rows(nullptr),
      master_spectrum_rows(nullptr), slave_spectrum_rows(nullptr),
      slave_window_rows(nullptr), kernel_norm(0.0), search_step(search_step_),
      min_search_step(min_search_step_), rel_bandwidth_rg(rel_bandwidth_rg_),
      rel_bandwidth_az(rel_bandwidth_az_), lag_weights(lag_weights_) {
  // Rows an odd number of cache lines apart: at a power-of-two length they
  // would lie whole pages apart, and the forward gather, which reads a
  // few lines of every row, would meet them in a few cache sets.
  const int area_width = AreaWidth(fft_size_rg);
  CreateMatrix(master_spectrum, fft_size_az, area_width);
  CreateMatrix(slave_spectrum, fft_size_az, area_width);
  CreateMatrix(ccf, ccf_size_az, ccf_size_rg);
  master_spectrum_rows = Rows(master_spectrum, 0, 0);
  slave_spectrum_rows = Rows(slave_spectrum, 0, 0);
  ccf_rows = Rows(ccf, 0, 0);
  // Extraction clears only the window's rows and columns, the one part
  // anything writes.
  const size_t area_bytes =
      sizeof(COMPLEX<double>) * static_cast<size_t>(fft_size_az) * static_cast<size_t>(area_width);
  std::memset(static_cast<void*>(master_spectrum.data), 0, area_bytes);
  std::memset(static_cast<void*>(slave_spectrum.data), 0, area_bytes);
  // The slave window's view, made once: no window allocates.
  slave_window_rows = Rows(slave_spectrum, 1 - win_size_rg, 1 - win_size_az);

  const int w = ccf_size_rg, h = ccf_size_az;
  CreateMatrix(range_arguments, 1, w);
  CreateMatrix(azimuth_arguments, 1, h);
  CreateMatrix(range_kernel, w, 1);
  CreateMatrix(azimuth_kernel, 1, h);
  CreateMatrix(range_slope_kernel, w, 1);
  CreateMatrix(azimuth_slope_kernel, 1, h);
  CreateMatrix(surface_range, h, 1);
  CreateMatrix(azimuth_surface, 1, w);
  CreateMatrix(ccf_transposed, w, h);
  CreateMatrix(value, 1, 1);
  CreateMatrix(range_slope, 1, 1);
  CreateMatrix(azimuth_slope, 1, 1);

  CreateArray(result, 3);
  CreateArray(search_dir, 2);
  CreateArray(current_shift, 2);
  CreateArray(trial_shift, 2);
  for (int k = 0; k < 3; ++k) result[k] = 0.0;
  for (int k = 0; k < 2; ++k) search_dir[k] = current_shift[k] = trial_shift[k] = 0.0;
  if (usable_.Create(RANGE<int>(0, n_win_samples)) != 0) throw ERROR_NO_MEMORY();
  const int blocks_rg = (ccf_size_rg + COLUMN_BLOCK - 1) / COLUMN_BLOCK;
  unweighted_stride_ = COLUMN_BLOCK * blocks_rg;
  CreateArray(unweighted_, ccf_size_rg);
  CreateArray(surface_tile_, ROW_TILE * unweighted_stride_);
  CreateArray(amplitudes_, 2 * win_size_rg);
  column_stride_ = PaddedStride(fft_size_az);
  row_stride_ = PaddedStride(fft_size_rg);
  const size_t block = COLUMN_BLOCK * static_cast<size_t>(column_stride_);
  for (FFT_BLOCK* b : {&master_in_, &slave_in_, &backward_in_, &backward_out_}) b->Make(block);
  for (FFT_BLOCK* b : {&master_columns_, &slave_columns_})
    b->Make(static_cast<size_t>(win_size_rg) * static_cast<size_t>(column_stride_));
  for (FFT_BLOCK* b : {&master_row_, &slave_row_})
    b->Make(ROW_TILE * static_cast<size_t>(row_stride_));
  for (FFT_BLOCK* b : {&master_row_out_, &slave_row_out_, &cross_row_})
    b->Make(static_cast<size_t>(row_stride_));
  cross_.Make(static_cast<size_t>(fft_size_az) * static_cast<size_t>(row_stride_));
  // The surface's column transforms kept whole for one sweep while they fit
  // beside the other work storage in a core's second-level cache; larger,
  // the sweep waits on the shared cache, and the columns are laid out in
  // rows a block at a time instead.
  const size_t surface_columns = static_cast<size_t>(unweighted_stride_) * static_cast<size_t>(column_stride_);
  if (sizeof(COMPLEX<float>) * surface_columns <= (192u << 10)) surface_columns_.Make(surface_columns);
}

template <class T>
bool WINDOW_CORRELATOR<T>::UseLagWeightFactors(const double* rg, const double* az) {
  for (int j = 0; j < ccf_size_az; ++j)
    for (int i = 0; i < ccf_size_rg; ++i) {
      const double product = az[j] * rg[i];
      if (std::memcmp(&product, &lag_weights[j][i], sizeof product) != 0) {
        lag_weights_rg_ = lag_weights_az_ = nullptr;
        return false;
      }
    }
  lag_weights_rg_ = rg;
  lag_weights_az_ = az;
  return true;
}

template <class T>
WINDOW_CORRELATOR<T>::FFT_BLOCK::~FFT_BLOCK() {
  if (data != nullptr) fftwf_free(data);
}

template <class T>
void WINDOW_CORRELATOR<T>::FFT_BLOCK::Make(size_t elements) {
  data = static_cast<COMPLEX<float>*>(fftwf_malloc(sizeof(COMPLEX<float>) * elements));
  if (data == nullptr) throw ERROR_NO_MEMORY();
  std::memset(static_cast<void*>(data), 0, sizeof(COMPLEX<float>) * elements);
}

template <class T>
void WINDOW_CORRELATOR<T>::ForwardColumns(COMPLEX<double>** area, int first, int first_row,
                                          COMPLEX<float>* in, COMPLEX<float>* spectra) {
  const std::ptrdiff_t stride = column_stride_;
  for (int c0 = 0; c0 < win_size_rg; c0 += COLUMN_BLOCK) {
    const int width = win_size_rg - c0 < COLUMN_BLOCK ? win_size_rg - c0 : COLUMN_BLOCK;
    // Row by row, the block's columns lie side by side in the work area.
    int done = 0;
    if (width == COLUMN_BLOCK && nuvesta_wide_rows && __builtin_cpu_supports("avx2"))
      done = WindowToColumnsAvx2(area + first_row, first + c0, win_size_az, in + first_row, stride);
    for (int r = first_row + done; r < first_row + win_size_az; ++r) {
      const COMPLEX<double>* source = area[r] + first + c0;
      for (int b = 0; b < width; ++b) {
        in[b * stride + r].re = static_cast<float>(source[b].re);
        in[b * stride + r].im = static_cast<float>(source[b].im);
      }
    }
    for (int b = 0; b < width; ++b) plan_fwd_az->Execute(in + b * stride, spectra + (c0 + b) * stride);
  }
}

template <class T>
template <class READER>
int WINDOW_CORRELATOR<T>::Gather(long long x0, long long y0) {
  unsigned char* usable = usable_.GetBase();
  int count = 0;
  double sum_master = 0.0, sum_slave = 0.0;
  for (int k = 0; k < win_size_az; ++k) {
    unsigned char* use = usable + static_cast<std::ptrdiff_t>(k) * win_size_rg;
    const long long y = y0 + k;
    if (y < 0 || y >= image_height) {
      std::memset(use, 0, static_cast<size_t>(win_size_rg));
      continue;
    }
    const unsigned char* master_mask = master_mask_rows[y];
    const unsigned char* slave_mask = slave_mask_rows[y];
    const unsigned char* master_line = reinterpret_cast<const unsigned char*>(master_rows[y]);
    const unsigned char* slave_line = reinterpret_cast<const unsigned char*>(slave_rows[y]);
    COMPLEX<double>* master_out = master_spectrum_rows[k];
    COMPLEX<double>* slave_out = slave_window_rows[k];
    // Complex 16-bit pixels, whose reading has no side effect: the
    // amplitudes of the row's pixels in the image at once.
    // Position j of the window is amplitude j - skipped.
    const double* master_amplitude = nullptr;
    const double* slave_amplitude = nullptr;
    long long skipped = 0;
    if (std::is_same<READER, COMPLEX_SHORT_READER>::value && nuvesta_wide_rows && __builtin_cpu_supports("avx2")) {
      const long long first = x0 < 0 ? 0 : x0;
      const long long end = x0 + win_size_rg < image_width ? x0 + win_size_rg : image_width;
      if (end > first) {
        double* a = amplitudes_.GetBase();
        ShortAmplitudesAvx2(master_line + 4 * first, static_cast<int>(end - first), a);
        ShortAmplitudesAvx2(slave_line + 4 * first, static_cast<int>(end - first), a + win_size_rg);
        master_amplitude = a;
        slave_amplitude = a + win_size_rg;
        skipped = first - x0;
      }
    }
    for (int j = 0; j < win_size_rg; ++j) {
      const long long x = x0 + j;
      if (x < 0 || x >= image_width || master_mask[x] == 0 || slave_mask[x] == 0) {
        use[j] = 0;
        continue;
      }
      double m = master_amplitude ? master_amplitude[j - skipped] : READER::Value(master_line + 4 * x);
      double s = slave_amplitude ? slave_amplitude[j - skipped] : READER::Value(slave_line + 4 * x);
      master_out[j].re = m;
      slave_out[j].re = s;
      use[j] = 1;
      sum_master += m;
      sum_slave += s;
      ++count;
    }
  }
  // Means of the usable samples only, removed from them only: a hole in a
  // mask stays 0 and does not pull the correlation towards lag 0.
  const double mean_master = count > 0 ? sum_master / count : 0.0;
  const double mean_slave = count > 0 ? sum_slave / count : 0.0;
  double square_master = 0.0, square_slave = 0.0;
  for (int k = 0; k < win_size_az; ++k) {
    const unsigned char* use = usable + static_cast<std::ptrdiff_t>(k) * win_size_rg;
    COMPLEX<double>* master_out = master_spectrum_rows[k];
    COMPLEX<double>* slave_out = slave_window_rows[k];
    for (int j = 0; j < win_size_rg; ++j) {
      if (!use[j]) continue;
      double m = master_out[j].re - mean_master;
      double s = slave_out[j].re - mean_slave;
      master_out[j].re = m;
      slave_out[j].re = s;
      square_master += m * m;
      square_slave += s * s;
    }
  }
  master_variance = square_master / n_win_samples;
  slave_variance = square_slave / n_win_samples;
  return count;
}

template <class T>
int WINDOW_CORRELATOR<T>::ExtractSamples(int range_centre, int azimuth_centre) {
  // Only the windows' places in the two work areas are ever written, by
  // the extraction: clearing them clears the areas.
  const size_t bytes = sizeof(COMPLEX<double>) * static_cast<size_t>(win_size_rg);
  for (int r = 0; r < win_size_az; ++r) {
    std::memset(static_cast<void*>(master_spectrum_rows[r]), 0, bytes);
    std::memset(static_cast<void*>(slave_window_rows[r]), 0, bytes);
  }
  // In 64 bits: a centre near the int limits minus half a window stays exact.
  const long long first_line = static_cast<long long>(azimuth_centre) - win_size_az / 2;
  const long long first_col = static_cast<long long>(range_centre) - win_size_rg / 2;
  switch (pixel_type) {
    case 5: return Gather<FLOAT_READER>(first_col, first_line);
    case 8: return Gather<COMPLEX_SHORT_READER>(first_col, first_line);
    case 9: return Gather<COMPLEX_HALF_READER>(first_col, first_line);
    default: return Gather<UNSUPPORTED_READER>(first_col, first_line);
  }
}

template <class T>
double WINDOW_CORRELATOR<T>::Correlate() {
  if (std::isnan(master_variance) || std::isnan(slave_variance) || !(master_variance > 0.0) ||
      !(slave_variance > 0.0))
    return -1.0;
  const double scale = static_cast<double>(n_fft_samples) * static_cast<double>(n_win_samples) *
                       std::sqrt(master_variance * slave_variance);
  // The transforms run on single-precision blocks only, each result kept
  // in the precision the transform gave it, so that the values are those
  // of a pass through double work areas.
  // Forward columns: those that hold window samples (the others are 0),
  // of them only the window's rows.
  const std::ptrdiff_t stride = column_stride_;
  COMPLEX<float>* master_columns = master_columns_.data;
  COMPLEX<float>* slave_columns = slave_columns_.data;
  ForwardColumns(master_spectrum_rows, 0, 0, master_in_.data, master_columns);
  ForwardColumns(slave_spectrum_rows, win_size_rg - 1, win_size_az - 1, slave_in_.data, slave_columns);

  // Row by row: the master's and the slave's row transforms, their cross
  // spectrum slave x conjugate(master) in double precision, and its
  // backward row transform. Outside the windows' columns the rows stay 0.
  // The rows are taken out of the column spectra ROW_TILE at a time, so
  // that each column is read in runs of adjacent elements.
  const std::ptrdiff_t row_stride = row_stride_;
  const int slave_first = win_size_rg - 1;
  const COMPLEX<float>* master_row = master_row_out_.data;
  const COMPLEX<float>* slave_row = slave_row_out_.data;
  COMPLEX<float>* cross_in = cross_row_.data;
  const bool avx2 = nuvesta_wide_rows && __builtin_cpu_supports("avx2");
  const bool fma = avx2 && __builtin_cpu_supports("fma");
  for (int j0 = 0; j0 < fft_size_az; j0 += ROW_TILE) {
    const int tile = fft_size_az - j0 < ROW_TILE ? fft_size_az - j0 : ROW_TILE;
    int i = 0;
    if (avx2 && tile == ROW_TILE) {
      i = ColumnsToRowsAvx2(master_columns + j0, stride, win_size_rg, master_row_.data, row_stride);
      ColumnsToRowsAvx2(slave_columns + j0, stride, win_size_rg, slave_row_.data + slave_first, row_stride);
    }
    for (; i < win_size_rg; ++i) {
      const COMPLEX<float>* m = master_columns + i * stride + j0;
      const COMPLEX<float>* s = slave_columns + i * stride + j0;
      for (int t = 0; t < tile; ++t) {
        master_row_.data[t * row_stride + i] = m[t];
        slave_row_.data[t * row_stride + slave_first + i] = s[t];
      }
    }
    for (int t = 0; t < tile; ++t) {
      plan_fwd_rg->Execute(master_row_.data + t * row_stride, master_row_out_.data);
      plan_fwd_rg->Execute(slave_row_.data + t * row_stride, slave_row_out_.data);
      if (fma)
        CrossRowFmaAvx2(master_row, slave_row, cross_in, fft_size_rg);
      else
        CrossRowAny(master_row, slave_row, cross_in, fft_size_rg);
      plan_bwd_rg->Execute(cross_in, cross_.data + (j0 + t) * row_stride);
    }
  }

  // Backward columns: the surface's only. Its values are the real parts
  // (the imaginary parts are rounding noise of real inputs), divided by
  // scale below, whose factor n_fft_samples undoes the transforms' gain.
  // Then row by row, the surface scaled and weighted, and the unweighted
  // one's peak and sum; of equal magnitudes the first met wins, in row
  // then column order. The start at lag 0 stands when the surface is 0
  // everywhere. The sum runs as four interleaved ones, so the SNR may
  // differ from a single running sum's in its last bits.
  double peak = 0.0;
  double sums[4] = {0.0, 0.0, 0.0, 0.0};
  int peak_i = win_size_rg - 1, peak_j = win_size_az - 1;
  double* unweighted = unweighted_.GetBase();
  COMPLEX<float>* in = backward_in_.data;
  if (avx2 && surface_columns_.data != nullptr) {
    // Every block gathered eight columns wide (the rows are padded past
    // the surface's width), the transforms kept whole, then one sweep
    // ROW_TILE rows at a time: the real parts turned into a tile in the
    // first-level cache and scaled from there, instead of written into the
    // surface and read back.
    COMPLEX<float>* columns = surface_columns_.data;
    for (int c0 = 0; c0 < ccf_size_rg; c0 += COLUMN_BLOCK) {
      const int width = ccf_size_rg - c0 < COLUMN_BLOCK ? ccf_size_rg - c0 : COLUMN_BLOCK;
      const COMPLEX<float>* source = cross_.data + c0;
      const int r = RowsToColumnsAvx2(source, row_stride, fft_size_az, in, stride);
      source += r * row_stride;
      for (int k = r; k < fft_size_az; ++k, source += row_stride)
        for (int b = 0; b < COLUMN_BLOCK; ++b) in[b * stride + k] = source[b];
      for (int b = 0; b < width; ++b) plan_bwd_az->Execute(in + b * stride, columns + (c0 + b) * stride);
    }
    const std::ptrdiff_t tile_stride = unweighted_stride_;
    double* tile = surface_tile_.GetBase();
    for (int j0 = 0; j0 < ccf_size_az; j0 += ROW_TILE) {
      const int rows = ccf_size_az - j0 < ROW_TILE ? ccf_size_az - j0 : ROW_TILE;
      RealPartsTileAvx2(columns, stride, j0, ccf_size_rg, tile, tile_stride);
      for (int t = 0; t < rows; ++t) {
        const int j = j0 + t;
        const double* from = tile + t * tile_stride;
        const double row_peak =
            lag_weights_rg_ ? ScaleRowAvx2<true>(from, ccf_rows[j], unweighted, lag_weights_rg_, lag_weights_az_[j],
                                                 scale, ccf_size_rg, sums)
                            : ScaleRowAvx2<false>(from, ccf_rows[j], unweighted, lag_weights[j], 1.0, scale,
                                                  ccf_size_rg, sums);
        if (row_peak > peak) {
          peak = row_peak;
          peak_j = j;
          for (peak_i = 0; std::fabs(unweighted[peak_i]) != row_peak; ++peak_i) {
          }
        }
      }
    }
  } else {
    const COMPLEX<float>* out = backward_out_.data;
    for (int c0 = 0; c0 < ccf_size_rg; c0 += COLUMN_BLOCK) {
      const int width = ccf_size_rg - c0 < COLUMN_BLOCK ? ccf_size_rg - c0 : COLUMN_BLOCK;
      // Whole blocks with a constant width, which the compiler unrolls.
      const COMPLEX<float>* source = cross_.data + c0;
      if (width == COLUMN_BLOCK) {
        int r = 0;
        if (avx2) {
          r = RowsToColumnsAvx2(source, row_stride, fft_size_az, in, stride);
          source += r * row_stride;
        }
        for (; r < fft_size_az; ++r, source += row_stride)
          for (int b = 0; b < COLUMN_BLOCK; ++b) in[b * stride + r] = source[b];
      } else {
        for (int r = 0; r < fft_size_az; ++r, source += row_stride)
          for (int b = 0; b < width; ++b) in[b * stride + r] = source[b];
      }
      for (int b = 0; b < width; ++b) plan_bwd_az->Execute(in + b * stride, backward_out_.data + b * stride);
      if (width == COLUMN_BLOCK) {
        int j = avx2 ? RealPartsToRowsAvx2(out, stride, ccf_size_az, ccf_rows, c0) : 0;
        for (; j < ccf_size_az; ++j) {
          double* row = ccf_rows[j] + c0;
          for (int b = 0; b < COLUMN_BLOCK; ++b) row[b] = out[b * stride + j].re;
        }
      } else {
        for (int j = 0; j < ccf_size_az; ++j) {
          double* row = ccf_rows[j] + c0;
          for (int b = 0; b < width; ++b) row[b] = out[b * stride + j].re;
        }
      }
    }
    for (int j = 0; j < ccf_size_az; ++j) {
      const double row_peak =
          !avx2 ? ScaleRowAny(ccf_rows[j], unweighted, lag_weights[j], scale, ccf_size_rg, sums)
          : lag_weights_rg_
              ? ScaleRowAvx2<true>(ccf_rows[j], ccf_rows[j], unweighted, lag_weights_rg_, lag_weights_az_[j],
                                   scale, ccf_size_rg, sums)
              : ScaleRowAvx2<false>(ccf_rows[j], ccf_rows[j], unweighted, lag_weights[j], 1.0, scale,
                                    ccf_size_rg, sums);
      if (row_peak > peak) {
        peak = row_peak;
        peak_j = j;
        for (peak_i = 0; std::fabs(unweighted[peak_i]) != row_peak; ++peak_i) {
        }
      }
    }
  }
  const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  const double mean = sum / static_cast<double>(n_ccf_samples);
  const double snr = mean > 0.0 ? peak / mean : 0.0;
  current_shift[0] = static_cast<double>(peak_i) - (win_size_rg - 1);
  current_shift[1] = static_cast<double>(peak_j) - (win_size_az - 1);
  return snr;
}

template <class T>
bool WINDOW_CORRELATOR<T>::EvaluateSubPixel() {
  PrepareSearch();
  return EvaluatePrepared();
}

template <class T>
void WINDOW_CORRELATOR<T>::PrepareSearch() {
  // A surface and its copy within a core's second-level cache (512 KB
  // here) are swept faster twice, along rows, than once with the turns in
  // registers.
  one_sweep_ = sizeof(double) * static_cast<size_t>(n_ccf_samples) > (256u << 10) && nuvesta_wide_rows &&
               __builtin_cpu_supports("avx2");
  if (!one_sweep_) TransposeByTiles<32>(ccf.data, ccf_size_rg, ccf_size_az, ccf_transposed.data);
}

// Each sum runs over the same terms in the same order as the matrix
// products of the plain evaluation (kernel by surface rows, then the
// dot products in increasing index), so the bits agree; only the loops
// are laid out so that the inner ones run along contiguous rows.
template <class T>
bool WINDOW_CORRELATOR<T>::EvaluatePrepared() {
  const int w = ccf_size_rg, h = ccf_size_az;
  const double p_rg = trial_shift[0], p_az = trial_shift[1];
  double* x = range_arguments.data;
  double* y = azimuth_arguments.data;
  double* u = range_kernel.data;
  double* v = azimuth_kernel.data;
  double* du = range_slope_kernel.data;
  double* dv = azimuth_slope_kernel.data;

  for (int i = 0; i < w; ++i) x[i] = ((i + 1 - win_size_rg) - p_rg) * rel_bandwidth_rg;
  for (int j = 0; j < h; ++j) y[j] = ((j + 1 - win_size_az) - p_az) * rel_bandwidth_az;
  for (int i = 0; i < w; ++i) SincAndSlope<SLOPE_EDGES::kGuarded>(x[i], rel_bandwidth_rg, u[i], du[i]);
  for (int j = 0; j < h; ++j) SincAndSlope<SLOPE_EDGES::kGuarded>(y[j], rel_bandwidth_az, v[j], dv[j]);
  double qs = 0.0, qw = 0.0;
  for (int i = 0; i < w; ++i) qs += u[i] * u[i];
  for (int j = 0; j < h; ++j) qw += v[j] * v[j];
  if (!(qs > 0.0) || !(qw > 0.0)) return false;
  const double ns = std::sqrt(qs), nw = std::sqrt(qw);
  const double inverse_ns = 1.0 / ns, inverse_nw = 1.0 / nw;
  for (int i = 0; i < w; ++i) u[i] *= inverse_ns;
  for (int j = 0; j < h; ++j) v[j] *= inverse_nw;

  // surface_range[j] = sum over i of ccf[j][i] u[i], by rows of the copy;
  // azimuth_surface[i] = sum over j of v[j] ccf[j][i].
  double* sr = surface_range.data;
  double* as = azimuth_surface.data;
  if (one_sweep_) {
    SurfaceProductsAvx2(ccf.data, w, h, u, v, sr, as);
  } else {
    AccumulateWeightedRows(ccf_transposed.data, w, h, u, 1, sr);
    AccumulateWeightedRows(ccf.data, h, w, v, 1, as);
  }
  double z = 0.0;
  for (int j = 0; j < h; ++j) z += v[j] * sr[j];

  // The correction divides by the cube of the raw length, as the slopes of
  // this evaluator are defined, not by the unit length.
  double k_rg = 0.0, k_az = 0.0;
  for (int i = 0; i < w; ++i) k_rg += u[i] * du[i];
  for (int j = 0; j < h; ++j) k_az += v[j] * dv[j];
  k_rg /= std::pow(qs, 1.5);
  k_az /= std::pow(qw, 1.5);
  const double minus_inverse_ns = -1.0 / ns, minus_inverse_nw = -1.0 / nw;
  for (int i = 0; i < w; ++i) {
    u[i] *= k_rg;
    du[i] = du[i] * minus_inverse_ns + u[i];
  }
  for (int j = 0; j < h; ++j) {
    v[j] *= k_az;
    dv[j] = dv[j] * minus_inverse_nw + v[j];
  }
  double z_rg = 0.0, z_az = 0.0;
  for (int i = 0; i < w; ++i) z_rg += as[i] * du[i];
  for (int j = 0; j < h; ++j) z_az += dv[j] * sr[j];

  value.data[0] = z;
  range_slope.data[0] = z_rg;
  azimuth_slope.data[0] = z_az;
  result[0] = z;
  result[1] = z_rg;
  result[2] = z_az;
  kernel_norm = nw * ns;
  return true;
}

template class WINDOW_CORRELATOR<COMPLEX<short> >;
template class WINDOW_CORRELATOR<COMPLEX<FLOAT_2> >;
template class WINDOW_CORRELATOR<float>;
