// The run driver: grids sized, then the geometry set-up, the geocoding pass
// and the layover pass, one after the other on the same workers, which may
// have been started beside the steps before.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/frame/log_time.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

namespace {

void LogStart(const char* phase) {
  global_log.Message(INFO, "%s", phase);
  global_log << INFO << "Start time " << LOG_TIME() << "\n";
}

// About this many blocks per worker: enough for the last ones to even out
// the workers' ends, few enough that each block's rows stay long runs.
const int kBlocksPerWorker = 16;

// A phase's part for one worker: the phase's function and the fields of
// GEO_THREAD_ARGUMENT that it reads.
struct PHASE_PART {
  void (*phase)(GEO_THREAD_ARGUMENT*) = nullptr;  // none: the worker has no part
  URANGE<unsigned int> range;
  int parts = 1;
  std::atomic<int>* next_line = nullptr;
  int block_lines = 1;
};

// Where the workers of two phases in one job meet between them.
struct PHASE_MEETING {
  int workers = 0;
  std::atomic<int> arrived{0};
  std::atomic<int> failed{0};  // set by a worker whose first part failed, before it arrives
  std::atomic<int> open{0};    // 1: the second phase may begin, -1: it may not
  void (*between)() = nullptr;  // thread 0's, once every part of the first phase has ended
  // Those who have waited a while sleep here: the last to arrive wakes
  // thread 0, thread 0 the others.
  std::mutex mutex;
  std::condition_variable changed;

  // Spins a while (the workers of a phase end within about a unit of
  // each other), then sleeps, so that on a busy machine a waiting worker
  // leaves its processor to the one it waits for.
  template <class READY>
  void Await(READY ready) {
    for (int spins = 0; spins < 2048; ++spins) {
      if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, ready);
  }
  void Wake() {
    // Under the mutex: a waiter between its test and its sleep sees the
    // change or is woken.
    { std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
  }
};

// A phase's job for one worker: its part, and with a meeting the part of
// the phase that follows.
struct PHASE_ARGUMENT : GEO_THREAD_ARGUMENT {
  void (*phase)(GEO_THREAD_ARGUMENT*) = nullptr;
  bool last = false;  // the worker ends once it has given done for this job
  PHASE_MEETING* meeting = nullptr;
  PHASE_PART following;
};

void TakePart(PHASE_ARGUMENT& a, const PHASE_PART& p) {
  a.phase = p.phase, a.range = p.range, a.parts = p.parts;
  a.next_line = p.next_line, a.block_lines = p.block_lines;
}

// A failure that leaves a phase marks the worker failed and is logged as
// the pool would have logged it.
void RunPart(PHASE_ARGUMENT& job) {
  job.error = 0;
  if (!job.phase) return;
  try {
    job.phase(&job);
  } catch (const ERROR_EXCEPTION& e) {
    job.error = 1;
    threads_detail::LogWorkerFailure(job.thread_number, e.GetText());
  } catch (const char* text) {
    job.error = 1;
    threads_detail::LogWorkerFailure(job.thread_number, text);
  } catch (const std::exception& e) {
    job.error = 1;
    threads_detail::LogWorkerFailure(job.thread_number, e.what());
  } catch (...) {
    job.error = 1;
    threads_detail::LogWorkerFailure(job.thread_number, "unknown error");
  }
}

// A job's part, and with a meeting the following phase's once every worker
// has ended the first without a failure: the workers wait for each other
// here instead of for the next start signal, which on a busy machine comes
// to the sleeping workers one after another. Thread 0 (always one of them)
// sees them all arrive and runs what comes between.
void RunJob(PHASE_ARGUMENT& job) {
  RunPart(job);
  PHASE_MEETING* m = job.meeting;
  if (!m) return;
  if (job.error != 0) m->failed.store(1, std::memory_order_relaxed);
  if (m->arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m->workers) m->Wake();
  if (job.thread_number == 0) {
    m->Await([m] { return m->arrived.load(std::memory_order_acquire) == m->workers; });
    bool failed = m->failed.load(std::memory_order_relaxed) != 0;
    // What throws here must not leave the others waiting.
    try {
      if (!failed && m->between) m->between();
    } catch (...) {
      job.error = 1;
      failed = true;
    }
    m->open.store(failed ? -1 : 1, std::memory_order_release);
    m->Wake();
  } else {
    m->Await([m] { return m->open.load(std::memory_order_acquire) != 0; });
  }
  if (m->open.load(std::memory_order_acquire) < 0) return;
  TakePart(job, job.following);
  RunPart(job);
}

// ServeJobs, but a worker ends after its last job instead of waiting for
// a stop signal that would have to wait for the job first.
void phase_worker(PHASE_ARGUMENT* arg) {
  for (;;) {
    arg->start.Take();
    if (arg->stop) return;
    const bool last = arg->last;
    RunJob(*arg);
    arg->done.Give();
    if (last) return;
  }
}

}  // namespace

// The workers of the run's phases, started once: on a busy machine thread
// starts are slow, and the phases follow one another closely. One worker
// runs every phase in the calling thread.
class PHASE_POOL {
public:
  // Room for the workers of g.worker_count (at most size of them); none
  // started yet.
  PHASE_POOL(GEOCODER& g, int size)
      : g_(g),
        count_(g.worker_count > 0 ? g.worker_count : 1),
        pool_(count_ == 1 ? nullptr
                          : new THREADS<PHASE_ARGUMENT>(phase_worker, URANGE<unsigned int>(0, static_cast<unsigned int>(size)),
                                                        PHASE_ARGUMENT(), count_, true)) {}

