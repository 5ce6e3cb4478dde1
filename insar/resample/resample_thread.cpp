#include "insar/resample/resample_thread.h"

#include <algorithm>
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
  PIXEL Encode(double re, double im) const { return PIXEL(ShortFromDouble(re), ShortFromDouble(im)); }
};

struct HALF_SAMPLES {
  typedef COMPLEX<std::uint16_t> PIXEL;
  typedef std::uint16_t PART;
  const float* table = HalfSampleTable();
  PAIR Parts(const PART* p) const { return PAIR{table[p[0]], table[p[1]]}; }
  PIXEL Encode(double re, double im) const { return PIXEL(HalfFromDouble(re), HalfFromDouble(im)); }
};

// The Doppler phase of a window: a and b of a (fy - d) + b (fy^2 - d^2).
struct STEERING {
  double a = 0, b = 0;
};

// The Doppler model's azimuth terms (reference range time and
// coefficients, the interval searches and interpolations of a
// GetDopplerCentroid call) depend on the slave line alone: kept for the
// lines the windows of a block met, which a worker visits column by column,
// so that a pixel costs only the range polynomials.
// Evaluated as GetDopplerCentroid does, so the values are the same bits.
class DOPPLER {
public:
  DOPPLER(const FDC& fdc, bool rate_term)
      : fdc_(fdc),
        rate_term_(rate_term),
        line_rate_(fdc.prf * fdc.oversampling),
        half_span_(100.0 / line_rate_),
        terms_(fdc.coefficient_count > 0 ? fdc.coefficient_count + 1 : 0),
        values_(static_cast<size_t>(kSlots) * 3 * terms_) {
    for (int& line : lines_) line = -1;
  }

  // At the integer slave position (column ix, line iy).
  STEERING At(int ix, int iy) {
    // An empty model throws as GetDopplerCentroid does.
    if (terms_ == 0) fdc_.GetDopplerCentroid(0, 0);
    const double* t = Terms(iy);
    const double t_rg = fdc_.SampleTime(ix);
    STEERING s;
    s.a = 2 * kPi * Centroid(t, t_rg) / line_rate_;
    if (rate_term_) {
      const double rate = kPi * (Centroid(t + terms_, t_rg) - Centroid(t + 2 * terms_, t_rg)) / (2 * half_span_);
      s.b = rate / (line_rate_ * line_rate_);
    }
    return s;
  }

private:
  static const int kSlots = 64;  // lines kept, by their index modulo 64

  // Reference time, then the coefficients, at the line's time, 100 lines
  // later and 100 lines earlier.
  const double* Terms(int iy) {
    const int slot = iy & (kSlots - 1);
    double* t = values_.data() + static_cast<size_t>(slot) * 3 * terms_;
    if (lines_[slot] != iy) {
      const double t_az = fdc_.LineTime(iy);
      Fill(t, t_az);
      if (rate_term_) {
        Fill(t + terms_, t_az + half_span_);
        Fill(t + 2 * terms_, t_az - half_span_);
      }
      lines_[slot] = iy;
    }
    return t;
  }
  void Fill(double* t, double t_az) const {
    t[0] = fdc_.reference_interpolation.GetY(t_az);
    for (int k = 0; k + 1 < terms_; ++k) t[k + 1] = fdc_.coefficient_interpolations.data[k].GetY(t_az);
  }
  double Centroid(const double* t, double t_rg) const {
    const double d = t_rg - t[0];
    const double* c = t + 1;
    double value = c[terms_ - 2];
    for (int k = terms_ - 3; k >= 0; --k) value = value * d + c[k];
    return value;
  }

  const FDC& fdc_;
  bool rate_term_;
  double line_rate_;   // lines per second of the slave
  double half_span_;   // the time of 100 lines
  int terms_;          // reference time and coefficients
  std::vector<double> values_;
  int lines_[kSlots];
};

const int kRows = 4;

// Output lines a worker takes together, and output samples of one strip
// of them: the windows of a strip read a few slave rows over a few hundred
// columns, which are converted once for the strip and stay in the cache.
const int kBlockLines = 16, kStripSamples = 256;

