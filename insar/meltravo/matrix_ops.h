// The matrix operations of meltravo's correlation steps: the two-dimensional
// transform pass through FFT_PLAN holders, the FFT oversampling of a patch
// with its amplitudes, and the phase ramp along the rows of a complex
// matrix. Matrices are row-major with first indices 0, m[row][column]; the
// transforms run in single precision, everything else in double.
//
//     COLUMN_BLOCKS columns(128, 256);             // one per thread
//     FFT_PLAN rows(0, 128), cols(0, 256);
//     TransformPass(a_rows, b_rows, 128, 256, 128, 128, rows, cols, columns);
//
//     MATRIX_OVERSAMPLER over(64, 64, 2, 2, columns);
//     over.Oversample(patch, amplitude_rows, doppler, prf);   // 128 x 128 amplitudes
//
// Every object here belongs to one thread; the plans behind the holders are
// shared by all (see FFT_PLAN). Nothing allocates after construction.
#pragma once

#include <cstddef>

#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "insar/calbrune/common/fft_plan.h"

typedef MATRIX<COMPLEX<double> > CMATRIX;

// The work storage of the transform passes of one thread, from
// fftwf_malloc, for matrices of up to max_width x max_height samples: the
// row transforms of a pass in single precision (each row at a multiple of
// 64 bytes, the alignment the plans were made for), a second set of rows of
// the same layout where a pass's result is kept while the next one runs
// (swap the two pointers), and the buffers of COUNT columns side by side.
class COLUMN_BLOCKS {
public:
  enum { COUNT = 8 };
  COLUMN_BLOCKS(int max_width, int max_height);
  ~COLUMN_BLOCKS();
  COLUMN_BLOCKS(const COLUMN_BLOCKS&) = delete;
  COLUMN_BLOCKS& operator=(const COLUMN_BLOCKS&) = delete;

  COMPLEX<float>* rows;  // max_height rows, row_stride elements apart
  COMPLEX<float>* kept;  // the same
  COMPLEX<float>* in;
  COMPLEX<float>* out;
  int row_stride;
  int stride;  // elements from one column to the next
  int max_width, max_height;
};

// dst = the unscaled two-dimensional DFT of src (width columns, height
// rows; dst may be src): every row through row_plan (length width), then
// every column through column_plan (length height), in the direction of the
// plans. The rows zero_first .. zero_first + zero_count - 1 of src must be 0:
// their row transforms are left out, which gives the same result. Between
// the two directions the samples are held in single precision, as the
// transforms give them, so nothing is rounded more than a pass through
// doubles would.
void TransformPass(COMPLEX<double>* const* src, COMPLEX<double>* const* dst, int width, int height,
                   int zero_first, int zero_count, FFT_PLAN& row_plan, FFT_PLAN& column_plan,
                   COLUMN_BLOCKS& columns);

// The two halves of a pass whose samples stay in single precision in
// columns.rows (row y at y * columns.row_stride) from one to the next:
// TransformRows puts the transform of each row (the width samples that
// source(y, in) writes to in) there, except rows zero_first .. zero_first +
// zero_count - 1, which it leaves unwritten; TransformColumns, given the
// same rows, takes them as zeros and transforms the columns in place, so
// that every row is written when it returns. TransformPass is the two with
// src converted in and dst written out.
template <class SOURCE>
void TransformRows(SOURCE source, int /*width*/, int height, int zero_first, int zero_count, FFT_PLAN& row_plan,
                   COLUMN_BLOCKS& columns) {
  for (int y = 0; y < height; ++y) {
    if (y >= zero_first && y < zero_first + zero_count) continue;
    source(y, row_plan.in);
    row_plan.Execute(row_plan.in, columns.rows + static_cast<std::ptrdiff_t>(y) * columns.row_stride);
  }
}
void TransformColumns(int width, int height, int zero_first, int zero_count, FFT_PLAN& column_plan,
                      COLUMN_BLOCKS& columns);

// to[x] = from[x] rounded to single precision, x < n (four samples a step
// where the processor has AVX2: the same bits).
void RowToFloat(const COMPLEX<double>* from, COMPLEX<float>* to, int n);
// to[x] = from[x] in double, x < n (likewise four samples a step).
void RowToDouble(const COMPLEX<float>* from, COMPLEX<double>* to, int n);

// Row y (from 0) of m multiplied by exp(i 2 pi frequency y / (rate scale)).
void MultiplyRowPhaseRamp(CMATRIX& m, double frequency, double rate, double scale);

// out[y][x] = |in[y][x]| for y < height, x < width.
void ComplexToAmplitude(const COMPLEX<double>* const* in, double* const* out, int width, int height);

// FFT oversampling of width x height patches by factor_rg x factor_az.
class MATRIX_OVERSAMPLER {
public:
  MATRIX_OVERSAMPLER(int width, int height, int factor_rg, int factor_az, COLUMN_BLOCKS& columns);
  MATRIX_OVERSAMPLER(const MATRIX_OVERSAMPLER&) = delete;
  MATRIX_OVERSAMPLER& operator=(const MATRIX_OVERSAMPLER&) = delete;

  // With doppler not 0, row y of patch is first multiplied by exp(-i 2 pi
  // doppler y / prf), centring its azimuth spectrum. The spectrum is then
  // widened with zeros between its positive and negative frequencies (the
  // (n + 1) / 2 lowest, DC included, stay at the start of each direction,
  // the others go to its end: for even n the Nyquist line goes whole to
  // the negative side), transformed back and divided by width x height, so
  // that sample (factor_az y, factor_rg x) of the result is the deramped
  // patch sample (x, y). amplitude (factor_az height rows of factor_rg
  // width) receives the magnitudes. patch is left holding its deramped
  // spectrum.
  void Oversample(CMATRIX& patch, double* const* amplitude, double doppler, double prf);

  int width, height, factor_rg, factor_az;

private:
  FFT_PLAN forward_rg_, forward_az_, backward_rg_, backward_az_;
  COLUMN_BLOCKS& columns_;
};
