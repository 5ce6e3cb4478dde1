// SIGNAL_HOLD: a span that a signal from outside does not cut, such as the
// commit of a run's products and pools. Hangup, interrupt, quit,
// termination, SIGURG, SIGXCPU, SIGXFSZ and SIGPIPE (a write to a reader
// gone) that come meanwhile, on any thread, are put off until the last hold
// of the process ends; one of them then ends the run through the handler in
// place at that moment. The write that raised SIGPIPE fails with EPIPE, which
// the log takes as screen output dropped.
// Signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are never
// put off.
//
//     {
//       SIGNAL_HOLD hold;
//       outputs.Commit();
//       pool.Commit();
//     }  // a signal that came meanwhile ends the run here
//
// Holds nest and may be taken on several threads at once. The calling
// thread blocks the signals for the span, so that its system calls are not
// interrupted; a handler that runs on another thread meanwhile asks
// PutOffSignal first and returns when it is told to. A hold taken while a
// signal is already ending the run waits for the end. Nothing that can wait
// without bound (a lock, an open or read of a FIFO or device) belongs in
// the span: a signal could not end that wait (pool locks are taken before,
// PARAMETER_POOL_LOCKS in base/pool/parameter_pool_rwc.h).
#pragma once

#include <signal.h>

class SIGNAL_HOLD {
public:
  SIGNAL_HOLD();
  ~SIGNAL_HOLD();
  SIGNAL_HOLD(const SIGNAL_HOLD&) = delete;
  SIGNAL_HOLD& operator=(const SIGNAL_HOLD&) = delete;

private:
  sigset_t before_;
};

// First thing in a fatal-signal handler: true when the signal is put off
// until the last hold ends (the handler then returns at once); false when
// the handler is to end the run now, which it must: from then on no hold
// begins. Async-signal-safe.
bool PutOffSignal(int signal);

// True while a hold of the process is on: the log then keeps its lines to
// the screen, which may be a pipe or terminal that takes no more, until the
// last hold ends. Async-signal-safe.
bool SignalHoldOn();
