#include "insar/zendrafo/complex_matrix_oversample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/zendrafo/phase_adding.h"

namespace {

typedef COMPLEX_MATRIX_OVERSAMPLE<short, short>::OVS_THREAD_ARG OVS_ARG;

const double kTwoPi = 6.283185307179586;
// Columns gathered at a time along azimuth: 16 samples of 4 bytes fill one
// cache line of every input row.
const int kColumnBatch = 16;

// What a worker keeps from one request to the next.
struct OVS_STATE {
  std::unique_ptr<FFT_PLAN> forward;   // length N, direction -1
  std::unique_ptr<FFT_PLAN> backward;  // length M, direction +1
  std::vector<float> phases;           // demodulation, then remodulation phases
  std::unique_ptr<PHASE_ADDING_FAST_T<float> > adder;
  std::vector<COMPLEX<short> > column_in, column_out;  // azimuth batches, vector after vector
  std::vector<unsigned char> mask_in, mask_out;
};

// The request fields the workers share, set by Oversample.
struct OVS_LENGTHS {
  int g = 0, f = 0, N = 0, M = 0;
};

// -2pi frac(t) or +2pi frac(t): frac in double, rounded to float; the
// product formed in double and stored as a float.
inline float RampPhase(double t, double sign) {
  const float fraction = static_cast<float>(t - std::floor(t));
  return static_cast<float>(sign * kTwoPi * static_cast<double>(fraction));
}

void DemodulationPhases(const OVS_ARG& a, int v, int count, float* phases) {
  const double fdc = a.doppler_frequency[v];
  if (a.frequency_rate == nullptr) {
    for (int i = 0; i < count; ++i) phases[i] = RampPhase(i * fdc, -1.0);
  } else {
    const double rate = a.frequency_rate[v], ref = a.reference_index[v];
    for (int i = 0; i < count; ++i) {
      const double x = i - ref;
      phases[i] = RampPhase((0.5 * rate * x + fdc) * x, -1.0);
    }
  }
}

void RemodulationPhases(const OVS_ARG& a, int v, int count, double D, float* phases) {
  const double fdc = a.doppler_frequency[v];
  if (a.frequency_rate == nullptr) {
    for (int i = 0; i < count; ++i) phases[i] = RampPhase(i * fdc / D, 1.0);
  } else {
    const double rate = a.frequency_rate[v], ref = a.reference_index[v];
    for (int i = 0; i < count; ++i) {
      const double x = i - D * ref;
      phases[i] = RampPhase((rate / (2 * D * D) * x + fdc / D) * x, 1.0);
    }
  }
}

// The spectrum of length N into the zero-padded spectrum of length M, each
// bin divided by N; an even N splits its bin N / 2 between h and M - h.
void PlaceSpectrum(const COMPLEX<float>* F, int N, COMPLEX<float>* B, int M) {
  const float n = static_cast<float>(N);
  const int h = N / 2;
  const bool even = N % 2 == 0;
  const int low = even ? h : h + 1;  // bins 0 .. low - 1 go to the same place
  for (int k = 0; k < low; ++k) B[k] = COMPLEX<float>(F[k].re / n, F[k].im / n);
  for (int k = low; k <= M - N + h; ++k) B[k] = COMPLEX<float>();
  for (int k = h + 1; k < N; ++k) B[M - N + k] = COMPLEX<float>(F[k].re / n, F[k].im / n);
  if (even) {
    const COMPLEX<float> half(F[h].re / n * 0.5f, F[h].im / n * 0.5f);
    B[h] = half;
    B[M - h] = half;
  }
}

// Valid where the input mask holds exactly 1 at trunc(i / factor) and the
// sample after it (both limited to g - 1).
inline unsigned char MaskValue(const unsigned char* mask, int i, float factor, int g) {
  const int j = static_cast<int>(static_cast<float>(i) / factor);
  const int j0 = std::min(j, g - 1), j1 = std::min(j + 1, g - 1);
  return mask[j0] == 1 && mask[j1] == 1;
}

// One vector of g samples (in) to f samples (out) through the worker's
// plans; the masks may be null.
void OversampleVector(const OVS_ARG& a, const OVS_LENGTHS& L, OVS_STATE& s, int v,
                      const COMPLEX<short>* in, COMPLEX<short>* out, const unsigned char* mask_in,
                      unsigned char* mask_out) {
  COMPLEX<float>* forward = s.forward->in;
  for (int i = 0; i < L.g; ++i) forward[i] = COMPLEX<float>(in[i].re, in[i].im);
  std::fill(forward + L.g, forward + L.N, COMPLEX<float>());
  const bool doppler = a.doppler_frequency != nullptr;
  if (doppler) {
    // The zeros past g stay zeros under any rotation.
    DemodulationPhases(a, v, L.g, s.phases.data());
    s.adder->AddPhase(s.phases.data(), forward, static_cast<unsigned int>(L.g));
  }
  s.forward->Execute();
  PlaceSpectrum(s.forward->out, L.N, s.backward->in, L.M);
  s.backward->Execute();
  COMPLEX<float>* backward = s.backward->out;
  if (doppler) {
    global_log.Message(TRACE, "oversampling, starting phase adding, thread id: %d", a.thread_number);
    RemodulationPhases(a, v, L.f, static_cast<double>(L.f) / L.g, s.phases.data());
    s.adder->AddPhase(s.phases.data(), backward, static_cast<unsigned int>(L.f));
  }
  for (int i = 0; i < L.f; ++i)
    out[i] = COMPLEX<short>(oversample_detail::ToShort(backward[i].re),
                            oversample_detail::ToShort(backward[i].im));
  if (mask_out != nullptr)
    for (int i = 0; i < L.f; ++i) mask_out[i] = mask_in ? MaskValue(mask_in, i, a.factor, L.g) : 1;
}

// Equal lengths: the vectors and the mask as they are.
void CopyVectors(const OVS_ARG& a, const OVS_LENGTHS& L) {
  const unsigned int first = a.range.first, last = a.range.first + a.range.size;
  for (unsigned int v = first; v < last; ++v)
    for (int i = 0; i < L.g; ++i) {
      const int row = a.direction == 1 ? i : static_cast<int>(v);
      const int column = a.direction == 1 ? static_cast<int>(v) : i;
      if (a.output_rows != a.input_rows) a.output_rows[row][column] = a.input_rows[row][column];
      if (a.output_mask_rows != nullptr && a.output_mask_rows != a.input_mask_rows)
        a.output_mask_rows[row][column] = a.input_mask_rows ? a.input_mask_rows[row][column] : 1;
    }
}

// Plans and phase arrays for the request's lengths, rebuilt only when one
// changes.
void PrepareState(const OVS_ARG& a, const OVS_LENGTHS& L, OVS_STATE& s) {
  const bool doppler = a.doppler_frequency != nullptr;
  const bool log = a.thread_number == 0;
  if (!s.forward || s.forward->n != L.N) {
    if (log) global_log.Message(DEBUG, "Re-set forward FFT, thread id: %d", a.thread_number);
    s.forward.reset();
    s.forward.reset(new FFT_PLAN(0, L.N));
  }
  if (doppler && !s.adder) {
    if (log) global_log.Message(DEBUG, "allocating phaseAdding object, thread id: %d", a.thread_number);
    s.adder.reset(new PHASE_ADDING_FAST_T<float>());
  }
  if (!s.backward || s.backward->n != L.M) {
    if (log) global_log.Message(DEBUG, "Re-set backward FFT, thread id: %d", a.thread_number);
    s.backward.reset();
    s.backward.reset(new FFT_PLAN(1, L.M));
  }
  if (doppler && s.phases.size() < static_cast<size_t>(std::max(L.N, L.M))) s.phases.resize(std::max(L.N, L.M));
}

void ProcessRequest(const OVS_ARG& a, const OVS_LENGTHS& L, OVS_STATE& s) {
  const bool log = a.thread_number == 0;
  if (log) global_log.Message(TRACE, "oversampling started, thread id: %d", a.thread_number);
  if (L.f == L.g) {
    if (log) global_log.Message(TRACE, "copy data, no oversampling required");
    CopyVectors(a, L);
  } else {
    PrepareState(a, L, s);
    if (log)
      global_log.Message(TRACE, "oversampling, Perform processing vector by vector, thread id: %d",
                         a.thread_number);
    const int first = static_cast<int>(a.range.first), end = first + static_cast<int>(a.range.size);
    if (a.direction == 0) {
      for (int v = first; v < end; ++v)
        OversampleVector(a, L, s, v, a.input_rows[v], a.output_rows[v],
                         a.input_mask_rows ? a.input_mask_rows[v] : nullptr,
                         a.output_mask_rows ? a.output_mask_rows[v] : nullptr);
    } else {
      // Columns in batches: gathered from the rows into contiguous vectors,
      // oversampled one by one, scattered back row by row.
      s.column_in.resize(static_cast<size_t>(kColumnBatch) * L.g);
      s.column_out.resize(static_cast<size_t>(kColumnBatch) * L.f);
      if (a.input_mask_rows) s.mask_in.resize(static_cast<size_t>(kColumnBatch) * L.g);
      if (a.output_mask_rows) s.mask_out.resize(static_cast<size_t>(kColumnBatch) * L.f);
      for (int v0 = first; v0 < end; v0 += kColumnBatch) {
        const int count = std::min(kColumnBatch, end - v0);
        for (int i = 0; i < L.g; ++i) {
          const COMPLEX<short>* row = a.input_rows[i] + v0;
          for (int b = 0; b < count; ++b) s.column_in[static_cast<size_t>(b) * L.g + i] = row[b];
          if (a.input_mask_rows) {
            const unsigned char* mask = a.input_mask_rows[i] + v0;
            for (int b = 0; b < count; ++b) s.mask_in[static_cast<size_t>(b) * L.g + i] = mask[b];
          }
        }
        for (int b = 0; b < count; ++b)
          OversampleVector(a, L, s, v0 + b, &s.column_in[static_cast<size_t>(b) * L.g],
                           &s.column_out[static_cast<size_t>(b) * L.f],
                           a.input_mask_rows ? &s.mask_in[static_cast<size_t>(b) * L.g] : nullptr,
                           a.output_mask_rows ? &s.mask_out[static_cast<size_t>(b) * L.f] : nullptr);
        for (int i = 0; i < L.f; ++i) {
          COMPLEX<short>* row = a.output_rows[i] + v0;
          for (int b = 0; b < count; ++b) row[b] = s.column_out[static_cast<size_t>(b) * L.f + i];
          if (a.output_mask_rows) {
            unsigned char* mask = a.output_mask_rows[i] + v0;
            for (int b = 0; b < count; ++b) mask[b] = s.mask_out[static_cast<size_t>(b) * L.f + i];
          }
        }
      }
    }
  }
  if (log) global_log.Message(TRACE, "oversampling finished, thread id: %d", a.thread_number);
}

OVS_LENGTHS LengthsOf(const OVS_ARG& a) {
  OVS_LENGTHS L;
  L.g = a.direction == 1 ? a.input_height : a.input_width;
  L.f = a.direction == 1 ? a.output_height : a.output_width;
  return L;
}

[[noreturn]] void Refuse(const char* text) {
  global_log.Message(ALARM, "%s", text);
  throw ERROR_PARAMETER();
}

}  // namespace

