// The run driver: grids sized, then the geometry set-up, the geocoding pass
// and the layover pass, one after the other on the same workers.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>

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

// A phase's job for one worker: the phase's function and its part.
struct PHASE_ARGUMENT : GEO_THREAD_ARGUMENT {
  void (*phase)(GEO_THREAD_ARGUMENT*) = nullptr;
};

// A failure that leaves a phase marks the worker failed and is logged as
// the pool would have logged it.
void RunJob(PHASE_ARGUMENT& job) {
  job.error = 0;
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

void phase_worker(PHASE_ARGUMENT* arg) { ServeJobs(arg, RunJob); }

// The workers of the run's phases, started once: on a busy machine thread
// starts are slow, and the phases follow one another closely. One worker
// runs every phase in the calling thread.
class PHASE_POOL {
public:
  explicit PHASE_POOL(GEOCODER& g, int size)
      : g_(g),
        count_(g.worker_count > 0 ? g.worker_count : 1),
        pool_(count_ == 1 ? nullptr
                          : new THREADS<PHASE_ARGUMENT>(phase_worker, URANGE<unsigned int>(0, static_cast<unsigned int>(size)),
                                                        PHASE_ARGUMENT(), count_, true)) {
    if (pool_) pool_->StartPersistent();
  }

  // One phase over [0, size), each worker on its consecutive part, or with
  // shared_lines on blocks of lines from one counter (see
  // GEO_THREAD_ARGUMENT). A failed worker ends the run with "error in thread
  // execution".
  void Run(void (*phase)(GEO_THREAD_ARGUMENT*), int size, bool shared_lines = false) {
    PHASE_ARGUMENT job;
    job.geocoder = &g_;
    job.phase = phase;
    job.parts = count_ == 1 ? 1 : std::max(1, std::min(count_, size));
    std::atomic<int> next_line(0);
    if (shared_lines) {
      job.next_line = &next_line;
      job.block_lines = std::max(1, size / (job.parts * kBlocksPerWorker));
    }
    if (!pool_) {
      job.range = URANGE<unsigned int>(0, static_cast<unsigned int>(size));
      phase(&job);
      return;
    }
    ARRAY<URANGE<unsigned int> > parts;
    const int n = static_cast<int>(URANGE<unsigned int>(0, static_cast<unsigned int>(size))
                                       .Split(static_cast<unsigned int>(std::min(job.parts, pool_->GetCount())), parts));
    for (int i = 0; i < n; ++i) {
      PHASE_ARGUMENT& a = pool_->GetArgument(i);
      a.geocoder = job.geocoder, a.phase = job.phase, a.parts = job.parts;
      a.next_line = job.next_line, a.block_lines = job.block_lines;
      a.range = parts[i];
    }
    pool_->RunJobs(0, n);
    for (int i = 0; i < n; ++i)
      if (pool_->GetArgument(i).error != 0) Stop();
  }

  // Ends the workers; throws "error in thread execution" when one failed.
  void Stop() {
    if (pool_) pool_->Stop();
  }

  // The workers, told to stop, joined when the last holder goes.
  std::shared_ptr<void> Release() {
    if (!pool_) return nullptr;
    pool_->SignalStop();
    return std::shared_ptr<void>(pool_.release(), [](void* p) { delete static_cast<THREADS<PHASE_ARGUMENT>*>(p); });
  }

private:
  GEOCODER& g_;
  int count_;
  std::unique_ptr<THREADS<PHASE_ARGUMENT> > pool_;
};

}  // namespace

void GEOCODER::AllocateNodeGrids() {
  coarse_rows = n_north / CoarseGrid + 2;
  coarse_cols = n_east / CoarseGrid + 2;
  const size_t nodes = static_cast<size_t>(coarse_rows) * coarse_cols;
  azimuth_samples.assign(nodes, NODE_SAMPLES());
  azimuth_poly.assign(nodes, NODE_POLY());
  if (PassiveOnly) {
    range_samples.assign(nodes, NODE_SAMPLES());
    range_poly.assign(nodes, NODE_POLY());
  } else {
    height_poly.assign(nodes, NODE_POLY());
    phase_poly.assign(nodes, NODE_POLY());
    height_samples.assign(nodes, NODE_SAMPLES());
    phase_samples.assign(nodes, NODE_SAMPLES());
  }
}

void GEOCODER::Process() {
  global_log.Message(INFO, "Allocating memory");
  if (node_grids.valid()) {
    node_grids.get();  // its failure, as if it were made here
  } else {
    AllocateNodeGrids();
  }
  PHASE_POOL pool(*this, std::max(coarse_rows, n_north));
  LogStart("Geometry setup ...");
  pool.Run(geometry_setup_thread, coarse_rows, true);
  LogStart("Geocoding ...");
  pool.Run(geocoding_thread, n_north, !DoLayoverDetection);
  if (DoLayoverDetection) {
    global_log.Message(INFO, "Passive layover detection ...");
    layover_pass = 1;
    global_log << INFO << "Start time " << LOG_TIME() << "\n";
    pool.Run(geocoding_thread, n_north);
  }
  // Every phase has succeeded: the workers may end beside the commits.
  ending_workers = pool.Release();
}
