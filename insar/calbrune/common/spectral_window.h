// Taper windows built from a short text: a name, optionally followed by one
// number, such as "triang", "hamming(0.54)" or "kaiser(6)" (library
// spectral_windows, for every program that weights correlation surfaces).
//
//     STRING text("triang");
//     ARRAY<double> window;
//     CreateSpectralWindow(text, window, 2 * 32 - 1);   // window[0 .. 62]
//
// The text is cleaned in place (blanks and tabs removed, lower case) and cut
// at "(),;" into tokens; the first names the window, exactly (hanning is no
// name), the second is the parameter of hamming, kaiser, gauss and tukey
// (its leading number, 0 without one or without a second token). The window
// fills the array, first index 0, every element written.
//
// The window functions take a relative width r: the window then occupies
// rint(N r) (or trunc(N r)) elements in the middle of the array and the rest
// is 0. The creator of an edited text passes r = 1 to every window; the
// creator of a text taken by value passes its own r, hamming included:
//
//     CreateSpectralWindow(STRING("triang"), window, 11, 0.5);
//     // 0, 0, 2/7, 4/7, 6/7, 8/7, 6/7, 4/7, 2/7, 0, 0
//
// Samples are divided by a normalisation that makes the element at the
// rounded centre rint(W / 2) of the formula 1, so a hann window of 7
// elements peaks at 4/3 and a triang window of odd length 2n - 1 holds
// (i + 1) / n up to single-precision rounding of its normaliser.
//
// Refusals (ALARM line, ERROR_PARAMETER, target unchanged): an unknown name
// or a text without a token; a length below 2 or a window width below 2,
// where the formulas divide by W - 1; a normalisation of 0 (hann or hamming
// with alpha 0.5 of length 3); a kaiser parameter above 88 in magnitude,
// where I0 leaves single precision. A relative width outside 0 .. 1 is
// logged and clamped into it. ERROR_NO_MEMORY when the array cannot be
// sized. No state is kept; many threads may build windows at once.
#pragma once

#include "base/types/array.h"
#include "base/types/text.h"

void CreateSpectralWindow(STRING& text, ARRAY<double>& target, int size);
void CreateSpectralWindow(STRING text, ARRAY<double>& target, int size, double relwidth);

// alpha outside 0.5 .. 1 (after the relative width's message, if any):
// ALARM "alpha not between 0.5 and 1 - Set to 0.54", alpha 0.54.
void HammingWindow(ARRAY<double>& target, int size, float alpha, double relwidth);

void KaiserWindow(ARRAY<double>& target, int size, float beta, double relwidth);
void BartHannWindow(ARRAY<double>& target, int size, double relwidth);
void BartlettWindow(ARRAY<double>& target, int size, double relwidth);
void BlackmanWindow(ARRAY<double>& target, int size, double relwidth);
void BlackmanHarrisWindow(ARRAY<double>& target, int size, double relwidth);
void BohmanWindow(ARRAY<double>& target, int size, double relwidth);
void FlatTopWindow(ARRAY<double>& target, int size, double relwidth);
void GaussWindow(ARRAY<double>& target, int size, float a, double relwidth);
void HannWindow(ARRAY<double>& target, int size, double relwidth);
void NuttallWindow(ARRAY<double>& target, int size, double relwidth);
void ParzenWindow(ARRAY<double>& target, int size, double relwidth);
void RectWindow(ARRAY<double>& target, int size, double relwidth);
void TriangWindow(ARRAY<double>& target, int size, double relwidth);
void TukeyWindow(ARRAY<double>& target, int size, float alpha, double relwidth);
