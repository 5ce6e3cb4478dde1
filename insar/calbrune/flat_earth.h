// FLAT_EARTH: the flat-earth interferometric phase of the pair as two
// range polynomials of master range time, at an early and a late master
// azimuth time, with the range and azimuth fringe frequencies derived from
// them.
//
//     FLAT_EARTH model;
//     model.Initialize(t_early, x0, early_coefficients, t_late, x0, late_coefficients);
//     if (model.isCorrectlyInitialized())
//       hz = model.GetRangeFrequency(slave_to_master, t_r, t_a);
//
// Initialize throws the int 1 when the two polynomials differ in their
// number of coefficients, 2 when their reference range times differ; a
// model of non-finite input or a span t_l - t_e that is not positive is
// invalid, with two WARNING blocks and the default times 0 and 1. The
// evaluations only read, so workers may share a model.
#pragma once

#include <string>
#include <vector>

#include "insar/calbrune/affine_transformation.h"

class SCENE_SSF;

// c0 + c1 (x - x0) + ... + c(n-1) (x - x0)^(n-1) at one azimuth time.
struct PHASE_POLYNOM {
  bool valid = false;
  double azimuth_time = 0;
  double range_time = 0;  // x0
  int count = 1;
  std::vector<double> coefficients = {1.0};

  // Azimuth time 0, x0 0, the one coefficient 1, not valid.
  void SetInvalid();
  // Horner's rule from the highest coefficient down.
  double Evaluate(double x) const;
};

// "Pol : " then " + c[i] * (X-x0)^i " from i = n - 1 down to 1 and " + c[0]",
// the numbers as a stream writes them ("1e-07", "1.23457e+08").
std::string PolynomialToText(const PHASE_POLYNOM& polynomial);

class FLAT_EARTH {
public:
  bool valid = false;
  PHASE_POLYNOM early_phase;
  PHASE_POLYNOM late_phase;
  PHASE_POLYNOM early_range_frequency;
  PHASE_POLYNOM late_range_frequency;
  PHASE_POLYNOM azimuth_frequency;
  double early_time = 0;
  double late_time = 0;
  double time_span = 0;

  // From the two phase polynomials (radians over master range time).
  void Initialize(double early_azimuth_time, double early_range_time, const std::vector<double>& early,
                  double late_azimuth_time, double late_range_time, const std::vector<double>& late);

  bool isCorrectlyInitialized() const { return valid; }
  double GetEarlyAzimuthTime() const { return early_time; }
  double GetLateAzimuthTime() const { return late_time; }

  // Hz per second of the transformation's source range time (resp. azimuth
  // time), at a position of the source scene.
  double GetRangeFrequency(const AFFINE_TRANSFORMATION& t, double range_time, double azimuth_time) const;
  double GetAzimuthFrequency(const AFFINE_TRANSFORMATION& t, double range_time, double azimuth_time) const;
  // The other scene's Doppler centroid at the mapped position, in the source
  // scene's frequency scale (times a_aa).
  double OtherSceneDoppler(const SCENE_SSF& other, const AFFINE_TRANSFORMATION& t, double range_time,
                           double azimuth_time) const;

  // The six INFO lines of the model.
  void Print() const;

private:
  // Fr and Pa at master times (x, y).
  void Frequencies(double x, double y, double& fr, double& pa) const;
};

// Maps (t_r, t_a) through t.
inline void MapTimes(const AFFINE_TRANSFORMATION& t, double t_r, double t_a, double& x, double& y) {
  x = t.coef_range_range * (t_r - t.t_r0) + t.coef_range_azimuth * (t_a - t.t_a0) + t.shift_range + t.t_R0;
  y = t.coef_azimuth_range * (t_r - t.t_r0) + t.coef_azimuth_azimuth * (t_a - t.t_a0) + t.shift_azimuth + t.t_A0;
}
