// The spectral windows of the spectral shift filter: the weighting a SAR
// processor applied over its processed band, sampled over one block of the
// centred spectrum (index N / 2 is the zero frequency), and the small
// numeric routines the filter shares with them.
//
//     float w[4096];
//     SSF_WINDOWS::GenerateWindow(SSF_WINDOWS::HAMMING, w, 4096, 0.8, 0.75);
//     global_log << INFO << SSF_WINDOWS::WindowDescription(SSF_WINDOWS::HAMMING, 0.75) << "\n";
//     SSF_WINDOWS::CircularShift(w, 4096, 2048);   // centred to FFT order
//
// Generators write all N weights of a caller's buffer and never allocate.
// A parameter out of range is replaced (with a WARNING line where the
// generator has one); fewer than two samples in the band leave the window
// all zero. Nothing throws.
#pragma once

#include <string>

#include "base/types/complex.h"
#include "insar/calbrune/common/bessel.h"

namespace SSF_WINDOWS {

enum SpectralWindowType { HAMMING = 0, KAISER = 1, FLAT = 2, ERS_AZIMUTH = 3, ERS_RANGE = 4, FLAT_ESTIMATE = 5 };

// The generator of the type (FLAT and FLAT_ESTIMATE: the flat window,
// coefficient unused); any other type writes nothing.
void GenerateWindow(int type, float* w, int n, double relative_width, double coefficient);

void HammingWindow(float* w, int n, double relative_width, double alpha);
void KaiserWindow(float* w, int n, double relative_width, double beta);
void FlatWindow(float* w, int n, double relative_width);
void AzimuthERSWindow(float* w, int n, double relative_width, double oversampling);
void RangeERSWindow(float* w, int n, double relative_width, double oversampling);

// "Hamming (coefficient : 0.75)" and the like, the coefficient as a stream
// writes a double; ")" alone for an unknown type.
std::string WindowDescription(int type, double coefficient);

// The phase moved once into [-pi, pi).
float WrapPhase(float phase);

// Rotates n values in place: value i moves to (i + shift) mod n.
void CircularShift(float* values, int n, int shift);
void CircularShift(COMPLEX<float>* values, int n, int shift);

// |f| sqrt(sum of w[i]^2) / (n - 1); 0 for n < 2.
double WindowEnergyBandwidth(const float* w, int n, double f);

// Rounds half away from zero, as the filter turns positions and shifts
// into ints.
inline int nint(double x) { return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5); }

}  // namespace SSF_WINDOWS
