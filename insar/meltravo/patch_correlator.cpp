#include "insar/meltravo/patch_correlator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <utility>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/sinc_slope.h"
#include "insar/calbrune/common/transpose_tiles.h"
#include "insar/calbrune/common/weighted_rows.h"

namespace {

const double kPi = 3.141592653589793;
// The smallest positive normalised double: a slope below it counts as 0.
const double kTiny = 2.2250738585072014e-308;

template <class E>
void Create(MATRIX<E>& m, int width, int height) {
  if (m.Create(POINT<int>(0, 0), POINT<int>(width - 1, height - 1)) != 0) throw ERROR_NO_MEMORY();
}

// The same without constructing the elements (a complex element's
// constructor zeroes it), for matrices whose every cell is written before
// it is read: their pages are touched where they are first used, not all
// at once when every worker builds its engine.
void CreateUnset(CMATRIX& m, int width, int height) {
  if (m.CreateRaw(width, height) != 0) throw ERROR_NO_MEMORY();
}

template <class E>
E** Rows(MATRIX<E>& m) {
  E** rows = m.GetNumRecMatrix(0, 0);
  if (rows == nullptr) throw ERROR_NO_MEMORY();
  return rows;
}

void Clear(CMATRIX& m) {
  std::memset(static_cast<void*>(m.data), 0,
              sizeof(COMPLEX<double>) * static_cast<size_t>(m.Width()) * static_cast<size_t>(m.Height()));
}

// The samples of the three pixel types, read from their 4 bytes. The bit
// tests find NaN and infinity without a floating-point comparison, which
// would trap.
struct FLOAT_READER {
  static bool Read(const unsigned char* pixel, double& re, double& im) {
    std::uint32_t bits;
    std::memcpy(&bits, pixel, 4);
    float f;
    std::memcpy(&f, pixel, 4);
    im = 0;
    if ((bits & 0x7f800000u) == 0x7f800000u) return false;
    re = f;
    return true;
  }
};

struct COMPLEX_SHORT_READER {
  static bool Read(const unsigned char* pixel, double& re, double& im) {
    COMPLEX<short> c;
    std::memcpy(&c, pixel, 4);
    re = c.re;
    im = c.im;
    return true;
  }
};

struct COMPLEX_HALF_READER {
  static bool Read(const unsigned char* pixel, double& re, double& im) {
    COMPLEX<FLOAT_2> c;
    std::memcpy(&c, pixel, 4);
    if ((c.re.bits & 0x7c00u) == 0x7c00u || (c.im.bits & 0x7c00u) == 0x7c00u) return false;
    re = c.re.ToDouble();
    im = c.im.ToDouble();
    return true;
  }
};

// Above this a surface and its copy by columns outgrow a worker's share of
// the caches.
const size_t kOneSweepBytes = 2u << 20;

// Both products of the separable interpolation in one sweep over the
// surface (rows x columns, row-major): prod[i] = sum_j surface[i][j] k_rg[j]
// and row_prod[j] = sum_i k_az[i] surface[i][j], of the weights' real parts,
// each sum from 0.0 in increasing index with one rounding a term, as the
// plain matrix products give them. Four rows a sweep: their range sums are
// independent chains, and a column sum is loaded and stored once for four
// terms. For large surfaces: one sweep instead of two over the surface and
// its copy by columns, which on many workers come from memory, not from
// the caches; on cached surfaces the two sweeps are faster.
void SurfaceProducts(const COMPLEX<double>* surface, int rows, int columns, const COMPLEX<double>* k_rg,
                     const COMPLEX<double>* k_az, COMPLEX<double>* prod, COMPLEX<double>* row_prod) {
  for (int j = 0; j < columns; ++j) row_prod[j] = COMPLEX<double>(0.0, 0.0);
  const std::ptrdiff_t n = columns;
  int i = 0;
  for (; i + 4 <= rows; i += 4) {
    const COMPLEX<double>* a = surface + i * n;
    const COMPLEX<double>* b = a + n;
    const COMPLEX<double>* c = b + n;
    const COMPLEX<double>* d = c + n;
    const double wa = k_az[i].re, wb = k_az[i + 1].re, wc = k_az[i + 2].re, wd = k_az[i + 3].re;
    double a_re = 0, a_im = 0, b_re = 0, b_im = 0, c_re = 0, c_im = 0, d_re = 0, d_im = 0;
    for (int j = 0; j < columns; ++j) {
      const double k = k_rg[j].re;
      a_re += a[j].re * k;
      a_im += a[j].im * k;
      b_re += b[j].re * k;
      b_im += b[j].im * k;
      c_re += c[j].re * k;
      c_im += c[j].im * k;
      d_re += d[j].re * k;
      d_im += d[j].im * k;
      row_prod[j].re = (((row_prod[j].re + a[j].re * wa) + b[j].re * wb) + c[j].re * wc) + d[j].re * wd;
      row_prod[j].im = (((row_prod[j].im + a[j].im * wa) + b[j].im * wb) + c[j].im * wc) + d[j].im * wd;
    }
    prod[i] = COMPLEX<double>(a_re, a_im);
    prod[i + 1] = COMPLEX<double>(b_re, b_im);
    prod[i + 2] = COMPLEX<double>(c_re, c_im);
    prod[i + 3] = COMPLEX<double>(d_re, d_im);
  }
  for (; i < rows; ++i) {
    const COMPLEX<double>* a = surface + i * n;
    const double wa = k_az[i].re;
    double a_re = 0, a_im = 0;
    for (int j = 0; j < columns; ++j) {
      const double k = k_rg[j].re;
      a_re += a[j].re * k;
      a_im += a[j].im * k;
      row_prod[j].re += a[j].re * wa;
      row_prod[j].im += a[j].im * wa;
    }
    prod[i] = COMPLEX<double>(a_re, a_im);
  }
}

// SurfaceProducts in registers: two columns of four rows a step, the
// column sums as one register of two cells, the rows' sums as two
// registers of two rows, each lane the same chain as in the plain loop.
// About twice the plain sweep's rate, and faster than the two sweeps over
// a surface and its copy at every size (the copy not needed at all).
__attribute__((target("avx2"))) void SurfaceProductsAvx2(const COMPLEX<double>* surface, int rows, int columns,
                                                        const COMPLEX<double>* k_rg, const COMPLEX<double>* k_az,
                                                        COMPLEX<double>* prod, COMPLEX<double>* row_prod) {
  for (int j = 0; j < columns; ++j) row_prod[j] = COMPLEX<double>(0.0, 0.0);
  const double* s = reinterpret_cast<const double*>(surface);
  double* sum = reinterpret_cast<double*>(row_prod);
  const std::ptrdiff_t n = 2 * static_cast<std::ptrdiff_t>(columns);
  const int pairs = columns & ~1;
  int i = 0;
  for (; i + 4 <= rows; i += 4) {
    const double* a = s + i * n;
    const double* b = a + n;
    const double* c = b + n;
    const double* d = c + n;
    const double wa = k_az[i].re, wb = k_az[i + 1].re, wc = k_az[i + 2].re, wd = k_az[i + 3].re;
    const __m256d va = _mm256_set1_pd(wa), vb = _mm256_set1_pd(wb), vc = _mm256_set1_pd(wc), vd = _mm256_set1_pd(wd);
    __m256d ab = _mm256_setzero_pd(), cd = _mm256_setzero_pd();
    for (int j = 0; j < pairs; j += 2) {
      const __m256d x_a = _mm256_loadu_pd(a + 2 * j), x_b = _mm256_loadu_pd(b + 2 * j);
      const __m256d x_c = _mm256_loadu_pd(c + 2 * j), x_d = _mm256_loadu_pd(d + 2 * j);
      __m256d r = _mm256_loadu_pd(sum + 2 * j);
      r = _mm256_add_pd(r, _mm256_mul_pd(x_a, va));
      r = _mm256_add_pd(r, _mm256_mul_pd(x_b, vb));
      r = _mm256_add_pd(r, _mm256_mul_pd(x_c, vc));
      r = _mm256_add_pd(r, _mm256_mul_pd(x_d, vd));
      _mm256_storeu_pd(sum + 2 * j, r);
      const __m256d k0 = _mm256_set1_pd(k_rg[j].re), k1 = _mm256_set1_pd(k_rg[j + 1].re);
      ab = _mm256_add_pd(ab, _mm256_mul_pd(_mm256_permute2f128_pd(x_a, x_b, 0x20), k0));
      cd = _mm256_add_pd(cd, _mm256_mul_pd(_mm256_permute2f128_pd(x_c, x_d, 0x20), k0));
      ab = _mm256_add_pd(ab, _mm256_mul_pd(_mm256_permute2f128_pd(x_a, x_b, 0x31), k1));
      cd = _mm256_add_pd(cd, _mm256_mul_pd(_mm256_permute2f128_pd(x_c, x_d, 0x31), k1));
    }
    double p[8];
    _mm256_storeu_pd(p, ab);
    _mm256_storeu_pd(p + 4, cd);
    for (int j = pairs; j < columns; ++j) {
      const double k = k_rg[j].re;
      const double* x[4] = {a + 2 * j, b + 2 * j, c + 2 * j, d + 2 * j};
      for (int t = 0; t < 4; ++t) {
        p[2 * t] += x[t][0] * k;
        p[2 * t + 1] += x[t][1] * k;
      }
      sum[2 * j] = (((sum[2 * j] + x[0][0] * wa) + x[1][0] * wb) + x[2][0] * wc) + x[3][0] * wd;
      sum[2 * j + 1] = (((sum[2 * j + 1] + x[0][1] * wa) + x[1][1] * wb) + x[2][1] * wc) + x[3][1] * wd;
    }
    for (int t = 0; t < 4; ++t) prod[i + t] = COMPLEX<double>(p[2 * t], p[2 * t + 1]);
  }
  for (; i < rows; ++i) {
    const double* a = s + i * n;
    const double wa = k_az[i].re;
    double a_re = 0, a_im = 0;
    for (int j = 0; j < columns; ++j) {
      const double k = k_rg[j].re;
      a_re += a[2 * j] * k;
      a_im += a[2 * j + 1] * k;
      sum[2 * j] += a[2 * j] * wa;
      sum[2 * j + 1] += a[2 * j + 1] * wa;
    }
    prod[i] = COMPLEX<double>(a_re, a_im);
  }
}

struct UNSUPPORTED_READER {
  [[noreturn]] static bool Read(const unsigned char*, double&, double&) {
    global_log << ALARM << "ERROR : Non supported pixel type provided.\n";
    throw "not supported pixel type";
  }
};


// The correlation step's per-cell loops twice: for any processor and with
// AVX2, without FMA, so that each value is formed by the same operations
// with the same roundings.
//
// out[x] = source[x] / (window_az window_rg[x]) / k for x < n, turned by
// (c, sn) when coherent.
__attribute__((always_inline)) inline void SurfaceRunBody(const COMPLEX<float>* source, int n,
                                                          const double* window_rg, double window_az, double k,
                                                          bool coherent, double c, double sn,
                                                          COMPLEX<double>* out) {
  for (int x = 0; x < n; ++x) {
    const double weight = window_az * window_rg[x];
    const double v_re = source[x].re, v_im = source[x].im;
    double p = v_re / weight / k, q = v_im / weight / k;
    if (coherent) {
      const double pr = p * c - q * sn;
      q = q * c + p * sn;
      p = pr;
    }
    out[x] = COMPLEX<double>(p, q);
  }
}

// in[x] = m[x] conj(s[x]) for x < n, s first turned by rg[x] and then by az
// when turn.
__attribute__((always_inline)) inline void CrossRowBody(const COMPLEX<float>* m, const COMPLEX<float>* s,
                                                        bool turn, const COMPLEX<double>* rg, COMPLEX<double> az,
                                                        COMPLEX<float>* in, int n) {
  for (int x = 0; x < n; ++x) {
    double s_re = s[x].re, s_im = s[x].im;
    if (turn) {
      const double a = s_re, b = s_im;
      s_re = a * rg[x].re - b * rg[x].im;
      s_im = a * rg[x].im + b * rg[x].re;
      const double c = s_re, d = s_im;
      s_re = c * az.re - d * az.im;
      s_im = c * az.im + d * az.re;
    }
    const double m_re = m[x].re, m_im = m[x].im;
    const double re = m_re * s_re + m_im * s_im, im = m_im * s_re - m_re * s_im;
    in[x] = COMPLEX<float>(static_cast<float>(re), static_cast<float>(im));
  }
}

// a[x] = |row[x]|, q[x] = a[x] / cells, four cells a step.
__attribute__((target("avx2"))) void MagnitudesAvx2(const COMPLEX<float>* row, int n, double cells, double* a,
                                                    double* q) {
  const __m256d divisor = _mm256_set1_pd(cells);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m256 v = _mm256_loadu_ps(&row[x].re);
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(v));  // re0 im0 re1 im1
    const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
    // re^2 + im^2 of cells 0 2 1 3, put back in order.
    const __m256d squares = _mm256_hadd_pd(_mm256_mul_pd(lo, lo), _mm256_mul_pd(hi, hi));
    const __m256d m = _mm256_sqrt_pd(_mm256_permute4x64_pd(squares, 0xd8));
    _mm256_storeu_pd(a + x, m);
    _mm256_storeu_pd(q + x, _mm256_div_pd(m, divisor));
  }
  for (; x < n; ++x) {
    const double re = row[x].re, im = row[x].im;
    a[x] = std::sqrt(re * re + im * im);
    q[x] = a[x] / cells;
  }
}

