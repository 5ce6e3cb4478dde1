// ApplyWeighting: the weights that make overlapping blocks blend. The
// margins of a block (ovR samples at both ends of every line, ovA lines at
// the top and the bottom) are multiplied by weights that fall off towards
// the edge; across an overlap strip the weights of the two neighbours add
// up to 1 (in a corner the four products do).
//
//     ApplyWeighting(block, 10, 10, "linear_truncated_filter", 5, 5);
//
// Schemes: "linear" (i + 1) / (ov + 1); "hamming" a raised cosine;
// "linear_truncated_filter" 0 over the k = (fs - 1) / 2 edge samples that
// the filter of support fs corrupts, then a linear ramp, then 1 over k
// samples (an overlap of 2 k or less switches from 0 to 1 at its middle);
// "none" leaves the block as it is (the block manager averages instead).
// Any other name throws BME_NON_IDENTIFIED. An overlap of 0 leaves that
// direction alone. Entry i of a weight array belongs to the i-th sample
// from the edge; per sample the range weights are applied before the
// azimuth weights.
#pragma once

#include <vector>

#include "base/types/complex.h"
#include "insar/calbrune/block_matrix.h"

// True for the four scheme names.
bool IsWeightingScheme(const char* scheme);

// The block managers' code of a scheme: 0 for the ramps ("linear",
// "hamming"), 1 for "none" (averaged), 2 for "linear_truncated_filter";
// unknown for any other name.
int WeightingCode(const char* scheme, int unknown);

void ApplyWeighting(Mat<COMPLEX<float> >& block, int ovA, int ovR, const char* scheme, int fsA, int fsR);
// The same, the lines on the workers (THREADS): the same samples and log
// lines.
void ApplyWeightingOnWorkers(Mat<COMPLEX<float> >& block, int ovA, int ovR, const char* scheme, int fsA, int fsR);

// The weight tables of the ramps, ov entries (none for ov <= 0), entry i
// for the i-th sample from the edge: (i + 1) / (ov + 1); the raised cosine;
// the truncated ramp of support fs.
std::vector<float> LinearWeights(int ov);
std::vector<float> HammingWeights(int ov);
std::vector<float> TruncatedWeights(int ov, int fs);

// Multiplies the margins of a block of rows x cols samples by the tables:
// wR at both ends of every line, then wA at the top and bottom lines.
void ApplyWeightTables(COMPLEX<float>** row, int rows, int cols, const std::vector<float>& wA,
                       const std::vector<float>& wR);
