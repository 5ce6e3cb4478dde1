// The filter workers, the block driver, the window estimation and the
// adaptive range line filter of the spectral shift filter.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "base/frame/logging.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "insar/calbrune/ssf_windows.h"
#include "insar/calbrune/support_routines.h"
#include "insar/calbrune/worker_pool.h"

using SSF_WINDOWS::nint;

namespace {

const double kTwoPi = 6.28318530717958647692;

void TraceStart(const THREAD_ARGUMENT* arg) {
  global_log.Message(TRACE, "Thread %d, start = %u, end = %u", arg->thread_number, arg->range.first,
                     arg->range.first + arg->range.size - 1);
}

float SignOf(float sign) { return sign / std::fabs(sign); }

template <class ARG>
void RunWorkers(void (*worker)(ARG*), unsigned int count, const ARG& prototype) {
  POOLED_THREADS<ARG> pool(worker, URANGE<unsigned int>(0, count), prototype);
  pool.Run();
}

}  // namespace

namespace {

// Radians per line of the centring rotation of block column i: the Doppler
// centroid of its range at the block's middle line.
double CentreStep(const SSF_BLOCK& block, const SCENE_SSF& scene, unsigned int i) {
  const int middle = (block.first_line + block.last_line) / 2;
  const double t_a = middle / scene.azimuth_sampling_frequency + scene.first_azimuth_time;
  const double t_r =
      (block.first_sample + static_cast<double>(i)) / scene.range_sampling_frequency + scene.first_range_time;
  return kTwoPi * scene.GetDopplerCentroid(t_r, t_a) / scene.azimuth_sampling_frequency;
}

// The deramping phase of block column i: q2 j^2 + q1 j radians at line j,
// from the Doppler centroids at the block's first and last line.
struct CHIRP {
  double q1 = 0, q2 = 0;
};

CHIRP ChirpOf(const SSF_BLOCK& block, const SCENE_SSF& scene, unsigned int i, bool log) {
  const int m = block.last_line - block.first_line;
  const double fa = scene.azimuth_sampling_frequency;
  const double t_early = block.first_line / fa + scene.first_azimuth_time;
  const double t_late = block.last_line / fa + scene.first_azimuth_time;
  const double t_r =
      (block.first_sample + static_cast<double>(i)) / scene.range_sampling_frequency + scene.first_range_time;
  const double fe = scene.GetDopplerCentroid(t_r, t_early);
  const double fl = scene.GetDopplerCentroid(t_r, t_late);
  CHIRP c;
  c.q2 = m > 0 ? kTwoPi * (fl - fe) / (2.0 * m * fa) : 0.0;
  c.q1 = kTwoPi * fe / fa;
  if (log) {
    global_log.Message(INFO, "\t\t\tTimes: (eq_ra: %f , eq_az: %f - %f )",
                       (t_r - scene.first_range_time) * scene.range_sampling_frequency,
                       (t_early - scene.first_azimuth_time) * fa, (t_late - scene.first_azimuth_time) * fa);
    global_log.Message(INFO, "\t\t\tEarly : %f , Late : %f ", fe, fl);
    global_log.Message(INFO, "\t\t\tCoef.Quad : %f ", c.q2);
    global_log.Message(INFO, "\t\t\tCoef.Line : %f ", c.q1);
  }
  return c;
}

// The rotation angles at line j; minus_sigma is -1 to centre or deramp, +1
// to move back. Each a product in the order of the whole-block steps, so
// that a fused gather rotates to the same bits.
inline float CentreAngle(float minus_sigma, int j, double step) {
  return static_cast<float>(minus_sigma * j * step);
}
inline float ChirpAngle(float minus_sigma, int j, const CHIRP& c) {
  return static_cast<float>(minus_sigma * (c.q2 * j * static_cast<double>(j) + c.q1 * j));
}

// The column whose deramping coefficients are logged.
const unsigned int kLoggedChirpColumn = 1024;

}  // namespace

void AzimuthCenterSpectrumWorker(MT_ARG_AzimuthCenterSpectrum* arg) {
  TraceStart(arg);
  SSF_BLOCK& block = *arg->block;
  const SCENE_SSF& scene = *arg->scene;
  const float minus_sigma = -SignOf(arg->sign);
  const int lines = block.last_line - block.first_line;
  for (unsigned int c = 0; c < arg->range.size; ++c) {
    const unsigned int i = arg->range.first + c;
    const double step = CentreStep(block, scene, i);
    for (int j = 0; j <= lines; ++j) RotateByTable(block.row[j][i], CentreAngle(minus_sigma, j, step));
  }
}

void AzimuthChirpSpectrumWorker(MT_ARG_AzimuthChirpSpectrum* arg) {
  TraceStart(arg);
  SSF_BLOCK& block = *arg->block;
  const SCENE_SSF& scene = *arg->scene;
  const float minus_sigma = -SignOf(arg->sign);
  const int m = block.last_line - block.first_line;
  for (unsigned int c = 0; c < arg->range.size; ++c) {
    const unsigned int i = arg->range.first + c;
    const CHIRP chirp = ChirpOf(block, scene, i, i == kLoggedChirpColumn);
    for (int j = 0; j <= m; ++j) RotateByTable(block.row[j][i], ChirpAngle(minus_sigma, j, chirp));
  }
}

void LogChirpColumn(const SSF_BLOCK& block, const SCENE_SSF& scene, int columns) {
  if (static_cast<unsigned int>(columns) > kLoggedChirpColumn) ChirpOf(block, scene, kLoggedChirpColumn, true);
}

namespace {

// Out = in x H / n (the 1 / n applied to the sample first).
void Multiply(const COMPLEX<float>* in, const COMPLEX<float>* h, COMPLEX<float>* out, int n) {
  const float scale = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const float a = in[k].re / scale, b = in[k].im / scale;
    out[k].re = a * h[k].re - b * h[k].im;
    out[k].im = a * h[k].im + b * h[k].re;
  }
}

