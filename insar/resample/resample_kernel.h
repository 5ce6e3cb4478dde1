// The interpolation kernels of resample: KernelType, which names a kernel
// and finds it in a configuration text or a pool, and RESAMPLE_KERNEL, one
// table of tap weights per sub-pixel position.
//
//     KernelType type;
//     type.SetByName("Truncated Sinc with Kaiser weight");  // id 3
//     RESAMPLE_KERNEL kernel;
//     kernel.Init(type, 16, 64, 2.0f);                       // 64 tables of 16 taps
//     const double* w = kernel.Table(f);   // fraction f / 64
//
// Weight j of table f belongs to the sample at offset j - (length / 2 - 1)
// from the integer position, at the distance h = j - (length / 2 - 1) -
// f / raster from the wanted position. The weights are used as computed,
// not normalised: the cubic convolution's sum to one, the sinc kernels'
// only approximately.
//
// Init repairs what it can with a WARN line (a cubic kernel is always 6
// taps long, a sinc kernel at least 6, a negative Kaiser weight or one that
// is no number becomes 0) and builds no table for a raster below 1. A
// Kaiser weight beyond 1e12, whose Bessel series would overflow, is refused
// (ERROR_PARAMETER). The tables never change after
// Init, so any number of workers may read them.
#pragma once

#include "base/types/array.h"
#include "insar/workflow/generated_enum.h"

// "cubic_convolution", "truncated_sinc_no_weight",
// "truncated_sinc_kaiser_weight" (ids 1 to 3); pool key "kernel_type".
// SetByName looks for the long texts ("Cubic convolution", "Truncated
// Sinc.", "Truncated Sinc with Kaiser weight") inside the text, then for the
// names, both lower-cased and without blanks, minus signs and underscores;
// GetName(1) gives the long text, GetName(2) the name.
class KernelType : public GENERATED_ENUM<KernelType> {
public:
  enum { LAST_ID = 3 };
  using GENERATED_ENUM<KernelType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const KernelType first_value, last_value, undefined_value;
};

class RESAMPLE_KERNEL {
public:
  KernelType kernel_type;
  float weight = 0;      // Kaiser coefficient beta; 0 for the other kernels
  int length = 0;        // taps per table
  int raster = 0;        // sub-pixel positions
  float length_f = 0;
  float raster_f = 0;
  ARRAY<ARRAY<double> > tables;  // [f][j], f < raster, j < length

  // Adjusts the parameters and builds the tables. A marker value of
  // KernelType ("-") is refused: ALARM and ERROR_UNHANDLED_CASE.
  void Init(const KernelType& type, int length, int raster, float weight);

  const double* Table(int f) const { return tables.data[f].data; }
};

// The modified Bessel function of order 0 as the Kaiser window takes it:
// its series cut after twelve terms, sum over k < 12 of (z^2 / 4)^k /
// (k!)^2. Below z = 2 pi the first term left out is under 1e-7 of the sum.
double KaiserBessel(double z);
