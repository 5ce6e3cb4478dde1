#include "insar/zendrafo/complex_matrix_oversample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#define OVS_WIDE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/zendrafo/phase_adding.h"

namespace {

typedef COMPLEX_MATRIX_OVERSAMPLE<short, short>::OVS_THREAD_ARG OVS_ARG;

const double kTwoPi = 6.283185307179586;
// Columns gathered at a time along azimuth: 16 samples of 4 bytes fill one
// cache line of every input row (measured faster than 8 or 32).
const int kColumnBatch = 16;

// What a worker keeps from one request to the next.
struct OVS_STATE {
  std::unique_ptr<FFT_PLAN> forward;   // length N, direction -1
  std::unique_ptr<FFT_PLAN> backward;  // length M, direction +1
  std::vector<float> phases;           // demodulation, then remodulation phases
  std::vector<int> demodulation_k, remodulation_k, odd_k;  // table indices, AVX2 loops
  std::unique_ptr<PHASE_ADDING_FAST_T<float> > adder;
  std::vector<COMPLEX<short> > column_in, column_out;  // azimuth batches, vector after vector
  // The two input samples of each output sample's mask, for mask_factor
  // and the lengths g and f.
  std::vector<int> mask_j0, mask_j1;
  float mask_factor = 0;
  int mask_g = 0, mask_f = 0;
};

// The request fields the workers share, set by Oversample.
struct OVS_LENGTHS {
  int g = 0, f = 0, N = 0, M = 0;
};

// Phases -2pi frac(t) or +2pi frac(t) of t = (c2 x + c1) x, x = i - x0, for
// i < count: frac in double, rounded to float; the product formed in double
// and stored as a float.
void RampPhases(double c2, double c1, double x0, double sign, int count, float* phases) {
  const double scale = sign * kTwoPi;
  // Within +-2^30 the integer part of t fits an int, and the loop runs
  // without a library floor. t is a parabola in x: its extremes lie at the
  // ends or at the vertex, bounded by |c2| x^2 + |c1| x at the larger end.
  const double x_end = std::max(std::fabs(x0), std::fabs(count - 1 - x0));
  if (std::fabs(c2) * x_end * x_end + std::fabs(c1) * x_end < 1073741824.0) {
    int i = 0;
#if defined(__SSE2__)
    // Two at a time; the floor as the truncation less one where it lies
    // above t, without a branch on the sign.
    const __m128d C2 = _mm_set1_pd(c2), C1 = _mm_set1_pd(c1), S = _mm_set1_pd(scale), one = _mm_set1_pd(1.0);
    const __m128d X0 = _mm_set1_pd(x0);
    __m128i index = _mm_set_epi32(0, 0, 1, 0);
    const __m128i two = _mm_set_epi32(0, 0, 2, 2);
    for (; i + 2 <= count; i += 2, index = _mm_add_epi32(index, two)) {
      // x = i - x0 from the integer i, as below.
      const __m128d x = _mm_sub_pd(_mm_cvtepi32_pd(index), X0);
      const __m128d t = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(C2, x), C1), x);
      __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(t));
      whole = _mm_sub_pd(whole, _mm_and_pd(_mm_cmpgt_pd(whole, t), one));
      const __m128d fraction = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(t, whole)));
      _mm_storel_pi(reinterpret_cast<__m64*>(phases + i), _mm_cvtpd_ps(_mm_mul_pd(S, fraction)));
    }
#endif
    for (; i < count; ++i) {
      const double x = i - x0;
      const double t = (c2 * x + c1) * x;
      double whole = static_cast<double>(static_cast<int>(t));
      whole -= whole > t ? 1.0 : 0.0;
      phases[i] = static_cast<float>(scale * static_cast<double>(static_cast<float>(t - whole)));
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const double x = i - x0;
      const double t = (c2 * x + c1) * x;
      phases[i] = static_cast<float>(scale * static_cast<double>(static_cast<float>(t - std::floor(t))));
    }
  }
}

