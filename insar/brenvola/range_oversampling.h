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

#include <cstddef>
#include <memory>
#include <vector>

#include "base/types/complex.h"
#include "insar/calbrune/common/fft_plan.h"

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w);

// The INFO message of OversampleRangeRows for nl lines and its refusals.
void CheckRangeOversampling(int ns, int nl, float f, int w);

// Threads that share one shape can each take an oversampler on memory of
// their own (BufferBytes of it, 64-byte aligned and zero, as fresh pages
// are), with the plans and column table of a shape that outlives them, so
// that making one allocates and clears nothing:
//
//     RANGE_OVERSAMPLER shape(ns, f, w);
//     RANGE_OVERSAMPLER mine(shape, memory);  // memory: shape.BufferBytes()
class RANGE_OVERSAMPLER {
public:
  // For sizes that passed CheckRangeOversampling; makes the plans of ns and
  // w when no thread has yet.
  RANGE_OVERSAMPLER(int ns, float f, int w);
  RANGE_OVERSAMPLER(const RANGE_OVERSAMPLER& shape, unsigned char* memory);
  RANGE_OVERSAMPLER(const RANGE_OVERSAMPLER&) = delete;
  RANGE_OVERSAMPLER& operator=(const RANGE_OVERSAMPLER&) = delete;

  size_t BufferBytes() const;

  // nl rows as OversampleRangeRows writes them; one thread at a time.
  void Run(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int nl, COMPLEX<short>* const* out,
           unsigned char* const* out_mask);

private:
  int ns_, w_;
  std::unique_ptr<FFT_PLAN> forward_, backward_;  // the plans, and the buffers of an oversampler of its own
  const FFT_PLAN* forward_plan_;
  const FFT_PLAN* backward_plan_;
  COMPLEX<float>* line_;      // ns samples
  COMPLEX<float>* spectrum_;  // ns
  COMPLEX<float>* padded_;    // w
  COMPLEX<float>* result_;    // w
  std::vector<int> columns_;  // by input sample, and w after the last
  const int* first_column_;
  std::vector<unsigned char> pairs_;
  unsigned char* pair_valid_;  // ns
};
