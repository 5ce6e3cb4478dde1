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
//     pool.StartPersistent();  // every worker waits for its first job
//     ... fill the job fields of workers 0 .. active - 1 ...
//     pool.RunJobs(0, active);  // start them, wait for all, rethrow a failure
//     pool.Stop();  // stop flag and start signal to every worker, then Join
//
//     void job_worker(JOB_ARG* arg) {
//       ServeJobs(arg, [](JOB_ARG& job) { ... });
//     }
//
// A persistent worker loops: start.Take(); return if stop is set; do the
// job; done.Give(). ServeJobs does this and keeps a job that throws from
// ending its worker: the failure is recorded (error 1 and the thrown object)
// and done is still given, so the owner never waits for a signal that does
// not come. RunJobs rethrows, once every started worker has given done, the
// failure of the lowest-numbered worker that failed, as it was thrown; the
// worker serves later jobs. Stop and Join still report that a worker
// failed ("error in thread execution"); the destructor, on an error path
// where RunJobs has reported it, stays quiet.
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
  std::exception_ptr failure;  // what a job under ServeJobs threw, until RunJobs rethrows it

  virtual ~THREAD_ARGUMENT() {}
};

// The loop of a persistent worker: one job per start signal until the stop
// flag is found set; a job that throws marks the record failed and still
// gives done.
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

namespace threads_detail {
// Logs a failure that left a worker, at ALARM.
void LogWorkerFailure(int thread_number, const char* text);
// The two ALARM lines of a failed pthread_create; throws "can not create thread".
[[noreturn]] void ThreadCreationFailed(int error);
void SetConcurrency(int level);
// The ALARM line for a failure that no Join collected.
void LogUncollectedFailure();
// Runs work; what it throws is logged as that worker's failure and answered
// by false.
template <class WORK>
bool RunWorker(int thread_number, WORK&& work) {
  try {
    work();
    return true;
  } catch (const ERROR_EXCEPTION& e) {
    LogWorkerFailure(thread_number, e.GetText());
  } catch (const char* text) {
    LogWorkerFailure(thread_number, text);
  } catch (const std::exception& e) {
    LogWorkerFailure(thread_number, e.what());
  } catch (...) {
    LogWorkerFailure(thread_number, "unknown error");
  }
  return false;
}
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
      if (!collected_ && !reported_ && AnyFailed()) threads_detail::LogUncollectedFailure();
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
    if (const int error = TryStart()) threads_detail::ThreadCreationFailed(error);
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

  // Persistent workers: every start signal taken, then Start, so that each
  // worker waits for its first job.
  void StartPersistent() {
    if (const int error = TryStartPersistent()) threads_detail::ThreadCreationFailed(error);
  }
  // StartPersistent without the ALARM lines and the throw of a failed
  // thread creation, for an owner that starts the workers on a thread of
  // its own and reports later: returns 0, or the error number of the
  // pthread_create that failed (the workers started before it are
  // stopped and joined as usual). Nothing else may use the pool meanwhile.
  int TryStartPersistent() {
    for (ARG& arg : args_) arg.start.Take();
    return TryStart();
  }
  // Workers first .. first + count - 1 run the jobs filled into their
  // records; returns when all have given done, rethrowing the failure of
  // the lowest-numbered one that failed (ServeJobs).
  void RunJobs(int first, int count) {
    for (int i = first; i < first + count; ++i) Dispatch(i);
    for (int i = first; i < first + count; ++i) WaitDone(i);
    // Every failure of the call is taken, so that none is reported again
    // by a later call.
    std::exception_ptr failure;
    for (int i = first; i < first + count; ++i) {
      if (!args_[i].failure) continue;
      if (!failure) failure = args_[i].failure;
      args_[i].failure = nullptr;
    }
    if (failure) {
      reported_ = true;
      std::rethrow_exception(failure);
    }
  }

  // Stop flag and start signal to each started worker, without waiting;
  // Join then collects them (Stop does both).
  void SignalStop() {
    for (int i = 0; i < count_; ++i)
      if (running_[i]) {
        args_[i].stop = 1;
        args_[i].start.Give();
      }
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
    if (!threads_detail::RunWorker(arg->thread_number, [&] { launch->worker(arg); })) arg->error = 1;
    return nullptr;
  }

  // Start without the report of a failed thread creation: the error number
  // of the pthread_create that failed, else 0.
  int TryStart() {
    collected_ = false;
    reported_ = false;
    if (inline_) {
      args_[0].error = 0;
      worker_(&args_[0]);
      return 0;
    }
    for (int i = 0; i < count_; ++i) {
      args_[i].error = 0;
      args_[i].thread_number = i;
      launches_[i].worker = worker_;
      launches_[i].arg = &args_[i];
      const int error = pthread_create(&handles_[i], nullptr, &THREADS::Trampoline, &launches_[i]);
      if (error != 0) return error;
      running_[i] = 1;
    }
    return 0;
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
  bool reported_ = false;  // RunJobs rethrew a failure since Start
};
