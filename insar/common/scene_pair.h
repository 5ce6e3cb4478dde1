// The values of a scene pair that the pair tools read from the master, slave
// and interferometric pools, and the results of the baseline estimation
// that go back into the interferometric pool:
//
//     SCENE_PAIR pair;
//     pair.scene[0].orbit.ReadFromParameterPool(master_pool);
//     ReadSceneParameters(master_pool, slave_pool, insar_pool, pair);
//     ...                                    // the baseline computation fills pair.results
//     WriteBaselineResults(insar_pool, pair);
//
// Index 0 is the master, 1 the slave. Times are seconds on the orbit's own
// axis (the orbit's reference offset is added at every evaluation), range
// times two-way. A missing or malformed key ends the read with the pool's
// error; the record then holds what was read before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/geometry/observation_mode.h"
#include "base/pool/parameter_pool_rwc.h"
#include "orbit/general_orbit.h"

struct PAIR_SCENE {
  int n_samples = 0, n_lines = 0;       // the registration tools' own, per scene
  double first_raw_az_time = 0;         // s, mistoval
  double prf = 0;                       // Hz
  double az_bandwidth = 0;              // Hz
  double range_sampling_frequency = 0;  // Hz
  double radar_frequency = 0;           // Hz
  int look_direction = 0;               // -1 left, +1 right
  float center_longitude = 0, center_latitude = 0;  // degrees, read only to decide the look direction
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  double first_az_time = 0, first_rg_time = 0;  // from the interferometric pool
  double last_az_time = 0, last_rg_time = 0;    // derived
};

// Per azimuth line (0 the first, 1 the last of the master) 11 values over range.
struct LINE_VECTORS {
  std::vector<double> line[2];
};

struct BASELINE_RESULTS {
  float early_near_lon = 0, early_near_lat = 0, early_far_lon = 0, early_far_lat = 0;
  float late_near_lon = 0, late_near_lat = 0, late_far_lon = 0, late_far_lat = 0;
  float center_longitude = 0, center_latitude = 0;
  double fringe_frequency_range = 0;    // cycles per sample
  double fringe_frequency_azimuth = 0;  // cycles per line
  double height_conversion_factor = 0;  // m per cycle
  double eff_baseline = 0;              // m
  double delta_r = 0;                   // m
  std::vector<double> flat_phase_poly[2];  // ascending powers of the range sample
  float incidence_near = 0, incidence_mid = 0, incidence_far = 0;  // degrees
  float pixel_spacing_azimuth = 0, pixel_spacing_ground_range = 0;  // m
  float heading = 0;                                               // degrees
  std::string equator_crossing_direction;                          // "ascending" or "descending"
  double sensor_look_direction = 0;                                // -1.0 or +1.0
  LINE_VECTORS height_conversion, master_look, slave_look, master_range, slave_range, master_incidence,
      slave_incidence;
};

struct SCENE_PAIR {
  PAIR_SCENE scene[2];
  // "ellipsoid_parameters" of the master pool: [7] the equatorial, [8] the
  // polar radius (m).
  std::vector<double> ellipsoid = std::vector<double>(9, 0.0);
  std::string orbit_interpolation;
  int n_samples = 0, n_lines = 0;
  OBSERVATION_MODE_ENTRY observation_mode = {0, ""};
  BASELINE_RESULTS results;

  double Requator() const { return ellipsoid[7]; }
  double Rpole() const { return ellipsoid[8]; }
};

// FLT_6 "center_longitude" and "center_latitude" of both scene pools.
void ReadSceneCenters(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair);

// The scene values of both pools and the pair values of the interferometric
// pool, as the baseline estimation reads them. An "ellipsoid_parameters"
// vector without elements 7 and 8, and a prf or range sampling frequency
// not above 0 (a scene time axis that does not exist), are logged at ALARM
// naming key and pool: ERROR_DATA and ERROR_PARAMETER.
void ReadSceneParameters(PARAMETER_POOL& master, PARAMETER_POOL& slave, PARAMETER_POOL& insar, SCENE_PAIR& pair);

// The registration tools' variants: every key from the scene's own pool,
// after TRACE "Start reading parameter pools"; mistoval also reads
// "first_raw_az_time". Refusals as above.
enum SCENE_READER_VARIANT { PILOMAR_READER, MISTOVAL_READER };
void ReadSceneParameters(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair,
                         SCENE_READER_VARIANT variant);

// Sets every result key in the interferometric pool (pending until its
// Commit).
void WriteBaselineResults(PARAMETER_POOL_READ_WRITE_CHANGE& insar, const SCENE_PAIR& pair);

// True when both scenes look the same way (INFO "take look direction from
// input scenes"); otherwise the WARNING lines naming both directions and
// the pool centres of both scenes read.
bool SameLookDirections(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair);

// The interferometric pool of a pair tool, opened for change, and its log
// pool: the same object when the two texts are equal, else a second one.
// The interferometric pool is an input: a missing one is CAN_NOT_OPEN_POOL
// and is not created.
class PAIR_OUTPUT_POOLS {
public:
  PAIR_OUTPUT_POOLS(const std::string& insar_path, const std::string& log_path);
  PARAMETER_POOL_READ_WRITE_CHANGE& Insar() { return *insar_; }
  PARAMETER_POOL_READ_WRITE_CHANGE& Log() { return own_log_ ? *own_log_ : *insar_; }
  // The separate log pool first when log_first, then the other: one file
  // under two names keeps both sets of entries either way.
  void Commit(bool log_first);

private:
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> insar_, own_log_;
};

// INFO "master pool: ............ <path>" and the slave, insar and log
// pool lines of the pair tools.
void LogPairPools(const std::string& master, const std::string& slave, const std::string& insar,
                  const std::string& log);

// The text without blanks and tabs.
std::string WithoutBlanks(const char* text);
// ALARM "Error: <key> of pool <pool> is <value>, it must be above 0" and
// ERROR_PARAMETER unless value > 0: the pool by its base name, or by the
// name given (a path, where pools share a base name).
void CheckPositive(PARAMETER_POOL& pool, const char* key, double value);
void CheckPositive(const std::string& pool_name, const char* key, double value);
