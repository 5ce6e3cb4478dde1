// SCENE_SSF: the spectral and timing description of one scene of the pair
// for the spectral shift filter, built from the scene's annotation record
// (SCENE_PARAMETERS, which the program fills from the scene pool).
//
//     SCENE_SSF master(master_parameters, spotlight);
//     if (!master.isCorrectlyInitialized()) ...        // unit values, windows FLAT_ESTIMATE
//     master.CreateInputRangeWindow(w, 4096, 1);
//     double hz = master.GetDopplerCentroid(range_time, azimuth_time);
//
// Frequencies, bandwidths and times compare at reduced precision: both
// values with their 31 lowest mantissa bits cleared (truncateBits), so 20
// 000 007 Hz and 20 000 000 Hz are equal. An invalid description never
// throws: it logs its values before and after the unit fallback. Every
// operation after construction only reads, so worker threads may share
// one object.
#pragma once

#include "insar/calbrune/common/fdc.h"
#include "insar/calbrune/support_routines.h"

// A window kind (SSF_WINDOWS::SpectralWindowType) and its coefficient
// (alpha, beta or the ERS oversampling).
struct SPECTRAL_WINDOW {
  int type = 0;
  double coefficient = 0.0;
};

// The annotation record of one scene.
struct SCENE_PARAMETERS {
  double first_rg_time = 0;             // s
  double first_az_time = 0;             // s
  int n_samples = 0;
  int n_lines = 0;
  double range_sampling_frequency = 0;  // Hz
  double prf = 0;                       // Hz
  double range_bandwidth = 0;           // Hz
  double az_bandwidth = 0;              // Hz
  SPECTRAL_WINDOW input_range_window;
  SPECTRAL_WINDOW output_range_window;
  SPECTRAL_WINDOW input_azimuth_window;
  SPECTRAL_WINDOW output_azimuth_window;
  FDC fdc;                              // its start times set to the first times
  int kavor_valid_samples = 0;
  int kavor_valid_lines = 0;
  int kavor_orig_samples = 0;
  int kavor_orig_lines = 0;
  int offset_kavor_samples = 0;
  int offset_kavor_lines = 0;
};

// Finite tests: false for NaN and magnitudes beyond the type's largest
// finite value; always true for an int.
inline bool isCorrectNumber(int) { return true; }
bool isCorrectNumber(float value);
bool isCorrectNumber(double value);

// a > b with both truncated to bits (sign and magnitude: -0 < +0).
bool IsGreaterTruncated(double a, double b, int bits);
// Equality and the two non-strict orders at the same precision.
bool IsEqualTruncated(double a, double b, int bits);
inline bool IsGreaterOrEqualTruncated(double a, double b, int bits) {
  return IsGreaterTruncated(a, b, bits) || IsEqualTruncated(a, b, bits);
}
inline bool IsLessOrEqualTruncated(double a, double b, int bits) {
  return IsGreaterTruncated(b, a, bits) || IsEqualTruncated(a, b, bits);
}

class SCENE_SSF {
public:
  bool is_correctly_initialized = false;
  bool spotlight = false;
  double range_sampling_frequency = 0;
  double azimuth_sampling_frequency = 0;
  double range_bandwidth = 0;
  double azimuth_bandwidth = 0;
  double first_range_time = 0;
  double first_azimuth_time = 0;
  int range_samples = 0;
  int azimuth_samples = 0;
  double range_time_length = 0;
  double azimuth_time_length = 0;
  SPECTRAL_WINDOW input_range_window;
  SPECTRAL_WINDOW output_range_window;
  SPECTRAL_WINDOW input_azimuth_window;
  SPECTRAL_WINDOW output_azimuth_window;
  FDC fdc;
  double early_azimuth_time = 0;
  double late_azimuth_time = 0;

  SCENE_SSF(const SCENE_PARAMETERS& record, bool spotlight);
  SCENE_SSF(const SCENE_SSF& other) = default;

  bool isCorrectlyInitialized() const { return is_correctly_initialized; }
  // The validity rule; an invalid description is replaced by unit values
  // (logged before and after) and false returned.
  bool CheckInitialization();
  void Print() const;

  // Window of the input weighting, relative width bandwidth / (oversampling
  // x sampling frequency), logged; returns the window type.
  int CreateInputRangeWindow(float* w, int n, int oversampling) const;
  int CreateInputAzimuthWindow(float* w, int n, int oversampling) const;
  // Window of the output weighting at the given relative width; not logged.
  int CreateOutputRangeWindow(float* w, int n, double relative_width) const;
  int CreateOutputAzimuthWindow(float* w, int n, double relative_width) const;

  // Hz, range time first (the FDC takes azimuth first).
  double GetDopplerCentroid(double range_time, double azimuth_time) const {
    return fdc.GetDopplerCentroid(azimuth_time, range_time);
  }

  bool IsSampleIn(int range_sample, int azimuth_line) const;
  bool IsTimeIn(double range_time, double azimuth_time) const;
  bool IsEarlyAzimuthForCrop(double time, int first_line, int last_line) const;
  bool IsLateAzimuthForCrop(double time, int first_line, int last_line) const;
  bool IsDopplerAnnotationCorrectForCrop(int first_line, int last_line) const;
  bool IsEarlyAzimuth(double time) const;
  bool IsLateAzimuth(double time) const;
  bool IsDopplerAnnotationCorrect() const;

private:
  double CropMiddle(int first_line, int last_line) const;
};