void DemodulationPhases(const OVS_ARG& a, int v, int count, float* phases) {
  const double fdc = a.doppler_frequency[v];
  if (a.frequency_rate == nullptr)
    RampPhases(0.0, fdc, 0.0, -1.0, count, phases);  // t = i fdc
  else
    RampPhases(0.5 * a.frequency_rate[v], fdc, a.reference_index[v], -1.0, count, phases);
}

void RemodulationPhases(const OVS_ARG& a, int v, int count, double D, float* phases) {
  const double fdc = a.doppler_frequency[v];
  if (a.frequency_rate == nullptr) {
    for (int i = 0; i < count; ++i) {
      const double t = i * fdc / D;
      phases[i] = static_cast<float>(kTwoPi * static_cast<double>(static_cast<float>(t - std::floor(t))));
    }
  } else {
    RampPhases(a.frequency_rate[v] / (2 * D * D), fdc / D, D * a.reference_index[v], 1.0, count, phases);
  }
}

// to[k] = from[k] / n, k < count.
void Divide(const float* from, int count, float n, float* to) {
  for (int k = 0; k < count; ++k) to[k] = from[k] / n;
}

// The spectrum of length N into the zero-padded spectrum of length M, each
// bin divided by N; an even N splits its bin N / 2 between h and M - h.
template <void (*DIVIDE)(const float*, int, float, float*)>
void PlaceSpectrum(const COMPLEX<float>* spectrum, int N, COMPLEX<float>* padded, int M) {
  const float* F = reinterpret_cast<const float*>(spectrum);
  float* B = reinterpret_cast<float*>(padded);
  const float n = static_cast<float>(N);
  const int h = N / 2;
  const bool even = N % 2 == 0;
  const int low = even ? h : h + 1;  // bins 0 .. low - 1 go to the same place
  DIVIDE(F, 2 * low, n, B);
  std::fill(B + 2 * low, B + 2 * (M - N + h + 1), 0.0f);
  const int shift = 2 * (M - N);
  DIVIDE(F + 2 * (h + 1), 2 * N - 2 * (h + 1), n, B + shift + 2 * (h + 1));
  if (even) {
    const float re = F[2 * h] / n * 0.5f, im = F[2 * h + 1] / n * 0.5f;
    B[2 * h] = re;
    B[2 * h + 1] = im;
    B[2 * (M - h)] = re;
    B[2 * (M - h) + 1] = im;
  }
}

// The input samples of each output sample's mask, once per factor and
// lengths: trunc(i / factor) and the sample after it, both limited to g - 1.
void PrepareMask(OVS_STATE& s, float factor, int g, int f) {
  if (s.mask_factor == factor && s.mask_g == g && s.mask_f == f) return;
  s.mask_j0.resize(f);
  s.mask_j1.resize(f);
  for (int i = 0; i < f; ++i) {
    const int j = static_cast<int>(static_cast<float>(i) / factor);
    s.mask_j0[i] = std::min(j, g - 1);
    s.mask_j1[i] = std::min(j + 1, g - 1);
  }
  s.mask_factor = factor;
  s.mask_g = g;
  s.mask_f = f;
}

// oversample_detail::ToShort of count values, eight at a time where SSE2
// is at hand: limited, moved half away from zero (the sign bit of the value
// on 0.5), truncated, packed.
void ToShorts(const float* from, int count, short* to) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f), half = _mm_set1_ps(0.5f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (; i + 8 <= count; i += 8) {
    __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(from + i), low), high);
    __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(from + i + 4), low), high);
    a = _mm_add_ps(a, _mm_or_ps(half, _mm_and_ps(a, sign)));
    b = _mm_add_ps(b, _mm_or_ps(half, _mm_and_ps(b, sign)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
  }
#endif
  for (; i < count; ++i) to[i] = oversample_detail::ToShort(from[i]);
}

#if defined(OVS_WIDE)
// The same arithmetic eight floats a register, chosen at run time. Without
// FMA in the target every product and sum is rounded on its own, as in the
// loops above, so the bits are the same; floor is exact, as the truncation
// less one is.

