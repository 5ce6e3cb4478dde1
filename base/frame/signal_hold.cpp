#include "base/frame/signal_hold.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

// Sent from outside, or at a limit: returning from their handler is safe.
// SIGPIPE too: a write on a pipe whose reader has gone, on any thread.
const int kHeldSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGURG, SIGXCPU, SIGXFSZ, SIGPIPE};

// The holds of the process, or -1 once a handler ends the run. Lock-free
// atomics, so that a handler may use them.
std::atomic<int> holds{0};
// A signal put off, for the last hold to deliver.
std::atomic<int> put_off{0};

bool Held(int signal) {
  for (int s : kHeldSignals)
    if (s == signal) return true;
  return false;
}

}  // namespace

SIGNAL_HOLD::SIGNAL_HOLD() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kHeldSignals) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
  int count = holds.load();
  for (;;) {
    // The run is ending on another thread: nothing more may begin.
    if (count < 0)
      for (;;) pause();
    if (holds.compare_exchange_weak(count, count + 1)) break;
  }
}

SIGNAL_HOLD::~SIGNAL_HOLD() {
  const bool last = holds.fetch_sub(1) == 1;
  // A signal pending for this thread or the process is taken here.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  if (!last) return;
  // One that a handler on another thread put off, taken here and now even
  // where this thread blocked it before (a thread started during a hold):
  // ending it elsewhere would let this one go on to the normal end.
  const int signal = put_off.exchange(0);
  if (signal == 0) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  // Put off again by a hold begun meanwhile: the mask as it was.
  if (sigismember(&before_, signal) == 1) pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

bool PutOffSignal(int signal) {
  if (!Held(signal)) return false;
  // Recorded before the holds are looked at: the last hold, which looks
  // at the record after it has gone, then sees it.
  put_off.store(signal);
  int count = holds.load();
  for (;;) {
    if (count > 0) return true;
    if (count < 0) return false;
    if (holds.compare_exchange_weak(count, -1)) return false;
  }
}

bool SignalHoldOn() { return holds.load() > 0; }
