#include "base/frame/logging.h"
#include "base/frame/radar_main.h"
#include "insar/volfrin/output_files.h"
#include "insar/volfrin/phase_worker.h"
#include "insar/volfrin/volfrin_steps.h"

void RunStageA(SIMULATION_STATE& state, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools) {
  read_configuration(state, controller, pools);
  read_orbits(state, pools);
  set_observation_mode(state);
  read_parameter_pools(state, pools);
  extend_simulation_area(state);
  global_log.Message(INFO, " - Read map pool: ............ %s", state.dem_pool_file);
  read_dem_projection(state.dem_projection, state.dem_pool_file);
  apply_range_time_shift(state);
  compute_stop_times(state);
  open_dem(state);
  evaluate_dem_corners(state);
  if (state.dem_valid_text[0]) {
    parse_dem_valid_range(state);
  } else {
    global_log.Message(INFO, " - No dem valid value string given ");
  }
  if (state.ifgrm_invalid_text[0]) parse_ifgrm_invalid_value(state);
  set_output_matrix_sizes(state);
  allocate_simulation_mask(state);
  allocate_simulated_phase(state);
  allocate_shift_matrices(state);
  allocate_earth_matrices(state);
  allocate_radar_dem(state);
  populate_grids(state);
}

void RunVolfrin(SIMULATION_STATE& state, CONTROLLER_IFC& controller, PROGRAM_INFO& info,
                PROCESSING_HISTORY& history) {
  VOLFRIN_POOLS pools;
  log_step("A. READ CONFIGURATION");
  RunStageA(state, controller, pools);
  log_step("B. PHASE SIMULATION");
  run_phase_calculation(state);
  log_step("C. OUTPUT TO FILE SAVING");
  // Each grid goes as soon as its outputs are written, each file that an
  // output replaced once it is replaced, the last ones while the pools are
  // committed.
  GRID_RELEASER releaser;
  releaser.Release(state.cell_claims);  // stage B's alone
  state.cell_claim_rows = nullptr;
  save_output_files(state, [&](MEM_MGR& grid) { releaser.Release(grid); }, [&](int old) { releaser.Close(old); });
  log_end_of_steps();
  FinishVolfrinRun(pools, info, history);
  releaser.Finish();
  release_grids(state);
}

void FinishVolfrinRun(VOLFRIN_POOLS& pools, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  history.Update(*pools.log, info);
  // The commits throw on failure, so a history or a write-back that did not
  // reach its pool ends the run with an error, not with OK.
  if (pools.separate_log) {
    pools.separate_log->Commit();
    pools.separate_log.reset();
  }
  pools.insar.Commit();
  pools.insar.Close();
  pools.slave.Close();
  pools.master.Close();
}