// The slave samples as pairs of doubles, converted once for the many
// windows that read them: a stretch of one row for each row slot, the slot
// by the row's index. A stretch starts a little before the first window
// that asks for it and spans a strip's windows. The conversion is exact, so
// the sums see the same numbers.
template <class SAMPLES>
class CONVERTED_ROWS {
public:
  typedef typename SAMPLES::PIXEL PIXEL;
  typedef typename SAMPLES::PART PART;

  CONVERTED_ROWS(const SAMPLES& samples, PIXEL* const* in, int width, int length)
      : samples_(samples), in_(in), width_(width), length_(length), stride_(kStripSamples + kSlack + length),
        slots_(Slots(length)), rows_(slots_, -1), first_(slots_, 0), count_(slots_, 0),
        values_(static_cast<size_t>(slots_) * stride_) {}

  // The samples of the row from column on; column + length <= width.
  const PAIR* Row(int row, int column) {
    const int slot = row & (slots_ - 1);
    PAIR* values = values_.data() + static_cast<size_t>(slot) * stride_;
    if (rows_[slot] != row || column < first_[slot] || column + length_ > first_[slot] + count_[slot]) {
      const int first = column > kSlack / 4 ? column - kSlack / 4 : 0, count = std::min(stride_, width_ - first);
      const PART* parts = reinterpret_cast<const PART*>(in_[row] + first);
      for (int j = 0; j < count; ++j) values[j] = samples_.Parts(parts + 2 * j);
      rows_[slot] = row;
      first_[slot] = first;
      count_[slot] = count;
    }
    return values + (column - first_[slot]);
  }

private:
  // Samples of a stretch beyond a strip's width: a quarter before its first
  // window, the rest for a mapping that stretches or turns.
  static const int kSlack = 64;

  // A block's lines and twice the window's rows, a power of two: the rows a
  // strip of a block reads never share a slot.
  static int Slots(int length) {
    int n = 16;
    while (n < kBlockLines + 2 * length + 16) n *= 2;
    return n;
  }

  const SAMPLES& samples_;
  PIXEL* const* in_;
  int width_, length_, stride_, slots_;
  std::vector<int> rows_, first_, count_;
  std::vector<PAIR> values_;
};

// Two taps in one register: lanes 0 and 1 the sum of the even taps, 2 and
// 3 that of the odd ones, so that the sums are those of two pairs.
typedef double QUAD __attribute__((vector_size(32)));

// RowSums (below) on registers of two taps, for processors with AVX: inlined only
// into the AVX copy of the workers, no register of two taps crosses a call.
template <int ROWS>
inline __attribute__((always_inline)) void WideRowSums(const PAIR* const* x, int L, const PAIR* wr, PAIR* v) {
  QUAD sums[ROWS];
  for (int r = 0; r < ROWS; ++r) sums[r] = QUAD{0, 0, 0, 0};
  int j = 0;
  for (; j + 1 < L; j += 2) {
    QUAD w;
    std::memcpy(&w, wr + j, sizeof w);
    for (int r = 0; r < ROWS; ++r) {
      QUAD taps;
      std::memcpy(&taps, x[r] + j, sizeof taps);
      sums[r] += w * taps;
    }
  }
  for (int r = 0; r < ROWS; ++r) {
    PAIR even = {sums[r][0], sums[r][1]};
    const PAIR odd = {sums[r][2], sums[r][3]};
    if (j < L) even += wr[j] * x[r][j];
    v[r] = even + odd;
  }
}

// Sum over j of wr[j] times the sample x[r][j], for the ROWS rows r, both
// parts at once against the weight given twice, in two sums of alternate
// taps.
template <int ROWS>
inline __attribute__((always_inline)) void RowSums(const PAIR* const* x, int L, const PAIR* wr, PAIR* v) {
  PAIR even[ROWS], odd[ROWS];
  for (int r = 0; r < ROWS; ++r) {
    even[r] = PAIR{0, 0};
    odd[r] = PAIR{0, 0};
  }
  int j = 0;
  for (; j + 1 < L; j += 2) {
    const PAIR w0 = wr[j], w1 = wr[j + 1];
    for (int r = 0; r < ROWS; ++r) {
      even[r] += w0 * x[r][j];
      odd[r] += w1 * x[r][j + 1];
    }
  }
  for (int r = 0; r < ROWS; ++r) {
    if (j < L) even[r] += wr[j] * x[r][j];
    v[r] = even[r] + odd[r];
  }
}

