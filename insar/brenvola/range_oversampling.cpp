#include "insar/brenvola/range_oversampling.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"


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
// v + 1 are (both held at ns - 1). v does not decrease with k, so the
// columns of one v are a range, the same on every line: found once, a line
// then marks each input sample whose pair is valid and fills the columns
// of each run of equal marks at once. With f >= 1 (w >= ns) v grows by at
// most 1 a column, so only the last samples can start no column: their
// ranges are empty at w.
RANGE_OVERSAMPLER::RANGE_OVERSAMPLER(int ns, float f, int w)
    : ns_(ns), w_(w), forward_(new FFT_PLAN(0, ns)), backward_(new FFT_PLAN(1, w)), forward_plan_(forward_.get()),
      backward_plan_(backward_.get()), line_(forward_->in), spectrum_(forward_->out), padded_(backward_->in),
      result_(backward_->out), columns_(static_cast<size_t>(ns) + 1, w), first_column_(columns_.data()),
      pairs_(static_cast<size_t>(ns)), pair_valid_(pairs_.data()) {
  for (int k = w - 1; k >= 0; --k) {
    const int v = static_cast<int>(static_cast<float>(k) / f);
    columns_[static_cast<size_t>(v < ns ? v : ns - 1)] = k;
  }
}

namespace {
// The bytes of n complex floats, whole cache lines.
size_t LineBytes(int n) { return (sizeof(COMPLEX<float>) * static_cast<size_t>(n) + 63) / 64 * 64; }
}  // namespace

size_t RANGE_OVERSAMPLER::BufferBytes() const { return 2 * LineBytes(ns_) + 2 * LineBytes(w_) + static_cast<size_t>(ns_); }

RANGE_OVERSAMPLER::RANGE_OVERSAMPLER(const RANGE_OVERSAMPLER& shape, unsigned char* memory)
    : ns_(shape.ns_), w_(shape.w_), forward_plan_(shape.forward_plan_), backward_plan_(shape.backward_plan_),
      line_(reinterpret_cast<COMPLEX<float>*>(memory)),
      spectrum_(reinterpret_cast<COMPLEX<float>*>(memory + LineBytes(ns_))),
      padded_(reinterpret_cast<COMPLEX<float>*>(memory + 2 * LineBytes(ns_))),
      result_(reinterpret_cast<COMPLEX<float>*>(memory + 2 * LineBytes(ns_) + LineBytes(w_))),
      first_column_(shape.first_column_), pair_valid_(memory + 2 * LineBytes(ns_) + 2 * LineBytes(w_)) {}

namespace {

short ToShort(float v) {
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  return static_cast<short>(v);
}

// The per-sample loops of a line, cloned for AVX2 (which has no fused
// multiply-add, and these loops none to fuse): the same roundings, eight
// lanes at a time.
__attribute__((target_clones("avx2", "default"))) void ToFloat(const COMPLEX<short>* line, int n,
                                                                 COMPLEX<float>* to) {
  for (int k = 0; k < n; ++k) {
    to[k].re = static_cast<float>(line[k].re);
    to[k].im = static_cast<float>(line[k].im);
  }
}

__attribute__((target_clones("avx2", "default"))) void Scaled(const COMPLEX<float>* from, int n, float scale,
                                                                COMPLEX<float>* to) {
  for (int j = 0; j < n; ++j) {
    to[j].re = from[j].re / scale;
    to[j].im = from[j].im / scale;
  }
}

__attribute__((target_clones("avx2", "default"))) void ToShorts(const COMPLEX<float>* from, int n,
                                                                  COMPLEX<short>* to) {
  for (int k = 0; k < n; ++k) {
    to[k].re = ToShort(from[k].re);
    to[k].im = ToShort(from[k].im);
  }
}

}  // namespace

void RANGE_OVERSAMPLER::Run(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int nl,
                            COMPLEX<short>* const* out, unsigned char* const* out_mask) {
  const int ns = ns_, w = w_;
  const float scale = static_cast<float>(ns);
  const int half = ns / 2;
  COMPLEX<float>* spectrum = spectrum_;
  COMPLEX<float>* padded = padded_;
  for (int r = 0; r < nl; ++r) {
    ToFloat(in[r], ns, line_);
    forward_plan_->Execute(line_, spectrum);
    Scaled(spectrum, half, scale, padded);
    Scaled(spectrum + half, ns - half, scale, padded + w - ns + half);
    backward_plan_->Execute(padded, result_);
    ToShorts(result_, w, out[r]);
    const unsigned char* mask = in_mask[r];
    unsigned char* pair = pair_valid_;
    for (int i = 0; i + 1 < ns; ++i) pair[i] = static_cast<unsigned char>((mask[i] == 1) & (mask[i + 1] == 1));
    pair[ns - 1] = static_cast<unsigned char>(mask[ns - 1] == 1);
    unsigned char* resampled = out_mask[r];
    const int* column = first_column_;
    for (int i = 0; i < ns;) {
      const unsigned char value = pair[i];
      const std::uint64_t run = value ? 0x0101010101010101u : 0u;
      int j = i + 1;
      for (std::uint64_t eight; j + 8 <= ns; j += 8) {
        std::memcpy(&eight, pair + j, 8);
        if (eight != run) break;
      }
      while (j < ns && pair[j] == value) ++j;
      std::memset(resampled + column[i], value, static_cast<size_t>(column[j] - column[i]));
      i = j;
    }
  }
}

void OversampleRangeRows(const COMPLEX<short>* const* in, const unsigned char* const* in_mask, int ns, int nl,
                         COMPLEX<short>* const* out, float f, unsigned char* const* out_mask, int w) {
  CheckRangeOversampling(ns, nl, f, w);
  RANGE_OVERSAMPLER oversampler(ns, f, w);
  oversampler.Run(in, in_mask, nl, out, out_mask);
}
