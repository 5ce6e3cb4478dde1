// The correlation threads of nuvesta: the argument record of one thread and
// its entry. main fills one record and runs it on THREADS over the window
// rows [0, n_win_az):
//
//     THREADS<NUVESTA_THR_ARG> pool(nuvesta_thread, URANGE<unsigned int>(0, n_win_az), record);
//     *record.n_threads = pool.GetCount();
//     pool.Run();   // "error in thread execution" when a thread failed
//
// A thread writes the six output samples of every window it runs (those
// of its rows, range: first window row, row count; or, with next_window
// set, those it takes from the shared counter) and nothing else; the inputs, masks,
// lag weights and thread count are read-only. The statuses:
//   0 OK: RgShift, AzShift (lags, slave minus master), CCCoef, SNR written
//   1 too few valid samples (not more than half the window)
//   2 no signal (a window variance of 0)
//   3 failed peak test (SNR below PeakTestThreshold)
//   4 no convergence of the sub-sample search (or a kernel of length 0)
// Windows with status 1 to 4 keep 0 in the four values; ValidSamples is
// written for every window.
#pragma once

#include <atomic>

#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/array.h"
#include "base/types/matrix.h"
#include "insar/nuvesta/window_correlator.h"

enum NUVESTA_STATUS {
  NUVESTA_OK = 0,
  NUVESTA_TOO_FEW_VALID_SAMPLES = 1,
  NUVESTA_NO_SIGNAL = 2,
  NUVESTA_FAILED_PEAK_TEST = 3,
  NUVESTA_NO_CONVERGENCE = 4
};

// The frame's error flag, window rows (range) and thread number
// (thread_number) come first, from THREAD_ARGUMENT. A copy copies the lag
// windows by value; the pointers keep pointing to main's objects.
struct NUVESTA_THR_ARG : THREAD_ARGUMENT {
  ARRAY<double> window_rg;  // "triang", ccf_size_rg elements
  ARRAY<double> window_az;  // "triang", ccf_size_az elements
  double* window_rg_data = nullptr;
  double* window_az_data = nullptr;
  MATRIX<double> window_2d;  // window_az[j] x window_rg[i]
  int first_rg_sample = 0;   // centre of window column 0
  int first_az_sample = 0;   // centre of window row 0
  int win_spacing_rg = 0;
  int win_spacing_az = 0;
  int n_win_rg = 0;
  int win_size_rg = 0;
  int win_size_az = 0;
  int fft_size_rg = 0;
  int fft_size_az = 0;
  int ccf_size_rg = 0;  // 2 win_size_rg - 1
  int ccf_size_az = 0;
  double rel_bandwidth_rg = 0;  // range bandwidth / range sampling frequency
  double rel_bandwidth_az = 0;  // azimuth bandwidth / prf
  double peak_test_threshold = 0.25;
  MEM_MGR* master = nullptr;
  MEM_MGR* slave = nullptr;
  MEM_MGR* master_mask = nullptr;
  MEM_MGR* slave_mask = nullptr;
  unsigned* n_threads = nullptr;  // main's count of records
  MEM_MGR* valid_samples = nullptr;
  MEM_MGR* cc_status = nullptr;
  MEM_MGR* rg_shift = nullptr;
  MEM_MGR* az_shift = nullptr;
  MEM_MGR* cc_coef = nullptr;
  MEM_MGR* snr = nullptr;
  double** window_2d_rows = nullptr;  // main's window_2d rows, shared
  // Set by main: the workers take the n_windows windows of the grid (row
  // by row, n_win_rg a row) one at a time from next_window, whatever their
  // ranges; the progress lines give the share of the grid taken. Null:
  // each worker runs the windows of its own rows.
  std::atomic<unsigned long>* next_window = nullptr;
  unsigned long n_windows = 0;

  // Every window of the record's rows on the images' rows (line, column
  // from 0), of width x height pixels of the pixel type.
  template <class T>
  void CorrelatePatches(T** master_rows, T** slave_rows, int pixel_type, int width, int height);
};

// The entry of a correlation thread: the worker of the master's pixel type
// (5 float, 8 COMPLEX<short>, 9 COMPLEX<FLOAT_2>). Any other: ALARM "Pixel
// type not supported" and the text "not supported pixel type" thrown.
void nuvesta_thread(NUVESTA_THR_ARG* arg);

// The sub-sample search of a window: a steepest ascent with step halving
// over the interpolated surface, from the integer peak in current_shift, at
// most 100 trials after the first evaluation. It ends when the step is at
// most min_search_step or the slopes vanish in both directions (one slope
// of 0 still leaves the other direction to climb). True when it settles:
// trial_shift is then the refined lag and best its interpolated value.
// False after 100 trials, or on a kernel of length 0.
template <class T>
bool SearchSubPixel(WINDOW_CORRELATOR<T>& c, double& best);

// Fills the lag windows of the record ("triang" of the two surface sizes)
// and their product window_2d, with window_2d_rows its row pointers. In each
// direction the weight of lag l is (n - |l|) / n, the share of a window's n
// samples that overlap at that lag.
void BuildLagWeights(NUVESTA_THR_ARG& record);
