/*
 * Lays a regular grid of correlation windows over the master scene and, after the run, sums up the
 * window statuses. CheckWindowSettings has to come first, since LayOutWindowGrid divides by the
 * spacings and doubles the sizes without testing them itself. For each direction the layout turns
 * a time difference into a first centre, counts the centres that lie before the end of the scene
 * and derives the surface and FFT sizes from the window size. A refusal logs an ALARM line and
 * throws ERROR_PARAMETER, so a returned grid has at least one window in both directions.
 */
#include "insar/nuvesta/window_grid.h"

#include <climits>
#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/prime_factors.h"

namespace {

// The first window centre in samples; refused beyond the int range, where
// the conversion would not be defined.
int FirstSample(double offset, const char* direction) {
  double sample = std::rint(offset);
  // Tests the rounded value, because that is what gets cast; both int limits are exact in double.
  // NaN needs its own test, as it compares false with either limit.
  if (std::isnan(sample) || sample < INT_MIN || sample > INT_MAX) {
    global_log.Message(ALARM, "First %s window centre lies %g samples from the image, beyond the int range",
                       direction, sample);
    throw ERROR_PARAMETER();
  }
  return static_cast<int>(sample);
}

// Counts the centres first + k * spacing that lie below n. With n = 100, first = 10 and spacing 30
// the count is ceil(90 / 30) = 3, for 10, 40 and 70; n = 101 adds a fourth at 100. A first centre
// at or beyond n gives a span of 0 or less and is refused.
int WindowCount(int n, int first, int spacing, const char* direction) {
  // Widened before the subtraction: a far negative first centre would overflow the difference in
  // int.
  long long span = static_cast<long long>(n) - first;
  double count = std::ceil(static_cast<double>(span) / static_cast<double>(spacing));
  if (count < 1) {
    global_log.Message(ALARM, "No analysis window in %s: %lld samples from the first centre, spacing %d",
                       direction, span, spacing);
    throw ERROR_PARAMETER();
  }
  // Reached only with a negative first centre, since otherwise the span is at most n.
  if (count > INT_MAX) {
    global_log.Message(ALARM, "Too many analysis windows in %s: %.0f", direction, count);
    throw ERROR_PARAMETER();
  }
  return static_cast<int>(count);
}

}  // namespace

void CheckWindowSettings(int size_rg, int size_az, int spacing_rg, int spacing_az) {
  if (size_rg < 2 || size_az < 2 || size_rg > MAX_WINDOW_SIZE || size_az > MAX_WINDOW_SIZE) {
    global_log.Message(ALARM, "Window size must lie between 2 and %d samples: range %d, azimuth %d",
                       MAX_WINDOW_SIZE, size_rg, size_az);
    throw ERROR_PARAMETER();
  }
  if (spacing_rg < 1 || spacing_az < 1) {
    global_log.Message(ALARM, "Window spacing must be at least 1 sample: range %d, azimuth %d",
                       spacing_rg, spacing_az);
    throw ERROR_PARAMETER();
  }
}

