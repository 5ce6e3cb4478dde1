// The burst computations of holmvert, for the bursts of one beam (times in
// seconds, frequencies in Hz):
//
//     ARRAY<UNIVERSAL_TIME> starts, ends;
//     CalcBurstTimes(first_az_time, first_az_time_utc, first_az_time_burst, n_lines_burst, prf,
//                    bursts, starts, ends);
//     BURST_DOPPLER d;
//     CalcBurstDopplerPolynomials(j, prf, rsf, n_samples_burst, first_az_time_burst[j],
//                                 first_rg_time_burst[j], n_lines_burst[j], doppler, d);
//     BURST_OFFSET o = CalcBurstOffset(first_az_time_burst[j], first_az_time, prf);
//
// A time difference becomes whole microseconds as floor(t x 1e6 + 0.5).
// prf and the range sampling frequency of 0 or no number, and a sample
// count below 2, are refused naming their key before anything is divided by
// them (an ALARM line and ERROR_INVALID_VALUE).
#pragma once

#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/matrix.h"
#include "insar/pooltools/pool_tools.h"

// Start and end (UTC) of bursts 0 .. count-1: the beam's first azimuth UTC
// moved by first_az_time_burst[k] - first_az_time, and the start moved by
// (n_lines_burst[k] - 1) / prf. The arrays are made with first index 0.
void CalcBurstTimes(double first_az_time, const UNIVERSAL_TIME& first_az_time_utc,
                    const ARRAY<double>& first_az_time_burst, const ARRAY<int>& n_lines_burst, double prf,
                    int count, ARRAY<UNIVERSAL_TIME>& start_times, ARRAY<UNIVERSAL_TIME>& end_times);

// The focussed Doppler centroids of one burst: rows near, mid, far range;
// columns start, centre, stop of the burst.
struct BURST_DOPPLER_VALUES {
  double value[3][3] = {};
};

// The three Doppler centroid polynomials of a burst, in the form of the
// scene pool's fdc keys: row a of coeff holds the coefficients of powers 0,
// 1, 2 of (range time - rg_ref_time[a]) at azimuth time az_time[a], for a =
// start, centre, end. All from subscript 0.
struct BURST_DOPPLER {
  VECTOR<double> az_time;
  VECTOR<double> rg_ref_time;
  MATRIX<double> coeff;
};

// Burst j (from 0): the three values of each azimuth position are fitted
// exactly by a parabola in x = (range time - tau) / hw, tau the range time of
// the middle sample and hw half the range extent (POLYNOM_FIT of order 2,
// its PARAM lines logged), then scaled to seconds. Row a reproduces the
// values at tau - hw, tau and tau + hw to the rounding of the fit and the
// scaling.
void CalcBurstDopplerPolynomials(int j, double prf, double range_sampling_frequency, int n_samples_burst,
                                 double first_az_time_burst, double first_rg_time_burst, int n_lines_burst,
                                 const BURST_DOPPLER_VALUES& doppler, BURST_DOPPLER& result);

// The burst's first line after the beam's first line, in lines: offset, its
// nearest integer (halves to even), the rest in lines and in seconds.
typedef TIMING_OFFSET BURST_OFFSET;
BURST_OFFSET CalcBurstOffset(double first_az_time_burst, double first_az_time, double prf);
