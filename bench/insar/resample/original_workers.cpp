/*
 * Resamples the slave lines of one worker's range onto the output grid with a separable L x L
 * kernel. Each output pixel is mapped to a slave position, whose fractions pick one of M weight
 * tables per axis. Each tap row is then summed along range, turned by its Doppler phase and added
 * up along azimuth. The sums are kept in double and become 16-bit only in Encode.
 */
#include "original_workers.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/types/errors.h"

namespace {

const double kPi = 3.141592653589793;

typedef double PAIR __attribute__((vector_size(16)));

// Two pixels' four parts sign-extended and converted two at a time.
void Two(const short* p, PAIR& first, PAIR& second) {
  // Pairing each short with itself and shifting right by 16 arithmetically keeps the sign: -3
  // becomes FFFDFFFD, then FFFFFFFD.
  __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  x = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
  first = reinterpret_cast<PAIR>(_mm_cvtepi32_pd(x));
  second = reinterpret_cast<PAIR>(_mm_cvtepi32_pd(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2))));
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3; larger values are clamped before the cast,
// which could not hold them.
short Encode(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<short>(value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5));
}

}  // namespace

void original_resample_thread(RESAMPLE_THR_ARG* arg) {
  // Only the slave is tested; the output is cast alike, so the caller must allocate it as
  // COMPLEX_INT_16.
  if (arg->slave->GetPixelType() != MEM_MGR::COMPLEX_INT_16) throw ERROR_DATA();
  COMPLEX<short>** in = reinterpret_cast<COMPLEX<short>**>(arg->slave->GetRows());
  COMPLEX<short>** out = reinterpret_cast<COMPLEX<short>**>(arg->output->GetRows());
  const RESAMPLE_KERNEL& kernel = *arg->kernel;
  const FDC& fdc = *arg->fdc;
  const int L = kernel.length, M = kernel.raster, h = L / 2, e = h - 1;
  const int W = arg->slave_width, H = arg->slave_height, N = arg->output_width;
  const bool rate_term = !(arg->ps_mode || arg->imaging_mode->isStripMap());
  const double line_rate = fdc.prf * fdc.oversampling, half_span = 100.0 / line_rate;
  unsigned char** mask_in = arg->mask_in ? reinterpret_cast<unsigned char**>(arg->mask_in->GetRows()) : nullptr;
  unsigned char** mask_out = arg->mask_out ? reinterpret_cast<unsigned char**>(arg->mask_out->GetRows()) : nullptr;
  std::vector<PAIR> weights(static_cast<size_t>(L) * M);
  for (int t = 0; t < M; ++t)
    for (int j = 0; j < L; ++j) {
      const double w = kernel.Table(t)[j];
      // The weight fills both lanes, so one multiplication scales real and imaginary part.
      weights[static_cast<size_t>(L) * t + j] = PAIR{w, w};
    }

  for (unsigned int line = 0; line < arg->range.size; ++line) {
    const unsigned int i = arg->range.first + line;
    for (int k = 0; k < N; ++k) {
      double xs, ys;
      // A skipped pixel leaves output and mask as the caller set them.
      if (!arg->mapping->Map(k, i, xs, ys) || !std::isfinite(xs) || !std::isfinite(ys)) continue;
      if (!(xs > h && xs < W - h && ys > h && ys < H - h)) continue;
      int ix = static_cast<int>(xs), iy = static_cast<int>(ys);
      double fy = ys - iy;
      int r = static_cast<int>((xs - ix) * M + 0.5), s = static_cast<int>(fy * M + 0.5);
      // A fraction that rounds up to M is table 0 of the next pixel. fy then turns negative, 0.99
      // to -0.01, to stay relative to iy.
      if (r == M) {
        r = 0;
        ++ix;
      }
      if (s == M) {
        s = 0;
        ++iy;
        fy -= 1;
      }
      const int column = ix - e, row = iy - e;
      // The carry can push the window over the edge: with L = 6, M = 16, W = 1024, xs = 1020.99
      // gives ix = 1021, column = 1019, and 1025 > 1024.
      if (static_cast<long>(column) + L > W || static_cast<long>(row) + L > H) continue;

      const double t_az = fdc.LineTime(iy), t_rg = fdc.SampleTime(ix);
      const double a = 2 * kPi * fdc.GetDopplerCentroid(t_az, t_rg) / line_rate;
      double b = 0;
      if (rate_term)
        b = kPi * (fdc.GetDopplerCentroid(t_az + half_span, t_rg) - fdc.GetDopplerCentroid(t_az - half_span, t_rg)) /
            (2 * half_span) / (line_rate * line_rate);
      const PAIR* wr = weights.data() + static_cast<size_t>(L) * r;
      const double* ws = kernel.Table(s);
      const bool turned = a != 0 || b != 0;
      double z_re = 1, z_im = 0, step_re = 1, step_im = 0, turn_re = 1, turn_im = 0;
      if (turned) {
        const double d0 = -e;
        // Row offset d has phase a(fy - d) + b(fy² - d²). Its difference to the next row is -(a +
        // b(2d + 1)), which itself changes by -2b, so three sine and cosine pairs serve all rows.
        const double phi0 = a * (fy - d0) + b * (fy * fy - d0 * d0);
        const double step = -(a + b * (2 * d0 + 1)), turn = -2 * b;
        z_re = std::cos(phi0);
        z_im = std::sin(phi0);
        step_re = std::cos(step);
        step_im = std::sin(step);
        turn_re = std::cos(turn);
        turn_im = std::sin(turn);
      }
      unsigned char mask = 1;
      double acc_re = 0, acc_im = 0;
      for (int m = 0; m < L; ++m) {
        const short* taps = reinterpret_cast<const short*>(in[row + m] + column);
        PAIR even = {0, 0}, odd = {0, 0};
        int j = 0;
        for (; j + 1 < L; j += 2) {
          PAIR first, second;
          Two(taps + 2 * j, first, second);
          even += wr[j] * first;
          odd += wr[j + 1] * second;
        }
        // An odd L leaves one tap, read singly because Two would read a pixel past the window.
        if (j < L) even += wr[j] * PAIR{static_cast<double>(taps[2 * j]), static_cast<double>(taps[2 * j + 1])};
        const PAIR v = (even + odd) * ws[m];
        const double v_re = v[0], v_im = v[1];
        // One zero anywhere in the L x L window clears the output's mask.
        if (mask_in && std::memchr(mask_in[row + m] + column, 0, static_cast<size_t>(L)) != nullptr) mask = 0;
        acc_re += v_re * z_re - v_im * z_im;
        acc_im += v_re * z_im + v_im * z_re;
        if (turned) {
          // z advances by the current step before the step is turned; re and s_re hold the new
          // real parts while the old ones are still needed.
          const double re = z_re * step_re - z_im * step_im;
          z_im = z_re * step_im + z_im * step_re;
          z_re = re;
          const double s_re = step_re * turn_re - step_im * turn_im;
          step_im = step_re * turn_im + step_im * turn_re;
          step_re = s_re;
        }
      }
      out[i][k] = COMPLEX<short>(Encode(acc_re), Encode(acc_im));
      if (mask_out) mask_out[i][k] = mask;
    }
  }
}
