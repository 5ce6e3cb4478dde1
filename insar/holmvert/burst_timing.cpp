/*
 * Works out a burst's UTC limits, its Doppler polynomials and its offset from the beam start in
 * lines. The three functions share no state and call none of each other. Results go into arrays or
 * structures that the caller owns and that are resized here, so anything they held before is
 * replaced.
 */
#include "insar/holmvert/burst_timing.h"

#include "base/interpolation/polynom_fit.h"
#include "base/time/duration.h"
#include "base/types/errors.h"

void CalcBurstTimes(double first_az_time, const UNIVERSAL_TIME& first_az_time_utc,
                    const ARRAY<double>& first_az_time_burst, const ARRAY<int>& n_lines_burst, double prf,
                    int count, ARRAY<UNIVERSAL_TIME>& start_times, ARRAY<UNIVERSAL_TIME>& end_times) {
  CheckedRate(prf, "prf");
  if (start_times.Resize(RANGE<int>(0, count)) != 0 || end_times.Resize(RANGE<int>(0, count)) != 0)
    throw ERROR_NO_MEMORY();
  for (int k = 0; k < count; ++k) {
    // Only the difference of the two times counts, so both must run from the same epoch.
    start_times[k] = first_az_time_utc + DurationFromSeconds(first_az_time_burst[k] - first_az_time);
    end_times[k] = start_times[k] + DurationFromSeconds((n_lines_burst[k] - 1) / prf);
  }
}

void CalcBurstDopplerPolynomials(int j, double prf, double range_sampling_frequency, int n_samples_burst,
                                 double first_az_time_burst, double first_rg_time_burst, int n_lines_burst,
                                 const BURST_DOPPLER_VALUES& doppler, BURST_DOPPLER& result) {
  (void)j;
  CheckedRate(prf, "prf");
  CheckedRate(range_sampling_frequency, "range_sampling_frequency");
  CheckedSampleCount(n_samples_burst, "n_samples_burst");
  const double hw = (n_samples_burst - 1) / (range_sampling_frequency + range_sampling_frequency);
  const double t0 = first_az_time_burst;
  // The last line lies n_lines_burst - 1 intervals after the first: 1001 lines at prf 500 put the
  // centre 1 s and the stop 2 s after t0.
  const double L = n_lines_burst - 1;
  const double tau = first_rg_time_burst + hw;
  if (result.az_time.Resize(RANGE<int>(0, 3)) != 0 || result.rg_ref_time.Resize(RANGE<int>(0, 3)) != 0 ||
      result.coeff.Resize(POINT<int>(0, 0), POINT<int>(2, 2)) != 0)
    throw ERROR_NO_MEMORY();
  result.az_time[0] = t0 + 0.0;
  result.az_time[1] = t0 + L / (prf + prf);
  result.az_time[2] = t0 + L / prf;
  for (int a = 0; a < 3; ++a) result.rg_ref_time[a] = tau;

  for (int a = 0; a < 3; ++a) {
    ARRAY<POINT<double> > points(RANGE<int>(0, 3));
    // x is -1, 0, 1 for near, mid and far: values 10, 12, 16 give coefficients 12, 3, 1.
    for (int r = 0; r < 3; ++r) points[r] = POINT<double>(r - 1.0, doppler.value[r][a]);
    POLYNOM_FIT<double> fit(2);
    fit.Create(points, 0, 2);
    const double* c = fit.GetCoeffs(0.0);
    double* row = result.coeff.data + 3 * a;
    row[0] = c[0];
    // One division by hw for each power of x: with hw 0.5, 3 becomes 6 and 1 becomes 4.
    row[1] = c[1] / hw;
    row[2] = c[2] / (hw * hw);
  }
}

BURST_OFFSET CalcBurstOffset(double first_az_time_burst, double first_az_time, double prf) {
  return TimingOffset(first_az_time_burst, first_az_time, CheckedRate(prf, "prf"), "first_az_time_burst");
}