  ~PHASE_POOL() {
    if (starter_.joinable()) starter_.join();
  }

  // Starts the workers here.
  void Start() {
    if (pool_) pool_->StartPersistent();
    started_ = true;
  }

  // Starts the workers on a thread of its own while the caller goes on;
  // Ready waits for them. Without a thread to spare Ready starts them.
  void StartBeside() {
    if (!pool_) return;
    try {
      starter_ = std::thread([this] { creation_error_ = pool_->TryStartPersistent(); });
      started_ = true;
    } catch (const std::system_error&) {
    }
  }

  // The workers running, or the ALARM lines and "can not create thread" of
  // a failed creation, as Start reports it.
  void Ready() {
    if (!started_) Start();
    if (starter_.joinable()) starter_.join();
    if (creation_error_ != 0) {
      const int error = creation_error_;
      creation_error_ = 0;
      threads_detail::ThreadCreationFailed(error);
    }
  }

  // One phase over [0, size), each worker on its consecutive part, or with
  // shared_lines on blocks of lines from one counter (see
  // GEO_THREAD_ARGUMENT). A failed worker ends the run with "error in thread
  // execution".
  void Run(void (*phase)(GEO_THREAD_ARGUMENT*), int size, bool shared_lines = false) {
    const int n = Fill(phase, size, shared_lines);
    if (n == 0) return;
    pool_->RunJobs(0, n);
    CheckWorkers(n);
  }

  // Run of the first phase, between(), Run of the second, in one job of
  // the workers (see RunJob); between() is not called, and the second
  // phase not begun, when a worker of the first failed.
  void RunTwo(void (*first)(GEO_THREAD_ARGUMENT*), int first_size, bool first_shared, void (*between)(),
              void (*second)(GEO_THREAD_ARGUMENT*), int second_size, bool second_shared) {
    if (!pool_) {
      Run(first, first_size, first_shared);
      between();
      Run(second, second_size, second_shared);
      return;
    }
    std::vector<PHASE_PART> a, b;
    Parts(first, first_size, first_shared, next_line_, a);
    Parts(second, second_size, second_shared, following_line_, b);
    const int n = static_cast<int>(std::max(a.size(), b.size()));
    meeting_.workers = n;
    meeting_.arrived.store(0), meeting_.failed.store(0), meeting_.open.store(0);
    meeting_.between = between;
    for (int i = 0; i < n; ++i) {
      PHASE_ARGUMENT& arg = pool_->GetArgument(i);
      arg.geocoder = &g_;
      TakePart(arg, i < static_cast<int>(a.size()) ? a[i] : PHASE_PART());
      arg.following = i < static_cast<int>(b.size()) ? b[i] : PHASE_PART();
      arg.meeting = &meeting_;
    }
    pool_->RunJobs(0, n);
    for (int i = 0; i < n; ++i) pool_->GetArgument(i).meeting = nullptr;
    CheckWorkers(n);
  }

  // Run's phase as the workers' last, handed to them without waiting: the
  // caller goes on while they run it and end. Inline with one worker. No
  // phase may follow.
  void Beside(void (*phase)(GEO_THREAD_ARGUMENT*), int size) {
    begun_ = Fill(phase, size, false);
    for (int i = 0; i < begun_; ++i) {
      pool_->GetArgument(i).last = true;
      pool_->Dispatch(i);
    }
  }

  // Ends the workers; throws "error in thread execution" when one failed.
  void Stop() {
    if (pool_) pool_->Stop();
  }

