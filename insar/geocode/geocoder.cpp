// The run record and the order of the steps of a run.
#include "insar/geocode/geocoder.h"

#include "base/frame/logging.h"
#include "base/frame/radar_main.h"
#include "base/frame/threads.h"
#include "insar/geocode/geocode_run.h"

GEOCODER::GEOCODER() {
  pthread_mutex_init(&azimuth_heights_lock, nullptr);
  std::fill(footer, footer + sizeof footer, ' ');
}

GEOCODER::~GEOCODER() {
  // Before the rasters are unmapped: workers may still release their lines.
  ending_workers.reset();
  pthread_mutex_destroy(&azimuth_heights_lock);
}

void RunGeocode(GEOCODER& g, CONTROLLER_IFC& controller) {
  // The workers start while the configuration, pools and grid are read.
  if (!g.workers) {
    g.worker_count = static_cast<int>(get_parallel_count());
    g.StartWorkers();
  }
  ReadConfiguration(g, controller);
  g.ReadParameterPools(g.MasterPar, g.SlavePar, g.InsarPool);
  ReadOrbits(g);
  CompleteSceneTimes(g);
  SetUpOutputGrid(g, controller);
  WriteFooterFile(g);
  OpenInputRasters(g);
  PrepareProductFiles(g);
  OpenHeightRaster(g, controller);
  g.Process();
  FinishRun(g);
  g.ending_workers.reset();
}
