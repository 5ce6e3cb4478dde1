// Common band, filter design and calibration of the spectral shift filter.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "insar/calbrune/ssf_windows.h"

using SSF_WINDOWS::nint;

namespace {

// Sign applied to the fringe frequency. FilterMaster passes 1 and FilterSlave passes -1, so the
// two runs move the bands in opposite directions. Zero counts as positive, so the result is never
// 0 and the fringe frequency cannot drop out of the band centres.
int Sigma(int s) { return s >= 0 ? 1 : -1; }

// The overlap of [c1 - h1, c1 + h1] and [c2 - h2, c2 + h2]: shift of its
// centre from c1 and its width (0 when they do not overlap).
void Overlap(double c1, double h1, double c2, double h2, double& shift, double& bandwidth) {
  // With c1 = 0, h1 = 50, c2 = 20 and h2 = 50 the upper edge is min(50, 70) = 50 and the lower
  // edge max(-50, -30) = -30, which gives a shift of 10 and a bandwidth of 80.
  const double upper = std::min(c1 + h1, c2 + h2);
  const double lower = std::max(c1 - h1, c2 - h2);
  // The shift is formed even when the bands are disjoint; it then points to the middle of the gap,
  // so only a bandwidth of 0 tells that nothing is shared.
  shift = (upper + lower) / 2 - c1;
  bandwidth = upper - lower > 0 ? upper - lower : 0.0;
}

// H = 1 / W_in above 0.05 (else 0), times the output window of the common
// band shifted by k bins, times g, then centred to FFT order.
void ComposeFilter(const std::vector<float>& input_window, std::vector<float>& output, COMPLEX<float>* filter, int n,
                   int k, float g) {
  // Works in place, so the caller's output window is changed and cannot be reused as the centred
  // one. Only the output window moves by k; the input window stays where the data's own spectrum
  // lies.
  SSF_WINDOWS::CircularShift(output.data(), n, k);
  for (int i = 0; i < n; ++i) {
    const float w = input_window[static_cast<size_t>(i)];
    // The threshold caps the gain of the inversion at 1 / 0.05 = 20 and keeps a window value of 0
    // from being divided by. Bins at or below it are blanked rather than amplified.
    const float h = w > 0.05f ? 1.0f / w : 0.0f;
    filter[i].re = h * output[static_cast<size_t>(i)] * g;
    filter[i].im = 0.0f;
  }
  SSF_WINDOWS::CircularShift(filter, n, n / 2);
}

}  // namespace