// One line of a block (at(k) its k-th sample) through its filter h: always
// through the worker's own buffers, since a block row of an odd length lies
// off the alignment the shared plan was made for.
template <class AT>
void FilterLine(FFT_PLAN& forward, FFT_PLAN& backward, const COMPLEX<float>* h, int n, AT at) {
  for (int k = 0; k < n; ++k) forward.in[k] = at(k);
  forward.Execute();
  Multiply(forward.out, h, backward.in, n);
  backward.Execute();
  for (int k = 0; k < n; ++k) at(k) = backward.out[k];
}

// Calls body(first, count) for chunks of at most chunk items: from a
// counter the workers share while it is below total (a worker the machine
// holds back then delays no other: those free take the rest), else over
// the worker's own range.
template <class BODY>
void ForChunks(const THREAD_ARGUMENT& arg, std::atomic<unsigned int>* next, unsigned int total, unsigned int chunk,
               BODY body) {
  if (next == nullptr) {
    for (unsigned int c = 0; c < arg.range.size; c += chunk)
      body(arg.range.first + c, std::min(chunk, arg.range.size - c));
    return;
  }
  for (;;) {
    const unsigned int c = next->fetch_add(chunk);
    if (c >= total) return;
    body(c, std::min(chunk, total - c));
  }
}

// Lines a range filter worker takes at once from the shared counter; the
// adaptive filter's lines cost some ten times more.
const unsigned int kLines = 8;
const unsigned int kAdaptiveLines = 2;

// Columns gathered and scattered at once, a cache line of each block line:
// one column alone reads a line's worth of memory per sample it takes.
const unsigned int kColumns = 8;

// Groups a worker takes at once from the shared counter, one after the
// other. A group's columns seldom fill whole cache lines of a block line
// (a line's length is seldom a multiple of eight samples), so neighbouring
// groups share a cache line of each block line, which two workers fetch
// and write in turn: with one group a take, the azimuth filter of a
// 4374-line block took a tenth to a fifth longer at fifteen workers.
const unsigned int kGroups = 4;

// Block lines a gather or scatter asks for ahead of the one it copies: a
// group's cache line of each block line is a page apart from the next.
const int kAhead = 16;

// The columns of a group side by side in one buffer of FFTW's alignment,
// each a multiple of 64 bytes and 64 bytes more than its samples from the
// next: at the same distance the columns would share the first-level
// cache's sets, as separate buffers of one size do.
class COLUMN_GROUP {
public:
  COLUMN_GROUP(unsigned int count, int n)
      : stride_((static_cast<std::size_t>(n) + 7) / 8 * 8 + 8),
        data_(static_cast<COMPLEX<float>*>(fftwf_malloc(sizeof(COMPLEX<float>) * stride_ * count))) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~COLUMN_GROUP() { fftwf_free(data_); }
  COLUMN_GROUP(const COLUMN_GROUP&) = delete;
  COLUMN_GROUP& operator=(const COLUMN_GROUP&) = delete;
  COMPLEX<float>* operator[](unsigned int g) const { return data_ + stride_ * g; }

private:
  std::size_t stride_;
  COMPLEX<float>* data_;
};

// RotateByTable of a group's kColumns samples of line j, from in to out:
// the angles first, then four samples a register with the same steps lane
// by lane (the sign of the angle by a mask, a - b as a + (-b): the same
// bits, signed zeros included).
template <class ANGLE>
inline void RotateGroup(const COMPLEX<float>* in, COMPLEX<float>* out, int j, ANGLE angle) {
  float u[kColumns];
  for (unsigned int g = 0; g < kColumns; ++g) u[g] = angle(g, j);
#ifdef __SSE2__
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 real_lanes = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
  const __m128d scale = _mm_set1_pd(sin_cos_scale), half = _mm_set1_pd(0.5);
  const __m128i mask = _mm_set1_epi32(8191);
  for (unsigned int g = 0; g < kColumns; g += 4) {
    const __m128 angles = _mm_loadu_ps(u + g);
    // !(u >= 0): the table's negative branch, a NaN's too.
    const __m128 negative = _mm_cmpnge_ps(angles, _mm_setzero_ps());
    const __m128 magnitude = _mm_andnot_ps(sign, angles);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(magnitude), scale), half));
    const __m128i high = _mm_cvttpd_epi32(
        _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(magnitude, magnitude)), scale), half));
    alignas(16) int m[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(m), _mm_and_si128(_mm_unpacklo_epi64(low, high), mask));
    const __m128 sines = _mm_xor_ps(_mm_set_ps(sin_table[m[3]], sin_table[m[2]], sin_table[m[1]], sin_table[m[0]]),
                                    _mm_and_ps(negative, sign));
    const __m128 cosines = _mm_set_ps(cos_table[m[3]], cos_table[m[2]], cos_table[m[1]], cos_table[m[0]]);
    for (unsigned int half_group = 0; half_group < 2; ++half_group) {
      const __m128 c = half_group == 0 ? _mm_unpacklo_ps(cosines, cosines) : _mm_unpackhi_ps(cosines, cosines);
      const __m128 s = half_group == 0 ? _mm_unpacklo_ps(sines, sines) : _mm_unpackhi_ps(sines, sines);
      const __m128 v = _mm_loadu_ps(&in[g + 2 * half_group].re);
      const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
      _mm_storeu_ps(&out[g + 2 * half_group].re,
                    _mm_add_ps(_mm_mul_ps(v, c), _mm_xor_ps(_mm_mul_ps(swapped, s), real_lanes)));
    }
  }
#else
  for (unsigned int g = 0; g < kColumns; ++g) {
    out[g] = in[g];
    RotateByTable(out[g], u[g]);
  }
#endif
}

// Gathers columns i0 .. i0 + count - 1 into the group, each sample
// rotated by angle(g, j) first (ROTATE false: as it is).
template <bool ROTATE, class ANGLE>
void GatherColumns(const SSF_BLOCK& block, unsigned int i0, unsigned int count, int n, const COLUMN_GROUP& columns,
                   ANGLE angle) {
  COMPLEX<float>* to[kColumns];
  for (unsigned int g = 0; g < count; ++g) to[g] = columns[g];
  for (int j = 0; j < n; ++j) {
    const COMPLEX<float>* line = block.row[j] + i0;
    if (j + kAhead < n) __builtin_prefetch(block.row[j + kAhead] + i0);
    if (ROTATE && count == kColumns) {
      COMPLEX<float> v[kColumns];
      RotateGroup(line, v, j, angle);
      for (unsigned int g = 0; g < kColumns; ++g) to[g][j] = v[g];
      continue;
    }
    for (unsigned int g = 0; g < count; ++g) {
      COMPLEX<float> v = line[g];
      if (ROTATE) RotateByTable(v, angle(g, j));
      to[g][j] = v;
    }
  }
}

