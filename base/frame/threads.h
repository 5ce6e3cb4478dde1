// Worker threads: the worker count, the split of a work range, and THREADS,
// the pool that runs one worker per part of a range.
//
// One-shot steps construct a pool, run it and let it go:
//
//     THREADS<FILL_ARG> pool(fill_worker, URANGE<unsigned int>(0, lines), prototype);
//     pool.Run();   // throws "error in thread execution" when a worker failed
//
// Persistent workers (always threaded, started once, handed job after job)
// use the start, done and stop members of THREAD_ARGUMENT:
//
//     THREADS<JOB_ARG> pool(job_worker, URANGE<unsigned int>(0, n), prototype, 0, true);
//     for (int i = 0; i < pool.GetCount(); ++i) pool.GetArgument(i).start.Take();
//     pool.Start();
//     ... fill the job fields; pool.Dispatch(i) for each worker; pool.WaitDone(i) ...
//     pool.Stop();  // stop flag and start signal to every worker, then Join
//
// A persistent worker loops: start.Take(); return if stop is set; do the
// job; done.Give().
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/value_types.h"

// The worker count: the environment variable PARALLEL read as a decimal
// number, else the number of online processors. A PARALLEL below 1 (or no
// number) also gives the number of online processors.
long get_parallel_count();

// URANGE<unsigned int>::Split, defined here: min(parts, size) consecutive
// parts that cover the range, the first (size mod parts) one item longer;
// out is indexed from 0. Returns the number of parts (0 for an empty range
// or no parts wanted). Throws the text "out of memory" when out cannot be
// resized.

int lock_mutex(const pthread_mutex_t* mutex);
int unlock_mutex(const pthread_mutex_t* mutex);

// A binary semaphore. A copy is a fresh signal, never a share of the
// original's state. A new signal is given (free to be taken).
class BINARY_SIGNAL {
public:
  BINARY_SIGNAL() {}
  BINARY_SIGNAL(const BINARY_SIGNAL&) {}
  BINARY_SIGNAL& operator=(const BINARY_SIGNAL&) { return *this; }

  // Waits until the signal is given, then takes it.
  void Take();
  void Give();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool given_ = true;
};

// The beginning of every worker argument record.
struct THREAD_ARGUMENT {
  int error = 0;                  // set nonzero by a worker that failed
  URANGE<unsigned int> range;     // the part of the work of this worker
  int thread_number = 0;          // 0 to count - 1
  // Persistent workers only.
  volatile int stop = 0;
  BINARY_SIGNAL start;
  BINARY_SIGNAL done;

  virtual ~THREAD_ARGUMENT() {}
};

namespace threads_detail {
// Logs a failure that left a worker, at ALARM.
void LogWorkerFailure(int thread_number, const char* text);
// The two ALARM lines of a failed pthread_create; throws "can not create thread".
[[noreturn]] void ThreadCreationFailed(int error);
void SetConcurrency(int level);
// The ALARM line for a failure that no Join collected.
void LogUncollectedFailure();
}  // namespace threads_detail

template <class ARG, class T = unsigned int>
class THREADS {
  static_assert(std::is_base_of<THREAD_ARGUMENT, ARG>::value,
                "a worker argument begins with THREAD_ARGUMENT");

public:
  typedef void (*WORKER)(ARG*);

  // Splits the work into one part per worker and makes one copy of the
  // prototype per part. thread_count 0 or less means get_parallel_count().
  // Without always_threaded a single part runs in the calling thread.
  THREADS(WORKER worker, const URANGE<T>& work, const ARG& prototype, int thread_count = 0,
          bool always_threaded = false)
      : worker_(worker), work_(work), always_threaded_(always_threaded) {
    long wanted = thread_count > 0 ? thread_count : get_parallel_count();
    if (wanted == 1 && !always_threaded_) {
      count_ = 1;
    } else {
      unsigned int parts = wanted > static_cast<long>(work.size) ? work.size
                                                                 : static_cast<unsigned int>(wanted);
      count_ = static_cast<int>(work_.Split(parts, parts_));
      threads_detail::SetConcurrency(count_ + 1);
    }
    inline_ = count_ == 1 && !always_threaded_;
    args_.reserve(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      args_.push_back(prototype);
      args_[i].error = 0;
      args_[i].thread_number = i;
      args_[i].range = inline_ ? work_ : parts_[i];
    }
    handles_.resize(static_cast<size_t>(count_));
    launches_.resize(static_cast<size_t>(count_));
    running_.assign(static_cast<size_t>(count_), 0);
  }

