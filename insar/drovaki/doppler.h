// The Doppler centroid of a focused TOPS burst: the annotation's Doppler
// centroid polynomials at the burst centre time and the wanted range, plus
// the linear ramp that the antenna's azimuth steering leaves in the burst.
//
//     double fdc = calcDcFreq(burst_idx, 0.5, 0.0);  // burst centre, near range
//
// With startCenterStop 0.5 and nearMidFar 0.5 the result is the polynomial
// Doppler centroid at the burst centre; at a fixed range it is linear in
// startCenterStop with slope kt * T (kt = -ka ks / (ks - ka), T the focused
// burst length).
#pragma once

#include "base/types/array.h"
#include "base/types/matrix.h"

// The Doppler centroid between the estimates: the polynomials (Horner, at
// t_rg - tau0 of each estimate) of the two estimates around t_az, weighted
// linearly in time; before the first or from the last estimate on, that
// estimate alone. Needs at least one estimate.
double interpolateDcPolynomial(const ARRAY<double>& times, const ARRAY<double>& tau0,
                               const MATRIX<double>& coefficients, double t_az, double t_rg);

// Burst burst_idx (from 0) at the azimuth fraction startCenterStop (0 start,
// 0.5 centre, 1 stop) and range fraction nearMidFar, in Hz, from
// dataRegistry; sets dataRegistry->ks. Fails with a text for a missing
// registry, an unresolved dcMethod_use, a burst index out of range, ks ==
// ka, a burst without its azimuth FM rate record, without Doppler centroid
// estimates or without orbit state vectors, and values whose arithmetic
// overflows (or divides by zero) instead of giving a finite result.
double calcDcFreq(int burst_idx, double startCenterStop, double nearMidFar);
