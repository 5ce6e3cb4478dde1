// The analysis window grid of nuvesta: where the windows lie on the master,
// how large their correlation surfaces and FFTs are, and the totals of the
// window statuses after the run.
//
//     CheckWindowSettings(size_rg, size_az, spacing_rg, spacing_az);
//     WINDOW_GRID grid = LayOutWindowGrid(scene, size_rg, size_az, spacing_rg, spacing_az);
//     ... run the threads ...
//     LogStatusTotals(cc_status, grid);
//
// Window (row r, column c) is centred on master line first_az_sample +
// r win_spacing_az and sample first_rg_sample + c win_spacing_rg; output
// sample (c, r) of every output image belongs to it. The grid follows the
// pool's n_samples and n_lines, not the image size: windows reaching out of
// the image only have fewer valid samples.
#pragma once

#include "base/frame/mem_mgr.h"

// The scene values that place the grid (times and frequencies in matching
// units).
struct WINDOW_SCENE {
  double first_rg_time = 0;             // master pool: first sample
  double first_az_time = 0;             // master pool: first line
  double range_sampling_frequency = 0;
  double prf = 0;
  int n_samples = 0;
  int n_lines = 0;
  double cc_first_rg_time = 0;          // InSAR pool: first window centre
  double cc_first_az_time = 0;
};

struct WINDOW_GRID {
  int first_rg_sample = 0;
  int first_az_sample = 0;
  int n_win_rg = 0;
  int n_win_az = 0;
  int last_rg_sample = 0;
  int last_az_sample = 0;
  int win_size_rg = 0;
  int win_size_az = 0;
  int win_spacing_rg = 0;
  int win_spacing_az = 0;
  int ccf_size_rg = 0;  // 2 win_size - 1 lags
  int ccf_size_az = 0;
  int fft_size_rg = 0;  // least 2^a 3^b 5^c 7^d (11 or 13) >= ccf size
  int fft_size_az = 0;
};

// Largest window size: its FFT area stays an int, and the size search short.
enum { MAX_WINDOW_SIZE = 16384 };

// Window sizes from 2 to MAX_WINDOW_SIZE and spacings of at least 1, else
// an ALARM line naming the values and ERROR_PARAMETER.
void CheckWindowSettings(int size_rg, int size_az, int spacing_rg, int spacing_az);

// first sample = rint((cc_first time - first time) x frequency), half to
// even, which may be negative; n_win = ceil((n - first sample) / spacing).
// Logs "Optimise FFT" and the block "Analysis window configuration".
// ERROR_PARAMETER, after an ALARM line, for a direction without a window or
// a first centre beyond the int range.
WINDOW_GRID LayOutWindowGrid(const WINDOW_SCENE& scene, int size_rg, int size_az, int spacing_rg,
                             int spacing_az);

// Counts the status bytes 0 to 4 of every window and logs "Post analysis
// totals" with the share of each and their total, in single precision.
void LogStatusTotals(const MEM_MGR& cc_status, const WINDOW_GRID& grid);
