/*
 * Builds the shared phasor table on the first construction, and rotates a range of samples through
 * the header's Rotate without taking the lock.
 */
#include "insar/zendrafo/phase_adding.h"

#include <cmath>

#include "base/types/errors.h"

const float PHASE_ADDING_FAST_T<float>::scale = static_cast<float>(TABLE_SIZE) / 6.2831855f;
ARRAY<COMPLEX<float> > PHASE_ADDING_FAST_T<float>::table_;
COMPLEX<float>* PHASE_ADDING_FAST_T<float>::entries_ = nullptr;
pthread_mutex_t PHASE_ADDING_FAST_T<float>::mutex_ = PTHREAD_MUTEX_INITIALIZER;

PHASE_ADDING_FAST_T<float>::PHASE_ADDING_FAST_T() {
  pthread_mutex_lock(&mutex_);
  if (entries_ == nullptr) {
    // entries_ is still null when this fails, so the next adder made tries again.
    if (table_.Resize(RANGE<int>(0, TABLE_SIZE)) != 0) {
      pthread_mutex_unlock(&mutex_);
      throw ERROR_NO_MEMORY();
    }
    const float step = 1.0f / scale;
    for (int k = 0; k < TABLE_SIZE; ++k) {
      const float a = static_cast<float>(k) * step;
      table_[k] = COMPLEX<float>(std::cos(a), std::sin(a));
    }
    entries_ = table_.GetPointer(0);
  }
  pthread_mutex_unlock(&mutex_);
}

void PHASE_ADDING_FAST_T<float>::AddPhase(const ARRAY<float>& phases, ARRAY<COMPLEX<float> >& samples,
                                          unsigned int first, unsigned int last) {
  // The sum wraps: first = 0 with last = 4294967295 is the empty range, which the loop below would
  // run through.
  if (last + 1 == first) return;
  const float* p = phases.GetBase();
  COMPLEX<float>* s = samples.GetBase();
  for (unsigned int i = first; i <= last; ++i) Rotate(p[i], s[i]);
}
