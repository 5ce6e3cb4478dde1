// Phase adders: complex float samples multiplied by unit phasors e^(j phi).
//
//     PHASE_ADDING_FAST_T<float> adder;          // builds the table once
//     adder.AddPhase(phases, samples, 0, n - 1);  // samples[i] *= e^(j phases[i])
//
// The fast adder looks the phasor up in one process-wide table of 8192
// (cos, sin) pairs: entry k = rint(phi x 8192 / 2pi) mod 8192, the scale
// and the entries formed in single precision, ties to the even entry. phi
// and phi + 2pi give the same entry. The phase is thus quantised to steps of
// 2pi / 8192: a rotation is within pi / 8192 rad (3.8e-4) of exact, plus
// single-precision rounding of the product (about 1e-7 relative).
//
// The table is built under its mutex by the first adder made and kept to
// the end of the process; every adder passes that mutex when it is made, so
// that its lookups see the whole table. AddPhase keeps no state: any number
// of threads may rotate their own samples at once.
#pragma once

#include <pthread.h>

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "base/types/array.h"
#include "base/types/complex.h"

template <class T>
class PHASE_ADDING_T {
public:
  virtual ~PHASE_ADDING_T() {}
  // samples[first .. last] rotated by phases[first .. last] (the arrays'
  // own indices); nothing when last = first - 1.
  virtual void AddPhase(const ARRAY<T>& phases, ARRAY<COMPLEX<T> >& samples, unsigned int first,
                        unsigned int last) = 0;
  virtual void AddPhase(T phase, COMPLEX<T>& sample) = 0;
};

template <class T>
class PHASE_ADDING_FAST_T;

template <>
class PHASE_ADDING_FAST_T<float> : public PHASE_ADDING_T<float> {
public:
  enum { TABLE_SIZE = 8192 };  // a power of two: the index wraps by masking
  static const float scale;    // TABLE_SIZE / 6.2831855f, in single precision

  PHASE_ADDING_FAST_T();
  void AddPhase(const ARRAY<float>& phases, ARRAY<COMPLEX<float> >& samples, unsigned int first,
                unsigned int last) override;
  void AddPhase(float phase, COMPLEX<float>& sample) override { Rotate(phase, sample); }

  // The same on plain storage: samples[i] rotated by phases[i], i < count.
  // Two samples at a time where SSE2 is at hand, with the scalar
  // products and sums in the same order, so the same bits.
  void AddPhase(const float* phases, COMPLEX<float>* samples, unsigned int count) const {
    unsigned int i = 0;
#if defined(__SSE2__)
    const __m128 S = _mm_set1_ps(scale);
    const __m128i wrap = _mm_set1_epi32(TABLE_SIZE - 1);
    // The sign of the even lanes: re = er sr - ei si, im = er si + ei sr.
    const __m128 negate_re = _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0,
                                                            static_cast<int>(0x80000000u)));
    float* s = reinterpret_cast<float*>(samples);
    alignas(16) int k[4];
    for (; i + 4 <= count; i += 4) {
      _mm_store_si128(reinterpret_cast<__m128i*>(k),
                      _mm_and_si128(_mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(phases + i), S)), wrap));
      for (int half = 0; half < 2; ++half) {
        const __m128 e = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(entries_ + k[2 * half])),
                                      reinterpret_cast<const __m64*>(entries_ + k[2 * half + 1]));
        float* at = s + 2 * (i + 2 * half);
        const __m128 v = _mm_loadu_ps(at);
        const __m128 er = _mm_shuffle_ps(e, e, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 ei = _mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_ps(at, _mm_add_ps(_mm_mul_ps(er, v), _mm_xor_ps(_mm_mul_ps(ei, swapped), negate_re)));
      }
    }
#endif
    for (; i < count; ++i) Rotate(phases[i], samples[i]);
  }

  // The table entry of a phase.
  static int Index(float phase) {
    const float steps = phase * scale;
#if defined(__SSE__)
    // cvtss2si rounds in the current mode (to nearest, ties to even) without
    // a library call.
    const int k = _mm_cvtss_si32(_mm_set_ss(steps));
#else
    const int k = static_cast<int>(std::lrint(steps));
#endif
    return k & (TABLE_SIZE - 1);
  }
  // Entry k, once a phase adder has been made.
  static const COMPLEX<float>& Entry(int k) { return entries_[k]; }

  // sample times the phasor of phase.
  static void Rotate(float phase, COMPLEX<float>& sample) {
    const COMPLEX<float>& e = entries_[Index(phase)];
    const float re = sample.re, im = sample.im;
    sample.re = e.re * re - e.im * im;
    sample.im = e.re * im + e.im * re;
  }

private:
  static ARRAY<COMPLEX<float> > table_;
  static COMPLEX<float>* entries_;  // element 0 of table_, null until built
  static pthread_mutex_t mutex_;
};
