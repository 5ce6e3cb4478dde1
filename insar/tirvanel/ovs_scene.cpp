#include "insar/tirvanel/ovs_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"

namespace tirvanel {

namespace {

const double kTwoPi = 6.283185307179586;

// The rotation of a ramp sample is (float) cos(x), (float) sin(x) of the
// C library's double functions. Taken from a polynomial instead, about six
// times as fast, and the library called only where the polynomial's value
// lies within kDoubt of a point halfway between two floats: the library's
// double is within one unit in the last place of the true value (2.2e-16
// at most below 1), the polynomial within 4e-16 (measured: 2.1e-16 against
// long double over 2e7 arguments up to 1e6), so outside such a point both
// round to the same float, and the samples are the same bits as with the
// library alone. About one sample in ten million takes the library.
const double kDoubt = 4e-15;
// Arguments beyond it take the library: up to here the quadrant count has
// at most 20 bits, and its product with the first part of pi/2 (33 bits)
// is exact.
const double kLargest = 1e6;

// Cosine and sine of n arguments into co and sn, the library's where the
// polynomial cannot tell the float. Reduced by pi/2 in three parts (each
// product exact), then the sine and cosine series of the reduced argument
// (|r| <= pi/4) with the coefficients of the classic minimax kernels.
template <int>
inline void SinCosBody(const double* x, int n, float* co, float* sn, std::uint64_t* doubt) {
  const double two_over_pi = 6.36619772367581382433e-01;
  const double pio2_1 = 1.57079632673412561417e+00, pio2_2 = 6.07710050630396597660e-11,
               pio2_3 = 2.02226624871116645580e-21;
  const double shifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  const double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03, S3 = -1.98412698298579493134e-04,
               S4 = 2.75573137070700676789e-06, S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
               C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  // By bits and masks alone, without branches or comparisons of floats
  // (which the compiler would not turn into vector selects).
  std::uint64_t largest;
  std::memcpy(&largest, &kLargest, sizeof largest);
  std::uint64_t any = 0;
  for (int k = 0; k < n; ++k) {
    std::uint64_t v_bits;
    std::memcpy(&v_bits, &x[k], sizeof v_bits);
    // |x| <= kLargest, NaN not: 0 or all ones.
    const std::uint64_t inside = 0u - static_cast<std::uint64_t>((v_bits & 0x7fffffffffffffffu) <= largest);
    const std::uint64_t a_bits = v_bits & inside;
    double a;
    std::memcpy(&a, &a_bits, sizeof a);
    const double shifted = a * two_over_pi + shifter;
    std::uint64_t quadrant;
    std::memcpy(&quadrant, &shifted, sizeof quadrant);
    const double q = shifted - shifter;
    const double r = ((a - q * pio2_1) - q * pio2_2) - q * pio2_3;
    const double z = r * r;
    const double s = r + r * z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const double c = 1.0 - 0.5 * z + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    // Quadrant k: sin is s, c, -s, -c and cos c, -s, -c, s.
    const std::uint64_t odd = quadrant & 1u, half = (quadrant >> 1) & 1u;
    const std::uint64_t swap = 0u - odd;
    std::uint64_t s_bits, c_bits;
    std::memcpy(&s_bits, &s, sizeof s_bits);
    std::memcpy(&c_bits, &c, sizeof c_bits);
    const std::uint64_t sin_bits = ((c_bits & swap) | (s_bits & ~swap)) ^ (half << 63);
    const std::uint64_t cos_bits = ((s_bits & swap) | (c_bits & ~swap)) ^ ((odd ^ half) << 63);
    double sin_v, cos_v;
    std::memcpy(&sin_v, &sin_bits, sizeof sin_v);
    std::memcpy(&cos_v, &cos_bits, sizeof cos_v);
    const float fc = static_cast<float>(cos_v), fs = static_cast<float>(sin_v);
    const float c_lo = static_cast<float>(cos_v - kDoubt), c_hi = static_cast<float>(cos_v + kDoubt);
    const float s_lo = static_cast<float>(sin_v - kDoubt), s_hi = static_cast<float>(sin_v + kDoubt);
    std::uint32_t b_c_lo, b_c_hi, b_s_lo, b_s_hi;
    std::memcpy(&b_c_lo, &c_lo, 4);
    std::memcpy(&b_c_hi, &c_hi, 4);
    std::memcpy(&b_s_lo, &s_lo, 4);
    std::memcpy(&b_s_hi, &s_hi, 4);
    co[k] = fc;
    sn[k] = fs;
    const std::uint64_t differ = static_cast<std::uint64_t>((b_c_lo ^ b_c_hi) | (b_s_lo ^ b_s_hi));
    doubt[k] = differ | (~inside & 1u);
    any |= doubt[k];
  }
  if (any)
    for (int k = 0; k < n; ++k)
      if (doubt[k]) {
        co[k] = static_cast<float>(std::cos(x[k]));
        sn[k] = static_cast<float>(std::sin(x[k]));
      }
}

void SinCosPlain(const double* x, int n, float* co, float* sn, std::uint64_t* doubt) {
  SinCosBody<0>(x, n, co, sn, doubt);
}

__attribute__((target("avx2,fma"))) void SinCosAvx2(const double* x, int n, float* co, float* sn,
                                                    std::uint64_t* doubt) {
  SinCosBody<1>(x, n, co, sn, doubt);
}

typedef void (*SIN_COS)(const double*, int, float*, float*, std::uint64_t*);

SIN_COS PickSinCos() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? SinCosAvx2 : SinCosPlain;
}

const int kRun = 512;

struct MT_ARG_SPECTRAL_DISPLACEMENT : THREAD_ARGUMENT {
  COMPLEX<float>** rows = nullptr;
  int n_rows = 0;
  int n_cols = 0;
  int range_offset = 0;
  int azimuth_offset = 0;
  int direction = 0;
  bool quadratic = false;
  const OVS_SCENE* scene = nullptr;
  double* end_phase = nullptr;  // n_cols entries, shared; each worker writes its columns
  int row_first = 0, row_end = 0;  // the rows turned; the ramp is the whole block's
  bool quiet = false;              // without the log lines
  double *mean_out = nullptr, *rate_out = nullptr;  // n_cols entries each: the column terms kept
};

// Row t / P of a ramp: count samples of line turned by their columns' terms
// (mean, rate); the phases into end_phase where it is given. A run at a
// time: the phases, their rotations, then the samples turned, each in a
// loop of its own that the compiler keeps in vector registers.
void TurnLine(const double* mean, const double* rate, unsigned int count, double t, double sign,
              COMPLEX<float>* line, double* end_phase) {
  static const SIN_COS sin_cos = PickSinCos();
  double phase[kRun], argument[kRun];
  float co[kRun], sn[kRun];
  std::uint64_t doubt[kRun];
  for (unsigned int c0 = 0; c0 < count; c0 += kRun) {
    const int n = static_cast<int>(std::min<unsigned int>(kRun, count - c0));
    for (int c = 0; c < n; ++c) {
      phase[c] = kTwoPi * mean[c0 + c] * t + 0.5 * rate[c0 + c] * t * t;
      argument[c] = sign * phase[c];
    }
    sin_cos(argument, n, co, sn, doubt);
    COMPLEX<float>* v = line + c0;
    for (int c = 0; c < n; ++c) {
      const float re = v[c].re, im = v[c].im;
      v[c].re = re * co[c] - im * sn[c];
      v[c].im = re * sn[c] + im * co[c];
    }
    if (end_phase != nullptr)
      for (int c = 0; c < n; ++c) end_phase[c0 + c] = phase[c];
  }
}

void DisplacementWorker(MT_ARG_SPECTRAL_DISPLACEMENT* arg) {
  const unsigned int first = arg->range.first, count = arg->range.size;
  if (!arg->quiet)
    global_log.Message(TRACE, "   - Thread %d, start = %u, end = %u", arg->thread_number, first, first + count - 1);
  const FDC& fdc = arg->scene->fdc;
  const int N = arg->n_rows;
  const double P = fdc.prf;
  const double t0 = fdc.LineTime(arg->azimuth_offset), t1 = fdc.LineTime(static_cast<double>(arg->azimuth_offset) + N);
  const double sign = arg->direction;
  // The ramps of the worker's columns first, then the block line by line:
  // each line's columns lie side by side, where one column at a time would
  // take a cache line per sample.
  std::vector<double> mean(count), rate(count);
  for (unsigned int j = first; j < first + count; ++j) {
    const int r = arg->range_offset + static_cast<int>(j);
    const double tr = fdc.SampleTime(r);
    const double f0 = fdc.GetDopplerCentroid(t0, tr), f1 = fdc.GetDopplerCentroid(t1, tr);
    const bool logged = !arg->quiet && (r == -500 || r % 1000 == 0);
    double k = 0, fm = f0;
    if (arg->quadratic) {
      if (logged)
        global_log.Message(DEBUG, "    CreateQuadraticPhase : fdz (r=%5i, az=%5i--%5i) = %f -- %f Hz ", r,
                           arg->azimuth_offset, arg->azimuth_offset + N, f0, f1);
      k = kTwoPi * (f1 - f0) * P / N;
    } else {
      fm = (f0 + f1) / 2.0;
      if (logged)
        global_log.Message(DEBUG, "    CreateLinearPhase : fdz (r=%5i, az=%5i--%5i) = (%f + %f) / 2.0 = %f Hz ", r,
                           arg->azimuth_offset, arg->azimuth_offset + N, f0, f1, fm);
    }
    mean[j - first] = fm;
    rate[j - first] = k;
  }
  if (arg->mean_out != nullptr) {
    std::copy(mean.begin(), mean.end(), arg->mean_out + first);
    std::copy(rate.begin(), rate.end(), arg->rate_out + first);
  }
  for (int i = arg->row_first; i < arg->row_end; ++i)
    TurnLine(mean.data(), rate.data(), count, i / P, sign, arg->rows[i] + first,
             i == N - 1 ? arg->end_phase + first : nullptr);
  if (arg->row_end < N && !arg->quiet) {
    // The last line's phases, for the log, though that line is not turned.
    const double t = (N - 1) / P;
    for (unsigned int c = 0; c < count; ++c) arg->end_phase[first + c] = kTwoPi * mean[c] * t + 0.5 * rate[c] * t * t;
  }
}

}  // namespace