  // The workers, told to stop, joined when the last holder goes, which
  // first waits for a phase begun beside: the stop flag would have them
  // skip a job whose start signal they have not taken yet.
  std::shared_ptr<void> Release() {
    if (!pool_) return nullptr;
    const int begun = begun_;
    begun_ = 0;
    for (int i = begun; i < pool_->GetCount(); ++i) {
      pool_->GetArgument(i).stop = 1;
      pool_->GetArgument(i).start.Give();
    }
    return std::shared_ptr<void>(pool_.release(), [begun](void* p) {
      THREADS<PHASE_ARGUMENT>* pool = static_cast<THREADS<PHASE_ARGUMENT>*>(p);
      for (int i = 0; i < begun; ++i) pool->WaitDone(i);
      delete pool;
    });
  }

private:
  // The workers' parts of a phase over [0, size), the shared counter reset
  // for it.
  void Parts(void (*phase)(GEO_THREAD_ARGUMENT*), int size, bool shared_lines, std::atomic<int>& counter,
             std::vector<PHASE_PART>& out) const {
    PHASE_PART part;
    part.phase = phase;
    part.parts = count_ == 1 ? 1 : std::max(1, std::min(count_, size));
    counter.store(0);
    if (shared_lines) {
      part.next_line = &counter;
      part.block_lines = std::max(1, size / (part.parts * kBlocksPerWorker));
    }
    if (!pool_) {
      part.range = URANGE<unsigned int>(0, static_cast<unsigned int>(size));
      out.assign(1, part);
      return;
    }
    ARRAY<URANGE<unsigned int> > ranges;
    const int n = static_cast<int>(URANGE<unsigned int>(0, static_cast<unsigned int>(size))
                                       .Split(static_cast<unsigned int>(std::min(part.parts, pool_->GetCount())), ranges));
    out.assign(static_cast<size_t>(n), part);
    for (int i = 0; i < n; ++i) out[i].range = ranges[i];
  }

  // The workers' records filled for a phase; the number of them to
  // start (0: it ran here).
  int Fill(void (*phase)(GEO_THREAD_ARGUMENT*), int size, bool shared_lines) {
    std::vector<PHASE_PART> parts;
    Parts(phase, size, shared_lines, next_line_, parts);
    if (!pool_) {
      PHASE_ARGUMENT job;
      job.geocoder = &g_;
      TakePart(job, parts[0]);
      phase(&job);
      return 0;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      PHASE_ARGUMENT& a = pool_->GetArgument(static_cast<int>(i));
      a.geocoder = &g_;
      TakePart(a, parts[i]);
    }
    return static_cast<int>(parts.size());
  }

  // "error in thread execution" once a worker of the n has failed.
  void CheckWorkers(int n) {
    for (int i = 0; i < n; ++i)
      if (pool_->GetArgument(i).error != 0) Stop();
  }

  GEOCODER& g_;
  int count_;
  std::unique_ptr<THREADS<PHASE_ARGUMENT> > pool_;
  std::thread starter_;
  bool started_ = false;
  int creation_error_ = 0;
  int begun_ = 0;
  std::atomic<int> next_line_{0};       // the shared counter of the phase that runs
  std::atomic<int> following_line_{0};  // and of the one that follows it in the same job
  PHASE_MEETING meeting_;
};


void GEOCODER::AllocateNodeGrids() {
  coarse_rows = n_north / CoarseGrid + 2;
  coarse_cols = n_east / CoarseGrid + 2;
  const size_t nodes = static_cast<size_t>(coarse_rows) * coarse_cols;
  azimuth_samples.resize(nodes);
  azimuth_poly.resize(nodes);
  if (PassiveOnly) {
    range_samples.resize(nodes);
    range_poly.resize(nodes);
  } else {
    height_poly.resize(nodes);
    phase_poly.resize(nodes);
    height_samples.resize(nodes);
    phase_samples.resize(nodes);
  }
}

void GEOCODER::StartWorkers() {
  workers = std::make_shared<PHASE_POOL>(*this, worker_count > 0 ? worker_count : 1);
  workers->StartBeside();
}

void GEOCODER::Process() {
  global_log.Message(INFO, "Allocating memory");
  AllocateNodeGrids();
  // The workers of StartWorkers, else started here; gone with this frame
  // when a phase fails.
  std::shared_ptr<PHASE_POOL> pool = std::move(workers);
  if (!pool) pool = std::make_shared<PHASE_POOL>(*this, std::max(coarse_rows, n_north));
  pool->Ready();
  LogStart("Geometry setup ...");
  pool->RunTwo(geometry_setup_thread, coarse_rows, true, [] { LogStart("Geocoding ..."); }, geocoding_thread, n_north,
               !DoLayoverDetection);
  if (DoLayoverDetection) {
    global_log.Message(INFO, "Passive layover detection ...");
    layover_pass = 1;
    global_log << INFO << "Start time " << LOG_TIME() << "\n";
    pool->Run(geocoding_thread, n_north);
  }
  // Every phase has succeeded: the workers drop the outputs' page table
  // entries and end beside the commits.
  pool->Beside(release_thread, n_north);
  ending_workers = pool->Release();
}