// A phase ramp: t = (c2 x + c1) x with x = i - x0, or (divide) t = i c1 / D;
// the phase sign 2pi frac(t), as RampPhases and the plain remodulation
// form it.
struct RAMP {
  double c2 = 0, c1 = 0, x0 = 0, sign = 1, D = 1;
  bool divide = false;

  float At(int i) const {
    double t;
    if (divide) {
      t = i * c1 / D;
    } else {
      const double x = i - x0;
      t = (c2 * x + c1) * x;
    }
    return static_cast<float>(sign * kTwoPi * static_cast<double>(static_cast<float>(t - std::floor(t))));
  }
};

struct RAMP_AVX2 {
  __m256d c2, c1, x0, scale, D;
  bool divide;
};

__attribute__((target("avx2"))) inline RAMP_AVX2 Broadcast(const RAMP& r) {
  return RAMP_AVX2{_mm256_set1_pd(r.c2), _mm256_set1_pd(r.c1), _mm256_set1_pd(r.x0),
                   _mm256_set1_pd(r.sign * kTwoPi), _mm256_set1_pd(r.D), r.divide};
}

// The phases of the four indices i, i + 1, i + 2, i + 3.
__attribute__((target("avx2"))) inline __m128 Phases(const RAMP_AVX2& r, __m128i i) {
  const __m256d n = _mm256_cvtepi32_pd(i);
  __m256d t;
  if (r.divide) {
    t = _mm256_div_pd(_mm256_mul_pd(n, r.c1), r.D);
  } else {
    const __m256d x = _mm256_sub_pd(n, r.x0);
    t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(r.c2, x), r.c1), x);
  }
  const __m256d fraction = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(t, _mm256_floor_pd(t))));
  return _mm256_cvtpd_ps(_mm256_mul_pd(r.scale, fraction));
}

// Four samples times their phasors: re = er sr - ei si, im = er si + ei sr.
__attribute__((target("avx2"))) inline __m256 Rotate(__m256 v, __m256 e) {
  const __m256 negate_re = _mm256_castsi256_ps(_mm256_set1_epi64x(static_cast<long long>(0x80000000u)));
  const __m256 swapped = _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm256_add_ps(_mm256_mul_ps(_mm256_moveldup_ps(e), v),
                       _mm256_xor_ps(_mm256_mul_ps(_mm256_movehdup_ps(e), swapped), negate_re));
}

// Eight floats as oversample_detail::ToShort makes them.
__attribute__((target("avx2"))) inline __m128i Shorts(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
  v = _mm256_add_ps(v, _mm256_or_ps(_mm256_set1_ps(0.5f), _mm256_and_ps(v, _mm256_set1_ps(-0.0f))));
  const __m256i w = _mm256_cvttps_epi32(v);
  return _mm_packs_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
}

// The table indices of the ramp's phases at first, first + step, ... (count
// of them, a multiple of four). A loop of its own: its conversions are a
// long chain per group, which here overlaps across many groups rather than
// waiting for the lookups and products that use them.
__attribute__((target("avx2"))) void RampIndices(const RAMP_AVX2& r, int first, int step, int count, int* k) {
  const __m128 scale = _mm_set1_ps(PHASE_ADDING_FAST_T<float>::scale);
  const __m128i wrap = _mm_set1_epi32(PHASE_ADDING_FAST_T<float>::TABLE_SIZE - 1);
  __m128i index = _mm_add_epi32(_mm_mullo_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(step)),
                                _mm_set1_epi32(first));
  const __m128i advance = _mm_set1_epi32(4 * step);
  for (int i = 0; i < count; i += 4, index = _mm_add_epi32(index, advance))
    _mm_storeu_si128(reinterpret_cast<__m128i*>(k + i),
                     _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(Phases(r, index), scale)), wrap));
}