template <bool ROTATE, class ANGLE>
void ScatterColumns(SSF_BLOCK& block, unsigned int i0, unsigned int count, int n, const COLUMN_GROUP& columns,
                    ANGLE angle) {
  const COMPLEX<float>* from[kColumns];
  for (unsigned int g = 0; g < count; ++g) from[g] = columns[g];
  for (int j = 0; j < n; ++j) {
    COMPLEX<float>* line = block.row[j] + i0;
    if (j + kAhead < n) __builtin_prefetch(block.row[j + kAhead] + i0, 1);
    if (ROTATE && count == kColumns) {
      COMPLEX<float> v[kColumns];
      for (unsigned int g = 0; g < kColumns; ++g) v[g] = from[g][j];
      RotateGroup(v, line, j, angle);
      continue;
    }
    for (unsigned int g = 0; g < count; ++g) {
      COMPLEX<float> v = from[g][j];
      if (ROTATE) RotateByTable(v, angle(g, j));
      line[g] = v;
    }
  }
}

}  // namespace

void AzimuthFilterWorker(MT_ARG_AzimuthFilter* arg) {
  TraceStart(arg);
  SSF_BLOCK& block = *arg->block;
  const int n = block.last_line - block.first_line + 1;
  // Each column is filtered as on its own, in place in the group.
  FFT_PLAN forward(0, n), backward(1, n);
  const unsigned int most = arg->next != nullptr ? arg->total : arg->range.size;
  COLUMN_GROUP columns(std::min(kColumns, most), n);
  double steps[kColumns];
  CHIRP chirps[kColumns];
  auto centre = [&steps](float minus_sigma) {
    return [&steps, minus_sigma](unsigned int g, int j) { return CentreAngle(minus_sigma, j, steps[g]); };
  };
  auto chirp = [&chirps](float minus_sigma) {
    return [&chirps, minus_sigma](unsigned int g, int j) { return ChirpAngle(minus_sigma, j, chirps[g]); };
  };
  auto group = [&](unsigned int i0, unsigned int count) {
    if (arg->scene == nullptr) {
      GatherColumns<false>(block, i0, count, n, columns, centre(-1.0f));
    } else if (arg->chirp) {
      for (unsigned int g = 0; g < count; ++g) chirps[g] = ChirpOf(block, *arg->scene, i0 + g, false);
      GatherColumns<true>(block, i0, count, n, columns, chirp(-1.0f));
    } else {
      for (unsigned int g = 0; g < count; ++g) steps[g] = CentreStep(block, *arg->scene, i0 + g);
      GatherColumns<true>(block, i0, count, n, columns, centre(-1.0f));
    }
    for (unsigned int g = 0; g < count; ++g) {
      const int sample = block.first_sample + static_cast<int>(i0 + g);
      const COMPLEX<float>* h = (*arg->bank)[(*arg->index)[sample]].GetPointer(0);
      forward.Execute(columns[g], forward.out);
      Multiply(forward.out, h, backward.in, n);
      backward.Execute(backward.in, columns[g]);
    }
    if (arg->scene == nullptr)
      ScatterColumns<false>(block, i0, count, n, columns, centre(1.0f));
    else if (arg->chirp)
      ScatterColumns<true>(block, i0, count, n, columns, chirp(1.0f));
    else
      ScatterColumns<true>(block, i0, count, n, columns, centre(1.0f));
  };
  // Fewer groups a take where four would leave a worker less than four
  // takes: a narrow block has few groups for the workers.
  const unsigned long workers = static_cast<unsigned long>(std::max(1L, get_parallel_count()));
  const unsigned long groups = std::min<unsigned long>(kGroups, most / (kColumns * kGroups * workers));
  const unsigned int take = kColumns * static_cast<unsigned int>(std::max(1UL, groups));
  ForChunks(*arg, arg->next, arg->total, take, [&](unsigned int i0, unsigned int count) {
    for (unsigned int c = 0; c < count; c += kColumns) group(i0 + c, std::min(kColumns, count - c));
  });
}

void RangeFilterWorker(MT_ARG_RangeFilter* arg) {
  TraceStart(arg);
  SSF_BLOCK& block = *arg->block;
  const int n = block.last_sample - block.first_sample + 1;
  FFT_PLAN forward(0, n), backward(1, n);
  ForChunks(*arg, arg->next, arg->total, kLines, [&](unsigned int first, unsigned int count) {
    for (unsigned int j = first; j < first + count; ++j) {
      const COMPLEX<float>* h = (*arg->bank)[(*arg->index)[block.first_line + static_cast<int>(j)]].GetPointer(0);
      COMPLEX<float>* row = block.row[j];
      FilterLine(forward, backward, h, n, [row](int k) -> COMPLEX<float>& { return row[k]; });
    }
    if (arg->finished != nullptr) (*arg->finished)(first, count);
  });
}

void SPECTRAL_SHIFT_FILTER::CenterSpectrum(SSF_BLOCK& block, const SCENE_SSF& self, float sign) const {
  MT_ARG_AzimuthCenterSpectrum prototype;
  prototype.block = &block;
  prototype.scene = &self;
  prototype.sign = sign;
  RunWorkers(AzimuthCenterSpectrumWorker, static_cast<unsigned int>(range_block_length), prototype);
}

void SPECTRAL_SHIFT_FILTER::ChirpSpectrum(SSF_BLOCK& block, const SCENE_SSF& self, float sign) const {
  MT_ARG_AzimuthChirpSpectrum prototype;
  prototype.block = &block;
  prototype.scene = &self;
  prototype.sign = sign;
  RunWorkers(AzimuthChirpSpectrumWorker, static_cast<unsigned int>(range_block_length), prototype);
}