void SurfaceRunAny(const COMPLEX<float>* source, int n, const double* window_rg, double window_az, double k,
                   bool coherent, double c, double sn, COMPLEX<double>* out) {
  SurfaceRunBody(source, n, window_rg, window_az, k, coherent, c, sn, out);
}

// SurfaceRunBody two cells a step.
__attribute__((target("avx2"))) void SurfaceRunAvx2(const COMPLEX<float>* source, int n, const double* window_rg,
                                                    double window_az, double k, bool coherent, double c,
                                                    double sn, COMPLEX<double>* out) {
  const __m256d az = _mm256_set1_pd(window_az), divisor = _mm256_set1_pd(k);
  const __m256d cosine = _mm256_set1_pd(c), sine = _mm256_set1_pd(sn);
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(&source[x].re));  // re0 im0 re1 im1
    const __m256d rg = _mm256_permute4x64_pd(_mm256_castpd128_pd256(_mm_loadu_pd(window_rg + x)), 0x50);
    __m256d p = _mm256_div_pd(_mm256_div_pd(v, _mm256_mul_pd(az, rg)), divisor);
    // (p c - q sn, q c + p sn)
    if (coherent) p = _mm256_addsub_pd(_mm256_mul_pd(p, cosine), _mm256_mul_pd(_mm256_permute_pd(p, 0x5), sine));
    _mm256_storeu_pd(&out[x].re, p);
  }
  SurfaceRunBody(source + x, n - x, window_rg + x, window_az, k, coherent, c, sn, out + x);
}

