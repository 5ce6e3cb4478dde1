// WINDOW_CORRELATOR: the per-thread correlation object of nuvesta, for the
// images' pixel type T (COMPLEX<short>, COMPLEX<FLOAT_2> or float). Built
// once per thread, reused for every analysis window:
//
//     WINDOW_CORRELATOR<float> c(...sizes, bandwidths, 0.3, 1e-8, lag weights,
//                                images, masks, four FFT_PLAN holders...);
//     int n = c.ExtractSamples(centre_rg, centre_az);   // valid samples
//     double snr = c.Correlate();      // -1: no signal; else ccf, current_shift
//     c.trial_shift[0] = ...; c.trial_shift[1] = ...;
//     if (c.EvaluateSubPixel()) use c.result[0 .. 2], c.kernel_norm;
//     // or, for many points of one surface (the search):
//     c.PrepareSearch();
//     while (...) { set c.trial_shift; c.EvaluatePrepared(); }
//
// Lag convention: ccf[j][i] belongs to range lag i - (win_size_rg - 1) and
// azimuth lag j - (win_size_az - 1); a lag is slave position minus master
// position, so a feature at a larger column in the slave has a positive
// range lag. Before the lag weighting, ccf is the normalised correlation
// sum m s / (n_win_samples sqrt(master_variance slave_variance)) over the
// overlap, between -1 and 1; identical windows give 1 at lag 0 to single
// precision (the transforms run in float, about 1e-6 of the peak).
//
// All work storage is made by the constructor; the operations allocate
// nothing. The images, masks, lag weights and plans are shared
// read-only with the other threads; the FFT_PLAN holders belong to the
// caller.
#pragma once

#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "insar/calbrune/common/fft_plan.h"

// True (the default): the extraction's amplitudes and Correlate's row
// kernels run in their AVX2 form where the processor has it; false: in the
// form for any processor. Both give the same bits; the switch is for the
// tests.
extern bool nuvesta_wide_rows;

template <class T>
class WINDOW_CORRELATOR {
public:
  WINDOW_CORRELATOR(int win_size_rg, int win_size_az, int ccf_size_rg, int ccf_size_az,
                    int fft_size_rg, double rel_bandwidth_rg, double rel_bandwidth_az,
                    double search_step, double min_search_step, int fft_size_az,
                    double** lag_weights, int pixel_type, T** master_rows, T** slave_rows,
                    unsigned char** master_mask_rows, unsigned char** slave_mask_rows,
                    int image_width, int image_height, FFT_PLAN* plan_fwd_rg,
                    FFT_PLAN* plan_fwd_az, FFT_PLAN* plan_bwd_rg, FFT_PLAN* plan_bwd_az);
  WINDOW_CORRELATOR(const WINDOW_CORRELATOR&) = delete;
  WINDOW_CORRELATOR& operator=(const WINDOW_CORRELATOR&) = delete;

  // Cuts the window of win_size_rg x win_size_az samples around the centre
  // (halves by integer division: 32 lines around line 100 are 84 .. 115)
  // out of both images and lays it into master_spectrum (rows and columns
  // from 0) and slave_spectrum (from win_size - 1). A sample is usable when
  // it lies in the image and both mask bytes are not 0; it enters as the
  // amplitude of a complex pixel or the value of a float pixel (a NaN or
  // infinite part: ALARM "ERROR: invalid number", value 0, still counted).
  // The means are taken over the usable samples and removed from them only,
  // so masked and outside positions stay 0; the variances are the sums of
  // squares over n_win_samples. Returns the number of usable samples. An
  // unsupported pixel type: ALARM "ERROR : unsupported pixel type" and the
  // text "not supported pixel type" thrown.
  int ExtractSamples(int range_centre, int azimuth_centre);

  // -1 without signal (a variance not above 0 or not a number), nothing
  // changed. Otherwise fills ccf with the correlation surface, puts the lag
  // of its largest magnitude into current_shift (first of equal ones, in
  // row then column order; lag 0 when the surface is 0 everywhere), divides
  // ccf by the lag weights and returns SNR = peak magnitude over mean
  // magnitude of the unweighted surface, which is at least 1.
  double Correlate();

  // The sinc interpolation of the weighted surface at trial_shift, with
  // kernels of unit length whose width follows the relative bandwidths:
  // result = (value, slope along range, slope along azimuth), kernel_norm =
  // product of the raw kernel lengths. False, with result and kernel_norm
  // unchanged, when a kernel has length 0 (every tap on a non-zero integer:
  // bandwidth 1 and a trial point on an integer lag outside the surface).
  bool EvaluateSubPixel();
  // The same split for a search, which evaluates one surface many times:
  // PrepareSearch readies the surface as it is now (in the plain form, a
  // copy by columns; in the AVX2 form nothing, so ccf must stay as it is
  // until the last evaluation), EvaluatePrepared then evaluates it at
  // trial_shift, to the same bits as EvaluateSubPixel (which is the two in
  // a row).
  void PrepareSearch();
  bool EvaluatePrepared();

  // When every lag_weights[j][i] is az[j] * rg[i] rounded, bit for bit:
  // the AVX2 form of Correlate then takes each weight from the two factors
  // (ccf_size_rg and ccf_size_az elements, not owned, unchanged while the
  // correlator runs) instead of reading the table, which is as large as the
  // surface. False when a product differs: the table is read.
  bool UseLagWeightFactors(const double* rg, const double* az);