// Finds the part of the azimuth spectrum that both scenes share at sample p and line q of self.
// The transformation first leads from self's times to the other scene's; second leads to the times
// in which the flat earth model is evaluated, so the master run passes an identity there and the
// slave run slave_to_master. The result is true in every case: missing overlap shows as bandwidth
// and relative of 0.
bool SPECTRAL_SHIFT_FILTER::ComputeAzimuthCommonBand(const SCENE_SSF& self, const SCENE_SSF& other,
                                                     const AFFINE_TRANSFORMATION& first,
                                                     const AFFINE_TRANSFORMATION& second, double p, double q, int s,
                                                     double& shift, int& bins, double& bandwidth, double& relative,
                                                     XML_OUTPUT::AZIMUTH_FILTERING* stats, double* fringe) const {
  const double t_r = p / self.range_sampling_frequency + self.first_range_time;
  const double t_a = q / self.azimuth_sampling_frequency + self.first_azimuth_time;
  const double f_this = self.GetDopplerCentroid(t_r, t_a);
  const double f_other = flat_model.OtherSceneDoppler(other, first, t_r, t_a);
  const double f_fe = flat_model.GetAzimuthFrequency(second, t_r, t_a);
  const int sigma = Sigma(s);
  // Each scene takes half of the fringe frequency, with opposite signs. For Doppler centroids of
  // 100 and 60 Hz, a fringe frequency of 40 Hz and sigma 1, both centres become 80 Hz, so bands of
  // equal width overlap fully and the shift is 0.
  const double c1 = f_this - sigma * f_fe / 2, h1 = self.azimuth_bandwidth / 2;
  // A frequency of the other scene seen along self's time axis is multiplied by the rate between
  // the two time axes, hence the factor on its bandwidth: 1000 Hz with a coefficient of 1.001
  // counts as 1001 Hz.
  const double c2 = f_other + sigma * f_fe / 2, h2 = other.azimuth_bandwidth * first.coef_azimuth_azimuth / 2;
  Overlap(c1, h1, c2, h2, shift, bandwidth);
  // Turns the shift from Hz into whole bins of a transform of azimuth_block_length: 150 Hz at a
  // rate of 3000 Hz and 1024 bins is 51.2, so 51. The rounded value selects the filter in a bank,
  // while the stats keep the exact one.
  bins = nint(shift / self.azimuth_sampling_frequency * azimuth_block_length);
  relative = bandwidth / self.azimuth_sampling_frequency;
  if (stats) {
    stats->inputDopplerCentroid = f_this;
    stats->dopplerOtherScene = f_other;
    stats->dopplerShift = sigma * f_fe;
    stats->outputDopplerCentroid = f_this + shift;
    stats->outputAzimuthBandwidth = bandwidth;
  }
  if (fringe) *fringe = f_fe;
  return true;
}

// Range counterpart of ComputeAzimuthCommonBand. The two transformations come in the opposite
// order here, second before first, and having the same type they can be swapped without a compiler
// error.
bool SPECTRAL_SHIFT_FILTER::ComputeRangeCommonBand(const SCENE_SSF& self, const SCENE_SSF& other,
                                                   const AFFINE_TRANSFORMATION& second,
                                                   const AFFINE_TRANSFORMATION& first, double p, double q, int s,
                                                   double& shift, int& bins, double& bandwidth, double& relative,
                                                   XML_OUTPUT::RANGE_FILTERING* stats, double* fringe) const {
  const double t_r = p / self.range_sampling_frequency + self.first_range_time;
  const double t_a = q / self.azimuth_sampling_frequency + self.first_azimuth_time;
  const double f_fe = flat_model.GetRangeFrequency(second, t_r, t_a);
  const int sigma = Sigma(s);
  // No Doppler term enters, so the bands lie symmetrically about zero. With 100 MHz in both
  // scenes, a fringe frequency of 20 MHz and sigma 1 the centres are -10 and 10 MHz, the overlap
  // runs from -40 to 40, and the result is a shift of 10 MHz and a bandwidth of 80 MHz.
  const double c1 = -sigma * f_fe / 2, h1 = self.range_bandwidth / 2;
  const double c2 = sigma * f_fe / 2, h2 = other.range_bandwidth * first.coef_range_range / 2;
  Overlap(c1, h1, c2, h2, shift, bandwidth);
  bins = nint(shift / self.range_sampling_frequency * range_block_length);
  relative = bandwidth / self.range_sampling_frequency;
  if (stats) {
    stats->fringeFrequency = f_fe;
    stats->frequencyShift = sigma * f_fe;
    stats->newCentralRangeFrequency = shift;
    stats->newRangeBandwidth = bandwidth;
  }
  if (fringe) *fringe = f_fe;
  return true;
}

// Writes azimuth_block_length coefficients to filter, which the caller must have allocated. It
// reads azimuth_spectral_window, so that window has to be set up before. The output window is made
// with the width of the common band and moved to the band's place by ComposeFilter.
bool SPECTRAL_SHIFT_FILTER::BuildAzimuthFilter(const SCENE_SSF& self, const SCENE_SSF& other,
                                               const AFFINE_TRANSFORMATION& first,
                                               const AFFINE_TRANSFORMATION& second, COMPLEX<float>* filter, float g,
                                               double p, double q, int s) const {
  double shift, bandwidth, relative;
  int k;
  ComputeAzimuthCommonBand(self, other, first, second, p, q, s, shift, k, bandwidth, relative, nullptr);
  std::vector<float> output(static_cast<size_t>(azimuth_block_length));
  self.CreateOutputAzimuthWindow(output.data(), azimuth_block_length, relative);
  ComposeFilter(azimuth_spectral_window, output, filter, azimuth_block_length, k, g);
  return true;
}

