#include "insar/resample/resample_thread.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/resample/half_float.h"

namespace {

const double kPi = 3.141592653589793;

// Two doubles in one register: the real and the imaginary part of a sum.
typedef double PAIR __attribute__((vector_size(16)));

struct SHORT_SAMPLES {
  typedef COMPLEX<short> PIXEL;
  typedef short PART;
  PAIR Parts(const PART* p) const { return PAIR{static_cast<double>(p[0]), static_cast<double>(p[1])}; }
  // Two pixels: with SSE2 the four parts sign-extended and converted two
  // at a time.
  void Two(const PART* p, PAIR& first, PAIR& second) const {
#if defined(__SSE2__)
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    x = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
    first = reinterpret_cast<PAIR>(_mm_cvtepi32_pd(x));
    second = reinterpret_cast<PAIR>(_mm_cvtepi32_pd(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2))));
#else
    first = Parts(p);
    second = Parts(p + 2);
#endif
  }
  PIXEL Encode(double re, double im) const { return PIXEL(ShortFromDouble(re), ShortFromDouble(im)); }
};

struct HALF_SAMPLES {
  typedef COMPLEX<std::uint16_t> PIXEL;
  typedef std::uint16_t PART;
  const float* table = HalfSampleTable();
  PAIR Parts(const PART* p) const { return PAIR{table[p[0]], table[p[1]]}; }
  void Two(const PART* p, PAIR& first, PAIR& second) const {
    first = Parts(p);
    second = Parts(p + 2);
  }
  PIXEL Encode(double re, double im) const { return PIXEL(HalfFromDouble(re), HalfFromDouble(im)); }
};

// The Doppler phase of a window: a and b of a (fy - d) + b (fy^2 - d^2).
struct STEERING {
  double a = 0, b = 0;
};

class DOPPLER {
public:
  DOPPLER(const FDC& fdc, bool rate_term)
      : fdc_(fdc), rate_term_(rate_term), line_rate_(fdc.prf * fdc.oversampling), half_span_(100.0 / line_rate_) {}

  // At the integer slave position (column ix, line iy).
  STEERING At(int ix, int iy) const {
    const double t_az = fdc_.LineTime(iy), t_rg = fdc_.SampleTime(ix);
    STEERING s;
    s.a = 2 * kPi * fdc_.GetDopplerCentroid(t_az, t_rg) / line_rate_;
    if (rate_term_) {
      const double rate = kPi *
                          (fdc_.GetDopplerCentroid(t_az + half_span_, t_rg) -
                           fdc_.GetDopplerCentroid(t_az - half_span_, t_rg)) /
                          (2 * half_span_);
      s.b = rate / (line_rate_ * line_rate_);
    }
    return s;
  }

private:
  const FDC& fdc_;
  bool rate_term_;
  double line_rate_;   // lines per second of the slave
  double half_span_;   // the time of 100 lines
};

