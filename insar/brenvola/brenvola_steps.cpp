/*
 * Gathers the run's parameters, turns the pool tree into flat per-burst lists and hands these to
 * the mosaicker. Each beam pool is read twice: first for its burst names, so that the burst totals
 * can be logged, then for the burst pools and masks that belong to them. Each burst passes
 * PlaceBurst and CheckBurstFiles before it enters the lists. Failures leave as exceptions, so the
 * history update and the commit at the end are reached only after the mosaicker has returned.
 */
#include "insar/brenvola/brenvola_steps.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/brenvola/amplitude_mosaicker.h"
#include "insar/brenvola/burst_placement.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/common/logged_name.h"

namespace {

// Keeps the pool's order and length, since callers pair several such lists by index. An entry
// without text becomes an empty string instead of being dropped, which would shift all later ones.
std::vector<std::string> ReadTexts(PARAMETER_POOL& pool, const char* key) {
  ARRAY<STRING> texts;
  pool.Read_STR_V(key, texts);
  std::vector<std::string> result;
  for (int i = 0; i < texts.GetSize(); ++i) {
    const char* text = texts.GetPointer(0)[i].data;
    result.push_back(text ? text : "");
  }
  return result;
}

// Wisdom is optional: without the parameter, or with a file that can't be opened, the run goes on
// and plans are made without it. FFTW uses wisdom only for plans made after the import, so this
// has to come before the mosaicker runs.
void ReadWisdom(CONTROLLER_IFC& controller) {
  if (!controller.HasParameter("FFTW_WISDOM_FILE")) return;
  const std::string path = GetParameterText(controller, "FFTW_WISDOM_FILE");
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return;
  global_log.Message(INFO, "  - Reading FFT Wisdom ");
  ImportFftWisdom(file);
  std::fclose(file);
  global_log.Message(INFO, "    Done");
}

// Parallel lists with one entry per burst, all pushed together, so index k means the same burst in
// each. The mosaicker refuses lists of unequal length.
struct PLACEMENTS {
  std::vector<std::string> rasters, masks;
  std::vector<int> x0, y0, ns, nl;
  std::vector<float> factors;
};

}  // namespace

void BrenvolaSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  // Declared first and therefore destroyed last: the locks taken further down point to this pool
  // and must not outlive it.
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, "* Read parameters from PCF interface");
  const std::string scene_pool_name = GetParameterText(controller, "SCENE_POOL");
  const std::string scene_path = GetParameterText(controller, "SCENE_PATH");
  const std::string amplitude_path = GetParameterText(controller, "AMPLITUDE_MOSAICK");
  const std::string mask_path = GetParameterText(controller, "MASK_MOSAICK");
  const std::string level = GetParameterText(controller, "MOSAICKING_LEVEL");
  // The match is exact, including case, so a misspelt level stops the run here instead of falling
  // through to scene mode.
  if (level != "burstToBeam" && level != "burstToScene") {
    global_log.Message(INFO, "Error: value of parameter MOSAICKING_LEVEL not valid. Value={burstToBeam,burstToScene}");
    throw ERROR_PARAMETER();
  }
  const bool beam_only = level == "burstToBeam";
  const std::string average = GetParameterText(controller, "AVERAGE_OVERLAP");
  if (average != "yes" && average != "no") {
    global_log.Message(INFO, "Error: value of parameter AVERAGE_OVERLAP not valid. Value={yes,no}");
    throw ERROR_PARAMETER();
  }
  ReadWisdom(controller);

  global_log.Message(INFO, "  - Input scene");
  global_log.Message(INFO, "    pool              : %s", LoggedName(scene_pool_name));
  global_log.Message(INFO, "    path              : %s", LoggedName(scene_path));
  global_log.Message(INFO, "  - Output mosaick");
  global_log.Message(INFO, "    amplitude         : %s", LoggedName(amplitude_path));
  global_log.Message(INFO, "    mask              : %s", LoggedName(mask_path));
  global_log.Message(INFO, "  - Configuration");
  global_log.Message(INFO, "    only beam mosaick : %s", beam_only ? "yes" : "no");
  global_log.Message(INFO, "    average overlap   : %s", average.c_str());

  global_log.Message(INFO, "* Read beam ids and number of bursts of SLC");
  PARAMETER_POOL scene_pool;
  scene_pool.Open((scene_path + "/" + scene_pool_name).c_str());
  // In beam mode SCENE_PATH is the beam's own directory. The id "." lets the same path building
  // serve both modes: /data/s with pool p gives /data/s/./p, the pool already opened as
  // scene_pool.
  const std::vector<std::string> beam_ids =
      beam_only ? std::vector<std::string>{"."} : ReadTexts(scene_pool, "beam_ids");
  const int beams = static_cast<int>(beam_ids.size());
  // The beam pools stay open past this loop, because the placement loop reads their burst pool and
  // mask names.
  std::vector<std::unique_ptr<PARAMETER_POOL> > beam_pools;
  std::vector<std::vector<std::string> > burst_files(static_cast<size_t>(beams));
  int total = 0;
  for (int b = 0; b < beams; ++b) {
    beam_pools.emplace_back(new PARAMETER_POOL);
    beam_pools.back()->Open((scene_path + "/" + beam_ids[static_cast<size_t>(b)] + "/" + scene_pool_name).c_str());
    burst_files[static_cast<size_t>(b)] = ReadTexts(*beam_pools.back(), "burst_file_names");
    total += static_cast<int>(burst_files[static_cast<size_t>(b)].size());
  }
  global_log.Message(INFO, "  - Total nb. of bursts : %i", total);
  global_log.Message(INFO, "  - Beam configuration");
  for (int b = 0; b < beams; ++b) {
    global_log.Message(INFO, "    beam id          : %s", LoggedName(beam_ids[static_cast<size_t>(b)]));
    global_log.Message(INFO, "         nb bursts   : %i", static_cast<int>(burst_files[static_cast<size_t>(b)].size()));
  }

  global_log.Message(INFO, "* Determine filenames, offset and sizes of each of the bursts");
  SCENE_GRID scene;
  scene_pool.Read_FLT_15("first_rg_time", scene.first_rg_time);
  scene_pool.Read_FLT_15("first_az_time", scene.first_az_time);
  scene_pool.Read_FLT_15("range_sampling_frequency", scene.range_sampling_frequency);
  scene_pool.Read_FLT_15("prf", scene.prf);
  scene_pool.Read_INT_32("n_samples", scene.width);
  scene_pool.Read_INT_32("n_lines", scene.height);
  // A size of 0 passes here, but then any burst fails in PlaceBurst, as at least one sample can't
  // fit into a width of 0.
  if (scene.width < 0 || scene.height < 0) {
    global_log.Message(ALARM, "Error: the scene's size %d x %d is negative", scene.width, scene.height);
    throw ERROR_PARAMETER();
  }
  PLACEMENTS p;
  for (int b = 0; b < beams; ++b) {
    const std::string& id = beam_ids[static_cast<size_t>(b)];
    const std::string beam_dir = scene_path + "/" + id + "/";
    const std::vector<std::string> pools = ReadTexts(*beam_pools[static_cast<size_t>(b)], "burst_pool_file_names");
    const std::vector<std::string>& bursts = burst_files[static_cast<size_t>(b)];
    const std::vector<std::string> masks = ReadTexts(*beam_pools[static_cast<size_t>(b)], "mask_file_names");
    // The three lists are paired by index j below, so equal lengths are needed before any access.
    // With 9 bursts and 8 masks, masks[8] would lie past the end.
    if (pools.size() != bursts.size() || masks.size() != bursts.size()) {
      global_log.Message(ALARM, "Error: beam %s lists %d bursts, %d masks and %d burst pools", id.c_str(),
                         static_cast<int>(bursts.size()), static_cast<int>(masks.size()),
                         static_cast<int>(pools.size()));
      throw ERROR_DATA();
    }
    for (size_t j = 0; j < bursts.size(); ++j) {
      BURST_TIMING timing;
      {
        // The burst pool lives only for these reads, unlike the beam pools.
        PARAMETER_POOL burst_pool((beam_dir + pools[j]).c_str());
        burst_pool.Read_FLT_15("first_rg_time", timing.first_rg_time);
        burst_pool.Read_FLT_15("first_az_time", timing.first_az_time);
        burst_pool.Read_FLT_15("range_sampling_frequency", timing.range_sampling_frequency);
        burst_pool.Read_INT_32("n_samples", timing.n_samples);
        burst_pool.Read_INT_32("n_lines", timing.n_lines);
      }
      // Placement comes first because it needs only the pool's numbers; it also guarantees at
      // least one sample and one line before the files are compared with that size.
      const BURST_SPOT spot = PlaceBurst(scene, timing, id, bursts[j], static_cast<int>(j), b);
      CheckBurstFiles(beam_dir + bursts[j], beam_dir + masks[j], timing, id, bursts[j], masks[j]);
      // The push order, beam by beam and burst by burst, is the mosaicker's list order. Without
      // averaging it decides which burst shows in an overlap: the last valid one.
      p.rasters.push_back(beam_dir + bursts[j]);
      p.masks.push_back(beam_dir + masks[j]);
      p.x0.push_back(spot.x0);
      p.y0.push_back(spot.y0);
      p.ns.push_back(timing.n_samples);
      p.nl.push_back(timing.n_lines);
      p.factors.push_back(spot.factor);
    }
  }
  // Here k counts across beams: after a first beam of 3 bursts, the second beam's first burst is k
  // = 3.
  for (size_t k = 0; k < p.rasters.size(); ++k) {
    global_log.Message(DEBUG, "  - burst id : %d", static_cast<int>(k));
    global_log.Message(DEBUG, "    slc          : %s", p.rasters[k].c_str());
    global_log.Message(DEBUG, "    mask         : %s", p.masks[k].c_str());
    global_log.Message(DEBUG, "    offset  rg   : %i", p.x0[k]);
    global_log.Message(DEBUG, "            az   : %i", p.y0[k]);
    global_log.Message(DEBUG, "    size    rg   : %i", p.ns[k]);
    global_log.Message(DEBUG, "            az   : %i", p.nl[k]);
    global_log.Message(DEBUG, "    rg oversampling   : %f", static_cast<double>(p.factors[k]));
  }

  global_log.Message(INFO, "* Perform full resolution mosaicking");
  // From the mosaics' renames to the history's write a signal waits: both
  // mosaics and the history, or none. The pool's lock is taken before,
  // where a signal still ends the run.
  std::optional<PARAMETER_POOL_LOCKS> locks;
  // Both optionals sit outside the block below so that they survive the mosaicker and last until
  // this function returns. Being declared after the locks, the hold is destroyed before them.
  std::optional<SIGNAL_HOLD> held;
  {
    AMPLITUDE_MOSAICKER mosaicker(amplitude_path, mask_path, scene.width, scene.height, p.rasters, p.masks, p.x0,
                                  p.y0, p.ns, p.nl, p.factors, average == "yes");
    // The callback runs after both files are closed and before the renames. If Run throws earlier,
    // neither optional is filled and there is nothing to undo here.
    mosaicker.Run([&] {
      locks.emplace({&log_pool});
      held.emplace();
    });
  }
  // Still under the lock and the hold taken in the callback. Update has to precede Commit, which
  // writes out what it has changed in the pool.
  history.Update(log_pool, info);
  log_pool.Commit();
}