bool SPECTRAL_SHIFT_FILTER::BuildRangeFilter(const SCENE_SSF& self, const SCENE_SSF& other,
                                             const AFFINE_TRANSFORMATION& second, const AFFINE_TRANSFORMATION& first,
                                             COMPLEX<float>* filter, float g, double p, double q, int s) const {
  double shift, bandwidth, relative;
  int k;
  ComputeRangeCommonBand(self, other, second, first, p, q, s, shift, k, bandwidth, relative, nullptr);
  std::vector<float> output(static_cast<size_t>(range_block_length));
  self.CreateOutputRangeWindow(output.data(), range_block_length, relative);
  ComposeFilter(range_spectral_window, output, filter, range_block_length, k, g);
  return true;
}

namespace {

// The bank over k_min .. k_max, each filter built at the first position
// (from the block's first upward) whose shift is k. A shift no position
// takes gets the filter of the nearest smaller shift that one does: no
// position uses it, and its representative stays within the block.
template <class BUILD>
void FillBank(FILTER_BANK& bank, const ARRAY<int>& index, int kmin, int kmax, int n, BUILD build) {
  // The bank is indexed by the shift itself, so its first index may be negative and no offset is
  // needed when a position looks up its filter.
  bank.Create(RANGE<int>(kmin, kmax - kmin + 1));
  // Kept outside the loop so that an unused shift inherits the last position found. If positions
  // 10, 11 and 12 have shifts 3, 3 and 5, the filters for 3 and 4 are built at 10 and the one for
  // 5 at 12.
  int representative = index.GetFirst();
  for (int k = kmin; k <= kmax; ++k) {
    for (int i = index.GetFirst(); i <= index.GetLast(); ++i)
      if (index[i] == k) {
        representative = i;
        break;
      }
    bank[k].Create(RANGE<int>(0, n));
    build(bank[k].GetPointer(0), representative);
  }
}

}  // namespace

// Fills index with one shift per sample of the block and bank with one filter per shift, so that
// bank[index[p]] is the azimuth filter for column p. Positions whose shifts round to the same bin
// share a filter, including the bandwidth found at the first of them.
bool SPECTRAL_SHIFT_FILTER::SetupAzimuthFilterBank(const SCENE_SSF& self, const SCENE_SSF& other,
                                                   const AFFINE_TRANSFORMATION& first,
                                                   const AFFINE_TRANSFORMATION& second, FILTER_BANK& bank, float g,
                                                   const SSF_BLOCK& block, XML_OUTPUT::AZIMUTH_FILTERING& stats,
                                                   ARRAY<int>& index, int s) const {
  const int qc = nint(block.first_line + azimuth_block_length / 2.0);
  const int pc = nint(block.first_sample + range_block_length / 2.0);
  const int p0 = block.first_sample, p1 = block.last_sample;
  index.Create(RANGE<int>(p0, p1 - p0 + 1));
  double shift, bandwidth, relative;
  int k;
  int kmin, kmax;
  if (!adapt_per_line) {
    ComputeAzimuthCommonBand(self, other, first, second, pc, qc, s, shift, k, bandwidth, relative, nullptr);
    for (int p = p0; p <= p1; ++p) index[p] = k;
    kmin = kmax = k;
  } else {
    // The zeros are only a start: the test on p0 replaces both at the first sample, so shifts from
    // 5 to 8 give the bounds 5 and 8 and not 0 and 8.
    kmin = kmax = 0;
    for (int p = p0; p <= p1; ++p) {
      ComputeAzimuthCommonBand(self, other, first, second, p, qc, s, shift, k, bandwidth, relative, nullptr);
      index[p] = k;
      if (p == p0 || k < kmin) kmin = k;
      if (p == p0 || k > kmax) kmax = k;
    }
  }
  global_log << INFO << "\t\t   * FILTER BANK : minimum_shift_value " << kmin << " maximum_shift_value " << kmax
             << " \n";
  // Without adaptation the index holds one shift everywhere, and FillBank would pick the first
  // sample as its position. Using pc instead builds the filter where that shift was computed, so
  // that shift and bandwidth belong together.
  FillBank(bank, index, kmin, kmax, azimuth_block_length, [&](COMPLEX<float>* filter, int p) {
    BuildAzimuthFilter(self, other, first, second, filter, g, adapt_per_line ? p : pc, qc, s);
  });
  global_log << INFO << "\t\t   * FILTER BANK : from " << bank.GetFirst() << " to " << bank.GetLast()
             << " has been initialized\n";
  // Repeats the calculation at the block centre to fill stats, so the report describes the centre
  // in both modes and not the last sample visited.
  ComputeAzimuthCommonBand(self, other, first, second, pc, qc, s, shift, k, bandwidth, relative, &stats);
  return true;
}

