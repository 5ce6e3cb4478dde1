// Sampling a plane at a fractional radar position, and the product cells.
#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

// Reads image planes at fractional row and column positions and turns the values into output
// cells. Set ties a source to one plane and picks the kernel: 1 is nearest neighbour, 2 bilinear,
// 4 and 6 use a weight table built here. It must run before Sample, and it keeps row pointers
// rather than pixels, so the plane has to stay in place. ResampleGtcFiles samples the sources of
// every product at one radar position and passes the results through the rounding, clamping or
// phase functions.
void INTERPOLATION_SOURCE::Set(const MEM_MGR& image, int kernel_size) {
  if (kernel_size != 1 && kernel_size != 2 && kernel_size != 4 && kernel_size != 6) {
    global_log.Message(ALARM, "interpolation degree %d not allowed", kernel_size);
    throw ERROR_PARAMETER();
  }
  rows = image.GetRows();
  width = static_cast<int>(image.GetWidth());
  height = static_cast<int>(image.GetHeight());
  size = kernel_size;
  half_size = kernel_size / 2;
  kernel_table.reset();
  if (kernel_size >= 4) {
    kernel_table.reset(new KERNEL_TABLE);
    CreateKernelTable(*kernel_table, kernel_size);
  }
}

// a is the row and g the column. T must be the plane's real element type, since the cast below
// checks nothing. Positions too close to the edge for the kernel give 0.0.
template <class T>
double INTERPOLATION_SOURCE::Sample(double a, double g) const {
  const T* const* r = reinterpret_cast<const T* const*>(rows);
  switch (size) {
    case 1:
      // The tests come first: no position outside them is ever converted.
      if (g < -0.5 || g >= width - 0.5 || a < -0.5 || a >= height - 0.5) return 0.0;
      return static_cast<double>(r[static_cast<int>(a + 0.5)][static_cast<int>(g + 0.5)]);
    case 2: {
      // With width 10, g stays below 8.5, so j + 1 is at most 9, the last column.
      if (g < 0.5 || g >= width - 1.5 || a < 0.5 || a >= height - 1.5) return 0.0;
      const int i = static_cast<int>(a), j = static_cast<int>(g);
      const double fa = a - i, fg = g - j;
      return (1.0 - fa) * (static_cast<double>(r[i][j]) * (1.0 - fg) + static_cast<double>(r[i][j + 1]) * fg) +
             fa * (static_cast<double>(r[i + 1][j]) * (1.0 - fg) + static_cast<double>(r[i + 1][j + 1]) * fg);
    }
    case 4:
    case 6: {
      // For a position of at least half_size - 1 >= 0 the truncation is the
      // integer part, so the bounds on i and j hold for a and g themselves.
      if (g < half_size - 1 || g >= width - half_size || a < half_size - 1 || a >= height - half_size) return 0.0;
      const int i = static_cast<int>(a), j = static_cast<int>(g);
      // The fraction is cut to one of 128 steps per axis: 0.3 * 128 = 38.4 picks entry 38. A
      // fraction is below 1, so the index ends at 127.
      float* const* w = kernel_table->rows[static_cast<int>(128.0 * (a - i))][static_cast<int>(128.0 * (g - j))];
      double sum = 0.0;
      for (int m = 0; m < size; ++m) {
        // The window starts half_size - 1 before the integer position; for size 4 and j = 10 it
        // covers columns 9 to 12.
        const T* line = r[i - half_size + 1 + m] + (j - half_size + 1);
        for (int n = 0; n < size; ++n) sum += static_cast<double>(w[m][n]) * static_cast<double>(line[n]);
      }
      return sum;
    }
    default:
      global_log.Message(ALARM, "interpolation degree %d not handled", size);
      return 0.0;
  }
}

// The template body is visible only here, so an element type used elsewhere needs its own line.
template double INTERPOLATION_SOURCE::Sample<short>(double, double) const;
template double INTERPOLATION_SOURCE::Sample<unsigned char>(double, double) const;
template double INTERPOLATION_SOURCE::Sample<float>(double, double) const;

namespace {
// The single-precision 2 pi / 256 of the phase codes.
const float kPhaseCodeStep = static_cast<float>(2.0 * M_PI / 256.0);
}  // namespace

// Clamped while still a double, because converting an out-of-range value to short is undefined.
short GtcShort(double v) {
  const double k = std::trunc(v + 0.5);
  if (k < -32768.0) return -32768;
  if (k > 32767.0) return 32767;
  return static_cast<short>(k);
}

unsigned char GtcByte(double v) {
  const double k = std::trunc(v + 0.5);
  if (k < 0.0) return 0;
  if (k > 255.0) return 255;
  return static_cast<unsigned char>(k);
}

// Maps the circle to 256 codes: -pi gives 0, 0 gives 128, pi / 2 gives 192. Exactly pi would give
// 256 and is held at 255.
unsigned char GtcPhaseCode(double vs, double vc) {
  const float theta = GtcPhase(vs, vc);
  const double k = std::trunc(static_cast<double>(theta / kPhaseCodeStep) + 128.0);
  if (k < 0.0) return 0;
  if (k > 255.0) return 255;
  return static_cast<unsigned char>(k);
}

// Working from two interpolated components avoids averaging angles across the jump at pi. Off the
// plane both are 0, which gives phase 0 and code 128.
float GtcPhase(double vs, double vc) { return std::atan2(static_cast<float>(vs), static_cast<float>(vc)); }

unsigned char GtcColour(double v) {
  const float f = static_cast<float>(v);
  if (f > 255.0f) return 255;
  if (f <= 0.0f) return 0;
  return static_cast<unsigned char>(std::trunc(f + 0.5f));
}

void ResampleGtcFiles(const GEOCODER& geo, int L, int S, double a, double g) {
  for (const auto& f : geo.gtc[GTC_16_BIT])
    f->output.Row<short>(L)[S] = GtcShort(f->sources[0].Sample<short>(a, g));
  for (const auto& f : geo.gtc[GTC_8_BIT])
    f->output.Row<unsigned char>(L)[S] = GtcByte(f->sources[0].Sample<unsigned char>(a, g));
  for (const auto& f : geo.gtc[GTC_FLOAT32])
    f->output.Row<float>(L)[S] = static_cast<float>(f->sources[0].Sample<float>(a, g));
  for (const auto& f : geo.gtc[GTC_PHASE8])
    f->output.Row<unsigned char>(L)[S] =
        GtcPhaseCode(f->sources[0].Sample<float>(a, g), f->sources[1].Sample<float>(a, g));
  for (const auto& f : geo.gtc[GTC_PHASE32])
    f->output.Row<float>(L)[S] = GtcPhase(f->sources[0].Sample<float>(a, g), f->sources[1].Sample<float>(a, g));
  for (const auto& f : geo.gtc[GTC_RGB8]) {
    // Three interleaved bytes per cell, so cell 5 starts at byte 15.
    unsigned char* cell = f->output.Row<unsigned char>(L) + 3 * S;
    for (int p = 0; p < 3; ++p) cell[p] = GtcColour(f->sources[p].Sample<float>(a, g));
  }
}
