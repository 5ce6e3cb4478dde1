// PERSISTENT_WORKERS: a set of worker threads on the frame's THREADS that
// are started once, wait on their start signal and are handed job after job.
//
//     PERSISTENT_WORKERS<JOB_ARG> workers(job_thread, count, prototype);
//     workers[i].field = ...;          // the job of worker i
//     workers.RunJobs(0, active);      // start 0 .. active - 1, wait for all
//     workers.Stop();                  // "error in thread execution" if one failed
//
//     void job_thread(JOB_ARG* arg) {
//       ServeJobs(arg, [](JOB_ARG& job) { ... });
//     }
//
// A job that throws does not end its worker: ServeJobs records the failure
// in the record (error 1 and the thrown object) and still gives done, so the
// owner never waits for a signal that does not come. RunJobs rethrows, after
// every started worker has given done, the failure of the lowest-numbered
// worker that failed, as it was thrown (an ERROR_* object, a text, ...).
// Stop ends the workers and reports, by the text "error in thread
// execution", any worker that ever failed; the destructor ends them quietly,
// for error paths on which that failure has been reported already.
//
// The owner fills a record only while its worker waits; workers share no
// data the owner does not hand out disjointly.
#pragma once

#include <exception>
#include <memory>

#include "base/frame/threads.h"

struct PERSISTENT_ARG : THREAD_ARGUMENT {
  std::exception_ptr failure;  // what the failed job threw, until rethrown
};

template <class ARG, class JOB>
void ServeJobs(ARG* arg, JOB job) {
  for (;;) {
    arg->start.Take();
    if (arg->stop) return;
    try {
      job(*arg);
    } catch (...) {
      arg->error = 1;
      arg->failure = std::current_exception();
    }
    arg->done.Give();
  }
}

template <class ARG>
class PERSISTENT_WORKERS {
public:
  // count threads (at least 1), each with a copy of prototype, all waiting.
  // Throws the text "can not create thread" when one cannot be made; those
  // already made are stopped first.
  PERSISTENT_WORKERS(void (*worker)(ARG*), int count, const ARG& prototype)
      : threads_(new THREADS<ARG>(worker, URANGE<unsigned int>(0, static_cast<unsigned int>(count > 0 ? count : 1)),
                                  prototype, count > 0 ? count : 1, true)) {
    for (int i = 0; i < threads_->GetCount(); ++i) threads_->GetArgument(i).start.Take();
    threads_->Start();
  }
  ~PERSISTENT_WORKERS() {
    try {
      Stop();
    } catch (...) {
    }
  }
  PERSISTENT_WORKERS(const PERSISTENT_WORKERS&) = delete;
  PERSISTENT_WORKERS& operator=(const PERSISTENT_WORKERS&) = delete;

  int GetCount() const { return threads_->GetCount(); }
  ARG& operator[](int i) { return threads_->GetArgument(i); }

  // Workers first .. first + count - 1 run their job; returns when all have
  // given done, rethrowing the first failure among them.
  void RunJobs(int first, int count) {
    for (int i = first; i < first + count; ++i) threads_->Dispatch(i);
    for (int i = first; i < first + count; ++i) threads_->WaitDone(i);
    for (int i = first; i < first + count; ++i) {
      ARG& arg = threads_->GetArgument(i);
      if (arg.failure) {
        std::exception_ptr failure = arg.failure;
        arg.failure = nullptr;
        std::rethrow_exception(failure);
      }
    }
  }

  // Stop flag and start signal to every worker, without waiting.
  void SignalStop() {
    if (stopped_) return;
    for (int i = 0; i < threads_->GetCount(); ++i) {
      threads_->GetArgument(i).stop = 1;
      threads_->GetArgument(i).start.Give();
    }
    stopped_ = true;
  }
  // Joins the workers (signalling them first); throws "error in thread
  // execution" when one of them ever failed. Later calls do nothing.
  void Stop() {
    SignalStop();
    if (joined_) return;
    joined_ = true;
    threads_->Join();
  }

private:
  std::unique_ptr<THREADS<ARG> > threads_;
  bool stopped_ = false;
  bool joined_ = false;
};
