#include "insar/nuvesta/window_correlator.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/weighted_rows.h"

namespace {

const double kPi = 3.141592653589793;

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

struct UNSUPPORTED_READER {
  [[noreturn]] static double Value(const unsigned char*) {
    global_log.Message(ALARM, "ERROR : unsupported pixel type");
    throw "not supported pixel type";
  }
};

}  // namespace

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
      master_spectrum_rows(nullptr), slave_spectrum_rows(nullptr), cross_spectrum_rows(nullptr),
      slave_window_rows(nullptr), kernel_norm(0.0), search_step(search_step_),
      min_search_step(min_search_step_), rel_bandwidth_rg(rel_bandwidth_rg_),
      rel_bandwidth_az(rel_bandwidth_az_), lag_weights(lag_weights_) {
  CreateMatrix(master_spectrum, fft_size_az, fft_size_rg);
  CreateMatrix(slave_spectrum, fft_size_az, fft_size_rg);
  CreateMatrix(cross_spectrum, fft_size_az, fft_size_rg);
  CreateMatrix(ccf, ccf_size_az, ccf_size_rg);
  master_spectrum_rows = Rows(master_spectrum, 0, 0);
  slave_spectrum_rows = Rows(slave_spectrum, 0, 0);
  cross_spectrum_rows = Rows(cross_spectrum, 0, 0);
  ccf_rows = Rows(ccf, 0, 0);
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
  column_stride_ = (fft_size_az + 7) / 8 * 8;
  const size_t block = sizeof(COMPLEX<float>) * COLUMN_BLOCK * static_cast<size_t>(column_stride_);
  const size_t row = sizeof(COMPLEX<float>) * static_cast<size_t>(fft_size_rg);
  for (FFT_BLOCK* b : {&columns_in_, &columns_out_, &row_in_, &row_out_}) {
    b->data = static_cast<COMPLEX<float>*>(fftwf_malloc(b == &row_in_ || b == &row_out_ ? row : block));
    if (b->data == nullptr) throw ERROR_NO_MEMORY();
  }
}

template <class T>
WINDOW_CORRELATOR<T>::FFT_BLOCK::~FFT_BLOCK() {
  if (data != nullptr) fftwf_free(data);
}

