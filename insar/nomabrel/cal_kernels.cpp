#include "insar/nomabrel/cal_kernels.h"
#include "insar/nomabrel/cal_series.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

namespace {

const double kDegree = 0.017453292519943295;
const double kSmallestNormal = 1.1754943508222875e-38;

double QuietSqrt(double p) { return std::isless(p, 0.0) ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(p); }

float Stored(double power, int unit) {
  if (unit == 1) return static_cast<float>(PowerToDb(power));
  if (unit == 2) return static_cast<float>(QuietSqrt(power));
  return static_cast<float>(power);
}

// Calls line(j) for every line j of the worker: those of its share, or
// chunks taken from the queue until none is left. Worker 0 tells the
// progress at every tenth: of its share, or of the lines handed out, the
// tenths it has not told when the queue runs dry included (the others may
// have taken the last chunks, or all of them).
template <class LINE>
void ForEachLine(const THREAD_ARGUMENT& arg, LINE_QUEUE* queue, LINE line) {
  const bool tell = arg.thread_number == 0;
  const unsigned int total = queue != nullptr ? queue->lines : arg.range.size;
  const unsigned int step = total / 10 > 0 ? total / 10 : 1;
  unsigned int mark = 0;  // the next line whose tenth is told
  auto told_up_to = [&](unsigned int last) {
    for (; tell && mark <= last && mark < total; mark += step)
      global_log.Message(INFO, "  - Progress: %3d %%", static_cast<int>(mark / step * 10));
  };
  if (queue == nullptr) {
    for (unsigned int i = 0; i < arg.range.size; ++i) {
      line(arg.range.first + i);
      told_up_to(i);
    }
    return;
  }
  unsigned int first = 0, count = 0;
  while (queue->Take(first, count)) {
    for (unsigned int i = 0; i < count; ++i) line(first + i);
    told_up_to(first + count - 1);
  }
  if (total > 0) told_up_to(total - 1);
}

struct SAMPLE_POWER {
  double operator()(const COMPLEX<short>& s) const {
    return static_cast<double>(s.re) * s.re + static_cast<double>(s.im) * s.im;
  }
  double operator()(const COMPLEX<FLOAT_2>& s) const { return HalfPairPower(s); }
  double operator()(const float& v) const { return static_cast<double>(v) * v; }
};

// Libm's sin, cos, log10 and pow cost most of a sample; the series forms
// (cal_series.h) replace them where the stored float cannot tell: each
// result is checked to lie, with its error bound, inside one float's
// rounding interval, and is otherwise computed again the landed way.
using cal_series::kDbError;
using cal_series::kDbPerNeper;
using cal_series::kExpError;
using cal_series::kGainError;
using cal_series::kLn10Over10;
using cal_series::kPowError;
using cal_series::kSeriesError;
using cal_series::SeriesCos;
using cal_series::SeriesDb;
using cal_series::SeriesExp;
using cal_series::SeriesLn;
using cal_series::SeriesPowerOfDb;
using cal_series::SeriesSin;

// The relative bounds hold only where every rounding is relative: for
// powers, on their way and at the end, well inside the normal doubles (a
// factor or constant from the files beyond 1e300 or below 1e-300 could
// take one path out of them and back, or to infinity alone).
const double kSeriesSmallest = 1e-300, kSeriesLargest = 1e300;

// The float that every value within error of value rounds to; false when
// the interval crosses a rounding boundary.
inline bool OneFloat(double value, double error, float& out) {
  const float low = static_cast<float>(value - error), high = static_cast<float>(value + error);
  out = low;
  return low == high;
}

// Stored(power, 1) from db = SeriesDb(power) where power is within its
// range, for a power known within relative error (of what the landed form
// computes); false when that cannot tell the float.
inline bool StoredDbOfSeries(double power, double db, double error, float& out) {
  if (power >= 2 * kSmallestNormal && power <= kSeriesLargest)
    return OneFloat(db, std::fabs(db) * kDbError + error * kDbPerNeper, out);
  // Both below the clamp (a zero or negative power among them).
  if (power < kSmallestNormal * (1 - 1e-6)) {
    static const float clamped = static_cast<float>(PowerToDb(kSmallestNormal));
    out = clamped;
    return true;
  }
  return false;
}

inline bool SeriesStoredDb(double power, double error, float& out) {
  const bool series = power >= 2 * kSmallestNormal && power <= kSeriesLargest;
  return StoredDbOfSeries(power, series ? SeriesDb(power) : 0.0, error, out);
}

// Stored(power, unit) from the series forms, false where they cannot tell
// it; error: of the power, relative.
inline bool SeriesStored(double power, double error, int unit, float& out) {
  if (unit == 1) return SeriesStoredDb(power, error, out);
  if (error == 0) {
    out = Stored(power, unit);
    return true;
  }
  if (!(power >= kSeriesSmallest && power <= kSeriesLargest)) return false;
  const double value = unit == 2 ? std::sqrt(power) : power;
  return OneFloat(value, value * error, out);
}

template <class PIXEL>
void CalibrateLines(CAL_AMPL_THREAD_ARG* arg) {
  const CAL_PARAMS& p = *arg->params;
  const bool weights = p.antenna_compensation || p.to_sigma0 || p.to_gamma0 || p.range_spreading_loss_compensation;
  const bool angles = p.antenna_compensation || p.to_sigma0 || p.to_gamma0;
  const double* early_range = p.early_range_distance.GetPointer(0);
  const double* late_range = p.late_range_distance.GetPointer(0);
  const double* early_incidence = p.early_incidence_angle.GetPointer(0);
  const double* late_incidence = p.late_incidence_angle.GetPointer(0);
  const double* early_look = p.early_look_angle.GetPointer(0);
  const double* late_look = p.late_look_angle.GetPointer(0);
  const SAMPLE_POWER power_of;
  const MEM_MGR& image = *arg->input;
  // The relative error of a power (of what the landed form computes), the
  // same for every sample: those beyond the series' ranges only fall back
  // more often.
  double error = 0.0;
  if (angles && (p.to_sigma0 || p.to_gamma0)) error += kSeriesError;
  if (p.range_spreading_loss_compensation) error += kPowError;
  if (angles && p.antenna_compensation) error += kGainError;
  int segment = 1;  // of the antenna pattern, from one sample to the next
  std::vector<double> powers(static_cast<size_t>(arg->width)), db(powers.size());
  ForEachLine(*arg, arg->queue, [&](unsigned int j) {
    const PIXEL* in = reinterpret_cast<const PIXEL*>(image.LineStart(image.GetFirst().y + j));
    float* out = arg->output[j];
    // One line has no azimuth span: its edges are its own.
    double t = 0.0;
    if (weights && arg->height > 1) t = static_cast<double>(j) / (arg->height - 1);
    const double u = 1.0 - t;
    // The landed form, for what the series cannot tell.
    auto landed = [&](int k) {
      double power = power_of(in[k]);
      if (p.power_correction) power *= p.power_correction_factor;
      if (p.range_spreading_loss_compensation) {
        const double r = u * early_range[k] + t * late_range[k];
        power *= std::pow(r / p.reference_range_distance, p.range_spreading_loss_exponent);
      }
      if (angles) {
        const double incidence = u * early_incidence[k] + t * late_incidence[k];
        const double look = u * early_look[k] + t * late_look[k];
        if (p.to_sigma0) power = power * std::sin(incidence * kDegree) / p.sin_reference_incidence;
        if (p.to_gamma0) power = power / std::cos(incidence * kDegree);
        if (p.antenna_compensation) power = power / std::pow(10.0, AntennaGain(p.antenna_spline, look) / 10.0);
      }
      power = power / p.calibration_constant;
      return Stored(power, arg->unit);
    };
    // The powers of the line, then their dB values, then the floats: each
    // pass without calls or branches on the data, so that the samples'
    // arithmetic overlaps.
    for (int k = 0; k < arg->width; ++k) {
      double power = power_of(in[k]);
      if (p.power_correction) power *= p.power_correction_factor;
      // The smallest and largest magnitudes after the steps whose results
      // differ from the landed ones; a zero stays one on both paths.
      const bool zero = power == 0;
      double smallest = DBL_MAX, largest = 0;
      auto kept = [&](double value) {
        const double size = std::fabs(value);
        smallest = size < smallest ? size : smallest;
        largest = size > largest ? size : largest;
        return value;
      };
      if (p.range_spreading_loss_compensation) {
        const double r = u * early_range[k] + t * late_range[k];
        const double q = r / p.reference_range_distance;
        const double w = q >= 1e-300 && q <= DBL_MAX ? p.range_spreading_loss_exponent * SeriesLn(q) : 2.0;
        power = kept(power * (std::fabs(w) <= 1.0 ? SeriesExp(w) : std::pow(q, p.range_spreading_loss_exponent)));
      }
      if (angles) {
        const double incidence = u * early_incidence[k] + t * late_incidence[k];
        const double x = incidence * kDegree;
        const bool series = std::fabs(x) <= 1.0;
        if (p.to_sigma0) power = kept(kept(power * (series ? SeriesSin(x) : std::sin(x))) / p.sin_reference_incidence);
        if (p.to_gamma0) power = kept(power / (series ? SeriesCos(x) : std::cos(x)));
        if (p.antenna_compensation) {
          const double look = u * early_look[k] + t * late_look[k];
          const double gain = AntennaGain(p.antenna_spline, look, segment);
          const double factor = std::fabs(gain) <= 100.0 ? SeriesExp(gain * kLn10Over10) : std::pow(10.0, gain / 10.0);
          power = kept(power / factor);
        }
      }
      // No number where the bounds may not hold: the landed form then.
      const bool normal = zero || (smallest >= kSeriesSmallest && largest <= kSeriesLargest);
      powers[k] = normal ? power / p.calibration_constant : std::numeric_limits<double>::quiet_NaN();
    }
    if (arg->unit != 1) {
      for (int k = 0; k < arg->width; ++k)
        if (!SeriesStored(powers[k], error, arg->unit, out[k])) out[k] = landed(k);
      return;
    }
    for (int k = 0; k < arg->width; ++k) {
      const double power = powers[k];
      db[k] = SeriesDb(power >= 2 * kSmallestNormal && power <= kSeriesLargest ? power : 1.0);
    }
    for (int k = 0; k < arg->width; ++k)
      if (!StoredDbOfSeries(powers[k], db[k], error, out[k])) out[k] = landed(k);
  });
}

}  // namespace

