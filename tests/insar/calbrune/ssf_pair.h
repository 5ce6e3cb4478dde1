// The spectral shift filter on a generated pair of known spectral shift:
// the records the program would read (built here from the fixture's
// constants and pools), the filter, and the images it writes.
#pragma once

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "insar/calbrune/file_description.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "spectral_pair.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

struct SSF_PAIR_RUN {
  SPECTRAL_PAIR pair;
  SCENE_PARAMETERS master, slave;
  COMMON_PARAMETERS common;
  std::vector<float> phase;            // the simulated phase, master lines
  std::vector<const float*> phase_rows;

  // Writes the pair into dir and fills the records: both directions
  // filtered, standard range, whole images, blocks of the image size.
  void Prepare(const std::string& dir) {
    WriteSpectralPair(pair, dir);
    Scene(master, dir + "/master.pool");
    Scene(slave, dir + "/slave.pool");
    common.azimuth_filtering = true;
    common.range_filtering = true;
    common.range_block_length = pair.width;
    common.azimuth_block_length = pair.height;
    common.range_filter_length = 33;
    common.azimuth_filter_length = 33;
    common.range_security_overlap = 16;
    common.azimuth_security_overlap = 16;
    common.m_last_range = common.s_last_range = pair.width - 1;
    common.m_last_azimuth = common.s_last_azimuth = pair.height - 1;
    const double two_pi = 6.28318530717958647692;
    common.flat_early_az_time = SPECTRAL_FIRST_AZ_TIME;
    common.flat_late_az_time = SPECTRAL_FIRST_AZ_TIME + (pair.height - 1) / SPECTRAL_PRF;
    common.flat_early_rg_time = common.flat_late_rg_time = SPECTRAL_FIRST_RG_TIME;
    common.flat_early_count = common.flat_late_count = 2;
    common.flat_early_coefficients = common.flat_late_coefficients = {0.0, two_pi * pair.fringe_rg};
    common.file_type = SUN_RASTER_FORMAT;
    common.sample_type = SAMPLE_COMPLEX_SHORT;
    phase.resize(static_cast<size_t>(pair.width) * pair.height);
    phase_rows.resize(static_cast<size_t>(pair.height));
    for (int y = 0; y < pair.height; ++y) {
      for (int x = 0; x < pair.width; ++x)
        phase[static_cast<size_t>(y) * pair.width + x] = static_cast<float>(SpectralPairPhase(pair, x, y));
      phase_rows[static_cast<size_t>(y)] = &phase[static_cast<size_t>(y) * pair.width];
    }
  }

  void Scene(SCENE_PARAMETERS& r, const std::string& pool) const {
    r.first_rg_time = SPECTRAL_FIRST_RG_TIME;
    r.first_az_time = SPECTRAL_FIRST_AZ_TIME;
    r.n_samples = r.kavor_valid_samples = r.kavor_orig_samples = pair.width;
    r.n_lines = r.kavor_valid_lines = r.kavor_orig_lines = pair.height;
    r.range_sampling_frequency = SPECTRAL_RANGE_SAMPLING_FREQUENCY;
    r.prf = SPECTRAL_PRF;
    r.range_bandwidth = pair.band_rg * SPECTRAL_RANGE_SAMPLING_FREQUENCY;
    r.az_bandwidth = pair.band_az * SPECTRAL_PRF;
    r.input_range_window = r.output_range_window = r.input_azimuth_window = r.output_azimuth_window =
        SPECTRAL_WINDOW{0, 1.0};
    r.fdc.ReadFromParameterPool(pool.c_str());
    r.fdc.t_az_start = r.first_az_time;
    r.fdc.t_rg_start = r.first_rg_time;
  }

  std::unique_ptr<SPECTRAL_SHIFT_FILTER> Filter(const std::string& dir, bool with_phase = false) const {
    return std::unique_ptr<SPECTRAL_SHIFT_FILTER>(new SPECTRAL_SHIFT_FILTER(
        (dir + "/master.slc").c_str(), master, (dir + "/slave.slc").c_str(), slave, common,
        with_phase ? phase_rows.data() : nullptr, (dir + "/master_filtered.ras").c_str(),
        (dir + "/slave_filtered.ras").c_str()));
  }
};

// A c_int_16 Sun raster as complex floats, line by line.
inline std::vector<std::complex<float> > ReadComplexShort(const std::string& path, int& width, int& height) {
  const SUN_RASTER r = ReadSunRaster(path);
  width = static_cast<int>(r.width);
  height = static_cast<int>(r.height);
  std::vector<std::complex<float> > v(static_cast<size_t>(width) * height);
  const short* parts = reinterpret_cast<const short*>(r.pixels.data());
  for (size_t i = 0; i < v.size(); ++i) v[i] = std::complex<float>(parts[2 * i], parts[2 * i + 1]);
  return v;
}

// |sum m conj(s) e^(-i phi)| / sqrt(sum |m|^2 sum |s|^2) over samples and
// lines margin .. size - margin - 1: the coherence with the pair's
// interferometric phase removed.
inline double Coherence(const SPECTRAL_PAIR& pair, const std::vector<std::complex<float> >& m,
                        const std::vector<std::complex<float> >& s, int margin) {
  std::complex<double> cross = 0;
  double pm = 0, ps = 0;
  for (int y = margin; y < pair.height - margin; ++y)
    for (int x = margin; x < pair.width - margin; ++x) {
      const size_t i = static_cast<size_t>(y) * pair.width + x;
      const std::complex<double> a(m[i]), b(s[i]);
      cross += a * std::conj(b) * std::polar(1.0, -SpectralPairPhase(pair, x, y));
      pm += std::norm(a);
      ps += std::norm(b);
    }
  return std::abs(cross) / std::sqrt(pm * ps);
}