// CrossRowBody two cells a register. A turn (a + ib)(c + id) is formed as
// (a c, a d) -+ (b d, b c), the product as the pairwise sums of (m_re s_re,
// m_im s_im) and (m_im s_re, m_re (-s_im)): the plain loop's operations.
__attribute__((target("avx2"))) void CrossRowAvx2(const COMPLEX<float>* m, const COMPLEX<float>* s, bool turn,
                                                  const COMPLEX<double>* rg, COMPLEX<double> az,
                                                  COMPLEX<float>* in, int n) {
  const __m256d negate_odd = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  const __m256d az_pair = _mm256_set_pd(az.im, az.re, az.im, az.re);
  const __m256d az_swapped = _mm256_set_pd(az.re, az.im, az.re, az.im);
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    __m256d sv = _mm256_cvtps_pd(_mm_loadu_ps(&s[x].re));  // s_re0 s_im0 s_re1 s_im1
    if (turn) {
      const __m256d r = _mm256_loadu_pd(&rg[x].re);
      sv = _mm256_addsub_pd(_mm256_mul_pd(_mm256_movedup_pd(sv), r),
                            _mm256_mul_pd(_mm256_permute_pd(sv, 0xf), _mm256_permute_pd(r, 0x5)));
      sv = _mm256_addsub_pd(_mm256_mul_pd(_mm256_movedup_pd(sv), az_pair),
                            _mm256_mul_pd(_mm256_permute_pd(sv, 0xf), az_swapped));
    }
    const __m256d mv = _mm256_cvtps_pd(_mm_loadu_ps(&m[x].re));
    const __m256d sum = _mm256_hadd_pd(_mm256_mul_pd(mv, sv),
                                       _mm256_mul_pd(_mm256_permute_pd(mv, 0x5), _mm256_xor_pd(sv, negate_odd)));
    _mm_storeu_ps(&in[x].re, _mm256_cvtpd_ps(sum));
  }
  CrossRowBody(m + x, s + x, turn, rg + x, az, in + x, n - x);
}

}  // namespace

