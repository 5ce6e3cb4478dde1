// The steps of volfrin, in the order of its run. Stage A, on the main
// thread:
//
//     read_configuration(state, controller, master, slave, insar, log_pool);
//     read_orbits(state, master, slave);
//     set_observation_mode(state);
//     read_parameter_pools(state, master, slave, insar);
//     extend_simulation_area(state);
//     ...                                   // see RunStageA
//
// Every step logs its lines and throws on failure: an ALARM line, then an
// ERROR_EXCEPTION (or the pool's and the frame's errors), which main turns
// into the error end.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/frame/replaced_file.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/volfrin/simulation_state.h"

// The pools of a run: master and slave for reading, the InSAR pool for
// update, and the pool of the processing history, which is the InSAR pool
// itself when log_pp names the same file.
struct VOLFRIN_POOLS {
  PARAMETER_POOL master;
  PARAMETER_POOL slave;
  PARAMETER_POOL_READ_WRITE_CHANGE insar;
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> separate_log;
  PARAMETER_POOL_READ_WRITE_CHANGE* log = nullptr;
};

// PCF keys and the InSAR pool's configuration: opens the pools, writes the
// PCF values that stand for InSAR pool keys back (pending until the
// commit), settles the six subsampling factors (each at least 1) and the
// extension of the simulation area, and logs the configuration. A negative
// factor is refused naming its key (ERROR_PARAMETER); 0 and text that is no
// number mean 1.
void read_configuration(SIMULATION_STATE& state, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools);

// The four orbits, master then slave, each in both vector kinds.
void read_orbits(SIMULATION_STATE& state, VOLFRIN_POOLS& pools);
// The observation mode from its text (convert_observation_mode).
void set_observation_mode(SIMULATION_STATE& state);

// Scene parameters of master and slave from their pools and the InSAR pool
// (sizes and first times from the scene pools in permanent-scatterer mode,
// from the InSAR pool otherwise), rates brought to the oversampled grid,
// the bistatic correction polynomial, the look direction. Refuses with
// ERROR_PARAMETER: different oversampling factors, an unknown look
// direction, an ellipsoid vector without elements 7 and 8, a scene of no
// samples or lines, rates or a carrier frequency that are not positive.
void read_parameter_pools(SIMULATION_STATE& state, VOLFRIN_POOLS& pools);

// The extension beyond the scene's last sample and line.
void extend_simulation_area(SIMULATION_STATE& state);
// RANGE_TIME_SHIFT added to both first range times (a text that is no
// number: 0), then the stop times and the master's time spacings.
void apply_range_time_shift(SIMULATION_STATE& state);
void compute_stop_times(SIMULATION_STATE& state);

// The DEM's projection, grid and raster (dem_pool_file, dem_file).
void open_dem(SIMULATION_STATE& state);

// The DEM window: 10 x 10 blocks of the master scene, their corners
// geolocated at -1000 m (near range) and 9000 m (far range), turned into
// DEM positions, widened by 15 samples; the bounding box clipped to the
// DEM. A scene off the DEM gives an empty window.
void evaluate_dem_corners(SIMULATION_STATE& state);

// dem_valid_text into dem_valid_min and dem_valid_max ("min..max",
// optionally in "<" ">"): a character of no number, bracket or separator
// is refused with ALARM "can not parse: > text < " and ERROR_ARGUMENT.
void parse_dem_valid_range(SIMULATION_STATE& state);
// The invalid interferogram value, when given.
void parse_ifgrm_invalid_value(SIMULATION_STATE& state);

// Sizes of the shift matrices and of the earth matrices with the radar DEM,
// checked against the extended area (ALARM and ERROR_ALGORITHM).
void set_output_matrix_sizes(SIMULATION_STATE& state);

// The allocations, in the order of the run; each grid on a scratch mapping
// beside the output it is written into (the mask, and stage B's claim
// words with it, beside the first output, or the InSAR pool without any).
void allocate_simulation_mask(SIMULATION_STATE& state);
void allocate_simulated_phase(SIMULATION_STATE& state);
void allocate_shift_matrices(SIMULATION_STATE& state);
void allocate_earth_matrices(SIMULATION_STATE& state);
void allocate_radar_dem(SIMULATION_STATE& state);
// The grids' pages made resident and writable by all workers, in pieces
// of 16 MB dealt from a counter: the simulation's first writes would take
// their faults every worker in every grid at once. The values stay the
// zeros the scratch files read as. Grids of more than half the memory are
// left to the writes.
void populate_grids(SIMULATION_STATE& state);
// After the outputs: the grids released on the workers, one grid each as
// far as they go (the close of a scratch file returns its pages and
// blocks, some 0.1 s for 240 MB, and the files are independent).
void release_grids(SIMULATION_STATE& state);

// Grids and replaced files released while the run goes on, each grid on a
// thread of its own and each replaced file worth it as well
// (REPLACED_FILE_CLOSER): the last close of a file waits for the file
// system (pages under writeback, the blocks returned), which the outputs
// still being written need not do.
//
//     GRID_RELEASER releaser;
//     save_output_files(state, [&](MEM_MGR& grid) { releaser.Release(grid); },
//                       [&](int old) { releaser.Close(old); });
//     releaser.Finish();  // every grid handed over is released
//     release_grids(state);
//
// The owner touches no grid it has handed over; the destructor finishes.
// With one worker (PARALLEL 1) everything is released at once, in the
// caller.
class GRID_RELEASER {
public:
  GRID_RELEASER();
  ~GRID_RELEASER();
  GRID_RELEASER(const GRID_RELEASER&) = delete;
  GRID_RELEASER& operator=(const GRID_RELEASER&) = delete;
  void Release(MEM_MGR& grid);
  // The same for the hold of a file that was replaced (REPLACED_FILE_CLOSER).
  void Close(int descriptor);
  void Finish();

private:
  const bool inline_;
  std::vector<std::thread> threads_;
  REPLACED_FILE_CLOSER files_;
};

// Stage A whole: from read_configuration to the last allocation and the
// populated grids.
void RunStageA(SIMULATION_STATE& state, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools);

// The end of a run: the processing history into the log pool, the commit
// of a separate log pool, then of the InSAR pool (its write-backs, and the
// history when it is the log pool), and the pools closed. A failed commit
// throws, so that main takes the error end; output files stay.
void FinishVolfrinRun(VOLFRIN_POOLS& pools, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// The whole run after the controller's start: the stages, then
// FinishVolfrinRun.
void RunVolfrin(SIMULATION_STATE& state, CONTROLLER_IFC& controller, PROGRAM_INFO& info,
                PROCESSING_HISTORY& history);
