#include "insar/brenvola/range_oversampling.h"

#include <cmath>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

short ToShort(float v) {
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  return static_cast<short>(v);
}

}  // namespace

void CheckRangeOversampling(int ns, int nl, float f, int w) {
  global_log.Message(INFO, "    - Dev. Phase : performing oversampling with slow prototype (%i -> %i, %i)", ns, w,
                     nl);
  // Written as "not within" so that a factor that is no number is refused too.
  if (ns < 1 || !(std::fabs(static_cast<float>(w) / static_cast<float>(ns) - f) <= 0.001f)) {
    global_log.Message(INFO, "Error: optimal block size calculation not supported yet");
    throw ERROR_PARAMETER();
  }
  if (ns % 2 != 0) {
    global_log.Message(INFO, "Error: input size not a multiple of two");
    throw ERROR_PARAMETER();
  }
  if (w < ns) {
    global_log.Message(INFO, "Error: oversampling to fewer samples (%i -> %i) is not supported", ns, w);
    throw ERROR_PARAMETER();
  }
}

// The middle bins of the backward input stay 0 from the buffer's
// allocation: Run writes only the two halves.
//
// Output column k is valid where the input samples v = trunc(k / f) and
// v + 1 are (both held at ns - 1). The v of each column is the same on
// every line: found once, not w float divisions per line; a line then
// marks each input sample whose pair is valid and looks its v up.
RANGE_OVERSAMPLER::RANGE_OVERSAMPLER(int ns, float f, int w)
    : ns_(ns), w_(w), forward_(0, ns), backward_(1, w), first_sample_(static_cast<size_t>(w)),
      pair_valid_(static_cast<size_t>(ns)) {
  for (int k = 0; k < w; ++k) {
    const int v = static_cast<int>(static_cast<float>(k) / f);
    first_sample_[static_cast<size_t>(k)] = v < ns ? v : ns - 1;
  }
}

void RANGE_OVERSAMPLER::Run(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int nl,
                            COMPLEX<short>* const* out, unsigned char* const* out_mask) {
  const int ns = ns_, w = w_;
  const float scale = static_cast<float>(ns);
  const int half = ns / 2;
  COMPLEX<float>* spectrum = forward_.out;
  COMPLEX<float>* padded = backward_.in;
  for (int r = 0; r < nl; ++r) {
    const COMPLEX<short>* line = in[r];
    for (int k = 0; k < ns; ++k) {
      forward_.in[k].re = static_cast<float>(line[k].re);
      forward_.in[k].im = static_cast<float>(line[k].im);
    }
    forward_.Execute();
    for (int j = 0; j < half; ++j) {
      padded[j].re = spectrum[j].re / scale;
      padded[j].im = spectrum[j].im / scale;
    }
    for (int j = half; j < ns; ++j) {
      padded[w - ns + j].re = spectrum[j].re / scale;
      padded[w - ns + j].im = spectrum[j].im / scale;
    }
    backward_.Execute();
    COMPLEX<short>* result = out[r];
    for (int k = 0; k < w; ++k) {
      result[k].re = ToShort(backward_.out[k].re);
      result[k].im = ToShort(backward_.out[k].im);
    }
    const unsigned char* mask = in_mask[r];
    unsigned char* pair = pair_valid_.data();
    for (int i = 0; i + 1 < ns; ++i) pair[i] = static_cast<unsigned char>((mask[i] == 1) & (mask[i + 1] == 1));
    pair[ns - 1] = static_cast<unsigned char>(mask[ns - 1] == 1);
    unsigned char* resampled = out_mask[r];
    const int* sample = first_sample_.data();
    for (int k = 0; k < w; ++k) resampled[k] = pair[sample[k]];
  }
}

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w) {
  CheckRangeOversampling(ns, nl, f, w);
  RANGE_OVERSAMPLER oversampler(ns, f, w);
  oversampler.Run(in, in_mask, nl, out, out_mask);
}
