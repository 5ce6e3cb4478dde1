// The computing core of barnico: over 2 azimuth lines (the master's first
// and last) by 11 range positions the master geometry is geolocated on the
// ellipsoid at the local height and 100 m above it; per point the
// flat-earth phase, its change for 100 m of height, the baseline and its
// part across the line of sight, the height conversion factor, look and
// incidence angles and ranges of both scenes; then the averages, the
// effective baseline predicted from the height conversion factor, pixel
// spacings, the flat-earth polynomial of each line, fringe frequencies,
// the orbit direction and the baseline tables of a 3 x 3 grid in the log.
//
//     ComputeFlatEarth(pair, local_height, degree);   // fills pair.results
//
// Dual pass: repeat-pass phases 2 (Rm / lm - Rs / ls) cycles. Single pass:
// the master transmits, the slave receives, and its delay comes from
// BISTATIC_B; baselines are halved. Points with a baseline below 1 mm get
// the factor 999999999999999 (a zero baseline is a valid pair). Needs the
// sensor look direction in pair.results and a degree of 0 to 10.
#pragma once

#include "insar/common/scene_pair.h"

void ComputeFlatEarth(SCENE_PAIR& pair, double local_height, int degree);

// The mean of four longitudes (degrees) taken about the first, in [0, 360).
float AverageLongitude(float l1, float l2, float l3, float l4);