unsigned int find_fft_length(unsigned int start, unsigned int step, unsigned int small_limit,
                             unsigned int single_limit) {
  return OptimiseFftSize(start, step, small_limit, single_limit);
}

void oversampling_thread(OVS_ARG* arg) {
  OVS_STATE state;
  ServeJobs(arg, [&state](OVS_ARG& a) {
    OVS_LENGTHS L = LengthsOf(a);
    L.N = a.forward_length;
    L.M = a.backward_length;
    ProcessRequest(a, L, state);
  });
}

COMPLEX_MATRIX_OVERSAMPLE<short, short>::COMPLEX_MATRIX_OVERSAMPLE() {
  const int count = static_cast<int>(get_parallel_count());
  global_log.Message(DEBUG, "class COMPLEX_MATRIX_OVERSAMLE, constructor: tmp_ovs_range %d  %d ", 0,
                     4 * count - 1);
  global_log.Message(DEBUG, "class COMPLEX_MATRIX_OVERSAMLE, constructor: nb_threads %d ", count);
  global_log.Message(DEBUG, "Run threads ...");
  workers_.reset(new PERSISTENT_WORKERS<OVS_THREAD_ARG>(oversampling_thread, count, OVS_THREAD_ARG()));
  global_log.Message(DEBUG, "Running threads ...");
}