template <class SAMPLES>
void ResampleLines(RESAMPLE_THR_ARG& arg, typename SAMPLES::PIXEL** in, typename SAMPLES::PIXEL** out) {
  typedef typename SAMPLES::PIXEL PIXEL;
  typedef typename SAMPLES::PART PART;
  static_assert(sizeof(PIXEL) == 2 * sizeof(PART), "a pixel is its two parts");
  const SAMPLES samples;
  const RESAMPLE_KERNEL& kernel = *arg.kernel;
  const int L = kernel.length, M = kernel.raster, h = L / 2, e = h - 1;
  const int W = arg.slave_width, H = arg.slave_height, N = arg.output_width;
  const bool stripmap = arg.imaging_mode->isStripMap();
  const DOPPLER doppler(*arg.fdc, !(arg.ps_mode || stripmap));
  unsigned char** mask_in = arg.mask_in ? reinterpret_cast<unsigned char**>(arg.mask_in->GetRows()) : nullptr;
  unsigned char** mask_out = arg.mask_out ? reinterpret_cast<unsigned char**>(arg.mask_out->GetRows()) : nullptr;
  const unsigned int n = arg.range.size;
  // The range weights of every table, each given twice, for the parts.
  std::vector<PAIR> weights(static_cast<size_t>(L) * M);
  for (int t = 0; t < M; ++t)
    for (int j = 0; j < L; ++j) {
      const double w = kernel.Table(t)[j];
      weights[static_cast<size_t>(L) * t + j] = PAIR{w, w};
    }

  for (unsigned int line = 0; line < n; ++line) {
    const unsigned int i = arg.range.first + line;
    if (arg.thread_number == 0 && n > 10 && i % (n / 10) == 0)
      global_log.Message(INFO, "%d %% done", static_cast<int>(100.0 * i / n));
    PIXEL* out_row = out[i];
    unsigned char* mask_row = mask_out ? mask_out[i] : nullptr;
    for (int k = 0; k < N; ++k) {
      double xs, ys;
      // A position that is no number is never compared: the traps are on.
      if (!arg.mapping->Map(k, i, xs, ys) || !std::isfinite(xs) || !std::isfinite(ys)) continue;
      if (!(xs > h && xs < W - h && ys > h && ys < H - h)) continue;
      int ix = static_cast<int>(xs), iy = static_cast<int>(ys);
      double fx = xs - ix, fy = ys - iy;
      int r = static_cast<int>(fx * M + 0.5), s = static_cast<int>(fy * M + 0.5);
      // The fraction f / M nearest to 1 is 0 at the next sample.
      if (r == M) {
        r = 0;
        ++ix;
        fx -= 1;
      }
      if (s == M) {
        s = 0;
        ++iy;
        fy -= 1;
      }
      const int column = ix - e, row = iy - e;
      if (static_cast<long>(column) + L > W || static_cast<long>(row) + L > H) continue;

      const STEERING steering = doppler.At(ix, iy);
      const PAIR* wr = weights.data() + static_cast<size_t>(L) * r;
      const double* ws = kernel.Table(s);
      unsigned char mask = 1;
      double acc_re = 0, acc_im = 0;
      // e^(i phi) of tap m by recurrence: phi_(m+1) - phi_m = -(a + b (2 d
      // + 1)) changes by -2 b from tap to tap. Sixteen turns lose less than
      // 1e-14 of the phase against a sine and cosine per tap.
      const bool turned = steering.a != 0 || steering.b != 0;
      double z_re = 1, z_im = 0, step_re = 1, step_im = 0, turn_re = 1, turn_im = 0;
      if (turned) {
        const double d0 = -e;
        const double phi0 = steering.a * (fy - d0) + steering.b * (fy * fy - d0 * d0);
        const double step = -(steering.a + steering.b * (2 * d0 + 1)), turn = -2 * steering.b;
        z_re = std::cos(phi0);
        z_im = std::sin(phi0);
        step_re = std::cos(step);
        step_im = std::sin(step);
        turn_re = std::cos(turn);
        turn_im = std::sin(turn);
      }
      for (int m = 0; m < L; ++m) {
        const PART* taps = reinterpret_cast<const PART*>(in[row + m] + column);
        // Both parts at once against the weight given twice, in two sums of
        // alternate taps that can run side by side.
        PAIR even = {0, 0}, odd = {0, 0};
        int j = 0;
        for (; j + 1 < L; j += 2) {
          PAIR first, second;
          samples.Two(taps + 2 * j, first, second);
          even += wr[j] * first;
          odd += wr[j + 1] * second;
        }
        if (j < L) even += wr[j] * samples.Parts(taps + 2 * j);
        const PAIR v = (even + odd) * ws[m];
        const double v_re = v[0], v_im = v[1];
        if (mask_in && std::memchr(mask_in[row + m] + column, 0, static_cast<size_t>(L)) != nullptr) mask = 0;
        acc_re += v_re * z_re - v_im * z_im;
        acc_im += v_re * z_im + v_im * z_re;
        if (turned) {
          const double re = z_re * step_re - z_im * step_im;
          z_im = z_re * step_im + z_im * step_re;
          z_re = re;
          const double s_re = step_re * turn_re - step_im * turn_im;
          step_im = step_re * turn_im + step_im * turn_re;
          step_re = s_re;
        }
      }
      out_row[k] = samples.Encode(acc_re, acc_im);
      if (mask_row) mask_row[k] = mask;
    }
  }
}

}  // namespace

short ShortFromDouble(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<short>(value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5));
}

void RESAMPLE_THR_ARG::Init(MEM_MGR* slave_, MEM_MGR* mask_in_, int slave_width_, int slave_height_,
                            MEM_MGR* output_, MEM_MGR* mask_out_, int output_width_, int output_height_,
                            const MAPPING_BASE* mapping_, const RESAMPLE_KERNEL* kernel_, const FDC* fdc_,
                            const QMA::ImageMode* imaging_mode_, bool ps_mode_) {
  slave = slave_;
  mask_in = mask_in_;
  slave_width = slave_width_;
  slave_height = slave_height_;
  output = output_;
  mask_out = mask_out_;
  output_width = output_width_;
  output_height = output_height_;
  mapping = mapping_;
  kernel = kernel_;
  fdc = fdc_;
  imaging_mode = imaging_mode_;
  ps_mode = ps_mode_;
}

void RESAMPLE_THR_ARG::ResampleComplexShort(COMPLEX<short>** in, COMPLEX<short>** out) {
  ResampleLines<SHORT_SAMPLES>(*this, in, out);
}

void RESAMPLE_THR_ARG::ResampleComplexHalf(COMPLEX<std::uint16_t>** in, COMPLEX<std::uint16_t>** out) {
  ResampleLines<HALF_SAMPLES>(*this, in, out);
}

void resample_thread(RESAMPLE_THR_ARG* arg) {
  global_log.Message(TRACE, "Thread %d, getstart = %d,getend = %d", arg->thread_number,
                     static_cast<int>(arg->range.first), static_cast<int>(arg->range.first + arg->range.size - 1));
  const unsigned int type = arg->slave->GetPixelType();
  if (type != arg->output->GetPixelType()) {
    global_log.Message(ALARM, "ERROR : Both input images must have the same type.");
    throw ERROR_DATA();
  }
  if (arg->kernel->raster < 1) {
    global_log.Message(ALARM, "The kernel has no table: %d sub-pixel positions", arg->kernel->raster);
    throw ERROR_PARAMETER();
  }
  switch (type) {
    case MEM_MGR::COMPLEX_INT_16:
      arg->ResampleComplexShort(reinterpret_cast<COMPLEX<short>**>(arg->slave->GetRows()),
                                reinterpret_cast<COMPLEX<short>**>(arg->output->GetRows()));
      break;
    case MEM_MGR::COMPLEX_FLOAT_2:
      arg->ResampleComplexHalf(reinterpret_cast<COMPLEX<std::uint16_t>**>(arg->slave->GetRows()),
                               reinterpret_cast<COMPLEX<std::uint16_t>**>(arg->output->GetRows()));
      break;
    default:
      global_log.Message(ALARM, "ERROR : Non supported pixel type has been provided.");
      throw "not supported pixel type";
  }
}