// The remodulation indices of a factor of exactly 2 from the demodulation
// ones: the output ramp at 2i is the input ramp at i to the bit (every
// coefficient and x a power of two apart, see HalvedRamp) with the other
// sign, and rounding to the nearest entry is symmetric, so its index is
// -k mod 8192; only the odd positions are computed (into odd). count (a
// multiple of four) input indices give 2 count output ones.
__attribute__((target("avx2"))) void DoubledIndices(const RAMP_AVX2& r, const int* demodulation, int count,
                                                    int* odd, int* k) {
  const __m128i wrap = _mm_set1_epi32(PHASE_ADDING_FAST_T<float>::TABLE_SIZE - 1);
  RampIndices(r, 1, 2, count, odd);
  for (int j = 0; j < count; j += 4) {
    const __m128i even = _mm_and_si128(
        _mm_sub_epi32(_mm_setzero_si128(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(demodulation + j))), wrap);
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(k + 2 * j), _mm_unpacklo_epi32(even, o));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(k + 2 * j + 4), _mm_unpackhi_epi32(even, o));
  }
}

// Four table entries by their indices: [c0 s0 c1 s1 | c2 s2 c3 s3].
__attribute__((target("avx2"))) inline __m256 Entries(const COMPLEX<float>* table, const int* k) {
  const auto pair = [table](int j) { return reinterpret_cast<const __m64*>(table + j); };
  const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(k[0])), pair(k[1]));
  const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(k[2])), pair(k[3]));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// count 16-bit samples as floats, rotated by the phases of the table
// indices k (indexed of them, a multiple of four) and the ramp's beyond;
// without a ramp not rotated.
__attribute__((target("avx2"))) void LoadAvx2(const COMPLEX<short>* in, const RAMP* ramp, const int* k,
                                              int indexed, int count, COMPLEX<float>* to) {
  int i = 0;
  if (ramp != nullptr) {
    const COMPLEX<float>* table = &PHASE_ADDING_FAST_T<float>::Entry(0);
    for (; i < indexed; i += 4) {
      const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(parts));
      _mm256_storeu_ps(reinterpret_cast<float*>(to + i), Rotate(v, Entries(table, k + i)));
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm256_storeu_ps(reinterpret_cast<float*>(to + i), _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(parts)));
    }
  }
  for (; i < count; ++i) {
    to[i] = COMPLEX<float>(in[i].re, in[i].im);
    if (ramp != nullptr) {
      const float phase = ramp->At(i);
      PHASE_ADDING_FAST_T<float>::Rotate(phase, to[i]);
    }
  }
}

// count float samples rotated as LoadAvx2 rotates them and stored as 16
// bits.
__attribute__((target("avx2"))) void StoreAvx2(COMPLEX<float>* from, const RAMP* ramp, const int* k, int indexed,
                                               int count, COMPLEX<short>* out) {
  int i = 0;
  if (ramp != nullptr) {
    const COMPLEX<float>* table = &PHASE_ADDING_FAST_T<float>::Entry(0);
    for (; i < indexed; i += 4) {
      const __m256 v = Rotate(_mm256_loadu_ps(reinterpret_cast<const float*>(from + i)), Entries(table, k + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Shorts(v));
    }
  } else {
    for (; i + 4 <= count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       Shorts(_mm256_loadu_ps(reinterpret_cast<const float*>(from + i))));
  }
  for (; i < count; ++i) {
    if (ramp != nullptr) PHASE_ADDING_FAST_T<float>::Rotate(ramp->At(i), from[i]);
    out[i].re = oversample_detail::ToShort(from[i].re);
    out[i].im = oversample_detail::ToShort(from[i].im);
  }
}

// to[k] = from[k] / n, k < count.
__attribute__((target("avx2"))) void DivideAvx2(const float* from, int count, float n, float* to) {
  const __m256 N = _mm256_set1_ps(n);
  int k = 0;
  for (; k + 8 <= count; k += 8) _mm256_storeu_ps(to + k, _mm256_div_ps(_mm256_loadu_ps(from + k), N));
  for (; k < count; ++k) to[k] = from[k] / n;
}

// Whether the remodulation ramp of a factor 2 at 2i equals the
// demodulation ramp at i bit for bit: its coefficients are the
// demodulation's times 1/4 and 1/2, its x twice theirs, so that every
// product and sum is the demodulation's times a power of two, which
// rounding keeps as long as nothing is subnormal or overflows. Finite
// values far from both ends of the doubles make sure of that: x = i - x0
// is then 0 or at least 2^-100 in size, so that every product and sum is
// 0 or between 2^-660 and 2^610. Outside, a doubled reference can overflow
// or an eighth of the rate be subnormal, and the phases differ.
bool HalvedRamp(const OVS_ARG& a, int v) {
  const auto moderate = [](double x, double low) { return x == 0 || (std::fabs(x) >= low && std::fabs(x) <= 0x1p200); };
  const double fdc = a.doppler_frequency[v];
  if (!moderate(fdc, 0x1p-400)) return false;
  if (a.frequency_rate == nullptr) return true;
  return moderate(a.frequency_rate[v], 0x1p-400) && moderate(a.reference_index[v], 0x1p-100);
}

bool Wide() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && zendrafo_wide_rotation;
}
#endif

