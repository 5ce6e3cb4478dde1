/*
 * Supplies the non-template half of the worker pool: the worker count, the cutting of a range, the
 * signal between owner and worker, and failure logging. The pool's constructor limits the count to
 * the range size and lets Split cut the parts. Persistent workers then block in Take until the
 * owner calls Give.
 */
#include "base/frame/threads.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

long get_parallel_count() {
  if (const char* text = getenv("PARALLEL")) {
    long count = strtol(text, nullptr, 10);
    // 0, a negative count or no number at all would leave no worker.
    if (count >= 1) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online >= 1 ? online : 1;
}

// Ten items in four parts give base 2 and remainder 2, so sizes 3, 3, 2, 2 at offsets 0, 3, 6, 8.
template <>
unsigned int URANGE<unsigned int>::Split(unsigned int parts, ARRAY<URANGE<unsigned int> >& out) const {
  const URANGE<unsigned int>& range = *this;
  unsigned int n = parts < range.size ? parts : range.size;
  if (out.Resize(RANGE<int>(0, static_cast<int>(n))) != 0) {
    global_log.Message(ALARM, "can not change array size: out of memory");
    throw "out of memory";
  }
  // Must precede the divisions by n.
  if (n == 0) return 0;
  unsigned int base = range.size / n;
  unsigned int remainder = range.size % n;
  unsigned int first = range.first;
  for (unsigned int i = 0; i < n; ++i) {
    unsigned int size = base + (i < remainder ? 1 : 0);
    out[static_cast<int>(i)] = URANGE<unsigned int>(first, size);
    first += size;
  }
  return n;
}

int lock_mutex(const pthread_mutex_t* mutex) {
  return pthread_mutex_lock(const_cast<pthread_mutex_t*>(mutex));
}

int unlock_mutex(const pthread_mutex_t* mutex) {
  return pthread_mutex_unlock(const_cast<pthread_mutex_t*>(mutex));
}

void BINARY_SIGNAL::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The test of given_ covers a Give that came before the wait, and spurious wake-ups; two Gives
  // with no Take between count as one.
  changed_.wait(lock, [this] { return given_; });
  given_ = false;
}

void BINARY_SIGNAL::Give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    given_ = true;
  }
  changed_.notify_one();
}

namespace threads_detail {

void LogWorkerFailure(int thread_number, const char* text) {
  global_log.Message(ALARM, "thread %d failed: %s", thread_number, text ? text : "");
}

// The number is pthread_create's return value, not errno. Workers started earlier keep running
// until the pool joins them.
void ThreadCreationFailed(int error) {
  global_log.Message(ALARM, "can not create thread due to error number: %d", error);
  global_log.Message(ALARM, "reason: %s", strerror(error));
  throw "can not create thread";
}

void SetConcurrency(int level) { pthread_setconcurrency(level); }

void LogUncollectedFailure() { global_log.Message(ALARM, "error in thread execution"); }

}  // namespace threads_detail
