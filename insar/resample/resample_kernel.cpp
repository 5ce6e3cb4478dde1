/*
 * Turns a kernel choice into tables of tap weights, one table per sub-pixel position. Init first
 * settles the length and the Kaiser weight for the chosen kernel and only then sizes and fills the
 * tables, so the loops see adjusted values. Each weight comes from the tap's distance to the
 * wanted position, through the cubic polynomial, a plain sinc, or a sinc under a Kaiser window
 * built on the Bessel series.
 */
#include "insar/resample/resample_kernel.h"

#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

const double kPi = 3.141592653589793;
// (pi 1e12)^2 / 4 to the 11th power stays near 1e253, far below the
// largest double.
const double kLargestKaiserWeight = 1e12;

const char* const kernel_names[] = {"-", "cubic_convolution", "truncated_sinc_no_weight",
                                    "truncated_sinc_kaiser_weight", "-"};
const ENUM_DESCRIPTION kernel_rows[] = {{"Cubic convolution", 1},
                                        {"Truncated Sinc.", 2},
                                        {"Truncated Sinc with Kaiser weight", 3}};

// At h = 0 the quotient is 0 / 0; its limit 1 is returned instead for distances under 1e-10.
double Sinc(double h) { return std::fabs(h) < 1e-10 ? 1.0 : std::sin(kPi * h) / (kPi * h); }

// The six-point cubic convolution kernel of Keys.
double Cubic(double h) {
  // The kernel is even, so the distance alone picks the piece. The pieces meet at 0 for distances
  // 1, 2 and 3, and the first gives 1 at distance 0: table 0 therefore reproduces the sample
  // itself.
  const double a = std::fabs(h);
  if (a <= 1) return (4.0 / 3.0) * a * a * a - (7.0 / 3.0) * a * a + 1;
  if (a <= 2) return -(7.0 / 12.0) * a * a * a + 3 * a * a - (59.0 / 12.0) * a + 5.0 / 2.0;
  if (a <= 3) return (1.0 / 12.0) * a * a * a - (2.0 / 3.0) * a * a + (7.0 / 4.0) * a - 3.0 / 2.0;
  return 0;
}

template <class T>
void Sized(ARRAY<T>& array, int size) {
  if (array.Resize(RANGE<int>(0, size)) != 0) throw ERROR_NO_MEMORY();
}

}  // namespace

IQOV_GENERATED_ENUM_DEFINITION(KernelType, kernel_names, kernel_rows, "kernel_type", false)

double KaiserBessel(double z) {
  const double q = z * z / 4;
  double term = 1, sum = 1;
  for (int k = 1; k < 12; ++k) {
    // Each term follows from the one before, so no factorial is formed. For z = 2, q is 1 and the
    // sum runs 1 + 1 + 1/4 + 1/36 + ..., about 2.2796.
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

void RESAMPLE_KERNEL::Init(const KernelType& type, int length_, int raster_, float weight_) {
  kernel_type = type;
  weight = weight_;
  length = length_;
  raster = raster_;
  switch (kernel_type.id) {
    case 1:
      if (length != 6) {
        global_log.Message(WARNING, "Cubic convolution kernel by default with 6 points. Length is reset to 6");
        length = 6;
      }
      weight = 0;
      break;
    case 2:
      if (length <= 5) {
        global_log.Message(WARNING, "Truncated sinc must at least have 6 points. Length is reset to 6");
        length = 6;
      }
      weight = 0;
      break;
    case 3:
      if (length <= 5) {
        global_log.Message(WARNING,
                           "Truncated sinc with kaiser weight must at least have 6 points. Length is reset to 6");
        length = 6;
      }
      // A quiet comparison: a weight that is no number is reset too.
      if (!std::isgreaterequal(weight, 0.0f)) {
        global_log.Message(WARNING, "Kaiser weight must be a non-negative number. Reset to zero (i.e. no weight)");
        weight = 0;
      }
      // Beyond it the terms of the Bessel series overflow.
      if (weight > kLargestKaiserWeight) {
        global_log.Message(ALARM, "Kaiser weight %g is beyond %g", static_cast<double>(weight), kLargestKaiserWeight);
        throw ERROR_PARAMETER();
      }
      break;
    default:
      global_log.Message(ALARM, "kernel type %s not handled", kernel_type.name.data);
      throw ERROR_UNHANDLED_CASE();
  }
  // Taken after the switch, since length may have been reset there.
  length_f = static_cast<float>(length);
  raster_f = static_cast<float>(raster);

  Sized(tables, raster > 0 ? raster : 0);
  const double beta = weight;
  // The window's value at its centre, which scales its peak to 1. With beta = 0 both Bessel values
  // are 1 and the plain sinc remains.
  const double window_norm = kernel_type.id == 3 ? KaiserBessel(kPi * beta) : 1.0;
  for (int f = 0; f < raster; ++f) {
    ARRAY<double>& table = tables.data[f];
    Sized(table, length);
    const double t = static_cast<double>(f) / raster;
    for (int j = 0; j < length; ++j) {
      // With length 6, raster 64 and f = 16, t is 0.25 and h runs from -2.25 at j = 0 to 2.75 at j
      // = 5.
      const double h = j - (length / 2 - 1) - t;
      double w;
      if (kernel_type.id == 1) {
        w = Cubic(h);
      } else if (kernel_type.id == 2) {
        w = Sinc(h);
      } else {
        // The position within the window: for an even length it stays above -0.5 and reaches 0.5
        // only at the last tap of table 0.
        const double x = h / length_f;
        if (x - 0.5 > 1e-12 || x + 0.5 < -1e-12) {
          global_log.Message(WARNING, "This should not execute actually %f", x);
          w = 0;
        } else {
          // 1 - 4 x^2 may fall below 0 by the tolerance at the ends.
          const double r = std::sqrt(std::fmax(0.0, 1 - 4 * x * x));
          w = Sinc(h) * KaiserBessel(kPi * beta * r) / window_norm;
        }
      }
      table.data[j] = w;
    }
  }
}