double HalfPairPower(const COMPLEX<FLOAT_2>& sample) {
  const double re = sample.re.ToDouble(), im = sample.im.ToDouble();
  return re * re + im * im;
}

double AntennaGain(const SPLINE<double>& spline, double psi, int& segment) {
  const int n = spline.count;
  if (n < 2 || spline.rows == nullptr || !(psi >= spline.points[1].x && psi <= spline.points[n].x)) return 0.0;
  // The last segment whose first knot is at or below psi: the segment
  // tried if it is that one, else by halving (the knots ascend strictly,
  // SPLINE refuses others), in 8 steps instead of up to 200.
  int i = segment;
  if (!(i >= 1 && i <= n - 1 && spline.points[i].x <= psi && (psi < spline.points[i + 1].x || i == n - 1))) {
    i = 1;
    int above = n - 1;
    while (i < above) {
      const int middle = (i + above + 1) / 2;
      if (spline.points[middle].x <= psi) {
        i = middle;
      } else {
        above = middle - 1;
      }
    }
    segment = i;
  }
  const double* c = spline.rows[i];
  const double d = psi - spline.points[i].x;
  return c[1] + c[2] * d + c[3] * d * d + c[4] * d * d * d;
}

double AntennaGain(const SPLINE<double>& spline, double psi) {
  int segment = 1;
  return AntennaGain(spline, psi, segment);
}

