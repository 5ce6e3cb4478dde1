/*
 * Correlates the grid's windows on one worker thread and refines each accepted peak to a fraction
 * of a sample. nuvesta_thread selects the pixel type and enters CorrelatePatches, which builds FFT
 * plans and a correlator of its own and then runs windows from the shared counter or from its own
 * rows. A window passes tests of sample count, signal, peak strength and convergence in that
 * order, and the first one failed sets its status. Threads share the inputs and lag weights for
 * reading and write separate output samples, so the results need no lock. BuildLagWeights must
 * have filled the record before the threads start.
 */
#include <cmath>
#include <cstdio>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/text.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/nuvesta/nuvesta_thread.h"
#include "insar/calbrune/common/spectral_window.h"
#include "insar/nuvesta/window_correlator.h"

namespace {

// The smallest positive normalised double: slopes below it count as 0.
const double kTiny = 2.2250738585072014e-308;

// When one slope is not below the limit, the gradient's length is not 0 either, so the search can
// divide by it.
bool Vanishes(double slope) { return std::fabs(slope) < kTiny; }

// The cast is unchecked: P must be the sample type the image was allocated with, unsigned char for
// cc_status and float for the other results.
template <class P>
P* OutputRow(MEM_MGR* image, unsigned int row) {
  return static_cast<P*>(image->GetRows()[row]);
}

}  // namespace

// Needs a Correlate of the same window before it, which leaves the surface and the integer peak in
// the correlator. Both current_shift and trial_shift are overwritten.
template <class T>
bool SearchSubPixel(WINDOW_CORRELATOR<T>& c, double& best) {
  c.trial_shift[0] = c.current_shift[0];
  c.trial_shift[1] = c.current_shift[1];
  double step = c.search_step;
  // Once per window is enough, as the surface does not change during the search; without the call
  // the evaluations could use the transposed copy of an earlier window.
  c.PrepareSearch();
  if (!c.EvaluatePrepared()) return false;
  best = c.result[0];
  double g_rg = c.result[1], g_az = c.result[2];
  // Only a gradient that vanishes in both directions is a maximum; one
  // slope of 0 still leaves the other direction to climb.
  if (Vanishes(g_rg) && Vanishes(g_az)) return true;
  double length = std::hypot(g_rg, g_az);
  // The direction has unit length, so step is a distance in lags: slopes 3 and 4 give the
  // direction (0.6, 0.8), and a step of 0.3 moves 0.18 in range and 0.24 in azimuth.
  c.search_dir[0] = g_rg / length;
  c.search_dir[1] = g_az / length;
  for (int trial = 0; trial < 100; ++trial) {
    c.trial_shift[0] = c.current_shift[0] + step * c.search_dir[0];
    c.trial_shift[1] = c.current_shift[1] + step * c.search_dir[1];
    if (!c.EvaluatePrepared()) return false;
    double v = c.result[0];
    bool finished = false;
    // A value that only equals the best counts as no gain, so a plateau shrinks the step instead
    // of being wandered along. The search goes back to the best point, keeps its direction and
    // tries half the distance; the step never grows again.
    if (best >= v) {
      c.trial_shift[0] = c.current_shift[0];
      c.trial_shift[1] = c.current_shift[1];
      step *= 0.5;
    } else {
      best = v;
      g_rg = c.result[1];
      g_az = c.result[2];
      if (Vanishes(g_rg) && Vanishes(g_az)) {
        finished = true;
      } else {
        length = std::hypot(g_rg, g_az);
        c.search_dir[0] = g_rg / length;
        c.search_dir[1] = g_az / length;
      }
    }
    c.current_shift[0] = c.trial_shift[0];
    c.current_shift[1] = c.trial_shift[1];
    if (finished || step <= c.min_search_step) return true;
  }
  return false;
}

template bool SearchSubPixel(WINDOW_CORRELATOR<COMPLEX<short> >&, double&);
template bool SearchSubPixel(WINDOW_CORRELATOR<COMPLEX<FLOAT_2> >&, double&);
template bool SearchSubPixel(WINDOW_CORRELATOR<float>&, double&);