  // Joins what still runs, after stopping persistent workers. Never
  // throws: a failure that no Join collected is logged at ALARM.
  // The same, with the work range given as its first item and item count.
  THREADS(WORKER worker, T first, T count, const ARG& prototype, int thread_count = 0,
          bool always_threaded = false)
      : THREADS(worker, URANGE<T>(first, count), prototype, thread_count, always_threaded) {}

  virtual ~THREADS() {
    try {
      StopAndJoin();
      if (!collected_ && AnyFailed()) threads_detail::LogUncollectedFailure();
    } catch (...) {
    }
  }

  THREADS(const THREADS&) = delete;
  THREADS& operator=(const THREADS&) = delete;

  // Start, then Join.
  void Run() {
    Start();
    Join();
  }

  // Starts one thread per part, or runs the single part here.
  void Start() {
    collected_ = false;
    if (inline_) {
      args_[0].error = 0;
      worker_(&args_[0]);
      return;
    }
    for (int i = 0; i < count_; ++i) {
      args_[i].error = 0;
      args_[i].thread_number = i;
      launches_[i].worker = worker_;
      launches_[i].arg = &args_[i];
      int error = pthread_create(&handles_[i], nullptr, &THREADS::Trampoline, &launches_[i]);
      if (error != 0) threads_detail::ThreadCreationFailed(error);
      running_[i] = 1;
    }
  }

  // Joins every started thread; throws the text "error in thread
  // execution" when a worker reported failure, once all have ended.
  void Join() {
    JoinStarted();
    collected_ = true;
    if (AnyFailed()) throw "error in thread execution";
  }

  // Ends persistent workers: stop flag and start signal to each started
  // worker, then Join.
  void Stop() {
    SignalStop();
    Join();
  }

  // Hands worker i its next job: takes its done signal, gives its start.
  void Dispatch(int i) {
    args_[i].done.Take();
    args_[i].start.Give();
  }
  // Waits until worker i has given done, and leaves it given.
  void WaitDone(int i) {
    args_[i].done.Take();
    args_[i].done.Give();
  }

  int GetCount() const { return count_; }
  ARG* GetArguments() { return args_.data(); }
  ARG& GetArgument(int i) { return args_[i]; }
  const ARRAY<URANGE<T> >& GetParts() const { return parts_; }
  // True when the work runs in the calling thread.
  bool IsInline() const { return inline_; }

private:
  struct LAUNCH {
    WORKER worker = nullptr;
    ARG* arg = nullptr;
  };

  // A failure that leaves the worker is caught here: it marks the record
  // failed instead of ending the process.
  static void* Trampoline(void* pointer) {
    LAUNCH* launch = static_cast<LAUNCH*>(pointer);
    ARG* arg = launch->arg;
    try {
      launch->worker(arg);
    } catch (const ERROR_EXCEPTION& e) {
      arg->error = 1;
      threads_detail::LogWorkerFailure(arg->thread_number, e.GetText());
    } catch (const char* text) {
      arg->error = 1;
      threads_detail::LogWorkerFailure(arg->thread_number, text);
    } catch (const std::exception& e) {
      arg->error = 1;
      threads_detail::LogWorkerFailure(arg->thread_number, e.what());
    } catch (...) {
      arg->error = 1;
      threads_detail::LogWorkerFailure(arg->thread_number, "unknown error");
    }
    return nullptr;
  }

  void SignalStop() {
    for (int i = 0; i < count_; ++i)
      if (running_[i]) {
        args_[i].stop = 1;
        args_[i].start.Give();
      }
  }

  void JoinStarted() {
    for (int i = 0; i < count_; ++i)
      if (running_[i]) {
        pthread_join(handles_[i], nullptr);
        running_[i] = 0;
      }
  }

  void StopAndJoin() {
    SignalStop();
    JoinStarted();
  }

  bool AnyFailed() const {
    for (const ARG& arg : args_)
      if (arg.error != 0) return true;
    return false;
  }

  int count_ = 0;
  std::vector<ARG> args_;
  std::vector<pthread_t> handles_;
  std::vector<LAUNCH> launches_;
  std::vector<char> running_;
  WORKER worker_;
  URANGE<T> work_;
  ARRAY<URANGE<T> > parts_;
  bool always_threaded_;
  bool inline_ = false;
  bool collected_ = true;
};