  int n_win_samples, win_size_rg, win_size_az;
  int n_fft_samples, fft_size_rg, fft_size_az;
  int n_ccf_samples, ccf_size_rg, ccf_size_az;
  int pixel_type;
  T** master_rows;
  T** slave_rows;
  unsigned char** master_mask_rows;
  unsigned char** slave_mask_rows;
  int image_width, image_height;
  FFT_PLAN* plan_fwd_rg;
  FFT_PLAN* plan_fwd_az;
  FFT_PLAN* plan_bwd_rg;
  FFT_PLAN* plan_bwd_az;
  double master_variance, slave_variance;
  MATRIX<double> ccf;  // ccf_size_az rows x ccf_size_rg columns
  double** ccf_rows;
  // fft_size_az rows of at least fft_size_rg columns each (the rows are
  // padded; reach them through the row pointers): the extracted windows,
  // which Correlate only reads.
  MATRIX<COMPLEX<double> > master_spectrum, slave_spectrum;
  COMPLEX<double>** master_spectrum_rows;
  COMPLEX<double>** slave_spectrum_rows;
  // slave_window_rows[k][j] is slave_spectrum row k + win_size_az - 1,
  // column j + win_size_rg - 1: the slave window's place.
  COMPLEX<double>** slave_window_rows;
  double kernel_norm;
  ARRAY<double> result;      // value, range slope, azimuth slope
  ARRAY<double> search_dir;  // unit direction of the sub-sample search
  double search_step, min_search_step;
  double rel_bandwidth_rg, rel_bandwidth_az;
  double** lag_weights;      // ccf_size_az x ccf_size_rg, not owned

  // The evaluator's work matrices (rows x columns; W = ccf_size_rg,
  // H = ccf_size_az).
  MATRIX<double> range_arguments;       // 1 x W
  MATRIX<double> azimuth_arguments;     // 1 x H
  MATRIX<double> range_kernel;          // W x 1
  MATRIX<double> azimuth_kernel;        // 1 x H
  MATRIX<double> range_slope_kernel;    // W x 1
  MATRIX<double> azimuth_slope_kernel;  // 1 x H
  MATRIX<double> surface_range;         // H x 1: ccf times range kernel
  MATRIX<double> azimuth_surface;       // 1 x W: azimuth kernel times ccf
  MATRIX<double> value, range_slope, azimuth_slope;  // 1 x 1 each
  // ccf by columns (W rows x H columns), so that the products with the
  // range kernel run along rows as well.
  MATRIX<double> ccf_transposed;

  ARRAY<double> current_shift, trial_shift;  // range lag, azimuth lag

private:
  template <class READER>
  int Gather(long long first_col, long long first_line);
  // The forward column transforms of a window's columns: rows [first_row,
  // first_row + win_size_az) of columns [first, first + win_size_rg) of
  // area, COLUMN_BLOCK at a time through in (whose other rows stay 0), into
  // spectra, one column every column_stride_ elements.
  void ForwardColumns(COMPLEX<double>** area, int first, int first_row, COMPLEX<float>* in,
                      COMPLEX<float>* spectra);

  // A block from fftwf_malloc, zero-filled; every column or row placed in
  // it at a multiple of 8 elements has the alignment of the plans.
  struct FFT_BLOCK {
    COMPLEX<float>* data = nullptr;
    FFT_BLOCK() = default;
    FFT_BLOCK(const FFT_BLOCK&) = delete;
    FFT_BLOCK& operator=(const FFT_BLOCK&) = delete;
    ~FFT_BLOCK();
    void Make(size_t elements);
  };
  enum { COLUMN_BLOCK = 8, ROW_TILE = 4 };

  // Set by PrepareSearch: the evaluations sweep the surface itself once
  // (AVX2) instead of it and its copy by columns.
  bool one_sweep_ = false;
  const double* lag_weights_rg_ = nullptr;  // the factors, when taken
  const double* lag_weights_az_ = nullptr;
  ARRAY<unsigned char> usable_;  // per window position, for the mean removal
  int column_stride_;            // fft_size_az padded (PaddedStride)
  int row_stride_;               // fft_size_rg padded
  ARRAY<double> unweighted_;     // a surface row before its lag weights
  // ROW_TILE surface rows taken from its column transforms, unweighted_stride_
  // (the surface's width in whole COLUMN_BLOCKs) apart.
  ARRAY<double> surface_tile_;
  int unweighted_stride_;
  ARRAY<double> amplitudes_;     // a window row's master and slave amplitudes
  // Work storage in single precision, as the transforms take and give it:
  // the column blocks of the two windows (their rows outside the window
  // stay 0) and of the backward pass, the column spectra of the windows
  // (win_size_rg columns each), ROW_TILE rows of a row pass (the windows'
  // rows, 0 outside their columns), one row's transforms and the backward
  // row transforms
  // (fft_size_az rows).
  FFT_BLOCK master_in_, slave_in_, backward_in_, backward_out_;
  FFT_BLOCK master_columns_, slave_columns_;
  FFT_BLOCK master_row_, slave_row_, master_row_out_, slave_row_out_, cross_row_;
  FFT_BLOCK cross_;
  // The backward column transforms of the whole surface (unweighted_stride_
  // columns, column_stride_ apart), made only for surfaces small enough
  // to keep them in cache; else null.
  FFT_BLOCK surface_columns_;
};