// ---- adaptive range line filter

// The line ops work on a line of 2n values at the alignment of the plans'
// buffers (LINE_PLANS::line); each stage transforms out of the line and
// back into it.
bool SPECTRAL_SHIFT_FILTER::OversampleLine(COMPLEX<float>* line, const float* inverse_window,
                                           LINE_PLANS& plans) const {
  const int n = range_block_length, half = n / 2;
  COMPLEX<float>* spectrum = plans.forward_n.out;
  plans.forward_n.Execute(line, spectrum);
  COMPLEX<float>* big = plans.backward_2n.in;
  std::fill(big, big + 2 * n, COMPLEX<float>());
  const float scale = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const float w = inverse_window[k] / scale;
    const int to = k < half ? k : n + k;
    big[to] = COMPLEX<float>(spectrum[k].re * w, spectrum[k].im * w);
  }
  plans.backward_2n.Execute(big, line);
  return true;
}

bool SPECTRAL_SHIFT_FILTER::FilterOversampledLine(COMPLEX<float>* line, const COMPLEX<float>* filter,
                                                  LINE_PLANS& plans) const {
  const int n2 = 2 * range_block_length;
  plans.forward_2n.Execute(line, plans.forward_2n.out);
  Multiply(plans.forward_2n.out, filter, plans.backward_2n.in, n2);
  plans.backward_2n.Execute(plans.backward_2n.in, line);
  return true;
}

bool SPECTRAL_SHIFT_FILTER::DecimateLine(COMPLEX<float>* line, const float* output_window, LINE_PLANS& plans) const {
  const int n = range_block_length, half = n / 2;
  COMPLEX<float>* big = plans.forward_2n.out;
  plans.forward_2n.Execute(line, big);
  COMPLEX<float>* small = plans.backward_n.in;
  const float scale = static_cast<float>(2 * n);
  for (int k = 0; k < n; ++k) {
    const COMPLEX<float>& v = k < half ? big[k] : big[n + k];
    const float w = output_window[k] / scale;
    small[k] = COMPLEX<float>(v.re * w, v.im * w);
  }
  plans.backward_n.Execute(small, line);
  return true;
}

float SPECTRAL_SHIFT_FILTER::GetSimulatedPhase(const AFFINE_TRANSFORMATION& t, double range_time,
                                               double azimuth_time) const {
  if (!simulated_phase) return 0.0f;
  double xm, ym;
  MapTimes(t, range_time, azimuth_time, xm, ym);
  const double x =
      (xm - master_params.first_range_time) * master_params.range_sampling_frequency - m_first_range;
  const double y =
      (ym - master_params.first_azimuth_time) * master_params.azimuth_sampling_frequency - m_first_azimuth;
  // Written so that a NaN position, in no cell, fails it too.
  if (!(x >= 0 && x <= m_last_range - m_first_range - 1 && y >= 0 && y <= m_last_azimuth - m_first_azimuth - 1))
    return 0.0f;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const float* const* g = simulated_phase;
  const float a = static_cast<float>(g[iy][ix] * (1 - fy) + g[iy + 1][ix] * fy);
  const float b = static_cast<float>(g[iy][ix + 1] * (1 - fy) + g[iy + 1][ix + 1] * fy);
  return static_cast<float>(a * (1 - fx) + b * fx);
}

namespace {

// The terms of MapTimes that depend on a line's sample only, the same for
// every line of a block: coef_range_range (t_r - t_r0) and
// coef_azimuth_range (t_r - t_r0) of its 2 N_r range times.
struct RANGE_TERMS {
  std::vector<double> x, y;
  RANGE_TERMS(const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t, int first_sample, int count)
      : x(static_cast<size_t>(count)), y(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      const double t_r = (first_sample + i / 2.0) / self.range_sampling_frequency + self.first_range_time;
      x[static_cast<size_t>(i)] = t.coef_range_range * (t_r - t.t_r0);
      y[static_cast<size_t>(i)] = t.coef_azimuth_range * (t_r - t.t_r0);
    }
  }
};

// The constants of a line's GetSimulatedPhase, its steps in its order
// (MapTimes summed from the range terms on), without its two calls of
// floor: past the test of the grid's bounds x and y are 0 or more (not
// NaN), where truncation is floor.
struct LINE_PHASE {
  double x_azimuth, y_azimuth, shift_range, shift_azimuth, t_R0, t_A0;
  double x_time, x_rate, y_time, y_rate;
  int first_x, first_y, last_x, last_y;
  const float* const* g;

  LINE_PHASE(const SPECTRAL_SHIFT_FILTER& f, const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t,
             int line_number) {
    const double t_a = line_number / self.azimuth_sampling_frequency + self.first_azimuth_time;
    x_azimuth = t.coef_range_azimuth * (t_a - t.t_a0);
    y_azimuth = t.coef_azimuth_azimuth * (t_a - t.t_a0);
    shift_range = t.shift_range;
    shift_azimuth = t.shift_azimuth;
    t_R0 = t.t_R0;
    t_A0 = t.t_A0;
    x_time = f.master_params.first_range_time;
    x_rate = f.master_params.range_sampling_frequency;
    y_time = f.master_params.first_azimuth_time;
    y_rate = f.master_params.azimuth_sampling_frequency;
    first_x = f.m_first_range;
    first_y = f.m_first_azimuth;
    last_x = f.m_last_range - f.m_first_range - 1;
    last_y = f.m_last_azimuth - f.m_first_azimuth - 1;
    g = f.simulated_phase;
  }

  float At(double range_x, double range_y) const {
    const double xm = range_x + x_azimuth + shift_range + t_R0;
    const double ym = range_y + y_azimuth + shift_azimuth + t_A0;
    const double x = (xm - x_time) * x_rate - first_x;
    const double y = (ym - y_time) * y_rate - first_y;
    if (!(x >= 0 && x <= last_x && y >= 0 && y <= last_y)) return 0.0f;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const float a = static_cast<float>(g[iy][ix] * (1 - fy) + g[iy + 1][ix] * fy);
    const float b = static_cast<float>(g[iy][ix + 1] * (1 - fy) + g[iy + 1][ix + 1] * fy);
    return static_cast<float>(a * (1 - fx) + b * fx);
  }
};

