// Stage C of volfrin: the check that every grid sample was simulated and
// the output files, written as Sun raster files of floats through mapped
// files, line by line from the grids (no second grid in memory), by the
// worker threads over lines.
//
//     save_output_files(state);   // phase, shift maps, radar DEM, perturbation files
//
// Each output is created under a temporary name beside its target, its
// space reserved, and renamed onto the target once written: a failure
// removes it and leaves any older file of that name, and files finished
// before it stay.
#pragma once

#include <string>

#include "base/frame/mem_mgr.h"
#include "insar/volfrin/simulation_state.h"

// A Sun raster output file of width x height pixels of the pixel type,
// mapped for writing under "<target>.<pid>.part".
class OUTPUT_RASTER {
public:
  OUTPUT_RASTER(const char* target, int width, int height, int pixel_type);
  // Not completed: the temporary file is removed.
  ~OUTPUT_RASTER();
  OUTPUT_RASTER(const OUTPUT_RASTER&) = delete;
  OUTPUT_RASTER& operator=(const OUTPUT_RASTER&) = delete;

  // Releases the image and renames the file onto its target; a failed
  // rename removes it (ALARM, ERROR_CAN_NOT_WRITE_FILE).
  void Complete();

  MEM_MGR image;  // rows from (0, 0)

private:
  std::string target_;
  std::string part_;
  bool completed_ = false;
};

// The perturbation file of one earth coordinate: value - offset as floats,
// the offset (little-endian double) at byte 24 behind the marker 7 at byte
// 20. A value whose difference exceeds the precision by more digits than a
// float holds is reported at WARN and still written (each worker's lines
// in line order).
void write_perturbation_file(const char* path, void** values, int width, int height, double offset,
                             double precision);

// The check (WARN "Error: point has not been simulated rg=.., az=.." and
// ERROR_PARAMETER, before any file) and the outputs that are requested.
void save_output_files(SIMULATION_STATE& state);
