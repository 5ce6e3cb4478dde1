// The scene pool that the Sentinel-1 import leaves for the burst and beam
// pool tools: identification, timing, radar parameters, Doppler and azimuth
// FM rate polynomials, orbit state vectors, the burst layout and the names
// of the rasters and masks.
//
//     WriteScenePool(output_pool);   // pending changes; the caller commits
//
// Every key is a Change_ of the pool without comment lines, in a fixed
// order; the last change of a key wins, so "orbit_type", set empty early,
// stands once with the orbit source. Relative times are seconds after the
// ascending node time, UTC texts ISO with six fraction digits and "Z". The
// burst keys are written for the TOPS modes IW and EW, and with
// burst_keys_for_non_tops for the others; the focussed Doppler centroid
// vectors of the TOPS modes hold one (burst number from 1, Hz) pair per
// burst from index 1.
#pragma once

#include "base/pool/parameter_pool_rwc.h"

void WriteScenePool(PARAMETER_POOL_READ_WRITE_CHANGE& pool);