// The range direction swaps the roles: the index runs over the lines of the block, each line gets
// its shift at the central sample pc, and bank[index[q]] is the range filter for line q.
bool SPECTRAL_SHIFT_FILTER::SetupRangeFilterBank(const SCENE_SSF& self, const SCENE_SSF& other,
                                                 const AFFINE_TRANSFORMATION& second,
                                                 const AFFINE_TRANSFORMATION& first, FILTER_BANK& bank, float g,
                                                 const SSF_BLOCK& block, int s, XML_OUTPUT::RANGE_FILTERING& stats,
                                                 ARRAY<int>& index) const {
  const int qc = nint(block.first_line + azimuth_block_length / 2.0);
  const int pc = nint(block.first_sample + range_block_length / 2.0);
  const int l0 = block.first_line, l1 = block.last_line;
  index.Create(RANGE<int>(l0, l1 - l0 + 1));
  double shift, bandwidth, relative;
  int k;
  int kmin, kmax;
  if (!adapt_per_line) {
    ComputeRangeCommonBand(self, other, second, first, pc, qc, s, shift, k, bandwidth, relative, nullptr);
    for (int q = l0; q <= l1; ++q) index[q] = k;
    kmin = kmax = k;
  } else {
    kmin = kmax = 0;
    for (int q = l0; q <= l1; ++q) {
      ComputeRangeCommonBand(self, other, second, first, pc, q, s, shift, k, bandwidth, relative, nullptr);
      index[q] = k;
      if (q == l0 || k < kmin) kmin = k;
      if (q == l0 || k > kmax) kmax = k;
    }
  }
  global_log << INFO << "\t\t   * FILTER BANK : minimum_shift_value " << kmin << " maximum_shift_value " << kmax
             << " \n";
  FillBank(bank, index, kmin, kmax, range_block_length, [&](COMPLEX<float>* filter, int q) {
    BuildRangeFilter(self, other, second, first, filter, g, pc, adapt_per_line ? q : qc, s);
  });
  ComputeRangeCommonBand(self, other, second, first, pc, qc, s, shift, k, bandwidth, relative, &stats);
  return true;
}