unsigned int CalibrationChunk(int width) {
  const int lines = width > 0 ? 8192 / width : 1;
  return lines > 1 ? static_cast<unsigned int>(lines) : 1u;
}

double PowerToDb(double power) { return 10.0 * std::log10(std::isless(power, kSmallestNormal) ? kSmallestNormal : power); }

void cal_ampl_thread(CAL_AMPL_THREAD_ARG* arg) {
  global_log.Message(TRACE, "Thread %d, getstart = %d,getend = %d", arg->thread_number,
                     static_cast<int>(arg->range.first), static_cast<int>(arg->range.first + arg->range.size) - 1);
  const unsigned int type = arg->input->GetPixelType();
  const bool first = arg->thread_number == 0;
  void (*kernel)(CAL_AMPL_THREAD_ARG*) = nullptr;
  if (type == MEM_MGR::COMPLEX_INT_16) {
    if (first) global_log.Message(INFO, "  - Data type recognised as COMPLEX<short int>");
    kernel = CalibrateLines<COMPLEX<short> >;
  } else if (type == MEM_MGR::COMPLEX_FLOAT_2) {
    if (first) global_log.Message(INFO, "  - Data type recognised as COMPLEX<FLOAT_2>");
    kernel = CalibrateLines<COMPLEX<FLOAT_2> >;
  } else if (type == MEM_MGR::FLOAT_4) {
    if (first) global_log.Message(INFO, "  - Data type recognised as FLOAT_4");
    kernel = CalibrateLines<float>;
  } else {
    global_log.Message(WARNING, "ERROR : Non supported pixel type has been provided.\n");
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  WithoutTraps([&] {
    kernel(arg);
    return 0;
  });
}

void ql_ampl_thread(QL_AMPL_THREAD_ARG* arg) {
  global_log.Message(TRACE, " - Thread %d, start = %d, end = %d", arg->thread_number,
                     static_cast<int>(arg->range.first), static_cast<int>(arg->range.first + arg->range.size) - 1);
  WithoutTraps([&] {
    const int hr = (arg->range_looks - arg->range_step) / 2;
    const int ha = (arg->azimuth_looks - arg->azimuth_step) / 2;
    const double threshold = std::max(1.0, static_cast<double>(arg->range_looks) * arg->azimuth_looks * 0.5);
    const float low = arg->byte_min, high = arg->byte_max;
    // The window's count and power sum, by libm's pow (landed) or, in dB,
    // by the series: false when a value is beyond its range.
    auto window = [&](long line_first, long line_last, long column_first, long column_last, bool landed, long& n,
                      double& sum) {
      n = 0;
      sum = 0;
      for (long y = line_first; y <= line_last; ++y) {
        const long line = y < 0 ? 0 : y >= arg->height ? arg->height - 1 : y;
        const float* row = arg->calibrated[line];
        const unsigned char* mask = arg->mask ? arg->mask[line] : nullptr;
        for (long x = column_first; x <= column_last; ++x) {
          const long column = x < 0 ? 0 : x >= arg->width ? arg->width - 1 : x;
          if (mask != nullptr && mask[column] == 0) continue;
          const float v = row[column];
          double power;
          if (arg->unit == 1) {
            if (landed) {
              power = std::pow(10.0, v / 10.0);
            } else {
              if (!(std::fabs(v) <= 1000.0f)) return false;
              power = SeriesPowerOfDb(v);
            }
          } else if (arg->unit == 2) {
            power = static_cast<float>(v * v);
          } else {
            power = v;
          }
          ++n;
          sum += power;
        }
      }
      return true;
    };
    ForEachLine(*arg, arg->queue, [&](unsigned int ql_line) {
      const int i = static_cast<int>(ql_line);
      const long line_first = static_cast<long>(i) * arg->azimuth_step - ha;
      const long line_last = static_cast<long>(i + 1) * arg->azimuth_step + ha - 1;
      for (int q = 0; q < arg->quicklook_width; ++q) {
        const long column_first = static_cast<long>(q) * arg->range_step - hr;
        const long column_last = static_cast<long>(q + 1) * arg->range_step + hr - 1;
        long n = 0;
        double sum = 0;
        float value = 0;
        // Other units take no libm call: their sums are the landed ones.
        const bool series = arg->unit == 1;
        bool told = series && window(line_first, line_last, column_first, column_last, false, n, sum);
        if (told) {
          // Each sum of positive powers within its terms' error, and each
          // addition's rounding of up to half an ulp of the sum in either.
          const double error = kExpError + 2.3e-16 * static_cast<double>(n);
          told = SeriesStoredDb(n >= threshold ? sum / n : 0.0, error, value);
        }
        if (!told) {
          window(line_first, line_last, column_first, column_last, true, n, sum);
          value = Stored(n >= threshold ? sum / n : 0.0, arg->unit);
        }
        const bool valid = n >= threshold;
        arg->quicklook[i][q] = value;
        unsigned char byte;
        if (value > high) {
          byte = 255;
        } else if (value < low || std::isnan(value)) {
          byte = 0;
        } else {
          byte = static_cast<unsigned char>(static_cast<double>(value - low) * 255.0 / static_cast<double>(high - low));
        }
        arg->bytes[i][q] = byte;
        if (arg->quicklook_mask) arg->quicklook_mask[i][q] = valid ? 1 : 0;
      }
    });
    return 0;
  });
}