COMPLEX_MATRIX_OVERSAMPLE<short, short>::~COMPLEX_MATRIX_OVERSAMPLE() {}

void COMPLEX_MATRIX_OVERSAMPLE<short, short>::Oversample(
    COMPLEX<short>** input_rows, unsigned char** input_mask_rows, int input_width, int input_height,
    COMPLEX<short>** output_rows, float factor, unsigned char** output_mask_rows, int output_width,
    int output_height, int direction, const double* doppler_frequency, const double* frequency_rate,
    const double* reference_index) {
  const bool azimuth = direction == 1;
  global_log.Message(DEBUG, "    - %s oversampling (%i, %i) -> (%i, %i)", azimuth ? "azimuth" : "range",
                     input_width, input_height, output_width, output_height);
  if (frequency_rate != nullptr && (doppler_frequency == nullptr || reference_index == nullptr))
    Refuse("Error: oversampling of data with linear frequency rate requires frequency offset and "
           "reference index on input");
  const int vectors = azimuth ? input_width : input_height;
  if ((azimuth ? output_width : output_height) != vectors)
    Refuse("Error: oversampling changes the image across its direction");
  const int g = azimuth ? input_height : input_width;
  const int f = azimuth ? output_height : output_width;
  if (vectors <= 0) return;
  int N = g, M = f;
  if (f != g) {
    if (g < 1 || f < g) Refuse("Error: output size smaller than input size");
    if (f % g == 0) {
      if (g != previous_g_ || f != previous_f_) {
        previous_N_ = static_cast<int>(find_fft_length(static_cast<unsigned int>(g + g % 2), 2, 7, 13));
        previous_M_ = previous_N_ * (f / g);
        previous_g_ = g;
        previous_f_ = f;
      }
      N = previous_N_;
      M = previous_M_;
    } else {
      if (std::fabs(static_cast<float>(f) / static_cast<float>(g) - factor) > 0.001f)
        Refuse("Error: optimal block size calculation not supported yet");
      if (g % 2 != 0) Refuse("Error: input size not a multiple of two");
    }
    global_log.Message(TRACE,
                       "optimized configuration, thread id: %d, forward_fft_length = %d, "
                       "backward_fft_length = %d",
                       0, N, M);
  }

  ARRAY<URANGE<unsigned int> > parts;
  const int W = workers_->GetCount();
  const int active = static_cast<int>(
      URANGE<unsigned int>(0, static_cast<unsigned int>(vectors)).Split(static_cast<unsigned int>(W), parts));
  global_log.Message(DEBUG, "      Number of active threads : %i / %i", active, W);
  for (int i = 0; i < active; ++i) {
    OVS_THREAD_ARG& a = (*workers_)[i];
    a.range = parts[i];
    a.input_rows = input_rows;
    a.input_mask_rows = input_mask_rows;
    a.input_width = input_width;
    a.input_height = input_height;
    a.doppler_frequency = doppler_frequency;
    a.frequency_rate = frequency_rate;
    a.reference_index = reference_index;
    a.output_rows = output_rows;
    a.output_mask_rows = output_mask_rows;
    a.output_width = output_width;
    a.output_height = output_height;
    a.factor = factor;
    a.direction = direction;
    a.forward_length = N;
    a.backward_length = M;
  }
  workers_->RunJobs(0, active);
}