// One vector of g samples (in) to f samples (out) through the worker's
// plans; the masks may be null.
void OversampleVector(const OVS_ARG& a, const OVS_LENGTHS& L, OVS_STATE& s, int v,
                      const COMPLEX<short>* in, COMPLEX<short>* out, const unsigned char* mask_in,
                      unsigned char* mask_out) {
  float* forward = reinterpret_cast<float*>(s.forward->in);
  const bool doppler = a.doppler_frequency != nullptr;
  const double D = static_cast<double>(L.f) / L.g;
#if defined(OVS_WIDE)
  if (Wide()) {
    RAMP demodulation, remodulation;
    if (doppler) {
      const double fdc = a.doppler_frequency[v];
      demodulation.c1 = fdc;
      demodulation.sign = -1.0;
      if (a.frequency_rate == nullptr) {
        remodulation.c1 = fdc;
        remodulation.D = D;
        remodulation.divide = true;
      } else {
        demodulation.c2 = 0.5 * a.frequency_rate[v];
        demodulation.x0 = a.reference_index[v];
        remodulation.c2 = a.frequency_rate[v] / (2 * D * D);
        remodulation.c1 = fdc / D;
        remodulation.x0 = D * a.reference_index[v];
      }
    }
    int* demodulation_k = s.demodulation_k.data();
    int* remodulation_k = s.remodulation_k.data();
    const int g4 = L.g & ~3;
    int remodulated = L.f & ~3;
    if (doppler) RampIndices(Broadcast(demodulation), 0, 1, g4, demodulation_k);
    LoadAvx2(in, doppler ? &demodulation : nullptr, demodulation_k, g4, L.g, s.forward->in);
    std::fill(forward + 2 * L.g, forward + 2 * L.N, 0.0f);
    s.forward->Execute();
    PlaceSpectrum<DivideAvx2>(s.forward->out, L.N, s.backward->in, L.M);
    s.backward->Execute();
    if (doppler) {
      global_log.Message(TRACE, "oversampling, starting phase adding, thread id: %d", a.thread_number);
      if (L.f == 2 * L.g && HalvedRamp(a, v)) {
        DoubledIndices(Broadcast(remodulation), demodulation_k, g4, s.odd_k.data(), remodulation_k);
        remodulated = 2 * g4;
      } else {
        RampIndices(Broadcast(remodulation), 0, 1, remodulated, remodulation_k);
      }
    }
    StoreAvx2(s.backward->out, doppler ? &remodulation : nullptr, remodulation_k, remodulated, L.f, out);
  } else
#endif
  {
    const short* parts = reinterpret_cast<const short*>(in);
    for (int i = 0; i < 2 * L.g; ++i) forward[i] = parts[i];
    std::fill(forward + 2 * L.g, forward + 2 * L.N, 0.0f);
    if (doppler) {
      // The zeros past g stay zeros under any rotation.
      DemodulationPhases(a, v, L.g, s.phases.data());
      s.adder->AddPhase(s.phases.data(), s.forward->in, static_cast<unsigned int>(L.g));
    }
    s.forward->Execute();
    PlaceSpectrum<Divide>(s.forward->out, L.N, s.backward->in, L.M);
    s.backward->Execute();
    if (doppler) {
      global_log.Message(TRACE, "oversampling, starting phase adding, thread id: %d", a.thread_number);
      RemodulationPhases(a, v, L.f, D, s.phases.data());
      s.adder->AddPhase(s.phases.data(), s.backward->out, static_cast<unsigned int>(L.f));
    }
    ToShorts(reinterpret_cast<const float*>(s.backward->out), 2 * L.f, reinterpret_cast<short*>(out));
  }
  if (mask_out == nullptr) return;
  if (mask_in == nullptr) {
    std::fill(mask_out, mask_out + L.f, static_cast<unsigned char>(1));
    return;
  }
  // Masks are mostly valid throughout: then so is the result.
  unsigned char invalid = 0;
  for (int i = 0; i < L.g; ++i) invalid |= static_cast<unsigned char>(mask_in[i] ^ 1);
  if (invalid == 0) {
    std::fill(mask_out, mask_out + L.f, static_cast<unsigned char>(1));
    return;
  }
  const int* j0 = s.mask_j0.data();
  const int* j1 = s.mask_j1.data();
  for (int i = 0; i < L.f; ++i) mask_out[i] = (mask_in[j0[i]] == 1) & (mask_in[j1[i]] == 1);
}

