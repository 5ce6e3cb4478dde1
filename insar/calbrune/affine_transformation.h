// AFFINE_TRANSFORMATION: the affine model between the range and azimuth
// times of two scenes (input side t_r, t_a; output side t_R, t_A):
//
//     t_R - t_R0 = coef_range_range (t_r - t_r0) + coef_range_azimuth (t_a - t_a0) + shift_range
//     t_A - t_A0 = coef_azimuth_range (t_r - t_r0) + coef_azimuth_azimuth (t_a - t_a0) + shift_azimuth
//
//     AFFINE_TRANSFORMATION m;             // the unit model
//     m.shift_azimuth = 0.5;
//     m.valid = m.CheckInitialization();   // 1: all ten numbers finite
//     AFFINE_TRANSFORMATION back = m.Inverse();
//
// A model that fails its check, and an inverse of determinant at most
// 0.001, are set to the unit model after WARNING blocks in the log.
#pragma once

#include "base/frame/logging.h"

class AFFINE_TRANSFORMATION {
public:
  bool valid = false;
  double coef_range_range = 1.0;
  double coef_range_azimuth = 0.0;
  double shift_range = 0.0;
  double coef_azimuth_range = 0.0;
  double coef_azimuth_azimuth = 1.0;
  double shift_azimuth = 0.0;
  double t_r0 = 0.0;
  double t_a0 = 0.0;
  double t_R0 = 0.0;
  double t_A0 = 0.0;

  // The two equations as two INFO lines.
  LOGGING& Print() const;
  // 1 when the six coefficients and four reference times are finite, else
  // the warning block, the unit model and 0. valid is left to the caller.
  int CheckInitialization();
  // The inverse model with the reference times exchanged, checked; valid
  // when this model is valid and the inverse passes its check. A
  // determinant of at most 0.001 (a negative one too) gives the warning
  // block and the unit model, not valid.
  AFFINE_TRANSFORMATION Inverse() const;

  // Both direct factors 1, everything else 0 (valid untouched).
  void SetUnit();
};
