// The run driver: grids sized, then the geometry set-up, the geocoding pass
// and the layover pass, each on its own worker pool.
#include <algorithm>
#include <atomic>
#include <new>

#include "base/frame/log_time.h"
#include "base/frame/logging.h"
#include "insar/geocode/geocoder.h"

namespace {

void LogStart(const char* phase) {
  global_log.Message(INFO, "%s", phase);
  global_log << INFO << "Start time " << LOG_TIME() << "\n";
}

// About this many blocks per worker: enough for the last ones to even out
// the workers' ends, few enough that each block's rows stay long runs.
const int kBlocksPerWorker = 16;

// One phase over [0, size): the pool's failure ("error in thread
// execution") ends the run. With shared_lines the workers take blocks of
// lines from one counter (see GEO_THREAD_ARGUMENT).
void RunPhase(GEOCODER& g, void (*worker)(GEO_THREAD_ARGUMENT*), int size, bool shared_lines = false) {
  GEO_THREAD_ARGUMENT prototype;
  prototype.geocoder = &g;
  const int count = g.worker_count > 0 ? g.worker_count : 1;
  prototype.parts = count == 1 ? 1 : (count < size ? count : size);
  if (prototype.parts < 1) prototype.parts = 1;
  std::atomic<int> next_line(0);
  if (shared_lines) {
    prototype.next_line = &next_line;
    prototype.block_lines = std::max(1, size / (prototype.parts * kBlocksPerWorker));
  }
  THREADS<GEO_THREAD_ARGUMENT> pool(worker, URANGE<unsigned int>(0, static_cast<unsigned int>(size)), prototype,
                                    count);
  pool.Run();
}

}  // namespace

void GEOCODER::Process() {
  coarse_rows = n_north / CoarseGrid + 2;
  coarse_cols = n_east / CoarseGrid + 2;
  global_log.Message(INFO, "Allocating memory");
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
  LogStart("Geometry setup ...");
  RunPhase(*this, geometry_setup_thread, coarse_rows);
  LogStart("Geocoding ...");
  RunPhase(*this, geocoding_thread, n_north, !DoLayoverDetection);
  if (DoLayoverDetection) {
    global_log.Message(INFO, "Passive layover detection ...");
    layover_pass = 1;
    global_log << INFO << "Start time " << LOG_TIME() << "\n";
    RunPhase(*this, geocoding_thread, n_north);
  }
}