#ifdef __x86_64__
// LINE_PHASE::At of samples first .. first + count - 1, four a register:
// the same operations lane by lane (no fused multiply-add), the grid's
// values loaded lane by lane; a group with no sample in the grid reads
// none of it. Returns the samples done (a multiple of four).
__attribute__((target("avx2"))) int LinePhasesAvx2(const LINE_PHASE& p, const double* range_x,
                                                  const double* range_y, int count, float* phases) {
  const __m256d x_add = _mm256_set1_pd(p.x_azimuth), x_shift = _mm256_set1_pd(p.shift_range);
  const __m256d x_zero = _mm256_set1_pd(p.t_R0), x_time = _mm256_set1_pd(p.x_time);
  const __m256d x_rate = _mm256_set1_pd(p.x_rate), x_first = _mm256_set1_pd(p.first_x);
  const __m256d y_add = _mm256_set1_pd(p.y_azimuth), y_shift = _mm256_set1_pd(p.shift_azimuth);
  const __m256d y_zero = _mm256_set1_pd(p.t_A0), y_time = _mm256_set1_pd(p.y_time);
  const __m256d y_rate = _mm256_set1_pd(p.y_rate), y_first = _mm256_set1_pd(p.first_y);
  const __m256d x_last = _mm256_set1_pd(p.last_x), y_last = _mm256_set1_pd(p.last_y);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d xm =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(range_x + i), x_add), x_shift), x_zero);
    const __m256d ym =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(range_y + i), y_add), y_shift), y_zero);
    const __m256d x = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(xm, x_time), x_rate), x_first);
    const __m256d y = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(ym, y_time), y_rate), y_first);
    // Ordered compares: false for NaN, as the scalar test.
    const __m256d in = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, x_last, _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, y_last, _CMP_LE_OQ)));
    const int inside = _mm256_movemask_pd(in);
    if (inside == 0) {
      _mm_storeu_ps(phases + i, _mm_setzero_ps());
      continue;
    }
    // Lanes outside the grid read its first cell instead, then give 0.
    const __m128i ix = _mm256_cvttpd_epi32(_mm256_and_pd(x, in));
    const __m128i iy = _mm256_cvttpd_epi32(_mm256_and_pd(y, in));
    const __m256d fx = _mm256_sub_pd(x, _mm256_cvtepi32_pd(ix));
    const __m256d fy = _mm256_sub_pd(y, _mm256_cvtepi32_pd(iy));
    alignas(16) int cx[4], cy[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cx), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(cy), iy);
    alignas(16) float v00[4], v10[4], v01[4], v11[4];
    for (int k = 0; k < 4; ++k) {
      const float* upper = p.g[cy[k]] + cx[k];
      const float* lower = p.g[cy[k] + 1] + cx[k];
      v00[k] = upper[0];
      v01[k] = upper[1];
      v10[k] = lower[0];
      v11[k] = lower[1];
    }
    const __m256d gy = _mm256_sub_pd(one, fy), gx = _mm256_sub_pd(one, fx);
    const __m128 a = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(v00)), gy),
                                                   _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(v10)), fy)));
    const __m128 b = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(v01)), gy),
                                                   _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(v11)), fy)));
    const __m256d phase =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(a), gx), _mm256_mul_pd(_mm256_cvtps_pd(b), fx));
    _mm_storeu_ps(phases + i, _mm256_cvtpd_ps(_mm256_and_pd(phase, in)));
  }
  return i;
}
#endif

// GetSimulatedPhase of the line's samples.
void LinePhases(const SPECTRAL_SHIFT_FILTER& f, const RANGE_TERMS& terms, const SCENE_SSF& self,
                const AFFINE_TRANSFORMATION& t, int line_number, float* phases) {
  const int count = static_cast<int>(terms.x.size());
  if (!f.simulated_phase) {
    std::fill(phases, phases + count, 0.0f);
    return;
  }
  const LINE_PHASE p(f, self, t, line_number);
  int i = 0;
#ifdef __x86_64__
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = LinePhasesAvx2(p, terms.x.data(), terms.y.data(), count, phases);
#endif
  for (; i < count; ++i) phases[i] = p.At(terms.x[static_cast<size_t>(i)], terms.y[static_cast<size_t>(i)]);
}

}  // namespace

void SPECTRAL_SHIFT_FILTER::SimulatedPhases(const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t, int first_sample,
                                            int line_number, float* phases) const {
  LinePhases(*this, RANGE_TERMS(self, t, first_sample, 2 * range_block_length), self, t, line_number, phases);
}

void SPECTRAL_SHIFT_FILTER::ModulateByPhases(COMPLEX<float>* line, const float* phases, int sign) const {
  for (int i = 0; i < 2 * range_block_length; ++i) {
    const float phi = static_cast<float>(-sign) * phases[i];
    const float c = std::cos(phi), s = std::sin(phi);
    const float a = line[i].re, b = line[i].im;
    line[i].re = a * c - b * s;
    line[i].im = b * c + a * s;
  }
}

bool SPECTRAL_SHIFT_FILTER::ModulateSimulatedPhase(const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t,
                                                   COMPLEX<float>* line, int first_sample, int line_number,
                                                   int sign) const {
  if (range_block_length <= 0) return true;
  std::vector<float> phases(2 * static_cast<size_t>(range_block_length));
  SimulatedPhases(self, t, first_sample, line_number, phases.data());
  ModulateByPhases(line, phases.data(), sign);
  return true;
}

namespace {

// The rotations of ModulateByPhases(line, phases, sign) of a line's 2 N_r
// samples: its cosines and sines, kept for the modulation back.
void PhaseRotations(const float* phases, int count, int sign, float* cosines, float* sines) {
  for (int i = 0; i < count; ++i) {
    const float phi = static_cast<float>(-sign) * phases[i];
    cosines[i] = std::cos(phi);
    sines[i] = std::sin(phi);
  }
}

// The line times the rotations (back: by their conjugates). The angle
// back is the negated one, whose cosine the C library gives as the same
// and whose sine as the negated value for every finite float (of others
// both are NaN either way).
template <bool BACK>
void Rotate(COMPLEX<float>* line, const float* cosines, const float* sines, int count) {
  for (int i = 0; i < count; ++i) {
    const float c = cosines[i], s = BACK ? -sines[i] : sines[i];
    const float a = line[i].re, b = line[i].im;
    line[i].re = a * c - b * s;
    line[i].im = b * c + a * s;
  }
}

}  // namespace