// d[k][j] = s[j][k] over a tile of 4 x 4 samples of 4 bytes.
#if defined(__SSE2__)
inline void Tile(const COMPLEX<short>* const* s, COMPLEX<short>* const* d) {
  const auto load = [](const COMPLEX<short>* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i r0 = load(s[0]), r1 = load(s[1]), r2 = load(s[2]), r3 = load(s[3]);
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0]), _mm_unpacklo_epi64(t0, t1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1]), _mm_unpackhi_epi64(t0, t1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[2]), _mm_unpacklo_epi64(t2, t3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d[3]), _mm_unpackhi_epi64(t2, t3));
}
#endif

// Columns v0 .. v0 + count - 1 of length rows to or from count contiguous
// vectors, vectors[b length + i] ~ rows[i][v0 + b]; full batches by tiles.
template <bool kGather, class T>
void MoveColumns(T* const* rows, int v0, int count, int length, std::conditional_t<kGather, T*, const T*> vectors) {
  int i = 0;
#if defined(__SSE2__)
  const int K = 16 / static_cast<int>(sizeof(T));
  if (count == kColumnBatch) {
    const T* s[16];
    T* d[16];
    for (; i + K <= length; i += K)
      for (int b = 0; b < kColumnBatch; b += K) {
        for (int j = 0; j < K; ++j) {
          T* row = rows[i + j] + v0 + b;
          const auto vector = vectors + static_cast<size_t>(b + j) * length + i;
          if constexpr (kGather) {
            s[j] = row;
            d[j] = vector;
          } else {
            s[j] = vector;
            d[j] = row;
          }
        }
        Tile(s, d);
      }
  }
#endif
  for (; i < length; ++i) {
    T* row = rows[i] + v0;
    for (int b = 0; b < count; ++b) {
      if constexpr (kGather)
        vectors[static_cast<size_t>(b) * length + i] = row[b];
      else
        row[b] = vectors[static_cast<size_t>(b) * length + i];
    }
  }
}

template <class T>
void GatherColumns(T* const* rows, int v0, int count, int length, T* vectors) {
  MoveColumns<true>(rows, v0, count, length, vectors);
}

template <class T>
void ScatterColumns(const T* vectors, int count, int length, T* const* rows, int v0) {
  MoveColumns<false>(rows, v0, count, length, vectors);
}

