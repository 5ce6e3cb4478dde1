// PATCH_CORRELATOR: the correlation engine of one meltravo worker, for the
// images' pixel type T (float, COMPLEX<short> or COMPLEX<FLOAT_2>). Built
// once per worker with every buffer and plan it needs, then used patch
// after patch:
//
//     PATCH_CORRELATOR<COMPLEX<short> > e(64, 64, windows..., 0.3, 1e-8, ...);
//     if (e.ExtractPatches(line, sample, offset_az, offset_rg, 1, 8)) {
//       e.masterPower = ...; e.slavePower = ...;      // the patch loop's
//       e.masterDoppler = ...; e.slaveDoppler = ...;
//       float gamma;
//       float pt = e.CorrelateCoherent(&gamma, frac_az, frac_rg);
//       if (pt >= margin && e.RefineShift(true) != -1) use e.trialShift, e.coherence;
//     }
//
// Shifts are pairs (range, azimuth) in lags of the surface: samples for
// the coherent surface (the complex patches zero-padded to 2Wp x 2Hp),
// half samples for the incoherent one (the amplitudes of the patches
// oversampled 2 x 2, zero-padded to 4Wp x 4Hp). A lag is master position
// minus slave position: a slave moved by +d shows its peak at lag -d.
//
// The images, masks, phase and windows are borrowed and only read; the
// engine belongs to one thread and allocates nothing after construction.
#pragma once

#include "base/frame/mem_mgr.h"
#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/meltravo/matrix_ops.h"

// True (the default): the correlation step's per-cell loops and the
// refinement's sweeps over the surface run in their AVX2 form where the
// processor has it; false: in the form for any processor. Both give the
// same bits; the switch is for the tests.
extern bool meltravo_wide_rows;

template <class T>
class PATCH_CORRELATOR {
public:
  // Without incoherent the engine holds the coherent set alone: the
  // incoherent correlation and its refinement throw ERROR_ARGUMENT then.
  // The windows are the "triang" lag weights of 2 Wp - 1, 2 Hp - 1, 4 Wp - 1
  // and 4 Hp - 1 taps; the bandwidths are relative (at most 1); the prfs
  // scale the Doppler phase along azimuth. The simulated phase image may be
  // empty (no rotation asked for then).
  PATCH_CORRELATOR(int patchRg, int patchAz, const double* windowRg2, const double* windowAz2,
                   const double* windowRg4, float initialStep, float minStep, float bandwidthRg,
                   float bandwidthAz, double masterPrf, double slavePrf, const double* windowAz4,
                   T** masterRows, T** slaveRows, int slaveWidth, int slaveHeight,
                   unsigned char** masterMaskRows, unsigned char** slaveMaskRows, const MEM_MGR* simPhase,
                   bool shiftFractionalPart, bool incoherent = true);
  PATCH_CORRELATOR(const PATCH_CORRELATOR&) = delete;
  PATCH_CORRELATOR& operator=(const PATCH_CORRELATOR&) = delete;

  // Cuts the Wp x Hp window around (az_centre, rg_centre) out of the
  // master (lines from az_centre - Hp / 2, samples from rg_centre - Wp / 2)
  // and the one displaced by the offsets out of the slave. False at the
  // first masked sample of either, or a slave sample outside the slave.
  // A sample with a part that is no finite number is replaced (master 0,
  // slave 0 + 1i) with an ALARM line. With rotate 1 the slave is turned by
  // exp(i phase) of the simulated phase at the master position into
  // slavePatchRot. masterPatch and slavePatchRot lose their means,
  // slavePatchRaw keeps the samples as read. A pixel type other than 5, 8
  // and 9: ALARM and the text "not supported pixel type" thrown.
  bool ExtractPatches(int az_centre, int rg_centre, int az_offset, int rg_offset, short rotate,
                      int pixel_type);

  // The correlation of masterPatch with slavePatchRot, and of the
  // amplitudes of masterPatch and slavePatchRaw oversampled by 2 (both are
  // left holding their spectra). With shiftFractionalPart the slave is
  // first moved by the fractions (in lines and samples) through its
  // spectrum. Return the peak test value PT (also in peakRatio) and write
  // gamma, the coefficient at the integer peak; -1 without signal (a power
  // not above 0), gamma then unchanged; no number (peakRatio 0) for a
  // correlation of 0 at every lag. shift holds the integer peak lag,
  // finalSurface the centred surface divided by the lag weights.
  float CorrelateCoherent(float* gamma, float az_frac, float rg_frac);
  float CorrelateIncoherent(float* gamma, float az_frac, float rg_frac);

  // Climbs the interpolated surface from shift: the number of iterations,
  // or -1 without convergence within 100 (coherence 0 then). trialShift
  // and shift hold the refined lag, coherence the coefficient there.
  int RefineShift(bool coherent);
  // At trialShift: objective = (|z|^2, its slopes along range and azimuth)
  // for the sinc interpolation z of the surface; returns the kernel norm.
  double InterpolateCorrelation(bool coherent);

  // Sizes: Wp, 2 Wp, 4 Wp and Hp, 2 Hp, 4 Hp.
  int patchRg, cohRg, incRg;
  int patchAz, cohAz, incAz;

  T** masterRows;
  T** slaveRows;
  int slaveWidth, slaveHeight;
  unsigned char** masterMaskRows;
  unsigned char** slaveMaskRows;
  float** simPhaseRows;  // null without a simulated phase

