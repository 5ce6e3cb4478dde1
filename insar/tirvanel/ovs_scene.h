// The scene of the oversampling and its Doppler phase: OVS_SCENE, read once
// from the input pool, and SpectralDisplacement, which takes the Doppler
// centroid phase out of a block before the azimuth oversampling and puts
// the phase of the oversampled line spacing back after it.
//
//     tirvanel::OVS_SCENE scene;
//     scene.ReadFromParameterPool("input.pool");
//     tirvanel::SpectralDisplacement(scene, rows, lines, samples, first_col, first_row, -1);
//
// The ramp of a column at image column r over the block's N rows is, with
// f0 and f1 the centroid at the block's first line and at the line after
// its last, and P the model's prf: quadratic 2 pi f0 t + pi (f1 - f0) P / N
// t^2 (t = i / P) for spotlight, ScanSAR and TS scenes, linear 2 pi (f0 +
// f1) / 2 t for the others. Each sample is multiplied by exp(i direction
// phi), the rotation in single precision.
//
// The model is only read, by all workers at once; the columns are split
// over the frame's THREADS (PARALLEL workers).
#pragma once

#include <complex>
#include <vector>

#include "annotation/qma_enumerations.h"
#include "base/types/complex.h"
#include "base/types/text.h"
#include "insar/calbrune/common/fdc.h"

namespace tirvanel {

struct OVS_SCENE {
  int n_samples = 0;
  int n_lines = 0;
  double oversampling = 0;
  double prf = 0;
  double range_sampling_frequency = 0;
  double range_bandwidth = 0;
  double az_bandwidth = 0;
  FDC fdc;
  QMA::ImageMode imaging_mode;
  STRING imaging_mode_text;

  // Pool errors for a missing key or a wrong type, the model's refusals
  // (ERROR_DATA), ERROR_ENUM_BASE_INVALID_VALUE for an unknown mode; an
  // image size below one sample is refused (ALARM naming the key,
  // ERROR_PARAMETER).
  void ReadFromParameterPool(const char* path);

  // Quadratic for SL, HS, ST, SC, WS and TS.
  bool QuadraticRamp() const;
};

// Multiplies the block (rows[i][j], n_rows x n_cols, block row 0 at image
// line azimuth_offset, column 0 at image column range_offset) in place by
// exp(i direction phi) with the scene's model; the model's prf sets the
// line spacing.
void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction);
// The same ramp, only rows row_first .. row_end - 1 turned (the others are
// left as they are), for a caller that needs no more of the block.
void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction, int row_first, int row_end);

// The ramp of SpectralDisplacement(scene, ., n_rows, n_cols, range_offset,
// azimuth_offset, direction), its column terms made once (without log
// lines), for a caller that turns the block's rows one at a time where it
// reads them: Turn gives row i the bits of that call. Turn may run on many
// threads at once.
class RAMP_ROWS {
public:
  void Make(const OVS_SCENE& scene, int n_rows, int n_cols, int range_offset, int azimuth_offset, int direction);
  void Turn(COMPLEX<float>* row, int i) const;

private:
  std::vector<double> mean_, rate_;
  double prf_ = 1, sign_ = 1;
  int n_cols_ = 0;
};

// The rotations of the ramps: co[k], sn[k] are the bits of
// (float) std::cos(x[k]), (float) std::sin(x[k]) for every x, taken from a
// polynomial where that decides the float and from the library where it
// does not. plain: without the AVX2 copy chosen at run time (same bits).
void RampRotations(const double* x, int n, float* co, float* sn, bool plain = false);

}  // namespace tirvanel
