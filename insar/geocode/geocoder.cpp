// The run record and the order of the steps of a run.
#include "insar/geocode/geocoder.h"

#include <unistd.h>

#include <system_error>

#include "base/frame/logging.h"
#include "base/frame/radar_main.h"
#include "base/frame/threads.h"
#include "insar/geocode/geocode_run.h"

GEOCODER::GEOCODER() {
  pthread_mutex_init(&azimuth_heights_lock, nullptr);
  std::fill(footer, footer + sizeof footer, ' ');
}

GEOCODER::~GEOCODER() {
  // The grids it fills go with the record.
  if (node_grids.valid()) node_grids.wait();
  pthread_mutex_destroy(&azimuth_heights_lock);
}

void CLOSING_THREAD::Close(std::vector<int> descriptors) {
  Join();
  if (descriptors.empty()) return;
  try {
    thread_ = std::thread([descriptors] {
      for (int fd : descriptors) close(fd);
    });
  } catch (const std::system_error&) {
    for (int fd : descriptors) close(fd);
  }
}

void CLOSING_THREAD::Join() {
  if (thread_.joinable()) thread_.join();
}

void RunGeocode(GEOCODER& g, CONTROLLER_IFC& controller) {
  ReadConfiguration(g, controller);
  g.ReadParameterPools(g.MasterPar, g.SlavePar, g.InsarPool);
  ReadOrbits(g);
  CompleteSceneTimes(g);
  SetUpOutputGrid(g, controller);
  // The coarse grids' zero fill beside the steps that open the rasters.
  try {
    g.node_grids = std::async(std::launch::async, [&g] { g.AllocateNodeGrids(); });
  } catch (const std::system_error&) {
    // No thread to spare: Process fills them itself.
  }
  WriteFooterFile(g);
  OpenInputRasters(g);
  PrepareProductFiles(g);
  OpenHeightRaster(g, controller);
  g.worker_count = static_cast<int>(get_parallel_count());
  g.Process();
  FinishRun(g);
  g.ending_workers.reset();
}