// Where the window of an output pixel lies in the slave: its first column
// and row, its range and azimuth tables, and the azimuth fraction the
// Doppler phase takes; column -1 for a pixel left empty.
struct WINDOW {
  int column, row, r, s;
  double fy;
};

// The tap rows' range sums of the windows of one output column in a block
// of lines. Neighbouring lines mostly fall on the same slave column with
// the same range table, their windows a row apart: a row's sum is then the
// same number for all of them, made once for the group of them.
template <class SAMPLES>
class ROW_SUMS {
public:
  ROW_SUMS(int length, bool wide)
      : length_(length), wide_(wide), capacity_(kBlockLines + 2 * length),
        sums_(static_cast<size_t>(kBlockLines) * capacity_), clear_(sums_.size()) {}

  // Rows one group may span.
  int Capacity() const { return capacity_; }
  // Forgets every group.
  void Clear() { used_ = 0; }

  // The sums of rows first .. first + count - 1 at column with weights
  // wr, and whether the mask holds no 0 under each; returns their place.
  // A column's groups are at most kBlockLines, each of at most Capacity
  // rows: windows far apart may share column and range table.
  inline __attribute__((always_inline)) int Make(CONVERTED_ROWS<SAMPLES>& converted, unsigned char* const* mask_in,
                                                 int first, int count, int column, const PAIR* wr) {
    const int L = length_, place = used_;
    // ROWS rows at once: their sums are independent, so their additions
    // overlap; each row keeps its own order of terms.
    for (int q0 = 0; q0 < count; q0 += kRows) {
      const int rows = count - q0 < kRows ? count - q0 : kRows;
      const PAIR* x[kRows];
      for (int q = 0; q < rows; ++q) x[q] = converted.Row(first + q0 + q, column);
      PAIR* v = sums_.data() + place + q0;
      if (wide_) {
        if (rows == kRows) {
          WideRowSums<kRows>(x, L, wr, v);
        } else {
          int q = 0;
          for (; q + 1 < rows; q += 2) WideRowSums<2>(x + q, L, wr, v + q);
          if (q < rows) WideRowSums<1>(x + q, L, wr, v + q);
        }
      } else if (rows == kRows) {
        RowSums<kRows>(x, L, wr, v);
      } else {
        for (int q = 0; q < rows; ++q) RowSums<1>(x + q, L, wr, v + q);
      }
    }
    if (mask_in)
      for (int q = 0; q < count; ++q)
        clear_[place + q] = std::memchr(mask_in[first + q] + column, 0, static_cast<size_t>(L)) == nullptr;
    used_ += count;
    return place;
  }

  const PAIR* Sums(int place) const { return sums_.data() + place; }
  const unsigned char* Clear(int place) const { return clear_.data() + place; }

private:
  int length_;
  bool wide_;
  int capacity_, used_ = 0;
  std::vector<PAIR> sums_;
  std::vector<unsigned char> clear_;
};

// Four windows side by side: their phase recurrences are independent, so
// they run in the lanes of one register.
const int kLanes = 4;
typedef double LANES __attribute__((vector_size(8 * kLanes)));
typedef long long PAIR_INDEX __attribute__((vector_size(16)));

// A window of a column's batch: its line in the block and the place of
// its tap rows' sums.
struct PENDING {
  int line, place;
};

// The units of a worker, a block of lines by a strip of samples each: those
// of its own range in order or, with shared lines, as it takes them from
// the run's. Worker 0 logs the progress of its own range, "%d %% done" at
// every tenth of its lines: as it reaches those lines or, with shared
// lines, as the units taken reach that share of the run.
class UNITS {
public:
  UNITS(const RESAMPLE_THR_ARG& arg, int width)
      : shared_(arg.shared_lines),
        first_(shared_ ? shared_->lines.first : arg.range.first),
        count_(shared_ ? shared_->lines.size : arg.range.size),
        strips_((static_cast<unsigned long>(width) + kStripSamples - 1) / kStripSamples),
        total_((static_cast<unsigned long>(count_) + kBlockLines - 1) / kBlockLines * strips_),
        own_first_(arg.range.first),
        own_count_(arg.range.size),
        logs_(arg.thread_number == 0 && own_count_ > 10),
        step_(own_count_ / 10),
        next_log_(logs_ ? (own_first_ + step_ - 1) / step_ * step_ : 0) {}