bool meltravo_wide_rows = true;

template <class T>
PATCH_CORRELATOR<T>::PATCH_CORRELATOR(int patchRg_, int patchAz_, const double* windowRg2_,
                                      const double* windowAz2_, const double* windowRg4_, float initialStep_,
                                      float minStep_, float bandwidthRg_, float bandwidthAz_,
                                      double masterPrf_, double slavePrf_, const double* windowAz4_,
                                      T** masterRows_, T** slaveRows_, int slaveWidth_, int slaveHeight_,
                                      unsigned char** masterMaskRows_, unsigned char** slaveMaskRows_,
                                      const MEM_MGR* simPhase, bool shiftFractionalPart_,
                                      bool incoherent)
    : patchRg(patchRg_), cohRg(2 * patchRg_), incRg(4 * patchRg_), patchAz(patchAz_), cohAz(2 * patchAz_),
      incAz(4 * patchAz_), masterRows(masterRows_), slaveRows(slaveRows_), slaveWidth(slaveWidth_),
      slaveHeight(slaveHeight_), masterMaskRows(masterMaskRows_), slaveMaskRows(slaveMaskRows_),
      simPhaseRows(simPhase != nullptr && simPhase->GetRows() != nullptr
                       ? reinterpret_cast<float**>(simPhase->GetRows())
                       : nullptr),
      masterPrf(masterPrf_), slavePrf(slavePrf_), windowRg2(windowRg2_), windowAz2(windowAz2_),
      windowRg4(windowRg4_), windowAz4(windowAz4_), initialStep(initialStep_), minStep(minStep_),
      bandwidthRg(bandwidthRg_), bandwidthAz(bandwidthAz_), shiftFractionalPart(shiftFractionalPart_),
      fwdRgCoh_(0, cohRg), fwdAzCoh_(0, cohAz), invRgCoh_(1, cohRg), invAzCoh_(1, cohAz),
      fwdRgInc_(0, incRg), fwdAzInc_(0, incAz), invRgInc_(1, incRg), invAzInc_(1, incAz),
      columns_(incoherent ? incRg : cohRg, incoherent ? incAz : cohAz), oversampler_(patchRg_, patchAz_, 2, 2, columns_) {
  Create(masterPatch, patchRg, patchAz);
  Create(slavePatchRot, patchRg, patchAz);
  Create(slavePatchRaw, patchRg, patchAz);
  masterPatchRows = Rows(masterPatch);
  slavePatchRotRows = Rows(slavePatchRot);
  slavePatchRawRows = Rows(slavePatchRaw);
  InitStage(coh_, cohRg, cohAz, patchRg, patchAz, masterWorkCoh, slaveWorkCoh, finalSurfaceCoh, windowRg2,
            windowAz2, fwdRgCoh_, fwdAzCoh_, invRgCoh_, invAzCoh_, 1.0);
  ClearWork(coh_);
  incoherent_ = incoherent;
  if (incoherent) {
    Create(masterAmp, cohRg, cohAz);
    Create(slaveAmp, cohRg, cohAz);
    CreateUnset(masterAmpCplx, cohRg, cohAz);
    CreateUnset(slaveAmpCplx, cohRg, cohAz);
    InitStage(inc_, incRg, incAz, cohRg, cohAz, masterWorkInc, slaveWorkInc, finalSurfaceInc, windowRg4,
              windowAz4, fwdRgInc_, fwdAzInc_, invRgInc_, invAzInc_, 0.5);
  }
  if (rampRg.Create(RANGE<int>(0, incRg)) != 0 || rampAz.Create(RANGE<int>(0, incAz)) != 0 ||
      magnitudes_.Create(RANGE<int>(0, 2 * (incoherent ? incRg : cohRg))) != 0)
    throw ERROR_NO_MEMORY();
  Create(value_, 1, 1);
  Create(dValueRg_, 1, 1);
  Create(dValueAz_, 1, 1);
}

template <class T>
void PATCH_CORRELATOR<T>::InitStage(STAGE& s, int width, int height, int patch_width, int patch_height,
                                    CMATRIX& masterWork, CMATRIX& slaveWork, CMATRIX& final,
                                    const double* windowRg, const double* windowAz, FFT_PLAN& fwdRg, FFT_PLAN& fwdAz,
                                    FFT_PLAN& invRg, FFT_PLAN& invAz, double scale) {
  for (CMATRIX* m : {&masterWork, &slaveWork}) CreateUnset(*m, width, height);
  CreateUnset(final, width - 1, height - 1);
  s.width = width;
  s.height = height;
  s.patchWidth = patch_width;
  s.patchHeight = patch_height;
  s.masterWork = &masterWork;
  s.slaveWork = &slaveWork;
  s.final = &final;
  s.windowRg = windowRg;
  s.windowAz = windowAz;
  s.fwdRg = &fwdRg;
  s.fwdAz = &fwdAz;
  s.invRg = &invRg;
  s.invAz = &invAz;
  s.tapsRg = width - 1;
  s.tapsAz = height - 1;
  s.scale = scale;
  if (s.argRg.Create(RANGE<int>(0, s.tapsRg)) != 0 || s.argAz.Create(RANGE<int>(0, s.tapsAz)) != 0)
    throw ERROR_NO_MEMORY();
  Create(s.kernelRg, 1, s.tapsRg);
  Create(s.slopeRg, 1, s.tapsRg);
  Create(s.kernelAz, s.tapsAz, 1);
  Create(s.slopeAz, s.tapsAz, 1);
  Create(s.prod, 1, s.tapsAz);
  Create(s.rowProd, s.tapsRg, 1);
  s.oneSweep = sizeof(COMPLEX<double>) * static_cast<size_t>(s.tapsRg) * static_cast<size_t>(s.tapsAz) >
               kOneSweepBytes;
  if (!s.oneSweep) CreateUnset(s.finalByColumns, s.tapsAz, s.tapsRg);
  Rows(masterWork);
  Rows(slaveWork);
}