template <class T>
void NUVESTA_THR_ARG::CorrelatePatches(T** master_rows, T** slave_rows, int pixel_type, int width,
                                       int height) {
  // Half the window's samples, rounded down, and a window needs more than that. For 64 x 64 the
  // limit is 2048, so 2048 samples fail and 2049 pass; for 5 x 5 it is 12, and 13 pass.
  const int min_valid = static_cast<int>(
      std::floor(static_cast<double>(static_cast<float>(win_size_rg)) * 0.5 *
                 static_cast<double>(static_cast<float>(win_size_az))));
  // The correlator keeps pointers to the four plans; declared before it, they are destroyed after
  // it.
  FFT_PLAN plan_fwd_rg(0, fft_size_rg);
  FFT_PLAN plan_fwd_az(0, fft_size_az);
  FFT_PLAN plan_bwd_rg(1, fft_size_rg);
  FFT_PLAN plan_bwd_az(1, fft_size_az);
  // The search starts with a step of 0.3 lags and stops at 1e-8. That takes 25 halvings (0.3 /
  // 2^25 is about 8.9e-9), which leaves at most 75 of the 100 trials for moves uphill.
  WINDOW_CORRELATOR<T> c(win_size_rg, win_size_az, ccf_size_rg, ccf_size_az, fft_size_rg,
                         rel_bandwidth_rg, rel_bandwidth_az, 0.3, 1e-8, fft_size_az, window_2d_rows,
                         pixel_type, master_rows, slave_rows,
                         reinterpret_cast<unsigned char**>(master_mask->GetRows()),
                         reinterpret_cast<unsigned char**>(slave_mask->GetRows()), width, height,
                         &plan_fwd_rg, &plan_fwd_az, &plan_bwd_rg, &plan_bwd_az);
  // The returned flag can be ignored: if the factors do not reproduce the table bit for bit, the
  // correlator goes on reading the table, with the same weights.
  if (window_rg_data != nullptr && window_az_data != nullptr)
    c.UseLagWeightFactors(window_rg_data, window_az_data);
  const unsigned int first_row = range.first;
  // For an empty range this unsigned value wraps below first_row, which is why the loop at the end
  // tests the size first.
  const unsigned int last_row = range.first + range.size - 1;
  global_log.Message(DEBUG, "Thread %d, start = %d, end = %d", thread_number,
                     static_cast<int>(first_row), static_cast<int>(last_row));
  // One thread speaks for all, to keep the log to a single series of progress lines: of 8 threads
  // number 4, of a single one number 0.
  const int reporting_thread = static_cast<int>(*n_threads / 2);
  const bool shared = next_window != nullptr;
  const unsigned long total = shared ? n_windows : static_cast<unsigned long>(n_win_rg) * range.size;
  unsigned long processed = 0;
  // Far enough below 0 that the first report is printed whatever its percentage.
  float last_reported = -100.0f;
  char text[256];
  // Sharing the grid, the windows counted are those taken from the counter
  // (at most one a worker still running), so that the line of the whole
  // grid comes once, when the counter runs out, whoever ran the last.
  auto report = [&]() {
    if (thread_number != reporting_thread || total == 0) return;
    unsigned long done = processed;
    if (shared) {
      done = next_window->load(std::memory_order_relaxed);
      // Each worker draws one index past the end before it stops, so 100 windows and 8 workers
      // leave the counter at 108.
      if (done > total) done = total;
    }
    const float percent = static_cast<float>(done) * 100.0f / static_cast<float>(total);
    // Prints after every 10 points gained, and once more at the end. With 200 windows counted one
    // by one the lines come at 0.5, 10.5 and so on to 90.5; 100 is only 9.5 further and is printed
    // by the second condition.
    if (percent - last_reported >= 10.0f || (done == total && percent != last_reported)) {
      std::snprintf(text, sizeof text, "  Thread progress : %0.2f%%", percent);
      global_log.Message(INFO, "%s", text);
      last_reported = percent;
    }
  };

  // Window k of grid row r.
  auto window = [&](unsigned int r, int k) {
    const int centre_az = first_az_sample + static_cast<int>(r) * win_spacing_az;
    const int centre_rg = first_rg_sample + k * win_spacing_rg;
    // Clears the previous window's samples and counts the positions inside the image where both
    // masks are nonzero. Correlate works on what this call leaves behind.
    const int n = c.ExtractSamples(centre_rg, centre_az);
    OutputRow<float>(valid_samples, r)[k] = static_cast<float>(n);
    int status;
    if (n <= min_valid) {
      global_log.Message(DEBUG, "Patch (%d, %d), too few valid samples : %d", k,
                         static_cast<int>(r), n);
      status = NUVESTA_TOO_FEW_VALID_SAMPLES;
    } else {
      // A return of -1.0 marks a variance that is not above 0; otherwise current_shift now holds
      // the integer peak from which the search starts.
      const double window_snr = c.Correlate();
      // A window without signal has no surface of its own to search,
      // whatever the threshold.
      if (window_snr < 0) {
        global_log.Message(DEBUG, "Patch (%d, %d), no signal", k, static_cast<int>(r));
        status = NUVESTA_NO_SIGNAL;
      } else if (window_snr < peak_test_threshold) {
        global_log.Message(DEBUG, "Patch (%d, %d), failed peak test, SNR : %f", k,
                           static_cast<int>(r), window_snr);
        status = NUVESTA_FAILED_PEAK_TEST;
      } else {
        double best = 0.0;
        if (SearchSubPixel(c, best)) {
          status = NUVESTA_OK;
          OutputRow<float>(rg_shift, r)[k] = static_cast<float>(c.trial_shift[0]);
          OutputRow<float>(az_shift, r)[k] = static_cast<float>(c.trial_shift[1]);
          // The interpolated peak over the kernel norm, scaled by 16 / 9
          // and clipped to 0 .. 1 before the root.
          const double q = best / c.kernel_norm * 16.0 / 9.0;
          // A ratio of 0.36 gives q = 0.64 and a coefficient of 0.8; ratios above 0.5625 all give
          // 1.
          OutputRow<float>(cc_coef, r)[k] = static_cast<float>(q < 0 ? 0.0 : q > 1 ? 1.0 : std::sqrt(q));
          OutputRow<float>(snr, r)[k] = static_cast<float>(window_snr);
        } else {
          global_log.Message(DEBUG, "Patch (%d, %d), no convergence, SNR : %f", k,
                             static_cast<int>(r), window_snr);
          status = NUVESTA_NO_CONVERGENCE;
        }
      }
    }
    OutputRow<unsigned char>(cc_status, r)[k] = static_cast<unsigned char>(status);
    ++processed;
    report();
  };

  if (shared) {
    // Windows one at a time from the shared counter, so that no worker
    // waits for another's last rows (the cost of a window varies with its
    // search, the rows of a grid are few).
    for (;;) {
      // Relaxed order is enough: the increment is atomic, so no index is drawn twice, and no other
      // data is passed between threads through the counter.
      const unsigned long k = next_window->fetch_add(1, std::memory_order_relaxed);
      if (k >= n_windows) break;
      // Row by row numbering: with 10 windows a row, index 37 is row 3, column 7.
      window(static_cast<unsigned int>(k / static_cast<unsigned long>(n_win_rg)),
             static_cast<int>(k % static_cast<unsigned long>(n_win_rg)));
    }
    // The counter has run out by now, so the reporting thread prints its 100 % line here unless it
    // already has.
    report();
    return;
  }
  for (unsigned int r = first_row; range.size > 0 && r <= last_row; ++r)
    for (int k = 0; k < n_win_rg; ++k) window(r, k);
}

