#include "insar/brenvola/range_oversampling.h"

#include <cmath>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fft_plan.h"

namespace {

short ToShort(float v) {
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  return static_cast<short>(v);
}

}  // namespace

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w) {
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
  FFT_PLAN forward(0, ns);
  FFT_PLAN backward(1, w);
  const float scale = static_cast<float>(ns);
  const int half = ns / 2;
  // The middle bins stay 0 from the buffer's allocation: only the two
  // halves are written.
  COMPLEX<float>* spectrum = forward.out;
  COMPLEX<float>* padded = backward.in;
  // Output column k is valid where the input samples v = trunc(k / f) and
  // v + 1 are (both held at ns - 1). The v of each column is the same on
  // every line: found once, not w float divisions per line; a line then
  // marks each input sample whose pair is valid and looks its v up.
  std::vector<int> first_sample(static_cast<size_t>(w));
  for (int k = 0; k < w; ++k) {
    const int v = static_cast<int>(static_cast<float>(k) / f);
    first_sample[static_cast<size_t>(k)] = v < ns ? v : ns - 1;
  }
  std::vector<unsigned char> pair_valid(static_cast<size_t>(ns));
  for (int r = 0; r < nl; ++r) {
    const COMPLEX<short>* line = in[r];
    for (int k = 0; k < ns; ++k) {
      forward.in[k].re = static_cast<float>(line[k].re);
      forward.in[k].im = static_cast<float>(line[k].im);
    }
    forward.Execute();
    for (int j = 0; j < half; ++j) {
      padded[j].re = spectrum[j].re / scale;
      padded[j].im = spectrum[j].im / scale;
    }
    for (int j = half; j < ns; ++j) {
      padded[w - ns + j].re = spectrum[j].re / scale;
      padded[w - ns + j].im = spectrum[j].im / scale;
    }
    backward.Execute();
    COMPLEX<short>* result = out[r];
    for (int k = 0; k < w; ++k) {
      result[k].re = ToShort(backward.out[k].re);
      result[k].im = ToShort(backward.out[k].im);
    }
    const unsigned char* mask = in_mask[r];
    unsigned char* pair = pair_valid.data();
    for (int i = 0; i + 1 < ns; ++i) pair[i] = static_cast<unsigned char>((mask[i] == 1) & (mask[i + 1] == 1));
    pair[ns - 1] = static_cast<unsigned char>(mask[ns - 1] == 1);
    unsigned char* resampled = out_mask[r];
    const int* sample = first_sample.data();
    for (int k = 0; k < w; ++k) resampled[k] = pair[sample[k]];
  }
}
