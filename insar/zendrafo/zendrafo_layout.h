// The burst layout of a zendrafo run: where each burst of a scene pair lies
// in the mosaic grid of the master scene, with its files, range factor,
// Doppler description and write margins, as the program hands it to
// ZENDRAFO.
//
//     ZENDRAFO_INVENTORY inventory = ReadInventory(config, master_pool);
//     ZENDRAFO_LAYOUT layout;
//     ReadBurstLayout(config, inventory, master_pool, layout);  // places every burst
//     ComputeWriteMargins(config, inventory, layout);
//     LogBurstConfiguration(config, layout);
//
// Every refusal is an ALARM line and a thrown error (ERROR_PARAMETER, or
// ERROR_ALGORITHM for a burst off the mosaic's sample grid) before any file
// is written.
#pragma once

#include <memory>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/array.h"
#include "base/types/text.h"

// The configuration values the layout needs.
struct ZENDRAFO_LAYOUT_CONFIG {
  bool burst_to_beam = true;
  bool interferometric = true;  // "INSAR", else "MASTER_AMPL"
  bool cut = false;             // OVERLAP_MODE "CUT"
  bool antialias = false;       // DO_ANTIALIAS "yes"
  STRING master_pool, master_path, insar_pool, insar_path;
};

// The beams, their burst counts and pools, the interferometric parameters
// and the mosaic grid.
struct ZENDRAFO_INVENTORY {
  VECTOR<STRING> beam_ids;
  std::vector<int> bursts;  // per beam
  // Per beam, the beam interferometric pool ("INSAR") or the beam master
  // pool ("MASTER_AMPL"), open until the run ends.
  std::vector<std::unique_ptr<PARAMETER_POOL> > beam_pools;
  int total_bursts = 0;
  int looks_range = 1, looks_azimuth = 1, subsample_range = 1, subsample_azimuth = 1;
  ARRAY<double> flat_phase_early, flat_phase_late;
  bool range_spectral_filter = false, azimuth_spectral_filter = false;
  double first_rg_time = 0, first_az_time = 0, range_sampling_frequency = 0, prf = 0;
  int width = 0, height = 0;
};

// One entry per burst in every table, in beam order (the running burst
// number).
struct ZENDRAFO_LAYOUT {
  VECTOR<STRING> master_burst_files, master_mask_files, burst_pool_files, slave_burst_files,
      slave_mask_files;
  ARRAY<int> offset_range, offset_azimuth, size_range, size_azimuth, oversampled_size_range;
  ARRAY<float> range_factor;
  ARRAY<int> margin_near_range, margin_far_range, margin_early_azimuth, margin_late_azimuth;
  ARRAY<ARRAY<double> > doppler_mean, doppler_rate, doppler_reference_line;
  bool range_antialias = false, azimuth_antialias = false;

  void Resize(int bursts);
};

// The beams and bursts, and in interferometric mode the parameters of the
// scene interferometric pool, which insar_pool is opened on and stays open
// for the sizes written at the end.
void ReadInventory(const ZENDRAFO_LAYOUT_CONFIG& config, PARAMETER_POOL& master_pool,
                   PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool, ZENDRAFO_INVENTORY& inventory);

// The mosaic grid from the master scene pool, the burst names and the
// placement of every burst from its burst pool (and, with antialias, its
// Doppler model).
void ReadBurstLayout(const ZENDRAFO_LAYOUT_CONFIG& config, PARAMETER_POOL& master_pool,
                     ZENDRAFO_INVENTORY& inventory, ZENDRAFO_LAYOUT& layout);

// The write margins: half of each overlap on each side in "CUT" mode, else
// none.
void ComputeWriteMargins(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_INVENTORY& inventory,
                         ZENDRAFO_LAYOUT& layout);

// "* Log configuration" and one DEBUG block per burst.
void LogBurstConfiguration(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_LAYOUT& layout);