void RampRotations(const double* x, int n, float* co, float* sn, bool plain) {
  static const SIN_COS picked = PickSinCos();
  const SIN_COS sin_cos = plain ? SinCosPlain : picked;
  std::uint64_t doubt[kRun];
  for (int k = 0; k < n; k += kRun) sin_cos(x + k, std::min(kRun, n - k), co + k, sn + k, doubt);
}

bool OVS_SCENE::QuadraticRamp() const {
  return imaging_mode.isSpotLight() || imaging_mode.isScanSAR() || imaging_mode == QMA::ImageMode::TS;
}

void OVS_SCENE::ReadFromParameterPool(const char* path) {
  {
    PARAMETER_POOL pool(path);
    pool.Read_INT_32("n_lines", n_lines);
    pool.Read_INT_32("n_samples", n_samples);
    pool.Read_FLT_15("range_bandwidth", range_bandwidth);
    pool.Read_FLT_15("az_bandwidth", az_bandwidth);
  }
  for (const auto& size : {std::make_pair("n_lines", n_lines), std::make_pair("n_samples", n_samples)})
    if (size.second < 1) {
      global_log.Message(ALARM, "%s = %d in %s: an image has at least one line and one sample", size.first,
                         size.second, path);
      throw ERROR_PARAMETER();
    }
  fdc.ReadFromParameterPool(path, FDC::WITH_START_TIMES);
  oversampling = fdc.oversampling;
  prf = fdc.prf;
  range_sampling_frequency = fdc.range_sampling_frequency;
  {
    PARAMETER_POOL pool(path);
    pool.Read_STR("imaging_mode", imaging_mode_text);
  }
  imaging_mode.SetByName(imaging_mode_text);
  const double top = fdc.LineTime(0), bottom = fdc.LineTime(n_lines - 1);
  const double left = fdc.SampleTime(0), right = fdc.SampleTime(n_samples - 1);
  global_log.Message(DEBUG, "  - upper left fdc(%d,%d)=%f", 0, 0, fdc.GetDopplerCentroid(top, left));
  global_log.Message(DEBUG, "  - upper right fdc(%d,%d)=%f", n_samples - 1, 0, fdc.GetDopplerCentroid(top, right));
  global_log.Message(DEBUG, "  - lower left fdc(%d,%d)=%f", 0, n_lines - 1, fdc.GetDopplerCentroid(bottom, left));
  global_log.Message(DEBUG, "  - lower right fdc(%d,%d)=%f", n_samples - 1, n_lines - 1,
                     fdc.GetDopplerCentroid(bottom, right));
}

