// COMPLEX_MATRIX_OVERSAMPLE<short, short>: FFT oversampling of a complex
// 16-bit image along azimuth (every column a vector) or range (every row a
// vector), with the validity mask of the result.
//
//     COMPLEX_MATRIX_OVERSAMPLE<short, short> ovs;   // starts its workers
//     ovs.Oversample(in_rows, in_mask_rows, width, 1500, out_rows, 2.0f,
//                    out_mask_rows, width, 3000, 1, fdc, rate, ref);
//     ovs.Stop();     // "error in thread execution" if a request ever failed
//
// Each vector of g samples is transformed forward at length N, its spectrum
// spread into a vector of length M (every bin divided by N; with N even the
// bin N / 2 split in two halves at h and M - h, so that a real vector stays
// real), transformed back, and its first f samples rounded to 16 bits
// (saturated at -32768 and 32767, halves away from zero). f a multiple of g:
// N = find_fft_length(g + g mod 2, 2, 7, 13), M = N f / g; otherwise N = g
// (which must be even) and M = f, and f / g must be the factor within 0.001.
// A periodic band-limited vector of period N comes out as its analytic
// values at the positions i g / f, within the rounding of input and output.
//
// Along azimuth, with Doppler frequencies (cycles per line, one per column)
// the vector is demodulated by the phase 2pi (fdc x) or, with a rate and a
// reference index, 2pi (fdc x + rate x^2 / 2) with x = i - ref, before the
// forward transform, and remodulated with the same phase at the output
// positions after the backward one; both rotations use the 8192-entry
// phasor table (within pi / 8192 rad each, PHASE_ADDING_FAST_T). A rate
// without a Doppler frequency or a reference index is refused.
//
// The mask: output sample i is valid (1) when the input mask holds exactly 1
// at j = trunc(i / factor) and at j + 1 (both limited to g - 1); without an
// input mask every output is valid. Equal lengths copy the vectors and the
// mask.
//
// Refusals (one ALARM line, ERROR_PARAMETER, from Oversample before any
// worker starts): a rate without frequency or reference; a ratio off the
// factor; an odd g with a non-integer ratio; an output shorter than the
// input, or of another size across the direction. A failure on a worker (a
// plan or buffer that cannot be had) leaves Oversample as it was thrown once
// all workers are done. The object stays usable after either.
//
// W = get_parallel_count() persistent workers, started at construction;
// a request uses min(W, vectors) of them, each on consecutive vectors, so the
// result does not depend on W. Requests are made one at a time, by one
// thread. FFT plans come from the process-wide cache (FFT_PLAN).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/types/complex.h"
#include "base/frame/threads.h"

// The first n = start, start + step, ... whose largest prime factor is at
// most small_limit, or which has a single factor above it, of at most
// single_limit. With (g + g mod 2, 2, 7, 13): the least even n >= g that is
// 2^a 3^b 5^c 7^d with at most one further factor 11 or 13.
unsigned int find_fft_length(unsigned int start, unsigned int step, unsigned int small_limit,
                             unsigned int single_limit);

// The Doppler rotations and their conversions four samples a register where
// the processor has AVX2 (true); false keeps the SSE2 loops, for tests that
// compare the two.
extern bool zendrafo_wide_rotation;

namespace oversample_detail {
// A backward sample part as 16 bits: 32767 above, -32768 below, else
// rounded half away from zero (x + 0.5 or x - 0.5 in double, truncated).
// In single precision, which the compiler turns into vector code: below
// 2^15 a float plus or minus 0.5 is exact, as it is in double.
inline short ToShort(float x) {
  const float limited = std::min(std::max(x, -32768.0f), 32767.0f);
  // The signs of the samples follow no pattern: a branch on them would
  // miss every other time. A zero of either sign still gives 0.
  return static_cast<short>(static_cast<int>(limited + std::copysign(0.5f, limited)));
}
}  // namespace oversample_detail

template <class IN, class OUT>
class COMPLEX_MATRIX_OVERSAMPLE;

template <>
class COMPLEX_MATRIX_OVERSAMPLE<short, short> {
public:
  struct OVS_THREAD_ARG : THREAD_ARGUMENT {
    COMPLEX<short>** input_rows = nullptr;
    unsigned char** input_mask_rows = nullptr;  // or null
    int input_width = 0;
    int input_height = 0;
    const double* doppler_frequency = nullptr;  // cycles per sample, per vector, or null
    const double* frequency_rate = nullptr;     // cycles per sample squared, or null
    const double* reference_index = nullptr;    // sample index, per vector, or null
    COMPLEX<short>** output_rows = nullptr;
    unsigned char** output_mask_rows = nullptr;  // or null
    int output_width = 0;
    int output_height = 0;
    float factor = 1.0f;
    int direction = 0;  // 1 azimuth, 0 range
    // The transform lengths N and M, chosen once per request.
    int forward_length = 0;
    int backward_length = 0;
  };

  COMPLEX_MATRIX_OVERSAMPLE();
  // Stops the workers quietly.
  ~COMPLEX_MATRIX_OVERSAMPLE();
  COMPLEX_MATRIX_OVERSAMPLE(const COMPLEX_MATRIX_OVERSAMPLE&) = delete;
  COMPLEX_MATRIX_OVERSAMPLE& operator=(const COMPLEX_MATRIX_OVERSAMPLE&) = delete;

  // Oversamples the input_width x input_height image into the
  // output_width x output_height one the caller allocated; along azimuth
  // (direction 1) the widths are equal, along range (0) the heights. The
  // mask rows may be null. Range requests pass no Doppler vectors.
  void Oversample(COMPLEX<short>** input_rows, unsigned char** input_mask_rows, int input_width,
                  int input_height, COMPLEX<short>** output_rows, float factor,
                  unsigned char** output_mask_rows, int output_width, int output_height, int direction,
                  const double* doppler_frequency, const double* frequency_rate,
                  const double* reference_index);

  // Ends the workers; throws "error in thread execution" when a request
  // failed on any of them.
  void Stop() { workers_->Stop(); }
  int GetWorkerCount() const { return workers_->GetCount(); }

private:
  std::unique_ptr<THREADS<OVS_THREAD_ARG> > workers_;
  // The lengths of the last request with an integer ratio, kept as long as
  // the requests keep them.
  int previous_g_ = 0, previous_f_ = 0, previous_N_ = 0, previous_M_ = 0;
};

// The body of an oversampling worker.
void oversampling_thread(COMPLEX_MATRIX_OVERSAMPLE<short, short>::OVS_THREAD_ARG* arg);