template void NUVESTA_THR_ARG::CorrelatePatches<COMPLEX<short> >(COMPLEX<short>**, COMPLEX<short>**,
                                                                  int, int, int);
template void NUVESTA_THR_ARG::CorrelatePatches<COMPLEX<FLOAT_2> >(COMPLEX<FLOAT_2>**,
                                                                    COMPLEX<FLOAT_2>**, int, int,
                                                                    int);
template void NUVESTA_THR_ARG::CorrelatePatches<float>(float**, float**, int, int, int);

namespace {

// T and the pixel type number passed on must describe the same type, since the correlator picks
// its reader by the number. The master's size stands for the slave and the masks too, which
// RunNuvesta has checked.
template <class T>
void RunWorker(NUVESTA_THR_ARG* arg, const char* type_name) {
  MEM_MGR* master = arg->master;
  global_log.Message(TRACE, "Supported pixel type : %s", type_name);
  arg->CorrelatePatches(reinterpret_cast<T**>(master->GetRows()),
                        reinterpret_cast<T**>(arg->slave->GetRows()),
                        static_cast<int>(master->GetPixelType()), static_cast<int>(master->GetWidth()),
                        static_cast<int>(master->GetHeight()));
}

}  // namespace

void nuvesta_thread(NUVESTA_THR_ARG* arg) {
  switch (arg->master->GetPixelType()) {
    case MEM_MGR::FLOAT_4:
      RunWorker<float>(arg, "FLOAT_4");
      break;
    case MEM_MGR::COMPLEX_INT_16:
      RunWorker<COMPLEX<short> >(arg, "COMPLEX<short int>");
      break;
    case MEM_MGR::COMPLEX_FLOAT_2:
      RunWorker<COMPLEX<FLOAT_2> >(arg, "COMPLEX<FLOAT_2>");
      break;
    default:
      global_log.Message(ALARM, "Pixel type not supported");
      // Throws a plain const char*, so a handler has to catch that type to see the text.
      throw "not supported pixel type";
  }
}

void BuildLagWeights(NUVESTA_THR_ARG& record) {
  STRING range_text("triang");
  CreateSpectralWindow(range_text, record.window_rg, record.ccf_size_rg);
  STRING azimuth_text("triang");
  CreateSpectralWindow(azimuth_text, record.window_az, record.ccf_size_az);
  // Taken after both arrays are filled; resizing either one later would leave these pointers
  // stale.
  record.window_rg_data = record.window_rg.GetBase();
  record.window_az_data = record.window_az.GetBase();
  if (record.window_2d.Resize(POINT<int>(0, 0),
                              POINT<int>(record.ccf_size_rg - 1, record.ccf_size_az - 1)) != 0)
    throw ERROR_NO_MEMORY();
  record.window_2d_rows = record.window_2d.GetNumRecMatrix(0, 0);
  if (record.window_2d_rows == nullptr) throw ERROR_NO_MEMORY();
  // Correlate divides by these weights, so none may be 0. Windows of 3 samples have 5 lags
  // weighted 1/3, 2/3, 1, 2/3, 1/3, which makes a corner 1/9. UseLagWeightFactors recomputes the
  // same product and compares it bit for bit.
  for (int j = 0; j < record.ccf_size_az; ++j)
    for (int i = 0; i < record.ccf_size_rg; ++i)
      record.window_2d_rows[j][i] = record.window_az_data[j] * record.window_rg_data[i];
}