  // The next unit: its first line, its line count and its first sample;
  // false when none is left.
  bool Next(unsigned int& first_line, int& lines, int& first_sample) {
    const unsigned long unit = shared_ ? shared_->next.fetch_add(1) : taken_++;
    if (unit >= total_) {
      if (logs_) LogBefore(static_cast<unsigned long>(own_first_) + own_count_);
      return false;
    }
    const unsigned int block = static_cast<unsigned int>(unit / strips_) * kBlockLines;
    first_line = first_ + block;
    lines = static_cast<int>(std::min<unsigned int>(kBlockLines, count_ - block));
    first_sample = static_cast<int>(unit % strips_) * kStripSamples;
    if (logs_) {
      if (!shared_) {
        if (first_sample == 0) LogBefore(static_cast<unsigned long>(first_line) + lines);
      } else {
        const double share = static_cast<double>(unit) / total_;
        LogBefore(own_first_ + static_cast<unsigned long>(share * own_count_) + 1);
      }
    }
    return true;
  }

private:
  // The texts of the lines of worker 0's range before line end.
  void LogBefore(unsigned long end) {
    const unsigned long own_end = static_cast<unsigned long>(own_first_) + own_count_;
    for (; next_log_ < end && next_log_ < own_end; next_log_ += step_)
      global_log.Message(INFO, "%d %% done", static_cast<int>(100.0 * next_log_ / own_count_));
  }

  RESAMPLE_LINES* shared_;
  unsigned int first_, count_;
  unsigned long strips_, total_, taken_ = 0;
  unsigned int own_first_, own_count_;
  bool logs_;
  unsigned int step_;
  unsigned long next_log_;
};

