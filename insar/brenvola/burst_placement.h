// Where a burst lies on the scene grid and by how much it is oversampled in
// range to reach the scene's sampling:
//
//     BURST_SPOT spot = PlaceBurst(scene, burst, "iw2", "burst_03.ras", 3, 1);
//
// Range offset: the burst's first range time on the scene raster, to 1e-4
// samples; oversampling factor: the scene's range sampling frequency over
// the burst's, giving a whole number of samples to 1e-4 and at least 1;
// azimuth offset: the nearest scene line. The burst's own samples must lie
// within the scene (columns beyond it after the oversampling are dropped
// later). Each failure is logged at ALARM with the beam id and the burst's
// file name (the location with the burst's index in its beam and the
// beam's index, from 0) and thrown, before any output exists.
#pragma once

#include <string>

struct SCENE_GRID {
  double first_rg_time = 0;  // two-way range time of the first sample, s
  double first_az_time = 0;  // azimuth time of the first line, s
  double range_sampling_frequency = 0;  // Hz
  double prf = 0;                       // Hz
  int width = 0, height = 0;            // samples and lines
};

struct BURST_TIMING {
  double first_rg_time = 0, first_az_time = 0, range_sampling_frequency = 0;
  int n_samples = 0, n_lines = 0;
};

struct BURST_SPOT {
  int x0 = 0, y0 = 0;  // grid column and line of the first sample
  float factor = 1;    // grid samples per burst sample
};

BURST_SPOT PlaceBurst(const SCENE_GRID& scene, const BURST_TIMING& burst, const std::string& beam_id,
                      const std::string& burst_file, int index_in_beam, int beam_index);

// The burst raster must be a COMPLEX<short> image (pixel type 8) and its
// mask a byte image (pixel type 1), each of at least n_samples x n_lines
// pixels; else ALARM naming beam and file, and ERROR_DATA.
void CheckBurstFiles(const std::string& raster_path, const std::string& mask_path, const BURST_TIMING& burst,
                     const std::string& beam_id, const std::string& burst_file, const std::string& mask_file);