template <class T>
template <class STORE>
void WINDOW_CORRELATOR<T>::TransformColumns(COMPLEX<double>** area, int first, int count,
                                            int first_row, int rows, FFT_PLAN* plan,
                                            STORE store) {
  const int n = plan->n;
  const std::ptrdiff_t stride = column_stride_;
  COMPLEX<float>* in = columns_in_.data;
  COMPLEX<float>* out = columns_out_.data;
  // Rows outside the read range hold zeros in every column of the block.
  for (int b = 0; b < COLUMN_BLOCK; ++b) {
    COMPLEX<float>* column = in + b * stride;
    for (int r = 0; r < n; ++r)
      if (r < first_row || r >= first_row + rows) column[r] = COMPLEX<float>();
  }
  for (int c0 = 0; c0 < count; c0 += COLUMN_BLOCK) {
    const int width = count - c0 < COLUMN_BLOCK ? count - c0 : COLUMN_BLOCK;
    // Row by row, the block's columns lie side by side in the work area.
    for (int r = first_row; r < first_row + rows; ++r) {
      const COMPLEX<double>* source = area[r] + first + c0;
      for (int b = 0; b < width; ++b) {
        in[b * stride + r].re = static_cast<float>(source[b].re);
        in[b * stride + r].im = static_cast<float>(source[b].im);
      }
    }
    for (int b = 0; b < width; ++b) plan->Execute(in + b * stride, out + b * stride);
    store(first + c0, width, out, stride);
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
    for (int j = 0; j < win_size_rg; ++j) {
      const long long x = x0 + j;
      if (x < 0 || x >= image_width || master_mask[x] == 0 || slave_mask[x] == 0) {
        use[j] = 0;
        continue;
      }
      double m = READER::Value(master_line + 4 * x);
      double s = READER::Value(slave_line + 4 * x);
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
  // Only the window's columns of the two work areas are ever written (by
  // the extraction and the column transforms): clearing them over every
  // row clears the areas.
  const size_t bytes = sizeof(COMPLEX<double>) * static_cast<size_t>(win_size_rg);
  for (int r = 0; r < fft_size_az; ++r) {
    std::memset(static_cast<void*>(master_spectrum_rows[r]), 0, bytes);
    std::memset(static_cast<void*>(slave_spectrum_rows[r] + win_size_rg - 1), 0, bytes);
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
  // Forward columns: those that hold window samples (the others are 0),
  // of them only the window's rows.
  auto store_columns = [this](COMPLEX<double>** area) {
    return [area, this](int first, int width, const COMPLEX<float>* out, std::ptrdiff_t stride) {
      for (int r = 0; r < fft_size_az; ++r) {
        COMPLEX<double>* target = area[r] + first;
        for (int b = 0; b < width; ++b) {
          target[b].re = out[b * stride + r].re;
          target[b].im = out[b * stride + r].im;
        }
      }
    };
  };
  TransformColumns(master_spectrum_rows, 0, win_size_rg, 0, win_size_az, plan_fwd_az,
                   store_columns(master_spectrum_rows));
  TransformColumns(slave_spectrum_rows, win_size_rg - 1, win_size_rg, win_size_az - 1, win_size_az,
                   plan_fwd_az, store_columns(slave_spectrum_rows));

  // Row by row: the master's and the slave's row transforms, their cross
  // spectrum slave x conjugate(master) in double precision, and its
  // backward row transform into cross_spectrum. The row spectra are not
  // stored: nothing reads them but the cross spectrum.
  COMPLEX<float>* master_row = plan_fwd_rg->out;
  COMPLEX<float>* slave_in = row_in_.data;
  COMPLEX<float>* slave_row = row_out_.data;
  // Outside the window's columns the rows are 0: only those are read.
  COMPLEX<float>* in = plan_fwd_rg->in;
  const size_t row_bytes = sizeof(COMPLEX<float>) * static_cast<size_t>(fft_size_rg);
  const int slave_first = win_size_rg - 1;
  for (int j = 0; j < fft_size_az; ++j) {
    const COMPLEX<double>* m = master_spectrum_rows[j];
    const COMPLEX<double>* s = slave_spectrum_rows[j] + slave_first;
    std::memset(static_cast<void*>(in), 0, row_bytes);
    std::memset(static_cast<void*>(slave_in), 0, row_bytes);
    for (int i = 0; i < win_size_rg; ++i) {
      in[i].re = static_cast<float>(m[i].re);
      in[i].im = static_cast<float>(m[i].im);
      slave_in[slave_first + i].re = static_cast<float>(s[i].re);
      slave_in[slave_first + i].im = static_cast<float>(s[i].im);
    }
    plan_fwd_rg->Execute();
    plan_fwd_rg->Execute(slave_in, slave_row);
    COMPLEX<double>* c = cross_spectrum_rows[j];
    COMPLEX<float>* cross_in = plan_bwd_rg->in;
    for (int i = 0; i < fft_size_rg; ++i) {
      const double m_re = master_row[i].re, m_im = master_row[i].im;
      const double s_re = slave_row[i].re, s_im = slave_row[i].im;
      cross_in[i].re = static_cast<float>(s_re * m_re + s_im * m_im);
      cross_in[i].im = static_cast<float>(s_im * m_re - s_re * m_im);
    }
    plan_bwd_rg->Execute();
    const COMPLEX<float>* out = plan_bwd_rg->out;
    for (int i = 0; i < fft_size_rg; ++i) {
      c[i].re = out[i].re;
      c[i].im = out[i].im;
    }
  }
  // Backward columns: the surface's only. Its values are the real parts
  // (the imaginary parts are rounding noise of real inputs), the factor
  // n_fft_samples of scale undoing the transforms' gain.
  TransformColumns(cross_spectrum_rows, 0, ccf_size_rg, 0, fft_size_az, plan_bwd_az,
                   [this, scale](int first, int width, const COMPLEX<float>* out,
                                 std::ptrdiff_t stride) {
                     for (int j = 0; j < ccf_size_az; ++j) {
                       double* row = ccf_rows[j] + first;
                       for (int b = 0; b < width; ++b) row[b] = out[b * stride + j].re / scale;
                     }
                   });

  // Peak and sum in one pass; of equal magnitudes the first met wins. The
  // start at lag 0 stands when the surface is 0 everywhere.
  double peak = 0.0, sum = 0.0;
  int peak_i = win_size_rg - 1, peak_j = win_size_az - 1;
  for (int j = 0; j < ccf_size_az; ++j) {
    const double* row = ccf_rows[j];
    for (int i = 0; i < ccf_size_rg; ++i) {
      double a = std::fabs(row[i]);
      sum += a;
      if (a > peak) {
        peak = a;
        peak_i = i;
        peak_j = j;
      }
    }
  }
  const double mean = sum / static_cast<double>(n_ccf_samples);
  const double snr = mean > 0.0 ? peak / mean : 0.0;
  current_shift[0] = static_cast<double>(peak_i) - (win_size_rg - 1);
  current_shift[1] = static_cast<double>(peak_j) - (win_size_az - 1);

  for (int j = 0; j < ccf_size_az; ++j) {
    double* row = ccf_rows[j];
    const double* weight = lag_weights[j];
    for (int i = 0; i < ccf_size_rg; ++i) row[i] /= weight[i];
  }
  return snr;
}

template <class T>
bool WINDOW_CORRELATOR<T>::EvaluateSubPixel() {
  PrepareSearch();
  return EvaluatePrepared();
}

template <class T>
void WINDOW_CORRELATOR<T>::PrepareSearch() {
  const int w = ccf_size_rg, h = ccf_size_az;
  const double* from = ccf.data;
  double* to = ccf_transposed.data;
  // Tiles of 32 x 32 keep both sides in the first-level cache.
  for (int j0 = 0; j0 < h; j0 += 32)
    for (int i0 = 0; i0 < w; i0 += 32) {
      const int j1 = j0 + 32 < h ? j0 + 32 : h, i1 = i0 + 32 < w ? i0 + 32 : w;
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
          to[static_cast<std::ptrdiff_t>(i) * h + j] = from[static_cast<std::ptrdiff_t>(j) * w + i];
    }
}

namespace {

// sinc(t) and bandwidth times its slope d sinc / dt = (theta cos theta -
// sin theta) / (t theta), from one sincos of theta = pi t. Where t theta
// underflows to 0 the slope is below 1e-300 and taken as 0; where it would
// overflow (|t| beyond 1e150, a bandwidth far above 1) the same value comes
// from (cos theta - sin theta / theta) / t.
inline void SincAndSlope(double t, double bandwidth, double& kernel, double& slope) {
  if (t == 0.0) {
    kernel = 1.0;
    slope = bandwidth * 0.0;
    return;
  }
  const double theta = t * kPi;
  double s, c;
  sincos(theta, &s, &c);
  kernel = s / theta;
  double d;
  if (std::fabs(t) > 1e150) {
    d = (c - s / theta) / t;
  } else {
    const double denominator = t * theta;
    d = denominator == 0.0 ? 0.0 : (theta * c - s) / denominator;
  }
  slope = bandwidth * d;
}

}  // namespace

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
  for (int i = 0; i < w; ++i) SincAndSlope(x[i], rel_bandwidth_rg, u[i], du[i]);
  for (int j = 0; j < h; ++j) SincAndSlope(y[j], rel_bandwidth_az, v[j], dv[j]);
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
  AccumulateWeightedRows(ccf_transposed.data, w, h, u, 1, sr);
  AccumulateWeightedRows(ccf.data, h, w, v, 1, as);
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