void RangeAdaptiveFilterWorker(MT_ARG_RangeAdaptiveFilter* arg) {
  TraceStart(arg);
  const SPECTRAL_SHIFT_FILTER& f = *arg->object;
  SSF_BLOCK& block = *arg->block;
  const int n = f.range_block_length;
  SPECTRAL_SHIFT_FILTER::LINE_PLANS plans(n);
  COMPLEX<float>* line = plans.line();
  // The line's simulated phase, interpolated once, and its rotations,
  // computed once, for both modulations.
  std::vector<float> phases(2 * static_cast<size_t>(n)), cosines(phases.size()), sines(phases.size());
  const RANGE_TERMS terms(*arg->scene, *arg->transformation, block.first_sample, 2 * n);
  ForChunks(*arg, arg->next, arg->total, kAdaptiveLines, [&](unsigned int first, unsigned int count) {
    for (unsigned int i = first; i < first + count; ++i) {
      COMPLEX<float>* row = block.row[i];
      std::copy(row, row + n, line);
      std::fill(line + n, line + 2 * n, COMPLEX<float>());
      const int image_line = block.first_line + static_cast<int>(i);
      f.OversampleLine(line, arg->inverse_window, plans);
      LinePhases(f, terms, *arg->scene, *arg->transformation, image_line, phases.data());
      PhaseRotations(phases.data(), 2 * n, arg->sign, cosines.data(), sines.data());
      Rotate<false>(line, cosines.data(), sines.data(), 2 * n);
      f.FilterOversampledLine(line, arg->filter, plans);
      Rotate<true>(line, cosines.data(), sines.data(), 2 * n);
      f.DecimateLine(line, arg->output_window, plans);
      std::copy(line, line + n, row);
    }
    if (arg->finished != nullptr) (*arg->finished)(first, count);
  });
}

bool SPECTRAL_SHIFT_FILTER::RangeAdaptiveFilter(const SCENE_SSF& self, const SCENE_SSF& other, SSF_BLOCK& block,
                                                const AFFINE_TRANSFORMATION& second,
                                                const AFFINE_TRANSFORMATION& first, float range_cal,
                                                const COMPLEX<float>* filter, int sign,
                                                const FINISHED_LINES* finished) {
  const int n = range_block_length, h = azimuth_block_length;
  const int sigma = sign >= 0 ? 1 : -1;
  std::vector<float> inverse(static_cast<size_t>(n)), output(static_cast<size_t>(n));
  std::vector<COMPLEX<float> > centre(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float w = range_spectral_window[static_cast<size_t>(k)];
    inverse[static_cast<size_t>(k)] = w > 0.05f ? 1.0f / w : 0.0f;
  }
  SSF_WINDOWS::CircularShift(inverse.data(), n, n / 2);
  BuildRangeFilter(self, other, second, first, centre.data(), range_cal, nint(block.first_sample + n / 2.0),
                   nint(block.first_line + h / 2.0), sigma);
  SSF_WINDOWS::CircularShift(centre.data(), n, -(n / 2));
  float m = 1.0f;
  for (int k = 0; k < n; ++k) {
    const float v = range_spectral_window[static_cast<size_t>(k)] * centre[static_cast<size_t>(k)].re;
    output[static_cast<size_t>(k)] = v;
    if (v > 0.05f && v < m) m = v;
  }
  for (int k = 0; k < n; ++k)
    if (!(output[static_cast<size_t>(k)] > m) && range_spectral_window[static_cast<size_t>(k)] > 0.05f)
      output[static_cast<size_t>(k)] = m;
  SSF_WINDOWS::CircularShift(output.data(), n, n / 2);

  MT_ARG_RangeAdaptiveFilter prototype;
  prototype.scene = &self;
  prototype.block = &block;
  prototype.transformation = &second;
  prototype.filter = filter;
  prototype.output_window = output.data();
  prototype.inverse_window = inverse.data();
  prototype.sign = sigma;
  prototype.object = this;
  std::atomic<unsigned int> next{0};
  prototype.next = &next;
  prototype.total = static_cast<unsigned int>(h);
  prototype.finished = finished;
  RunWorkers(RangeAdaptiveFilterWorker, static_cast<unsigned int>(h), prototype);
  return true;
}

// ---- block driver

namespace {

// The bank's size and its shift at the block's central position (xc, yc),
// the index read at at (or at its last entry).
void LogBank(const FILTER_BANK& bank, const ARRAY<int>& index, int xc, int yc, int at) {
  global_log << INFO << "\t\t   * " << bank.GetSize() << " filters will be used.\n";
  global_log << INFO << "\t\t   * The shift at the central position (" << xc << ", " << yc << ") is "
             << (at <= index.GetLast() ? index[at] : index[index.GetLast()]) << "\n";
}

// A bank filter's workers over count columns (azimuth) or lines (range).
template <class ARG>
void RunBankFilter(void (*worker)(ARG*), SSF_BLOCK& block, const FILTER_BANK& bank, const ARRAY<int>& index,
                   int count, const FINISHED_LINES* finished = nullptr) {
  ARG prototype;
  prototype.block = &block;
  prototype.bank = &bank;
  prototype.index = &index;
  prototype.finished = finished;
  std::atomic<unsigned int> next{0};
  prototype.next = &next;
  prototype.total = static_cast<unsigned int>(count);
  RunWorkers(worker, static_cast<unsigned int>(count), prototype);
}

}  // namespace