// Only the patches' corner of a work matrix is ever written: the rest stays
// 0 from here on.
template <class T>
void PATCH_CORRELATOR<T>::ClearWork(const STAGE& s) {
  Clear(*s.masterWork);
  Clear(*s.slaveWork);
}

// --- Extraction ------------------------------------------------------------

template <class T>
template <class READER>
bool PATCH_CORRELATOR<T>::Gather(int first_line, int first_sample, int az_offset, int rg_offset, bool rotate) {
  double sum_master_re = 0, sum_master_im = 0, sum_slave_re = 0, sum_slave_im = 0;
  for (int k = 0; k < patchAz; ++k) {
    const int line = first_line + k;
    const long long slave_line = static_cast<long long>(line) + az_offset;
    const bool slave_line_inside = slave_line >= 0 && slave_line < slaveHeight;
    const unsigned char* master = reinterpret_cast<const unsigned char*>(masterRows[line]);
    const unsigned char* master_mask = masterMaskRows ? masterMaskRows[line] : nullptr;
    const unsigned char* slave =
        slave_line_inside ? reinterpret_cast<const unsigned char*>(slaveRows[slave_line]) : nullptr;
    const unsigned char* slave_mask = slave_line_inside && slaveMaskRows ? slaveMaskRows[slave_line] : nullptr;
    const float* phase = rotate ? simPhaseRows[line] : nullptr;
    COMPLEX<double>* master_out = masterPatchRows[k];
    COMPLEX<double>* raw_out = slavePatchRawRows[k];
    COMPLEX<double>* rot_out = slavePatchRotRows[k];
    for (int l = 0; l < patchRg; ++l) {
      const int sample = first_sample + l;
      if (master_mask && master_mask[sample] == 0) return false;
      double m_re = 0, m_im = 0;
      const bool master_valid = READER::Read(master + 4 * static_cast<std::ptrdiff_t>(sample), m_re, m_im);
      const long long slave_sample = static_cast<long long>(sample) + rg_offset;
      if (!slave_line_inside || slave_sample < 0 || slave_sample >= slaveWidth) return false;
      if (slave_mask && slave_mask[slave_sample] == 0) return false;
      double s_re = 0, s_im = 0;
      const bool slave_valid = READER::Read(slave + 4 * slave_sample, s_re, s_im);
      if (!master_valid) {
        global_log.Message(ALARM, "ERROR: pixel %d, %d in Master scene is not a valid number", sample, line);
        m_re = m_im = 0;
      }
      if (!slave_valid) {
        global_log.Message(ALARM, "ERROR: pixel %d, %d in Slave scene is not a valid number",
                           static_cast<int>(slave_sample), static_cast<int>(slave_line));
        s_re = 0;
        s_im = 1;
      }
      master_out[l] = COMPLEX<double>(m_re, m_im);
      sum_master_re += m_re;
      sum_master_im += m_im;
      raw_out[l] = COMPLEX<double>(s_re, s_im);
      sum_slave_re += s_re;
      sum_slave_im += s_im;
      if (rotate) {
        float phi = phase[sample];
        // cosf of an infinity traps; such a phase is taken as 0.
        if (!std::isfinite(phi)) {
          global_log.Message(ALARM, "ERROR: pixel %d, %d in simulated phase is not a valid number", sample,
                             line);
          phi = 0.0f;
        }
        const double c = std::cos(phi), s = std::sin(phi);
        rot_out[l] = COMPLEX<double>(s_re * c - s_im * s, s_im * c + s_re * s);
      } else {
        rot_out[l] = raw_out[l];
      }
    }
  }
  const double n = static_cast<double>(patchRg) * patchAz;
  const COMPLEX<double> master_mean(sum_master_re / n, sum_master_im / n);
  const COMPLEX<double> slave_mean(sum_slave_re / n, sum_slave_im / n);
  for (int k = 0; k < patchAz; ++k) {
    COMPLEX<double>* master_out = masterPatchRows[k];
    COMPLEX<double>* rot_out = slavePatchRotRows[k];
    for (int l = 0; l < patchRg; ++l) {
      master_out[l].re -= master_mean.re;
      master_out[l].im -= master_mean.im;
      rot_out[l].re -= slave_mean.re;
      rot_out[l].im -= slave_mean.im;
    }
  }
  return true;
}

template <class T>
bool PATCH_CORRELATOR<T>::ExtractPatches(int az_centre, int rg_centre, int az_offset, int rg_offset, short rotate,
                                         int pixel_type) {
  const int first_line = az_centre - patchAz / 2, first_sample = rg_centre - patchRg / 2;
  const bool turn = rotate == 1 && simPhaseRows != nullptr;
  switch (pixel_type) {
    case MEM_MGR::FLOAT_4: return Gather<FLOAT_READER>(first_line, first_sample, az_offset, rg_offset, turn);
    case MEM_MGR::COMPLEX_INT_16:
      return Gather<COMPLEX_SHORT_READER>(first_line, first_sample, az_offset, rg_offset, turn);
    case MEM_MGR::COMPLEX_FLOAT_2:
      return Gather<COMPLEX_HALF_READER>(first_line, first_sample, az_offset, rg_offset, turn);
    default: return Gather<UNSUPPORTED_READER>(first_line, first_sample, az_offset, rg_offset, turn);
  }
}

// --- Correlation -----------------------------------------------------------

