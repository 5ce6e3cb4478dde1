/*
 * Gives each FFT_PLAN its own buffers and a pointer to a plan shared through an append-only list.
 * The constructor first walks the list without a lock; on a miss CreatePlan takes the mutex,
 * searches the nodes added since and, if needed, measures and links a new one. Wisdom import takes
 * the same mutex because it also touches the planner's state.
 */
#include "insar/calbrune/common/fft_plan.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/frame/logging.h"
#include "base/types/errors.h"

std::atomic<FFT_PLAN_NODE*> fft_plan_list{nullptr};
pthread_mutex_t fft_plan_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Holds the mutex for a scope, so throws and early returns release it too. The mutex is not
// recursive: code that holds this lock must not take it again.
class PLAN_LOCK {
public:
  PLAN_LOCK() { pthread_mutex_lock(&fft_plan_mutex); }
  ~PLAN_LOCK() { pthread_mutex_unlock(&fft_plan_mutex); }
  PLAN_LOCK(const PLAN_LOCK&) = delete;
  PLAN_LOCK& operator=(const PLAN_LOCK&) = delete;
};

// A zero-filled buffer of n complex floats with FFTW's SIMD alignment.
COMPLEX<float>* NewBuffer(int n) {
  void* block = fftwf_malloc(sizeof(COMPLEX<float>) * static_cast<size_t>(n));
  if (block == nullptr) throw ERROR_NO_MEMORY();
  std::memset(block, 0, sizeof(COMPLEX<float>) * static_cast<size_t>(n));
  return static_cast<COMPLEX<float>*>(block);
}

// The plan of a new node, measured on scratch buffers: FFTW_MEASURE
// overwrites its arrays. The holders' buffers come from fftwf_malloc too, so
// they have the alignment the plan was made for.
fftwf_plan MeasurePlan(int n, int direction) {
  COMPLEX<float>* in = NewBuffer(n);
  COMPLEX<float>* out = nullptr;
  try {
    out = NewBuffer(n);
  } catch (...) {
    fftwf_free(in);
    throw;
  }
  // The plan outlives these scratch arrays, which is possible because Execute always passes its
  // own buffers. The two distinct arrays make it an out-of-place plan. The caller must hold
  // fft_plan_mutex.
  fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in),
                                      reinterpret_cast<fftwf_complex*>(out), direction, FFTW_MEASURE);
  fftwf_free(out);
  fftwf_free(in);
  return plan;
}

}  // namespace

FFT_PLAN::FFT_PLAN(int direction_request, int length)
    : in(nullptr), out(nullptr), n(length), direction(direction_request == 1 ? FFTW_BACKWARD : FFTW_FORWARD),
      plan(nullptr) {
  // Checked before any allocation, so the size computed in NewBuffer is never negative or zero.
  if (length < 1) throw std::bad_array_new_length();
  in = NewBuffer(n);
  try {
    out = NewBuffer(n);
    FFT_PLAN_NODE* last = nullptr;
    for (FFT_PLAN_NODE* node = fft_plan_list.load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire)) {
      if (node->direction == direction && node->n == n) {
        // Points into the node itself, which stays valid because nodes are never freed.
        plan = &node->plan;
        return;
      }
      // Remembers the last node seen, so that the locked search can resume there.
      last = node;
    }
    CreatePlan(last);
  } catch (...) {
    // The destructor does not run when a constructor throws, so both buffers are freed here; out
    // is still null if its own allocation failed.
    if (out != nullptr) fftwf_free(out);
    fftwf_free(in);
    throw;
  }
}

FFT_PLAN::~FFT_PLAN() {
  fftwf_free(out);
  fftwf_free(in);
}

// Two threads may both miss length 128 in the unlocked walk. The second to get the mutex then
// finds the first one's node here and adds no duplicate.
void FFT_PLAN::CreatePlan(FFT_PLAN_NODE* last) {
  global_log << DEBUG << "mutex requested\n";
  PLAN_LOCK lock;
  global_log << DEBUG << "mutex granted\n";
  global_log << DEBUG << "new plan created in meantime\n";
  FFT_PLAN_NODE* node = last == nullptr ? fft_plan_list.load(std::memory_order_acquire)
                                        : last->next.load(std::memory_order_acquire);
  for (; node != nullptr; node = node->next.load(std::memory_order_acquire)) {
    global_log << DEBUG << "new plan created in meantime\n";
    if (node->direction == direction && node->n == n) {
      plan = &node->plan;
      global_log << DEBUG << "releasing mutex\n";
      return;
    }
    last = node;
  }
  global_log << DEBUG << "creating fftw plan\n";
  FFT_PLAN_NODE* created = new (std::nothrow) FFT_PLAN_NODE;
  if (created == nullptr) {
    global_log << DEBUG << "releasing mutex\n";
    throw ERROR_NO_MEMORY();
  }
  created->direction = direction;
  created->n = n;
  // Relaxed order is enough, since the release store that links the node publishes all its fields.
  created->next.store(nullptr, std::memory_order_relaxed);
  try {
    created->plan = MeasurePlan(n, direction);
  } catch (...) {
    delete created;
    global_log << DEBUG << "releasing mutex\n";
    throw;
  }
  // The node is not linked yet, so no other thread can hold a pointer to it and it can be deleted.
  if (created->plan == nullptr) {
    delete created;
    global_log << ALARM << "FFTW can not plan a transform of length " << n << "\n";
    global_log << DEBUG << "releasing mutex\n";
    throw ERROR_ALGORITHM();
  }
  // Nodes are appended only under the mutex, so last is still the tail here, or null for an empty
  // list.
  if (last == nullptr)
    fft_plan_list.store(created, std::memory_order_release);
  else
    last->next.store(created, std::memory_order_release);
  plan = &created->plan;
  global_log << DEBUG << "releasing mutex\n";
}

bool ImportFftWisdom(const char* path) {
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  // No lock is taken in this overload; the one called here locks, and doing both would deadlock.
  const bool imported = ImportFftWisdom(file);
  std::fclose(file);
  return imported;
}

bool ImportFftWisdom(FILE* file) {
  if (file == nullptr) return false;
  PLAN_LOCK lock;
  return fftwf_import_wisdom_from_file(file) != 0;
}
