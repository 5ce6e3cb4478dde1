// SIMULATION_STATE: everything volfrin knows about its run, in one record
// that every step receives by reference: the configuration texts, the
// scene parameters of master and slave ([0] master, [1] slave), the four
// orbits, the DEM and its window, the subsampling factors and the images
// with their row tables. A text field is "not given" while empty.
//
// The simulation grid is nr_samples_simulation (range) by
// nr_lines_simulation (azimuth) samples of the master scene, extended
// beyond its last sample and line when outputs are subsampled. Element
// [i][j] of a subsampled image lies on grid sample (j * column factor,
// i * row factor). All images start at column and line 0; they are scratch
// mappings (insar/volfrin/common/scratch_image.h) released with the state.
#pragma once

#include <cfloat>

#include "base/frame/mem_mgr.h"
#include "base/geometry/observation_mode.h"
#include "base/time/utm_projection.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "base/types/value_types.h"
#include "insar/volfrin/common/dem_grid.h"
#include "orbit/general_orbit.h"

typedef char STATE_TEXT[256];

// The simulated phase and its window on the grid.
struct SIMULATED_PHASE {
  MEM_MGR image;          // float; allocated only with a SIMU_PHASE file
  void** rows = nullptr;
  int first_sample = 0;
  int first_line = 0;
  int width = 0;          // the simulation grid, whether allocated or not
  int height = 0;
  int step_x = 1;
  int step_y = 1;
};

// The azimuth-shift correction polynomial of a single-pass pair.
struct AZIMUTH_SHIFT_POLY {
  VECTOR<double> coefficients;  // a0, a1, ... of (two-way delay - reference)^k
  double fast_time_reference = 0;
  double relative_time_reference = 0;  // read, not used
};

struct SIMULATION_STATE {
  // Number 1 "single_pass" (bistatic), 2 "dual_pass"; code is the number.
  OBSERVATION_MODE_ENTRY observation{0, ""};
  STATE_TEXT dem_file = "";
  STATE_TEXT dem_pool_file = "";
  STATE_TEXT dem_valid_text = "";
  STATE_TEXT shift_sub_text = "";
  STATE_TEXT earth_sub_x_text = "";
  STATE_TEXT earth_sub_y_text = "";
  STATE_TEXT insar_pool_file = "";
  STATE_TEXT master_pool_file = "";
  STATE_TEXT log_pool_file = "";
  STATE_TEXT slave_pool_file = "";
  STATE_TEXT simu_phase_file = "";
  STATE_TEXT ifgrm_invalid_text = "";
  STATE_TEXT looks_az_text = "";
  STATE_TEXT looks_rg_text = "";
  STATE_TEXT range_time_shift_text = "";
  STRING observation_mode_text;
  STATE_TEXT rg_coreg_file = "";
  STATE_TEXT az_coreg_file = "";

  MEM_MGR simulation_mask;  // one byte per grid sample, 0 = not simulated
  void** simulation_mask_rows = nullptr;
  // Stage B's claims: per grid sample the rank + 1 of the cell that holds
  // it (std::uint32_t; see RADAR_GRID), beside the mask.
  MEM_MGR cell_claims;
  void** cell_claim_rows = nullptr;
  int nr_samples_coreg_out = 0;
  int nr_lines_coreg_out = 0;
  MEM_MGR rg_position;  // double; with RG_COREG
  MEM_MGR az_position;
  void** rg_position_rows = nullptr;
  void** az_position_rows = nullptr;

  UTM_PROJECTION dem_projection;
  DEM_RASTER dem;
  SIMULATED_PHASE simulated_phase;
  float ifgrm_invalid_value = 0;  // logged only
  float dem_valid_min = -FLT_MAX;  // logged only
  float dem_valid_max = FLT_MAX;
  int ps_mode = 0;  // 1: permanent scatterer parameters from the scene pools

  VECTOR<double> ellipsoid_parameters;
  double oversampling[2] = {0, 0};
  double prf[2] = {0, 0};                       // Hz, after the oversampling
  double range_sampling_frequency[2] = {0, 0};  // Hz, after the oversampling
  double az_bandwidth[2] = {0, 0};
  double radar_frequency[2] = {0, 0};
  int nr_lines_simulation = 0;
  int nr_samples_simulation = 0;
  double first_az_time[2] = {0, 0};  // s, the orbits' user time
  double first_rg_time[2] = {0, 0};  // two-way s, after the range time shift

  // At least 1 after the configuration.
  int shift_sub_rg = 0;
  int shift_sub_az = 0;
  int earth_sub_x = 0;
  int earth_sub_y = 0;
  int geco_sub_rg = 0;
  int geco_sub_az = 0;
  bool extended_area = false;
  int extension_x = 0;
  int extension_y = 0;
  int relative_shifts = 0;  // 1: the shift maps hold shifts, not positions

  GENERAL_ORBIT<double, VECTOR_3D<double> > master_orbit;
  GENERAL_ORBIT<double, VECTOR_3D<double> > slave_orbit;
  GENERAL_ORBIT<double, VECTOR<double> > master_orbit_vec;
  GENERAL_ORBIT<double, VECTOR<double> > slave_orbit_vec;
  double semi_major_axis = 0;
  double semi_minor_axis = 0;
  double az_stop_time[2] = {0, 0};  // last line of the simulation grid
  double rg_stop_time[2] = {0, 0};  // last sample of the simulation grid
  double rg_time_spacing = 0;
  double az_time_spacing = 0;
  STRING antenna_look_direction;
  double look_sign = 0;  // +1 right, -1 left

  int dem_blocks_x = 10;
  int dem_blocks_y = 10;
  // DEM column (x) and row (y) of corner 1 to 4 of block (row n, column m)
  // at index m + dem_blocks_x n, each widened by 15 samples.
  ARRAY<POINT<double> > dem_corner_points[4];
  // The DEM window: columns [dem_x_min, dem_x_max), rows [dem_y_min,
  // dem_y_max) of cells, within the DEM; empty when the scene misses it.
  int dem_x_min = 0;
  int dem_x_max = 0;
  int dem_y_min = 0;
  int dem_y_max = 0;
  AZIMUTH_SHIFT_POLY azimuth_shift_poly;

  int nr_lines_earth_out = 0;
  int nr_samples_earth_out = 0;
  STATE_TEXT x_earth_file = "";
  STATE_TEXT y_earth_file = "";
  STATE_TEXT z_earth_file = "";
  MEM_MGR x_earth;  // double; with X_EARTH
  MEM_MGR y_earth;
  MEM_MGR z_earth;
  void** x_earth_rows = nullptr;
  void** y_earth_rows = nullptr;
  void** z_earth_rows = nullptr;
  STATE_TEXT h_earth_file = "";
  MEM_MGR radar_dem;  // float; with H_EARTH
  void** radar_dem_rows = nullptr;

  SIMULATION_STATE() {}
  SIMULATION_STATE(const SIMULATION_STATE&) = delete;
  SIMULATION_STATE& operator=(const SIMULATION_STATE&) = delete;
};