bool SPECTRAL_SHIFT_FILTER::FilterBlocks(BLOCK_MGR_BASE<COMPLEX<float> >& manager, const SCENE_SSF& self,
                                         const SCENE_SSF& other, const AFFINE_TRANSFORMATION& first,
                                         const AFFINE_TRANSFORMATION& second, float range_cal, float azimuth_cal,
                                         int sign, int& code, int range_offset, int azimuth_offset,
                                         XML_OUTPUT::SCENE& record) {
  const int n = range_block_length, h = azimuth_block_length;
  std::vector<COMPLEX<float> > range_filter(static_cast<size_t>(adaptive_range ? 2 * n : n));
  const int rcount = manager.GetNumberBlockCol();
  const int acount = manager.GetNumberBlockRow();
  global_log << INFO << "NUMBER OF BLOCKS    - range   " << rcount << "\n";
  global_log << INFO << "                    - azimuth " << acount << "\n";
  global_log << INFO << "\n";

  // The plans of the block's transforms, made before any worker needs one:
  // a plan measured by a worker holds the others at the plan lock.
  {
    std::vector<std::unique_ptr<FFT_PLAN> > plans;
    if (azimuth_filtering)
      for (int d = 0; d < 2; ++d) plans.emplace_back(new FFT_PLAN(d, h));
    if (range_filtering)
      for (int d = 0; d < 2; ++d) {
        plans.emplace_back(new FFT_PLAN(d, n));
        if (adaptive_range) plans.emplace_back(new FFT_PLAN(d, 2 * n));
      }
  }

  ARRAY<XML_OUTPUT::AZIMUTH_BLOCK> rows(RANGE<int>(1, acount));
  // The slave's blocks reuse the master's pages: a new block of a scene's
  // width is first touched by every worker at once.
  SSF_BLOCK& block = work_block;
  for (int i = 0; i < acount; ++i) {
    if (i + 1 > rows.GetLast()) throw "raw data statistics - array bound violation";
    ARRAY<XML_OUTPUT::RANGE_BLOCK> columns(RANGE<int>(1, rcount));
    int first_line = 0;
    for (int j = 0; j < rcount; ++j) {
      if (j + 1 > columns.GetLast()) throw "raw data statistics - array bound violation";
      global_log << INFO << "BLOCK (range: " << j << ",  azimuth:" << i << ")\n";
      // GetBlock sizes the block once and writes each of its samples.
      global_log << INFO << "\tGet block : Start\n";
      manager.GetBlock(i, j, block);
      global_log << INFO << "\tGet block : End  \n";
      const int p = range_offset + manager.GetBlockFirstCol(i, j);
      first_line = azimuth_offset + manager.GetBlockFirstRow(i, j);
      block.first_sample = p;
      block.first_line = first_line;
      block.last_sample = p + n - 1;
      block.last_line = first_line + h - 1;
      XML_OUTPUT::AZIMUTH_FILTERING azimuth_stats;
      XML_OUTPUT::RANGE_FILTERING range_stats;
      const int xc = nint(p + n / 2.0), yc = nint(first_line + h / 2.0);

      if (azimuth_filtering) {
        global_log << INFO << "\tAzimuth Filtering: Start\n";
        FILTER_BANK bank;
        ARRAY<int> index;
        // The filter's workers centre (or deramp) each column as they
        // gather it and move it back as they scatter it: the bank depends on
        // the block's position only.
        if (spotlight_mode) {
          global_log << INFO << "\t\tB.1 Deramp spectrum\n";
          LogChirpColumn(block, self, n);
          global_log << INFO << "\t\tB.2 Setup filter\n";
        } else {
          global_log << INFO << "\t\tB.1 Center Spectrum\n";
          global_log << INFO << "\t\tB.2 Filter bank setup\n";
        }
        SetupAzimuthFilterBank(self, other, first, second, bank, azimuth_cal, block, azimuth_stats, index, sign);
        LogBank(bank, index, xc, yc, xc);
        global_log << INFO << (spotlight_mode ? "\t\tB.3 Filter\n" : "\t\tB.3 Filter with bank\n");
        MT_ARG_AzimuthFilter prototype;
        prototype.block = &block;
        prototype.bank = &bank;
        prototype.index = &index;
        prototype.scene = &self;
        prototype.chirp = spotlight_mode;
        std::atomic<unsigned int> next{0};
        prototype.next = &next;
        prototype.total = static_cast<unsigned int>(n);
        RunWorkers(AzimuthFilterWorker, static_cast<unsigned int>(n), prototype);
        if (spotlight_mode) {
          global_log << INFO << "\t\tB.4 Ramp spectrum\n";
          LogChirpColumn(block, self, n);
        } else {
          global_log << INFO << "\t\tB.4 Recenter spectrum\n";
        }
        global_log << INFO << "\tAzimuth Filtering: End\n";
      }

      if (range_filtering) {
        // The last step: each chunk of lines it leaves is final, and goes
        // to the output's writer while the others are filtered.
        const FINISHED_LINES finished = [&manager, &block, i, j](unsigned int first, unsigned int count) {
          manager.PutFinalLines(i, j, block, static_cast<int>(first), static_cast<int>(count));
        };
        global_log << INFO << "\tRange Filtering: Start\n";
        if (adaptive_range) {
          global_log << INFO << "\t\tC.1. Filter setup \n";
          SetupAdaptiveRangeFilter(self, range_filter.data());
          global_log << INFO << "\t\tC.2. Range filtering \n";
          RangeAdaptiveFilter(self, other, block, second, first, range_cal, range_filter.data(), sign, &finished);
        } else {
          FILTER_BANK bank;
          ARRAY<int> index;
          global_log << INFO << "\t\tC.1.Setup filter bank for standard range\n";
          SetupRangeFilterBank(self, other, second, first, bank, range_cal, block, sign, range_stats, index);
          LogBank(bank, index, xc, yc, yc);
          global_log << INFO << "\t\tC.2. Filter\n";
          RunBankFilter(RangeFilterWorker, block, bank, index, h, &finished);
        }
        global_log << INFO << "\tRange Filtering: End \n";
      }

      global_log << INFO << "\tPut block : Start\n";
      manager.PutBlock(i, j, block);
      global_log << INFO << "\tPut block : End\n";
      global_log << INFO << "\n";

      XML_OUTPUT::RANGE_BLOCK& r = columns[j + 1];
      r.annotationRangeSample = static_cast<std::uint32_t>(xc);
      r.annotationRangeTime = xc / self.range_sampling_frequency + self.first_range_time;
      r.startRangeSample = static_cast<std::uint32_t>(p);
      r.endRangeSample = static_cast<std::uint32_t>(p + n - 1);
      r.num = j + 1;
      r.azimuthFiltering = azimuth_stats;
      r.rangeFiltering = range_stats;
      r.hasRangeFiltering = range_filtering;
      r.hasAzimuthFiltering = azimuth_filtering;
    }
    XML_OUTPUT::AZIMUTH_BLOCK& a = rows[i + 1];
    a.num = i + 1;
    const int m = nint(first_line + h / 2.0);
    a.annotationAzimuthSample = static_cast<std::uint32_t>(m);
    a.annotationAzimuthTime = m / self.azimuth_sampling_frequency + self.first_azimuth_time;
    a.startAzimuthSample = static_cast<std::uint32_t>(first_line);
    a.endAzimuthSample = static_cast<std::uint32_t>(first_line + h - 1);
    a.rangeBlockList.count = rcount;
    a.rangeBlockList.block = columns;
  }
  record.azimuthBlockList.count = acount;
  record.azimuthBlockList.block = rows;
  code = 0;
  return true;
}

