// FFT_PLAN: one complex single-precision FFT of one length and direction,
// with its own input and output buffers and a plan from the process-wide
// plan cache.
//
//     FFT_PLAN forward(0, 128);        // 0: forward (-1), 1: backward (+1)
//     for (...) {
//       fill forward.in[0 .. 127];
//       forward.Execute();              // forward.out = DFT of forward.in
//     }
//
// The cache keeps one measured FFTW plan (FFTW_MEASURE, out of place) per
// (direction, length) for the life of the process. The first holder of a
// new pair creates it under fft_plan_mutex; later holders, in any thread,
// find it in the list without a lock. The planner runs on scratch buffers of
// its own, so creating a plan never touches a holder's data. Execute runs
// the shared plan on the holder's buffers (fftwf_execute_dft), so any number
// of threads may transform at once, each with its own FFT_PLAN objects. An
// FFT_PLAN itself belongs to one thread at a time.
//
// Neither direction is normalised: a forward and a backward transform in a
// row multiply the data by the length.
//
// Wisdom (ImportFftWisdom) is imported by the main thread before the first
// plan is made.
#pragma once

#include <fftw3.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "base/types/complex.h"

// One created plan. Nodes are appended at the tail, never unlinked, never
// freed; a node is linked only once every field, the plan included, is set.
struct FFT_PLAN_NODE {
  int direction;                     // FFTW_FORWARD (-1) or FFTW_BACKWARD (+1)
  int n;                             // transform length
  fftwf_plan plan;                   // complex 1-d plan of length n, out of place
  std::atomic<FFT_PLAN_NODE*> next;  // null at the tail
};

// Head of the plan list, null while it is empty. The links are written with
// release and read with acquire ordering, so an unlocked reader sees either
// no node or a complete one.
extern std::atomic<FFT_PLAN_NODE*> fft_plan_list;
// Serialises plan creation and wisdom import: the FFTW planner is not
// thread-safe, plan execution is.
extern pthread_mutex_t fft_plan_mutex;

class FFT_PLAN {
public:
  COMPLEX<float>* in;       // n elements, zero-filled at construction
  COMPLEX<float>* out;      // n elements, zero-filled
  int n;
  int direction;            // +1 backward, -1 forward
  const fftwf_plan* plan;   // the plan field of a list node; never owned

  // direction_request 1 asks for the backward transform, any other value
  // for the forward one. A length below 1 throws std::bad_array_new_length;
  // buffers that cannot be had throw ERROR_NO_MEMORY, a plan FFTW refuses
  // ERROR_ALGORITHM.
  FFT_PLAN(int direction_request, int n);
  // Frees the buffers; the plan stays in the list for every other holder.
  ~FFT_PLAN();
  FFT_PLAN(const FFT_PLAN&) = delete;
  FFT_PLAN& operator=(const FFT_PLAN&) = delete;

  // out = the transform of in.
  void Execute() const { Execute(in, out); }
  // The same on other buffers of n elements, distinct, from fftwf_malloc
  // or at a multiple of 64 bytes into such a block (the alignment the plan
  // was made for).
  void Execute(COMPLEX<float>* from, COMPLEX<float>* to) const {
    fftwf_execute_dft(*plan, reinterpret_cast<fftwf_complex*>(from),
                      reinterpret_cast<fftwf_complex*>(to));
  }

private:
  // The locked part of the search: continues the walk after last (from the
  // head when last is null) and creates the node when no thread did so in
  // the meantime.
  void CreatePlan(FFT_PLAN_NODE* last);
};

static_assert(sizeof(COMPLEX<float>) == sizeof(fftwf_complex),
              "a COMPLEX<float> is laid out as an fftwf_complex");

// Imports FFTW wisdom from the file at path (under fft_plan_mutex). False,
// without a message, when the file does not open or FFTW rejects it; the
// programs go on without wisdom then.
bool ImportFftWisdom(const char* path);
// The same from a file the caller opened (and closes); false when FFTW
// rejects its contents.
bool ImportFftWisdom(FILE* file);