void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction) {
  SpectralDisplacement(scene, rows, n_rows, n_cols, range_offset, azimuth_offset, direction, 0, n_rows);
}

namespace {

void RunDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                     int azimuth_offset, int direction, int row_first, int row_end, bool quiet, double* end_phase,
                     double* mean_out = nullptr, double* rate_out = nullptr) {
  MT_ARG_SPECTRAL_DISPLACEMENT prototype;
  prototype.rows = rows;
  prototype.n_rows = n_rows;
  prototype.n_cols = n_cols;
  prototype.range_offset = range_offset;
  prototype.azimuth_offset = azimuth_offset;
  prototype.direction = direction;
  prototype.quadratic = scene.QuadraticRamp();
  prototype.scene = &scene;
  prototype.end_phase = end_phase;
  prototype.row_first = std::max(row_first, 0);
  prototype.row_end = std::min(row_end, n_rows);
  prototype.quiet = quiet;
  prototype.mean_out = mean_out;
  prototype.rate_out = rate_out;
  THREADS<MT_ARG_SPECTRAL_DISPLACEMENT> pool(DisplacementWorker, URANGE<unsigned int>(0, n_cols), prototype);
  pool.Run();
}

}  // namespace

void RAMP_ROWS::Make(const OVS_SCENE& scene, int n_rows, int n_cols, int range_offset, int azimuth_offset,
                     int direction) {
  n_cols_ = std::max(n_cols, 0);
  prf_ = scene.fdc.prf;
  sign_ = direction;
  mean_.assign(static_cast<std::size_t>(n_cols_), 0.0);
  rate_.assign(static_cast<std::size_t>(n_cols_), 0.0);
  if (n_rows < 1 || n_cols < 1) return;
  std::vector<double> end_phase(static_cast<std::size_t>(n_cols), 0.0);
  RunDisplacement(scene, nullptr, n_rows, n_cols, range_offset, azimuth_offset, direction, 0, 0, true,
                  end_phase.data(), mean_.data(), rate_.data());
}

