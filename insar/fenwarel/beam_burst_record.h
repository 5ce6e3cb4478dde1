// BEAM_BURST_RECORD: one beam of a burst-mode acquisition as its beam pool
// gives it: the radar parameters shared by the bursts, the look direction,
// the WGS 84 radii, and per burst its first times, lines, offset and file
// names.
//
//     BEAM_BURST_RECORD beam;
//     beam.ReadFromParameterPool(pool);
//     for (int b = 0; b < beam.GetBurstCount(); ++b) beam.burst_first_az_times[b];
//
// The per-burst vectors are held from 0; every one must hold a value for
// each burst of "first_az_time_burst" (a shorter one: ALARM naming key and
// the pool's path, ERROR_DATA).
#pragma once

#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"

class BEAM_BURST_RECORD {
public:
  int n_samples = 0;
  double range_sampling_frequency = 0;
  double prf = 0;
  double look_sign = 0;
  double equatorial_radius = 6378137.0;
  double polar_radius = 6356752.315;
  double local_height = 0;
  double first_az_time = 0;
  double first_rg_time = 0;
  std::string look_direction;
  std::vector<std::string> burst_pool_file_names, burst_file_names, mask_file_names;
  std::vector<double> burst_first_rg_times, burst_first_az_times;
  std::vector<int> lines_per_burst, azimuth_burst_offsets;

  // A look direction other than "right" or "left": ALARM "Error: Unkown
  // antenna look direction <text>" and ERROR_PARAMETER; an empty one
  // std::out_of_range; prf or range sampling frequency not above 0: ALARM
  // naming key and the pool's path, ERROR_PARAMETER.
  void ReadFromParameterPool(PARAMETER_POOL& pool);
  int GetBurstCount() const { return static_cast<int>(burst_first_az_times.size()); }
  // The first burst's times and lines; a beam without bursts shows none.
  void LogParameters() const;
};