template <class T>
void PATCH_CORRELATOR<T>::FillRamps(const STAGE& s, double d_rg, double d_az) {
  COMPLEX<double>* rg = rampRg.GetBase();
  COMPLEX<double>* az = rampAz.GetBase();
  for (int n = 0; n < s.width; ++n) {
    const int k = n < s.width / 2 ? n : n - s.width;
    const double t = 2 * kPi * d_rg * k / s.width;
    rg[n] = COMPLEX<double>(std::cos(t), std::sin(t));
  }
  for (int n = 0; n < s.height; ++n) {
    const int k = n < s.height / 2 ? n : n - s.height;
    const double t = 2 * kPi * d_az * k / s.height;
    az[n] = COMPLEX<double>(std::cos(t), std::sin(t));
  }
}

template <class T>
float PATCH_CORRELATOR<T>::CorrelateCoherent(float* gamma, float az_frac, float rg_frac) {
  COMPLEX<double>** master = Rows(masterWorkCoh);
  COMPLEX<double>** slave = Rows(slaveWorkCoh);
  const size_t bytes = sizeof(COMPLEX<double>) * static_cast<size_t>(patchRg);
  for (int k = 0; k < patchAz; ++k) {
    std::memcpy(static_cast<void*>(master[k]), masterPatchRows[k], bytes);
    std::memcpy(static_cast<void*>(slave[k]), slavePatchRotRows[k], bytes);
  }
  if (shiftFractionalPart) FillRamps(coh_, rg_frac, az_frac);
  return CorrelationCore(true, gamma);
}

template <class T>
float PATCH_CORRELATOR<T>::CorrelateIncoherent(float* gamma, float az_frac, float rg_frac) {
  if (!incoherent_) throw ERROR_ARGUMENT();
  // Cleared at the first use: a combined run whose patches all pass the
  // coherent step never touches the incoherent set's pages, which at the
  // start of a run on many workers are faulted in all at once.
  if (!incCleared_) {
    ClearWork(inc_);
    incCleared_ = true;
  }
  double** master_amp = Rows(masterAmp);
  double** slave_amp = Rows(slaveAmp);
  oversampler_.Oversample(masterPatch, master_amp, masterDoppler, masterPrf);
  oversampler_.Oversample(slavePatchRaw, slave_amp, slaveDoppler, slavePrf);
  const double n = 4.0 * patchRg * patchAz;
  double sum_master = 0, sum_slave = 0;
  for (int y = 0; y < cohAz; ++y)
    for (int x = 0; x < cohRg; ++x) {
      sum_master += master_amp[y][x];
      sum_slave += slave_amp[y][x];
    }
  const double mean_master = sum_master / n, mean_slave = sum_slave / n;
  COMPLEX<double>** master_cplx = Rows(masterAmpCplx);
  COMPLEX<double>** slave_cplx = Rows(slaveAmpCplx);
  COMPLEX<double>** master_work = Rows(masterWorkInc);
  COMPLEX<double>** slave_work = Rows(slaveWorkInc);
  double square_master = 0, square_slave = 0;
  for (int y = 0; y < cohAz; ++y)
    for (int x = 0; x < cohRg; ++x) {
      const double m = master_amp[y][x] - mean_master, s = slave_amp[y][x] - mean_slave;
      master_cplx[y][x] = master_work[y][x] = COMPLEX<double>(m, 0.0);
      slave_cplx[y][x] = slave_work[y][x] = COMPLEX<double>(s, 0.0);
      square_master += m * m;
      square_slave += s * s;
    }
  masterPower = square_master / n;
  slavePower = square_slave / n;
  if (shiftFractionalPart) FillRamps(inc_, 2.0 * rg_frac, 2.0 * az_frac);
  return CorrelationCore(false, gamma);
}