template <class SAMPLES>
inline __attribute__((always_inline)) void ResampleLines(RESAMPLE_THR_ARG& arg, typename SAMPLES::PIXEL** in,
                                                        typename SAMPLES::PIXEL** out, bool wide) {
  typedef typename SAMPLES::PIXEL PIXEL;
  typedef typename SAMPLES::PART PART;
  static_assert(sizeof(PIXEL) == 2 * sizeof(PART), "a pixel is its two parts");
  const SAMPLES samples;
  const RESAMPLE_KERNEL& kernel = *arg.kernel;
  const int L = kernel.length, M = kernel.raster, h = L / 2, e = h - 1;
  const int W = arg.slave_width, H = arg.slave_height, N = arg.output_width;
  const bool stripmap = arg.imaging_mode->isStripMap();
  DOPPLER doppler(*arg.fdc, !(arg.ps_mode || stripmap));
  unsigned char** mask_in = arg.mask_in ? reinterpret_cast<unsigned char**>(arg.mask_in->GetRows()) : nullptr;
  unsigned char** mask_out = arg.mask_out ? reinterpret_cast<unsigned char**>(arg.mask_out->GetRows()) : nullptr;
  CONVERTED_ROWS<SAMPLES> converted(samples, in, W, L);
  ROW_SUMS<SAMPLES> row_sums(L, wide);
  // The phases of tap m in lanes kLanes m on: plain doubles, which need
  // no alignment.
  std::vector<double> phase_re(static_cast<size_t>(kLanes) * L), phase_im(phase_re.size());
  std::vector<WINDOW> windows(static_cast<size_t>(kBlockLines) * kStripSamples);
  PENDING pending[kBlockLines];
  double strip_xs[kStripSamples], strip_ys[kStripSamples];
  bool strip_mapped[kStripSamples];
  // A step and turn of phase and their cosines and sines; NaN matches none.
  double last_step = std::nan(""), last_turn = std::nan("");
  double last_step_re = 1, last_step_im = 0, last_turn_re = 1, last_turn_im = 0;
  // The range weights of every table, each given twice, for the parts.
  std::vector<PAIR> weights(static_cast<size_t>(L) * M);
  for (int t = 0; t < M; ++t)
    for (int j = 0; j < L; ++j) {
      const double w = kernel.Table(t)[j];
      weights[static_cast<size_t>(L) * t + j] = PAIR{w, w};
    }

  // Pixels do not depend on each other: a block of lines by a strip of
  // samples at a time, column by column.
  UNITS units(arg, N);
  unsigned int block;
  int lines, k0;
  while (units.Next(block, lines, k0)) {
    const int k1 = std::min(N, k0 + kStripSamples);
    for (int b = 0; b < lines; ++b) {
      const unsigned int i = block + b;
      arg.mapping->MapLine(static_cast<int>(i), k0, k1 - k0, strip_xs, strip_ys, strip_mapped);
      WINDOW* line_windows = windows.data() + static_cast<size_t>(b) * kStripSamples;
      for (int k = k0; k < k1; ++k) {
        WINDOW& w = line_windows[k - k0];
        w.column = -1;
        const double xs = strip_xs[k - k0], ys = strip_ys[k - k0];
        // A position that is no number is never compared: the traps are on.
        if (!strip_mapped[k - k0] || !std::isfinite(xs) || !std::isfinite(ys)) continue;
        if (!(xs > h && xs < W - h && ys > h && ys < H - h)) continue;
        int ix = static_cast<int>(xs), iy = static_cast<int>(ys);
        double fy = ys - iy;
        int r = static_cast<int>((xs - ix) * M + 0.5), s = static_cast<int>(fy * M + 0.5);
        // The fraction f / M nearest to 1 is 0 at the next sample.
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
        if (static_cast<long>(column) + L > W || static_cast<long>(row) + L > H) continue;
        w.column = column;
        w.row = row;
        w.r = r;
        w.s = s;
        w.fy = fy;
      }
    }

    for (int k = k0; k < k1; ++k) {
      const WINDOW* column_windows = windows.data() + (k - k0);
      auto window = [&](int b) -> const WINDOW& { return column_windows[static_cast<size_t>(b) * kStripSamples]; };
      // The row sums of the column's windows, a group of lines at a time:
      // the lines from b on whose windows share column and range table
      // and lie within the rows one group spans.
      row_sums.Clear();
      int count = 0;
      for (int b = 0; b < lines;) {
        const WINDOW& first = window(b);
        if (first.column < 0) {
          ++b;
          continue;
        }
        int low = first.row, high = first.row + L, end = b + 1;
        for (; end < lines; ++end) {
          const WINDOW& w = window(end);
          if (w.column < 0) continue;
          if (w.column != first.column || w.r != first.r) break;
          const int l = std::min(low, w.row), u = std::max(high, w.row + L);
          if (u - l > row_sums.Capacity()) break;
          low = l;
          high = u;
        }
        const int place = row_sums.Make(converted, mask_in, low, high - low, first.column,
                                        weights.data() + static_cast<size_t>(L) * first.r);
        for (; b < end; ++b)
          if (window(b).column >= 0) pending[count++] = PENDING{b, place + window(b).row - low};
      }

      for (int p0 = 0; p0 < count; p0 += kLanes) {
        // The windows of the lanes; a lane beyond the last repeats it and
        // is not written.
        const int used = std::min(kLanes, count - p0);
        double z_re[kLanes], z_im[kLanes], step_re[kLanes], step_im[kLanes], turn_re[kLanes], turn_im[kLanes];
        for (int p = 0; p < kLanes; ++p) {
          const WINDOW& w = window(pending[p0 + std::min(p, used - 1)].line);
          const STEERING steering = doppler.At(w.column + e, w.row + e);
          // e^(i phi) of tap m by recurrence: phi_(m+1) - phi_m = -(a + b (2 d
          // + 1)) changes by -2 b from tap to tap. Sixteen turns lose less
          // than 1e-14 of the phase against a sine and cosine per tap. A
          // window without Doppler phase keeps 1 exactly.
          z_re[p] = step_re[p] = turn_re[p] = 1;
          z_im[p] = step_im[p] = turn_im[p] = 0;
          if (steering.a != 0 || steering.b != 0) {
            const double fy = w.fy, d0 = -e;
            const double phi0 = steering.a * (fy - d0) + steering.b * (fy * fy - d0 * d0);
            const double step = -(steering.a + steering.b * (2 * d0 + 1)), turn = -2 * steering.b;
            double sine, cosine;
            sincos(phi0, &sine, &cosine);
            z_re[p] = cosine;
            z_im[p] = sine;
            // Where the Doppler model does not change with range,
            // neighbouring windows share their steps: the same numbers
            // again.
            if (!(step == last_step && turn == last_turn)) {
              sincos(step, &last_step_im, &last_step_re);
              sincos(turn, &last_turn_im, &last_turn_re);
              last_step = step;
              last_turn = turn;
            }
            step_re[p] = last_step_re;
            step_im[p] = last_step_im;
            turn_re[p] = last_turn_re;
            turn_im[p] = last_turn_im;
          }
        }
        LANES zr, zi, sr, si, tr, ti;
        std::memcpy(&zr, z_re, sizeof zr);
        std::memcpy(&zi, z_im, sizeof zi);
        std::memcpy(&sr, step_re, sizeof sr);
        std::memcpy(&si, step_im, sizeof si);
        std::memcpy(&tr, turn_re, sizeof tr);
        std::memcpy(&ti, turn_im, sizeof ti);
        for (int m = 0; m < L; ++m) {
          std::memcpy(&phase_re[static_cast<size_t>(kLanes) * m], &zr, sizeof zr);
          std::memcpy(&phase_im[static_cast<size_t>(kLanes) * m], &zi, sizeof zi);
          const LANES re = zr * sr - zi * si;
          zi = zr * si + zi * sr;
          zr = re;
          const LANES s_re = sr * tr - si * ti;
          si = sr * ti + si * tr;
          sr = s_re;
        }

        // The azimuth sums: a tap row's sum v turned by the phase is
        // v_re c - v_im s, v_im c + v_re s, both parts of one register.
        PAIR acc[kLanes];
        const PAIR* v[kLanes];
        const double* ws[kLanes];
        for (int p = 0; p < kLanes; ++p) {
          const PENDING& q = pending[p0 + std::min(p, used - 1)];
          acc[p] = PAIR{0, 0};
          v[p] = row_sums.Sums(q.place);
          ws[p] = kernel.Table(window(q.line).s);
        }
        for (int m = 0; m < L; ++m)
          for (int p = 0; p < kLanes; ++p) {
            const PAIR vm = v[p][m] * ws[p][m];
            const double c = phase_re[kLanes * m + p], s = phase_im[kLanes * m + p];
            acc[p] += vm * PAIR{c, c} + __builtin_shuffle(vm, PAIR_INDEX{1, 0}) * PAIR{-s, s};
          }
        for (int p = 0; p < used; ++p) {
          const PENDING& q = pending[p0 + p];
          const unsigned int i = block + q.line;
          out[i][k] = samples.Encode(acc[p][0], acc[p][1]);
          if (mask_out) {
            unsigned char mask = 1;
            if (mask_in) {
              const unsigned char* clear = row_sums.Clear(q.place);
              for (int m = 0; m < L; ++m) mask &= clear[m];
            }
            mask_out[i][k] = mask;
          }
        }
      }
    }
  }
}

