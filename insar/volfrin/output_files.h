// Stage C of volfrin: the check that every grid sample was simulated and
// the output files, written as Sun raster files of floats through mapped
// files, line by line from the grids (no second grid in memory), by the
// worker threads over lines.
//
//     save_output_files(state);   // phase, shift maps, radar DEM, perturbation files
//
// Each output is created under a temporary name beside its target, its
// space reserved, and renamed onto the target once written
// (SUN_RASTER_REPLACEMENT): a failure removes it and leaves any older file
// of that name, and files finished before it stay.
#pragma once

#include <functional>

#include "insar/volfrin/simulation_state.h"

// Receives the descriptor of a file that an output replaced, open on its
// former content, to close (the target already names the new file).
typedef std::function<void(int)> REPLACED;

// The perturbation file of one earth coordinate: value - offset as floats,
// the offset (little-endian double) at byte 24 behind the marker 7 at byte
// 20. A value whose difference exceeds the precision by more digits than a
// float holds is reported at WARN and still written (each worker's lines
// in line order).
void write_perturbation_file(const char* path, void** values, int width, int height, double offset,
                             double precision, const REPLACED& replaced = {});

// The check (WARN "Error: point has not been simulated rg=.., az=.." and
// ERROR_PARAMETER, before any file) and the outputs that are requested.
// done, when given, receives each grid as soon as no later output reads
// it (the mask after the check, the others after their files); replaced,
// the files the outputs replaced.
void save_output_files(SIMULATION_STATE& state, const std::function<void(MEM_MGR&)>& done = {},
                       const REPLACED& replaced = {});
