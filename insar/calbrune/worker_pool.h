// POOLED_THREADS: THREADS' one-shot Run (split of the work range, one copy
// of the prototype per part, failures of threaded parts logged and ended
// with "error in thread execution", a single part run inline) on threads
// kept for the process instead of threads made for the call.
//
//     POOLED_THREADS<LINE_ARG> pool(line_worker, URANGE<unsigned int>(0, lines), prototype);
//     pool.Run();
//
// The calling thread runs part 0 and waits for the others. A filter of a
// whole run makes a few pools per block, and at fifteen workers making
// and ending their threads (each end frees its stack's pages, which every
// other worker's processor must hear of) took a good part of the run.
// Runs of several threads at once, or from inside a part, take threads of
// their own as THREADS does. A forked child starts with no pool threads.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "base/frame/threads.h"

namespace worker_pool {
// task(i) for i = 1 .. count - 1 on pool threads and task(0) here; returns
// when every call has returned. task does not throw.
void RunParts(int count, const std::function<void(int)>& task);
}  // namespace worker_pool

template <class ARG, class T = unsigned int>
class POOLED_THREADS {
  static_assert(std::is_base_of<THREAD_ARGUMENT, ARG>::value, "a worker argument begins with THREAD_ARGUMENT");

public:
  typedef void (*WORKER)(ARG*);

  POOLED_THREADS(WORKER worker, const URANGE<T>& work, const ARG& prototype) : worker_(worker) {
    const long wanted = get_parallel_count();
    if (wanted == 1) {
      count_ = 1;
    } else {
      const unsigned int parts =
          wanted > static_cast<long>(work.size) ? work.size : static_cast<unsigned int>(wanted);
      count_ = static_cast<int>(work.Split(parts, parts_));
    }
    inline_ = count_ == 1;
    args_.reserve(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      args_.push_back(prototype);
      args_[i].error = 0;
      args_[i].thread_number = i;
      args_[i].range = inline_ ? work : parts_[i];
    }
  }
  POOLED_THREADS(const POOLED_THREADS&) = delete;
  POOLED_THREADS& operator=(const POOLED_THREADS&) = delete;

  void Run() {
    if (inline_) {
      args_[0].error = 0;
      worker_(&args_[0]);
      return;
    }
    if (count_ == 0) return;
    for (ARG& arg : args_) arg.error = 0;
    worker_pool::RunParts(count_, [this](int i) { Call(i); });
    for (const ARG& arg : args_)
      if (arg.error != 0) throw "error in thread execution";
  }

  int GetCount() const { return count_; }
  ARG& GetArgument(int i) { return args_[i]; }

private:
  // As THREADS' trampoline: a failure marks the record and is logged.
  void Call(int i) {
    ARG* arg = &args_[i];
    if (!threads_detail::RunWorker(arg->thread_number, [&] { worker_(arg); })) arg->error = 1;
  }

  WORKER worker_;
  int count_ = 0;
  bool inline_ = false;
  std::vector<ARG> args_;
  ARRAY<URANGE<T> > parts_;
};
