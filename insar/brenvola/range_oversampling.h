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
#pragma once

#include "base/types/complex.h"

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w);