  double masterPower = 0, slavePower = 0;      // mean power per sample
  double masterDoppler = 0, slaveDoppler = 0;  // Hz, at the patch
  double masterPrf, slavePrf;

  CMATRIX masterPatch, slavePatchRot, slavePatchRaw;  // Wp x Hp
  COMPLEX<double>** masterPatchRows;
  COMPLEX<double>** slavePatchRotRows;
  COMPLEX<double>** slavePatchRawRows;

  // The coherent set: the zero-padded patches, 2 Wp x 2 Hp; the centred
  // surface, (2 Wp - 1) x (2 Hp - 1). The spectra, the cross spectrum and
  // the correlation stay in the single-precision rows of the transform
  // passes.
  CMATRIX masterWorkCoh, slaveWorkCoh, finalSurfaceCoh;
  // The incoherent set: oversampled amplitudes and their mean-free complex
  // form, 2 Wp x 2 Hp; work matrices, 4 Wp x 4 Hp; the surface (4 Wp - 1)
  // x (4 Hp - 1).
  MATRIX<double> masterAmp, slaveAmp;
  CMATRIX masterAmpCplx, slaveAmpCplx;
  CMATRIX masterWorkInc, slaveWorkInc, finalSurfaceInc;

  const double* windowRg2;
  const double* windowAz2;
  const double* windowRg4;
  const double* windowAz4;
  float initialStep, minStep;
  float bandwidthRg, bandwidthAz;

  int peakCol = 0, peakRow = 0;  // position of the maximum, then its lags
  ARRAY<COMPLEX<double> > rampRg, rampAz;  // 4 Wp and 4 Hp unit phasors
  double shift[2] = {0, 0};       // range, azimuth
  double trialShift[2] = {0, 0};
  double coherence = 0;
  bool shiftFractionalPart;
  float peakRatio = 0;

  // The sub-sample search.
  float step = 0;
  double kernelNorm = 0;
  int iterations = 0;
  bool converged = false;
  double objective[3] = {0, 0, 0};
  double ascentDir[2] = {0, 0};
  double bestValue = 0, trialValue = 0;
  double valueRe = 0, valueIm = 0;
  double energyRg = 0, energyAz = 0;

private:
  // One set of correlation buffers, plans and windows.
  struct STAGE {
    int width, height;        // transform size
    int patchWidth, patchHeight;  // the correlated patches' size
    CMATRIX* masterWork;
    CMATRIX* slaveWork;
    CMATRIX* final;
    const double* windowRg;
    const double* windowAz;
    FFT_PLAN* fwdRg;
    FFT_PLAN* fwdAz;
    FFT_PLAN* invRg;
    FFT_PLAN* invAz;
    // The interpolation of the final surface: sinc arguments, kernels and
    // their slopes (columns of taps), and the products.
    int tapsRg, tapsAz;
    double scale;  // 1 coherent, 0.5 incoherent: lags in half samples
    ARRAY<double> argRg, argAz;
    CMATRIX kernelRg, slopeRg;  // tapsRg x 1 (a column)
    CMATRIX kernelAz, slopeAz;  // 1 x tapsAz (a row)
    CMATRIX prod;               // surface x range kernel, tapsAz x 1
    CMATRIX rowProd;            // azimuth kernel x surface, 1 x tapsRg
    // Small surfaces are copied by columns (tapsRg rows of tapsAz) once per
    // refinement, so that both products run along contiguous rows; large
    // ones are swept once for both.
    bool oneSweep;
    CMATRIX finalByColumns;
    // Set by PrepareInterpolation: every surface swept once in registers
    // (AVX2), without the copy by columns.
    bool wideSweep = false;
    // Whether final has been written (it is allocated unset).
    bool finalSet = false;
  };

  // The refinement's two halves: the copy of the surface, and the
  // interpolation at trialShift on it (InterpolateCorrelation is the two
  // in a row).
  void PrepareInterpolation(bool coherent);
  double InterpolatePrepared(bool coherent);

  float CorrelationCore(bool coherent, float* gamma);
  void FillRamps(const STAGE& s, double d_rg, double d_az);
  // A set's work matrices (width x height) and its surface (one less each
  // way), both left unset (ClearWork zeroes the work matrices, a
  // correlation writes the surface), and the stage's tables.
  void InitStage(STAGE& s, int width, int height, int patch_width, int patch_height, CMATRIX& masterWork,
                 CMATRIX& slaveWork, CMATRIX& final, const double* windowRg, const double* windowAz,
                 FFT_PLAN& fwdRg, FFT_PLAN& fwdAz, FFT_PLAN& invRg, FFT_PLAN& invAz, double scale);
  void ClearWork(const STAGE& s);
  template <class READER>
  bool Gather(int first_line, int first_sample, int az_offset, int rg_offset, bool rotate);

  FFT_PLAN fwdRgCoh_, fwdAzCoh_, invRgCoh_, invAzCoh_;
  FFT_PLAN fwdRgInc_, fwdAzInc_, invRgInc_, invAzInc_;
  COLUMN_BLOCKS columns_;
  MATRIX_OVERSAMPLER oversampler_;
  STAGE coh_, inc_;
  bool incoherent_ = true;
  bool incCleared_ = false;  // the incoherent work matrices' zeros written
  CMATRIX value_, dValueRg_, dValueAz_;  // 1 x 1 each
  ARRAY<double> magnitudes_;  // a surface row's magnitudes, then their shares of the mean
};
