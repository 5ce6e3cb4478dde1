// OversampleRangeRows: the lines of a burst interpolated in range by a
// factor f through its spectrum, zero-filled between its two halves, and its
// validity mask resampled to the new width.
//
//     OversampleRangeRows(in, in_mask, ns, nl, out, f, out_mask, w);
//
// Inputs: nl rows of ns COMPLEX<short> samples and of ns mask bytes (1 is
// valid); outputs: nl rows of at least w elements of each. Sample m of a
// line reappears, within float precision, at output k = m w / ns when that
// is whole; parts beyond the 16-bit range saturate, the others are
// truncated towards zero. An output mask byte is 1 where the input mask is
// 1 at trunc(k / f) and at the sample after it (both held at ns - 1).
//
// Refused with ERROR_PARAMETER (logged at INFO), nothing written: |w / ns -
// f| > 0.001 (float), an odd ns, and w below ns, which the zero-filled
// spectrum cannot give. The transforms are the process-wide plans of the
// FFT layer (FFT_PLAN, one per length and direction, made under its mutex),
// run on buffers of this call; any thread may call it.
//
// A caller that splits a burst's lines between threads checks once and gives
// each thread a RANGE_OVERSAMPLER, which keeps its buffers from block to
// block; the lines come out as OversampleRangeRows gives them:
//
//     CheckRangeOversampling(ns, nl, f, w);  // the message and the refusals
//     RANGE_OVERSAMPLER oversampler(ns, f, w);
//     oversampler.Run(in + first, in_mask + first, lines, out, out_mask);
#pragma once

#include <vector>

#include "base/types/complex.h"
#include "insar/calbrune/common/fft_plan.h"

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w);

// The INFO message of OversampleRangeRows for nl lines and its refusals.
void CheckRangeOversampling(int ns, int nl, float f, int w);

class RANGE_OVERSAMPLER {
public:
  // For sizes that passed CheckRangeOversampling; makes the plans of ns and
  // w when no thread has yet.
  RANGE_OVERSAMPLER(int ns, float f, int w);
  RANGE_OVERSAMPLER(const RANGE_OVERSAMPLER&) = delete;
  RANGE_OVERSAMPLER& operator=(const RANGE_OVERSAMPLER&) = delete;

  // nl rows as OversampleRangeRows writes them; one thread at a time.
  void Run(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int nl, COMPLEX<short>* const* out,
           unsigned char* const* out_mask);

private:
  int ns_, w_;
  FFT_PLAN forward_, backward_;
  std::vector<int> first_column_;  // by input sample, and w after the last
  std::vector<unsigned char> pair_valid_;
};
