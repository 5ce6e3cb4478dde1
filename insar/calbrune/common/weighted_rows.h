// AccumulateWeightedRows: the weighted sum of the rows of a matrix, for the
// separable interpolations of a correlation surface.
//
//     // sum[c] = rows[0][c] w[0] + rows[1][c] w[1] + ... (count rows)
//     AccumulateWeightedRows(rows, count, length, w, 1, sum);
//
// The terms of each sum are added in increasing row from 0.0, one rounding
// each, as a plain loop over the rows gives them: the same bits as
// MATRIX::MatMult of the weights (a row) by the matrix. rows is row-major,
// length values a row; weight r is weight[r * weight_stride] (2 reads the
// real parts of complex weights).
#pragma once

void AccumulateWeightedRows(const double* rows, int count, int length, const double* weight,
                            int weight_stride, double* sum);