template <class T>
float PATCH_CORRELATOR<T>::CorrelationCore(bool coherent, float* gamma) {
  STAGE& s = coherent ? coh_ : inc_;
  if (!std::isgreater(masterPower, 0.0) || !std::isgreater(slavePower, 0.0)) {
    // The surface reads 0 until a correlation first writes it, as the
    // debug files show it.
    if (!s.finalSet) Clear(*s.final);
    s.finalSet = true;
    return -1.0f;
  }
  const int w = s.width, h = s.height;
  // Every spectrum, the cross spectrum and the correlation stay in the
  // single-precision rows of the passes, as the transforms give them: the
  // master's is kept aside while the slave's pass runs, and each row of the
  // cross spectrum is formed (in double, as before) from the slave's row
  // right before its inverse transform overwrites it. The work matrices
  // hold their patches in the first patchHeight rows.
  const auto single = [w](COMPLEX<double>* const* work) {
    return [work, w](int y, COMPLEX<float>* in) { RowToFloat(work[y], in, w); };
  };
  TransformRows(single(Rows(*s.masterWork)), w, h, s.patchHeight, h - s.patchHeight, *s.fwdRg, columns_);
  TransformColumns(w, h, s.patchHeight, h - s.patchHeight, *s.fwdAz, columns_);
  std::swap(columns_.rows, columns_.kept);
  const COMPLEX<float>* const master_spec = columns_.kept;
  TransformRows(single(Rows(*s.slaveWork)), w, h, s.patchHeight, h - s.patchHeight, *s.fwdRg, columns_);
  TransformColumns(w, h, s.patchHeight, h - s.patchHeight, *s.fwdAz, columns_);
  const std::ptrdiff_t row_stride = columns_.row_stride;
  const COMPLEX<float>* const rows = columns_.rows;
  const COMPLEX<double>* rg = rampRg.GetBase();
  const COMPLEX<double>* az = rampAz.GetBase();
  const bool turn = shiftFractionalPart;
  const bool avx2 = meltravo_wide_rows && __builtin_cpu_supports("avx2");
  TransformRows([&](int y, COMPLEX<float>* in) {
    const COMPLEX<float>* spectrum = rows + y * row_stride;
    const COMPLEX<float>* m = master_spec + y * row_stride;
    if (avx2)
      CrossRowAvx2(m, spectrum, turn, rg, az[y], in, w);
    else
      CrossRowBody(m, spectrum, turn, rg, az[y], in, w);
  }, w, h, 0, 0, *s.invRg, columns_);
  // rows[p][q] = w h sum m[y + p][x + q] conj(s[y][x]): the correlation
  // at azimuth lag p and range lag q (modulo h and w).
  TransformColumns(w, h, 0, 0, *s.invAz, columns_);

  // Of equal maxima the first in row-major order wins.
  double maximum = 0, mean = 0;
  const double cells = static_cast<double>(w) * h;
  peakRow = peakCol = 0;
  for (int y = 0; y < h; ++y) {
    const COMPLEX<float>* row = rows + y * row_stride;
    if (avx2) {
      // The roots and quotients of a row at once; the one running sum
      // stays in order.
      double* a = magnitudes_.GetBase();
      double* q = a + w;
      MagnitudesAvx2(row, w, cells, a, q);
      for (int x = 0; x < w; ++x) {
        mean += q[x];
        if (a[x] > maximum) {
          maximum = a[x];
          peakRow = y;
          peakCol = x;
        }
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const double re = row[x].re, im = row[x].im;
      const double a = std::sqrt(re * re + im * im);
      mean += a / cells;
      if (a > maximum) {
        maximum = a;
        peakRow = y;
        peakCol = x;
      }
    }
  }
  peakCol = (peakCol + w / 2) % w - w / 2;
  peakRow = (peakRow + h / 2) % h - h / 2;
  shift[0] = peakCol;
  shift[1] = peakRow;

  // Both patches fill a quarter of the w h cells, so K bounds the peak
  // magnitude: gamma = |sum m conj(s)| / sqrt(sum |m|^2 sum |s|^2).
  const double k = std::sqrt(masterPower * slavePower) * 0.25 * cells * cells;
  const double g = maximum / k, mean_k = mean / k;
  // A correlation of 0 at every lag has the ratio 0 / 0: no number, which
  // passes no peak test (formed quietly, a division would trap).
  const double pt = mean_k > 0 ? g / mean_k : std::numeric_limits<double>::quiet_NaN();
  peakRatio = mean_k > 0 ? static_cast<float>(pt) : 0.0f;

  // Zero lag to row h/2 - 1, column w/2 - 1; each lag divided by its
  // overlap weight and by K; the coherent surface loses the mean Doppler
  // phase progression along azimuth.
  const int lag0_rg = w / 2 - 1, lag0_az = h / 2 - 1;
  const double ramp_step = coherent ? 2 * kPi * (-(masterDoppler + slaveDoppler) / 2) / (masterPrf * 1.0) : 0.0;
  COMPLEX<double>* final = s.final->data;
  for (int y = 0; y < h - 1; ++y) {
    const COMPLEX<float>* source = rows + (y < lag0_az ? y - lag0_az + h : y - lag0_az) * row_stride;
    COMPLEX<double>* out = final + static_cast<std::ptrdiff_t>(y) * (w - 1);
    const double c = std::cos(y * ramp_step), sn = std::sin(y * ramp_step);
    // The lags below 0, then from 0: two contiguous runs of the row.
    const auto run = avx2 ? SurfaceRunAvx2 : SurfaceRunAny;
    run(source + w - lag0_rg, lag0_rg, s.windowRg, s.windowAz[y], k, coherent, c, sn, out);
    run(source, w - 1 - lag0_rg, s.windowRg + lag0_rg, s.windowAz[y], k, coherent, c, sn, out + lag0_rg);
  }
  s.finalSet = true;
  *gamma = static_cast<float>(g);
  return static_cast<float>(pt);
}

// --- Sub-sample refinement -------------------------------------------------

// The kernels are real: of a complex product with one, only the real
// weight's two terms are other than 0, so the sums below, each over the
// same terms in the same order as the complex matrix products of the
// plain interpolation, give the same bits (the surface is finite: its
// terms times a weight's zero imaginary part are zeros, which change no
// sum).
template <class T>
double PATCH_CORRELATOR<T>::InterpolateCorrelation(bool coherent) {
  if (!coherent && !incoherent_) throw ERROR_ARGUMENT();
  PrepareInterpolation(coherent);
  return InterpolatePrepared(coherent);
}

template <class T>
void PATCH_CORRELATOR<T>::PrepareInterpolation(bool coherent) {
  STAGE& s = coherent ? coh_ : inc_;
  s.wideSweep = meltravo_wide_rows && __builtin_cpu_supports("avx2");
  if (!s.oneSweep && !s.wideSweep)
    TransposeByTiles<16>(s.final->data, s.tapsRg, s.tapsAz, s.finalByColumns.data);
}

template <class T>
double PATCH_CORRELATOR<T>::InterpolatePrepared(bool coherent) {
  STAGE& s = coherent ? coh_ : inc_;
  const double f = s.scale;
  const double b_rg = f * bandwidthRg, b_az = f * bandwidthAz;
  double* x_rg = s.argRg.GetBase();
  double* x_az = s.argAz.GetBase();
  COMPLEX<double>* k_rg = s.kernelRg.data;
  COMPLEX<double>* k_az = s.kernelAz.data;
  COMPLEX<double>* d_rg = s.slopeRg.data;
  COMPLEX<double>* d_az = s.slopeAz.data;
  // The taps of one direction and the kernel's energy.
  const auto taps = [](int count, int half, double shift, double b, double* x, COMPLEX<double>* kernel,
                       COMPLEX<double>* slope) {
    double energy = 0;
    for (int j = 0; j < count; ++j) {
      x[j] = b * (j + 1 - half - shift);
      double k, d;
      SincAndSlope<SLOPE_EDGES::kPlain>(x[j], b, k, d);
      kernel[j] = COMPLEX<double>(k, 0.0);
      slope[j] = COMPLEX<double>(d, 0.0);
      energy += k * k;
    }
    return energy;
  };
  const double e_rg = taps(s.tapsRg, s.width / 2, trialShift[0], b_rg, x_rg, k_rg, d_rg);
  const double e_az = taps(s.tapsAz, s.height / 2, trialShift[1], b_az, x_az, k_az, d_az);
  energyRg = e_rg;
  energyAz = e_az;
  const double root_rg = std::sqrt(e_rg), root_az = std::sqrt(e_az);
  for (int j = 0; j < s.tapsRg; ++j) k_rg[j].re /= root_rg;
  for (int i = 0; i < s.tapsAz; ++i) k_az[i].re /= root_az;

  // prod = surface x range kernel, rowProd = azimuth kernel x surface.
  COMPLEX<double>* prod = s.prod.data;
  COMPLEX<double>* row_prod = s.rowProd.data;
  if (s.wideSweep) {
    SurfaceProductsAvx2(s.final->data, s.tapsAz, s.tapsRg, k_rg, k_az, prod, row_prod);
  } else if (s.oneSweep) {
    SurfaceProducts(s.final->data, s.tapsAz, s.tapsRg, k_rg, k_az, prod, row_prod);
  } else {
    AccumulateWeightedRows(reinterpret_cast<const double*>(s.finalByColumns.data), s.tapsRg, 2 * s.tapsAz,
                           &k_rg[0].re, 2, reinterpret_cast<double*>(prod));
    AccumulateWeightedRows(reinterpret_cast<const double*>(s.final->data), s.tapsAz, 2 * s.tapsRg,
                           &k_az[0].re, 2, reinterpret_cast<double*>(row_prod));
  }
  COMPLEX<double> z;
  for (int i = 0; i < s.tapsAz; ++i) {
    z.re += k_az[i].re * prod[i].re;
    z.im += k_az[i].re * prod[i].im;
  }
  value_.data[0] = z;
  valueRe = z.re;
  valueIm = z.im;
  const double magnitude = std::sqrt(z.re * z.re + z.im * z.im);
  objective[0] = magnitude * magnitude;

  double m_rg = 0, m_az = 0;
  for (int j = 0; j < s.tapsRg; ++j) m_rg += d_rg[j].re * k_rg[j].re;
  for (int i = 0; i < s.tapsAz; ++i) m_az += d_az[i].re * k_az[i].re;
  for (int j = 0; j < s.tapsRg; ++j) d_rg[j].re = m_rg / (e_rg * root_rg) * k_rg[j].re - d_rg[j].re / root_rg;
  for (int i = 0; i < s.tapsAz; ++i) d_az[i].re = m_az / (e_az * root_az) * k_az[i].re - d_az[i].re / root_az;

  COMPLEX<double> z_rg, z_az;
  for (int j = 0; j < s.tapsRg; ++j) {
    z_rg.re += row_prod[j].re * d_rg[j].re;
    z_rg.im += row_prod[j].im * d_rg[j].re;
  }
  for (int i = 0; i < s.tapsAz; ++i) {
    z_az.re += d_az[i].re * prod[i].re;
    z_az.im += d_az[i].re * prod[i].im;
  }
  dValueRg_.data[0] = z_rg;
  dValueAz_.data[0] = z_az;
  objective[1] = 2 * (z_rg.re * z.re + z_rg.im * z.im);
  objective[2] = 2 * (z_az.re * z.re + z_az.im * z.im);
  kernelNorm = std::sqrt(e_rg * e_az);
  return kernelNorm;
}

template <class T>
int PATCH_CORRELATOR<T>::RefineShift(bool coherent) {
  if (!coherent && !incoherent_) throw ERROR_ARGUMENT();
  step = initialStep;
  iterations = 0;
  converged = false;
  trialShift[0] = shift[0];
  trialShift[1] = shift[1];
  PrepareInterpolation(coherent);
  InterpolatePrepared(coherent);
  bestValue = objective[0];
  auto take_gradient = [this]() {
    const double g_rg = objective[1], g_az = objective[2];
    if (std::fabs(g_rg) >= kTiny && std::fabs(g_az) >= kTiny) {
      const double length = std::sqrt(g_rg * g_rg + g_az * g_az);
      ascentDir[0] = g_rg / length;
      ascentDir[1] = g_az / length;
    } else {
      converged = true;
    }
  };
  take_gradient();
  for (;;) {
    if (iterations >= 100 && !converged) {
      coherence = 0;
      return -1;
    }
    if (converged) break;
    ++iterations;
    trialShift[0] = shift[0] + step * ascentDir[0];
    trialShift[1] = shift[1] + step * ascentDir[1];
    InterpolatePrepared(coherent);
    trialValue = objective[0];
    if (bestValue >= trialValue) {
      trialShift[0] = shift[0];
      trialShift[1] = shift[1];
      step *= 0.5f;
      trialValue = bestValue;
    } else {
      take_gradient();
    }
    shift[0] = trialShift[0];
    shift[1] = trialShift[1];
    bestValue = trialValue;
    if (step <= minStep) converged = true;
  }
  coherence = std::sqrt(bestValue) / kernelNorm;
  return iterations;
}

template class PATCH_CORRELATOR<float>;
template class PATCH_CORRELATOR<COMPLEX<short> >;
template class PATCH_CORRELATOR<COMPLEX<FLOAT_2> >;