void RAMP_ROWS::Turn(COMPLEX<float>* row, int i) const {
  TurnLine(mean_.data(), rate_.data(), static_cast<unsigned int>(n_cols_), i / prf_, sign_, row, nullptr);
}

void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction, int row_first, int row_end) {
  const bool quadratic = scene.QuadraticRamp();
  global_log.Message(DEBUG, "  - Spectral displacement: offset range = %5i, offset azimuth = %5i", range_offset,
                     azimuth_offset);
  global_log.Message(DEBUG, "                           size   range = %5i, size   azimuth = %5i", n_cols, n_rows);
  global_log.Message(DEBUG, "                           phase compensation : %s", quadratic ? "quadratic" : "linear");
  if (n_rows < 1 || n_cols < 1) return;
  std::vector<double> end_phase(static_cast<std::size_t>(n_cols), 0.0);
  RunDisplacement(scene, rows, n_rows, n_cols, range_offset, azimuth_offset, direction, row_first, row_end, false,
                  end_phase.data());
  double low = 0, high = 0;
  int low_at = 0, high_at = 0;
  const double rsf = scene.range_sampling_frequency;
  for (int k = 1; k < n_cols; ++k) {
    const double shift = (end_phase[k] - end_phase[k - 1]) * rsf / kTwoPi;
    if (k == 1 || shift < low) {
      low = shift;
      low_at = k;
    }
    if (k == 1 || shift > high) {
      high = shift;
      high_at = k;
    }
  }
  const double margin = (rsf - scene.range_bandwidth) * 0.5;
  global_log.Message(DEBUG, "    Phase at first = %e, Phase at last = %e ", end_phase[0], end_phase[n_cols - 1]);
  global_log.Message(DEBUG, "    Range Spectral Displacement (at end of block)");
  global_log.Message(DEBUG, "     a. minimum shift : %f MHz ( at range=%5d) ", low / 1e6, low_at);
  global_log.Message(DEBUG, "                        %f percent of marging", margin != 0 ? low / margin * 100 : 0.0);
  global_log.Message(DEBUG, "     b. maximum shift : %f MHz ( at range=%5d) ", high / 1e6, high_at);
  global_log.Message(DEBUG, "                        %f percent of marging", margin != 0 ? high / margin * 100 : 0.0);
}

}  // namespace tirvanel