WINDOW_GRID LayOutWindowGrid(const WINDOW_SCENE& scene, int size_rg, int size_az, int spacing_rg,
                             int spacing_az) {
  WINDOW_GRID g;
  g.win_size_rg = size_rg;
  g.win_size_az = size_az;
  g.win_spacing_rg = spacing_rg;
  g.win_spacing_az = spacing_az;
  g.first_rg_sample = FirstSample(
      (scene.cc_first_rg_time - scene.first_rg_time) * scene.range_sampling_frequency, "range");
  g.first_az_sample =
      FirstSample((scene.cc_first_az_time - scene.first_az_time) * scene.prf, "azimuth");
  g.n_win_rg = WindowCount(scene.n_samples, g.first_rg_sample, spacing_rg, "range");
  g.n_win_az = WindowCount(scene.n_lines, g.first_az_sample, spacing_az, "azimuth");
  // Below n_samples and n_lines, so within the int range.
  g.last_rg_sample = g.first_rg_sample + spacing_rg * (g.n_win_rg - 1);
  g.last_az_sample = g.first_az_sample + spacing_az * (g.n_win_az - 1);

  global_log.Message(INFO, "Optimise FFT");
  // A window of 32 samples has the lags -31 to 31, hence 63. A transform at least that long keeps
  // the circular correlation from folding one lag onto another.
  g.ccf_size_rg = 2 * size_rg - 1;
  g.ccf_size_az = 2 * size_az - 1;
  g.fft_size_rg = static_cast<int>(OptimiseFftSize(static_cast<unsigned>(g.ccf_size_rg), 1, 7, 13));
  g.fft_size_az = static_cast<int>(OptimiseFftSize(static_cast<unsigned>(g.ccf_size_az), 1, 7, 13));

  global_log.Message(INFO, "Analysis window configuration");
  global_log.Message(INFO, "  First range sample        : %d", g.first_rg_sample);
  global_log.Message(INFO, "  First azimuth sample      : %d", g.first_az_sample);
  global_log.Message(INFO, "  Last range sample         : %d", g.last_rg_sample);
  global_log.Message(INFO, "  Last azimuth sample       : %d", g.last_az_sample);
  global_log.Message(INFO, "  Number of windows range   : %u", static_cast<unsigned>(g.n_win_rg));
  global_log.Message(INFO, "  Number of windows azimuth : %u", static_cast<unsigned>(g.n_win_az));
  global_log.Message(INFO, "  Window size range         : %u", static_cast<unsigned>(g.win_size_rg));
  global_log.Message(INFO, "  Window size azimuth       : %u", static_cast<unsigned>(g.win_size_az));
  global_log.Message(INFO, "  CCF size range            : %u", static_cast<unsigned>(g.ccf_size_rg));
  global_log.Message(INFO, "  CCF size azimuth          : %u", static_cast<unsigned>(g.ccf_size_az));
  global_log.Message(INFO, "  FFT size range            : %u", static_cast<unsigned>(g.fft_size_rg));
  global_log.Message(INFO, "  FFT size azimuth          : %u", static_cast<unsigned>(g.fft_size_az));
  return g;
}

// A status byte is its own index into counts and lines, so the texts must stay in the order of the
// codes. A byte above 4 enters total but no counter: with 10 such bytes among 200 windows the last
// line shows 95%. The grid must hold at least one window, as total is the divisor.
void LogStatusTotals(const MEM_MGR& cc_status, const WINDOW_GRID& grid) {
  unsigned long counts[5] = {0, 0, 0, 0, 0};
  unsigned long total = 0;
  for (int r = 0; r < grid.n_win_az; ++r) {
    const unsigned char* row = static_cast<const unsigned char*>(cc_status.GetRows()[r]);
    for (int c = 0; c < grid.n_win_rg; ++c)
      if (row[c] <= 4) ++counts[row[c]];
    total += static_cast<unsigned long>(grid.n_win_rg);
  }
  static const char* const lines[5] = {
      "  OK                    : %f%%", "  Too few valid samples : %f%%",
      "  No signal             : %f%%", "  Failed peak test      : %f%%",
      "  No convergence        : %f%%"};
  global_log.Message(INFO, "Post analysis totals");
  unsigned long counted = 0;
  for (int code = 0; code < 5; ++code) {
    // Computed in float and widened only for the call, so 1 window of 3 prints as 33.333332.
    global_log.Message(INFO, lines[code],
                       static_cast<double>(static_cast<float>(counts[code]) * 100.0f /
                                           static_cast<float>(total)));
    counted += counts[code];
  }
  global_log.Message(INFO, "  Total                 : %f%%",
                     static_cast<double>(static_cast<float>(counted) * 100.0f / static_cast<float>(total)));
}