// ---- spectral window estimation

void SPECTRAL_SHIFT_FILTER::EstimateWindow(std::vector<float>& window, const SSF_BLOCK& block, bool azimuth,
                                           double bandwidth, double sampling_frequency, const char* name) {
  const int len = azimuth ? azimuth_block_length : range_block_length;
  const int count = azimuth ? range_block_length : azimuth_block_length;
  std::vector<float> spectrum(static_cast<size_t>(len), 0.0f);
  {
    FFT_PLAN forward(0, len);
    const float scale = static_cast<float>(len);
    for (int c = 0; c < count; ++c) {
      for (int k = 0; k < len; ++k) forward.in[k] = azimuth ? block.row[k][c] : block.row[c][k];
      forward.Execute();
      for (int k = 0; k < len; ++k)
        spectrum[static_cast<size_t>(k)] += std::hypot(forward.out[k].re, forward.out[k].im) / scale;
    }
  }
  SSF_WINDOWS::CircularShift(spectrum.data(), len, len / 2);
  const int width = nint(0.1 * bandwidth / sampling_frequency * len);
  int g = -1, e = -1;
  for (int i = 0; i < len && g < 0; ++i)
    if (window[static_cast<size_t>(i)] > 0.0f) g = i;
  if (g >= 0)
    for (int i = g; i < len && e < 0; ++i)
      if (window[static_cast<size_t>(i)] < 0.05f) e = i;
  if (g < 0) {
    // No band to smooth in: the generated window stays.
    global_log << WARNING << "\t\t\t" << name
               << " spectral window: no positive window value, the generated window is kept\n";
    return;
  }
  std::vector<float> smoothed(window);
  const int l = e >= 0 ? e - g + 1 : -1;
  if (l > 0) MovingAverage(spectrum.data() + g, width, l, smoothed.data() + g);
  global_log << INFO << "\t\t\t" << name << " smoothing width :" << width << "\n";
  float largest = -1.0f;
  for (float v : smoothed) largest = std::max(largest, v);
  if (!(largest > 0.0f)) {
    // A zero block gives a zero spectrum: dividing by it would be 0/0.
    global_log << WARNING << "\t\t\t" << name
               << " spectral window: the estimated spectrum is not positive, the generated window is kept\n";
    return;
  }
  for (float& v : smoothed) v /= largest;
  window.swap(smoothed);
}

void SPECTRAL_SHIFT_FILTER::InitializeSpectralWindows(BLOCK_MGR_BASE<COMPLEX<float> >& manager,
                                                      const SCENE_SSF& self, int range_offset, int azimuth_offset) {
  global_log << INFO << "Initialize spectral windows : Start\n";
  const int column = static_cast<int>(std::floor(static_cast<float>(manager.GetNumberBlockCol()) * 0.5f));
  const int row = static_cast<int>(std::floor(static_cast<float>(manager.GetNumberBlockRow()) * 0.5f));
  const int n = range_block_length, h = azimuth_block_length;
  // The block of the filtering: GetBlock writes each of its samples.
  SSF_BLOCK& block = work_block;
  bool read = false;
  auto read_block = [&]() {
    manager.GetBlock(row, column, block);
    block.first_sample = range_offset + manager.GetBlockFirstCol(row, column);
    block.first_line = azimuth_offset + manager.GetBlockFirstRow(row, column);
    block.last_sample = block.first_sample + n - 1;
    block.last_line = block.first_line + h - 1;
    read = true;
  };

  azimuth_spectral_window.assign(static_cast<size_t>(h), 0.0f);
  const int azimuth_type = self.CreateInputAzimuthWindow(azimuth_spectral_window.data(), h, 1);
  if (azimuth_filtering && azimuth_type == SSF_WINDOWS::FLAT_ESTIMATE) {
    global_log << INFO << "\t\t\tEstimate Azimuth Spectral Window : Start\n";
    read_block();
    if (spotlight_mode)
      ChirpSpectrum(block, self, 1.0f);
    else
      CenterSpectrum(block, self, 1.0f);
    EstimateWindow(azimuth_spectral_window, block, true, self.azimuth_bandwidth, self.azimuth_sampling_frequency,
                   "Azimuth");
    global_log << INFO << "\t\t\tEstimate Azimuth Spectral Window : End\n";
  }

  range_spectral_window.assign(static_cast<size_t>(n), 0.0f);
  const int range_type = self.CreateInputRangeWindow(range_spectral_window.data(), n, 1);
  if (range_filtering && range_type == SSF_WINDOWS::FLAT_ESTIMATE) {
    global_log << INFO << "\t\t\tEstimate Range Spectral Window : Start\n";
    if (!read) read_block();
    EstimateWindow(range_spectral_window, block, false, self.range_bandwidth, self.range_sampling_frequency,
                   "Range");
    global_log << INFO << "\t\t\tEstimate Range Spectral Window : End\n";
  }
  global_log << INFO << "Initialize spectral windows : End\n";
  global_log << INFO << "\n";
}