// The same code twice: once for any processor, once with AVX (and without
// FMA, whose contraction would change the sums' rounding).
template <class SAMPLES>
void ResampleAny(RESAMPLE_THR_ARG& arg, typename SAMPLES::PIXEL** in, typename SAMPLES::PIXEL** out) {
  ResampleLines<SAMPLES>(arg, in, out, false);
}

template <class SAMPLES>
__attribute__((target("avx"))) void ResampleAvx(RESAMPLE_THR_ARG& arg, typename SAMPLES::PIXEL** in,
                                                typename SAMPLES::PIXEL** out) {
  ResampleLines<SAMPLES>(arg, in, out, true);
}

template <class SAMPLES>
void Resample(RESAMPLE_THR_ARG& arg, typename SAMPLES::PIXEL** in, typename SAMPLES::PIXEL** out) {
  if (resample_wide_sums && __builtin_cpu_supports("avx"))
    ResampleAvx<SAMPLES>(arg, in, out);
  else
    ResampleAny<SAMPLES>(arg, in, out);
}

}  // namespace

bool resample_wide_sums = true;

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
  Resample<SHORT_SAMPLES>(*this, in, out);
}

void RESAMPLE_THR_ARG::ResampleComplexHalf(COMPLEX<std::uint16_t>** in, COMPLEX<std::uint16_t>** out) {
  Resample<HALF_SAMPLES>(*this, in, out);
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