// Needs room for 2 * range_block_length coefficients. The window is flat and real and depends on
// self alone, not on the common band with the other scene.
bool SPECTRAL_SHIFT_FILTER::SetupAdaptiveRangeFilter(const SCENE_SSF& self, COMPLEX<float>* filter) const {
  const int n2 = 2 * range_block_length;
  std::vector<float> flat(static_cast<size_t>(n2));
  // The length is doubled, so the bandwidth is related to twice the sampling rate: 100 MHz at 110
  // MHz becomes a fraction of about 0.455 rather than 0.909.
  SSF_WINDOWS::FlatWindow(flat.data(), n2, self.range_bandwidth / (2 * self.range_sampling_frequency));
  for (int i = 0; i < n2; ++i) filter[i] = COMPLEX<float>(flat[static_cast<size_t>(i)], 0.0f);
  SSF_WINDOWS::CircularShift(filter, n2, range_block_length);
  return true;
}

// Derives the gains that make up for the energy the narrower output window takes away. The
// spectral windows must be initialized first, since their energy is the numerator. The gains are
// members, so the slave run overwrites those of the master, and the two runs must not be
// interleaved.
void SPECTRAL_SHIFT_FILTER::InitializeCalibration(const SCENE_SSF& self, const SCENE_SSF& other,
                                                  const AFFINE_TRANSFORMATION& first,
                                                  const AFFINE_TRANSFORMATION& second, int s) {
  global_log << INFO << "Initialize calibration : Start\n";
  const int pc = m_first_range + nint((m_last_range - m_first_range) / 2.0);
  const int qc = m_first_azimuth + nint((m_last_azimuth - m_first_azimuth) / 2.0);
  double shift, bandwidth, relative;
  int k;
  // E_in / E_out unless E_out / E_in is at most 1e-6; the quotients are
  // only formed where they are defined (the programs trap on 0/0).
  auto factor = [](double e_in, double e_out) {
    // An input energy of 0 is handled before the division: with a positive output energy the
    // factor is 0, with none it is 1. Otherwise energies of 2 and 1 give 2, while 1 and 1e-7 fall
    // below the limit and give 1 instead of a gain of ten million.
    if (e_in == 0.0) return e_out > 0.0 ? 0.0f : 1.0f;
    return e_out / e_in > 1e-6 ? static_cast<float>(e_in / e_out) : 1.0f;
  };
  // With azimuth filtering off, azimuth_calibration keeps the value it had; the same holds for
  // range below.
  if (azimuth_filtering) {
    ComputeAzimuthCommonBand(self, other, first, second, pc, qc, s, shift, k, bandwidth, relative, nullptr);
    std::vector<float> output(static_cast<size_t>(azimuth_block_length));
    self.CreateOutputAzimuthWindow(output.data(), azimuth_block_length, relative);
    const double e_in = SSF_WINDOWS::WindowEnergyBandwidth(azimuth_spectral_window.data(), azimuth_block_length,
                                                           self.azimuth_sampling_frequency);
    const double e_out =
        SSF_WINDOWS::WindowEnergyBandwidth(output.data(), azimuth_block_length, self.azimuth_sampling_frequency);
    azimuth_calibration = factor(e_in, e_out);
  }
  global_log << INFO << "\t\tAzimuth calibration : " << azimuth_calibration << "\n";
  if (range_filtering) {
    ComputeRangeCommonBand(self, other, second, first, pc, qc, s, shift, k, bandwidth, relative, nullptr);
    std::vector<float> output(static_cast<size_t>(range_block_length));
    self.CreateOutputRangeWindow(output.data(), range_block_length, relative);
    const double e_in = SSF_WINDOWS::WindowEnergyBandwidth(range_spectral_window.data(), range_block_length,
                                                           self.range_sampling_frequency);
    const double e_out =
        SSF_WINDOWS::WindowEnergyBandwidth(output.data(), range_block_length, self.range_sampling_frequency);
    range_calibration = factor(e_in, e_out);
  }
  global_log << INFO << "\t\tRange   calibration : " << range_calibration << "\n";
  global_log << INFO << "\t\tTotal   calibration : " << range_calibration * azimuth_calibration << "\n";
  global_log << INFO << "Initialize calibration : End\n";
  global_log << INFO << "\n";
}