// The azimuth mask of columns first .. end - 1 row by row: output row i
// takes input rows j0[i] and j1[i] in every column (the rule the range
// vectors follow, where a vector is a row), so no mask byte moves through
// columns. Without an input mask every output is valid.
void AzimuthMask(const OVS_ARG& a, const OVS_LENGTHS& L, const OVS_STATE& s, int first, int end) {
  if (a.output_mask_rows == nullptr) return;
  const unsigned char one_byte = 1;
  if (a.input_mask_rows == nullptr) {
    for (int i = 0; i < L.f; ++i) std::fill(a.output_mask_rows[i] + first, a.output_mask_rows[i] + end, one_byte);
    return;
  }
  const int count = end - first;
  for (int i = 0; i < L.f; ++i) {
    const unsigned char* p = a.input_mask_rows[s.mask_j0[i]] + first;
    const unsigned char* q = a.input_mask_rows[s.mask_j1[i]] + first;
    unsigned char* o = a.output_mask_rows[i] + first;
    int k = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1);
    for (; k + 16 <= count; k += 16) {
      const __m128i x = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), one);
      const __m128i y = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k)), one);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm_and_si128(_mm_and_si128(x, y), one));
    }
#endif
    for (; k < count; ++k) o[k] = (p[k] == 1) & (q[k] == 1);
  }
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
    if (doppler && log) global_log.Message(DEBUG, "Re-set demod_phase, thread id: %d", a.thread_number);
  }
  if (doppler && !s.adder) {
    if (log) global_log.Message(DEBUG, "allocating phaseAdding object, thread id: %d", a.thread_number);
    s.adder.reset(new PHASE_ADDING_FAST_T<float>());
  }
  if (!s.backward || s.backward->n != L.M) {
    if (log) global_log.Message(DEBUG, "Re-set backward FFT, thread id: %d", a.thread_number);
    s.backward.reset();
    s.backward.reset(new FFT_PLAN(1, L.M));
    if (doppler && log) global_log.Message(DEBUG, "Re-set remod_phase, thread id: %d", a.thread_number);
  }
  if (doppler && s.phases.size() < static_cast<size_t>(std::max(L.N, L.M))) s.phases.resize(std::max(L.N, L.M));
  if (doppler && s.demodulation_k.size() < static_cast<size_t>(L.g)) {
    s.demodulation_k.resize(L.g);
    s.odd_k.resize(L.g);
  }
  if (doppler && s.remodulation_k.size() < static_cast<size_t>(L.f)) s.remodulation_k.resize(L.f);
}

void ProcessRequest(const OVS_ARG& a, const OVS_LENGTHS& L, OVS_STATE& s) {
  const bool log = a.thread_number == 0;
  if (log) global_log.Message(TRACE, "oversampling started, thread id: %d", a.thread_number);
  if (L.f == L.g) {
    if (log) global_log.Message(TRACE, "copy data, no oversampling required");
    CopyVectors(a, L);
  } else {
    PrepareState(a, L, s);
    if (a.input_mask_rows != nullptr && a.output_mask_rows != nullptr) PrepareMask(s, a.factor, L.g, L.f);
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
      // oversampled one by one, scattered back row by row; the mask after
      // them in its rows.
      s.column_in.resize(static_cast<size_t>(kColumnBatch) * L.g);
      s.column_out.resize(static_cast<size_t>(kColumnBatch) * L.f);
      for (int v0 = first; v0 < end; v0 += kColumnBatch) {
        const int count = std::min(kColumnBatch, end - v0);
        GatherColumns(a.input_rows, v0, count, L.g, s.column_in.data());
        for (int b = 0; b < count; ++b)
          OversampleVector(a, L, s, v0 + b, &s.column_in[static_cast<size_t>(b) * L.g],
                           &s.column_out[static_cast<size_t>(b) * L.f], nullptr, nullptr);
        ScatterColumns(s.column_out.data(), count, L.f, a.output_rows, v0);
      }
      AzimuthMask(a, L, s, first, end);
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

bool zendrafo_wide_rotation = true;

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
  // The work range 4W splits into W parts, one per worker.
  workers_.reset(new THREADS<OVS_THREAD_ARG>(oversampling_thread,
                                            URANGE<unsigned int>(0, 4 * static_cast<unsigned int>(count)),
                                            OVS_THREAD_ARG(), count, true));
  workers_->StartPersistent();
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
    OVS_THREAD_ARG& a = workers_->GetArgument(i);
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
