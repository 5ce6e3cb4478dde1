/*
 * Splits the beam pools of a burst-mode scene into one parameter pool per burst. HolmvertSteps
 * reads the imaging mode and beam ids and runs ProcessBeam beam by beam. ProcessBeam has ReadBeam
 * collect the beam's values into a BEAM, then for each burst computes the Doppler polynomials,
 * prepares the pool file and fills it through WriteBurstKeys. Burst 0 must be committed before
 * burst 1 starts, because its pool file is the template for the rest. The beam pool gets its list
 * of burst pools after the last burst.
 */
#include "insar/holmvert/holmvert_steps.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "annotation/qma_enumerations.h"
#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/universal_time.h"
#include "base/types/errors.h"
#include "base/types/file_copy.h"
#include "base/types/path_utils.h"
#include "insar/holmvert/burst_timing.h"
#include "insar/pooltools/copied_keys.h"
#include "insar/pooltools/pool_tools.h"

namespace {

// The focussed Doppler vectors by azimuth position (outer) and range
// position (inner).
const char* const kDopplerKeys[3][3] = {
    {"focussed_doppler_centroid_of_burst_start_near_rng", "focussed_doppler_centroid_of_burst_start_mid_rng",
     "focussed_doppler_centroid_of_burst_start_far_rng"},
    {"focussed_doppler_centroid_of_burst_center_near_rng", "focussed_doppler_centroid_of_burst_center_mid_rng",
     "focussed_doppler_centroid_of_burst_center_far_rng"},
    {"focussed_doppler_centroid_of_burst_stop_near_rng", "focussed_doppler_centroid_of_burst_stop_mid_rng",
     "focussed_doppler_centroid_of_burst_stop_far_rng"},
};

// Every burst j = 0 .. bursts-1 reads subscript j + first of a per-burst
// vector (first 0, or 1 for the Doppler vectors): one that lacks any of them
// is refused naming its key.
template <class T>
void CheckBursts(const ARRAY<T>& vector, const char* key, int bursts, int first) {
  // With 4 bursts and first 1 the vector must cover subscripts 1 to 4; one that starts at 0 passes
  // too if it reaches 4. With no bursts nothing will be read, so any vector passes.
  if (bursts > 0 && (vector.GetFirst() > first || vector.GetLast() < first + bursts - 1)) {
    global_log.Message(ALARM, "%s holds %d elements from subscript %d, burst_file_names %d bursts", key,
                       vector.GetSize(), vector.GetFirst(), bursts);
    throw ERROR_INVALID_VALUE();
  }
}

// What the bursts of one beam are made of.
struct BEAM {
  // Written to burst 0 only; the other pools get these keys by being copies of it. Also the source
  // of prf and range_sampling_frequency.
  COPIED_KEYS keys;
  ARRAY<STRING> burst_file_names;
  ARRAY<STRING> mask_file_names;
  ARRAY<double> first_rg_time_burst;
  ARRAY<double> first_az_time_burst;
  ARRAY<double> first_raw_az_time_burst;
  int n_samples_burst = 0;
  ARRAY<int> n_lines_burst;
  double first_az_time = 0;
  UNIVERSAL_TIME first_az_time_utc;
  ARRAY<UNIVERSAL_TIME> start_times, end_times;
  // First index azimuth position, second range position, as in kDopplerKeys; BURST_DOPPLER_VALUES
  // has them the other way round.
  ARRAY<INDEX<int, double> > doppler[3][3];
};

// Each vector is checked right after it is read, so the later code can index it by burst without
// tests of its own. ProcessBeam calls this for burst 0, so a beam without bursts needs none of
// these keys.
void ReadBeam(PARAMETER_POOL& pool, BEAM& beam, int bursts) {
  beam.keys.Read(pool, COPIED_KEY::BURST_POOL);
  pool.Read_STR_V("mask_file_names", beam.mask_file_names);
  CheckBursts(beam.mask_file_names, "mask_file_names", bursts, 0);
  pool.Read_FLT_15_V("first_rg_time_burst", beam.first_rg_time_burst);
  CheckBursts(beam.first_rg_time_burst, "first_rg_time_burst", bursts, 0);
  pool.Read_FLT_15_V("first_az_time_burst", beam.first_az_time_burst);
  CheckBursts(beam.first_az_time_burst, "first_az_time_burst", bursts, 0);
  pool.Read_FLT_15_V("first_raw_az_time_burst", beam.first_raw_az_time_burst);
  CheckBursts(beam.first_raw_az_time_burst, "first_raw_az_time_burst", bursts, 0);
  pool.Read_INT_32("n_samples_burst", beam.n_samples_burst);
  pool.Read_INT_32_V("n_lines_burst", beam.n_lines_burst);
  CheckBursts(beam.n_lines_burst, "n_lines_burst", bursts, 0);
  pool.Read_FLT_15("first_az_time", beam.first_az_time);
  beam.first_az_time_utc.ReadFromParameterPool(pool, "", "first_az_time_utc");
  // Has to follow the checks of first_az_time_burst and n_lines_burst, which it indexes for every
  // burst.
  CalcBurstTimes(beam.first_az_time, beam.first_az_time_utc, beam.first_az_time_burst, beam.n_lines_burst,
                 beam.keys.Number("prf"), bursts, beam.start_times, beam.end_times);
  for (int a = 0; a < 3; ++a) {
    for (int r = 0; r < 3; ++r) {
      pool.Read_IDX_FLT_15_V(kDopplerKeys[a][r], beam.doppler[a][r]);
      CheckBursts(beam.doppler[a][r], kDopplerKeys[a][r], bursts, 1);
    }
  }
}

// Sets the keys that differ from burst to burst; the caller commits. A per-burst key left out here
// would keep burst 0's value in the copied pools. Some names change meaning on the way:
// first_az_time is the beam's time in the beam pool but the burst's own time here, and
// first_az_time_utc likewise.
void WriteBurstKeys(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const BEAM& beam, int j, const BURST_DOPPLER& d) {
  pool.Change_STR("img_file_name", beam.burst_file_names[j]);
  pool.Change_STR("mask_file_name", beam.mask_file_names[j]);
  pool.Change_FLT_15("first_rg_time", beam.first_rg_time_burst[j]);
  pool.Change_FLT_15("first_az_time", beam.first_az_time_burst[j]);
  pool.Change_FLT_15("first_raw_az_time", beam.first_raw_az_time_burst[j]);
  pool.Change_INT_32("n_samples", beam.n_samples_burst);
  pool.Change_INT_32("n_lines", beam.n_lines_burst[j]);
  pool.Change_FLT_15_V("fdc_poly_az_time", d.az_time);
  pool.Change_FLT_15_V("fdc_poly_rg_ref_time", d.rg_ref_time);
  pool.Change_FLT_15_M("fdc_poly_coeff", d.coeff);
  pool.Change_STR("first_az_time_utc", beam.start_times[j].ToIso(6, true));
  pool.Change_STR("last_az_time_utc", beam.end_times[j].ToIso(6, true));
  pool.Change_FLT_15("oversampling", 1.0);
}

void ProcessBeam(const STRING& beams_path, const STRING& beam_id, const STRING& beam_pool_name,
                 const STRING& burst_pool_name) {
  global_log.Message(INFO, "%s", std::string(116, '.').c_str());
  global_log.Message(INFO, "Create burst pools for beam     : %s", LogText(beam_id));
  const STRING beam_directory = beams_path + STRING("/") + beam_id;
  const STRING beam_pool_path = beam_directory + STRING("/") + beam_pool_name;
  const STRING bursts_path = beam_directory + STRING("/bursts");
  global_log.Message(INFO, "Beam pool path                  : %s", beam_pool_path.data);
  global_log.Message(INFO, "Burst pools path                : %s", bursts_path.data);

  PARAMETER_POOL beam_pool(beam_pool_path.data);
  BEAM beam;
  beam_pool.Read_STR_V("burst_file_names", beam.burst_file_names);
  // The length of burst_file_names decides the number of bursts; ReadBeam measures the other
  // per-burst vectors against it.
  const int bursts = beam.burst_file_names.GetSize();
  // Burst j is element j, whatever first index the pool gave.
  beam.burst_file_names.Resize(RANGE<int>(0, bursts));
  global_log.Message(INFO, "The number of bursts            : %d", bursts);
  const std::string rule = "Azimuth timing : " + std::string(99, '-');
  global_log.Message(INFO, "%s", rule.c_str());
  global_log.Message(INFO,
                     "Azimuth timing : Burst ID | Offset[pixels](flt) | Offset[pixels](int) | Jitter [micropixels] | "
                     "Jitter [microseconds]");
  global_log.Message(INFO, "%s", rule.c_str());

  VECTOR<STRING> entries;
  if (entries.Resize(RANGE<int>(0, bursts)) != 0) throw ERROR_NO_MEMORY();
  STRING template_path;
  for (int j = 0; j < bursts; ++j) {
    // Burst pool name "bpool" and image file "x/img_003" give "bpool_003", listed as
    // "bursts/bpool_003". The suffixes within a beam must differ, or two bursts would share one
    // pool path.
    const STRING name = burst_pool_name + STRING("_") + BurstSuffix(beam.burst_file_names[j]);
    const STRING burst_pool_path = bursts_path + STRING("/") + name;
    entries[j] = STRING("bursts/") + name;
    if (j == 0) ReadBeam(beam_pool, beam, bursts);
    // Computed before the burst pool is touched: a refusal leaves no pool
    // of this burst behind.
    BURST_DOPPLER_VALUES values;
    // Swaps the two positions and shifts the subscript: burst 0 takes element 1 of each Doppler
    // vector.
    for (int a = 0; a < 3; ++a)
      for (int r = 0; r < 3; ++r) values.value[r][a] = beam.doppler[a][r][j + 1].value;
    BURST_DOPPLER doppler;
    CalcBurstDopplerPolynomials(j, beam.keys.Number("prf"), beam.keys.Number("range_sampling_frequency"),
                                beam.n_samples_burst, beam.first_az_time_burst[j], beam.first_rg_time_burst[j],
                                beam.n_lines_burst[j], values, doppler);
    // Burst 0 is not copied from anywhere: its pool is opened where it lies and becomes the
    // template.
    if (j == 0) {
      template_path = burst_pool_path;
    } else if (!CopyFileReplacing(template_path.data, burst_pool_path.data)) {
      global_log.Message(ALARM, "can not copy the burst pool %s to %s: %s", template_path.data,
                         burst_pool_path.data, std::strerror(errno));
      throw ERROR_I_O();
    }
    PARAMETER_POOL_READ_WRITE_CHANGE burst_pool(burst_pool_path.data);
    if (j == 0) beam.keys.Write(burst_pool);
    WriteBurstKeys(burst_pool, beam, j, doppler);
    // The next round copies the template from disk, so burst 0's changes, the copied keys among
    // them, have to be written out by now.
    burst_pool.Commit();
    // For the log table only. An offset of 100.25 lines at prf 500 shows as whole 100, jitter
    // 250000 micropixels and 500 microseconds.
    const BURST_OFFSET o = CalcBurstOffset(beam.first_az_time_burst[j], beam.first_az_time, beam.keys.Number("prf"));
    global_log.Message(INFO, "Azimuth timing : %8d | %19.6f | %19d | %20.6f | %21.6f", j + 1, o.offset, o.whole,
                       o.jitter * 1000000.0, o.jitter_seconds * 1000000.0);
  }
  // Closed before the same path is opened again for changing.
  beam_pool.Close();

  PARAMETER_POOL_READ_WRITE_CHANGE beam_out(beam_pool_path.data);
  beam_out.Change_STR_V("burst_pool_file_names", entries);
  beam_out.Commit();
}

}  // namespace

// Underscores in directory names don't count: "a_b/img_SC_2" gives "SC_2". "img" comes back whole,
// and "img_" gives an empty suffix.
STRING BurstSuffix(const STRING& burst_file_name) {
  const STRING base = GetBaseName(burst_file_name);
  const char* underscore = std::strchr(base.data, '_');
  return underscore != nullptr ? STRING(underscore + 1) : base;
}

// The log pool is opened first and committed last, so a step that throws in between leaves the
// history without this run.
void HolmvertSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  global_log.Message(INFO, "Read parameters from controller...........");
  const STRING scene_pool_path = GetParameterText(controller, "SCENE_POOL").c_str();
  const STRING beams_path = GetParameterText(controller, "BEAMS_PATH").c_str();
  const STRING beam_pool_name = GetParameterText(controller, "BEAMS_POOL_NAME").c_str();
  const STRING burst_pool_name = GetParameterText(controller, "BURST_POOL_NAME").c_str();
  global_log.Message(INFO, "Input parameter pools :");
  global_log.Message(INFO, "           scene pool           : %s", LogText(scene_pool_path));
  global_log.Message(INFO, "           beam pool name       : %s", LogText(beam_pool_name));

  global_log.Message(INFO, "Read scene pool, imaging mode and beam ids: ");
  ARRAY<STRING> beam_ids;
  QMA::ImageMode mode;
  bool burst_mode = false;
  {
    PARAMETER_POOL scene(scene_pool_path.data);
    mode.ReadFromParameterPool(scene, STRING(""));
    burst_mode = IsBurstMode(mode);
    // Read for burst modes only, so other scenes need not hold the key.
    if (burst_mode) scene.Read_STR_V("beam_ids", beam_ids);
  }
  const int beams = burst_mode ? beam_ids.GetSize() : 0;
  // Moves the ids to subscripts from 0, which both loops below rely on; for a scene that is not
  // burst mode it leaves an empty list.
  beam_ids.Resize(RANGE<int>(0, beams));
  global_log.Message(INFO, "Image_mode                      : %s", mode.GetName(1).data);
  global_log.Message(INFO, "Number of beams                 : %d", beams);
  for (int b = 0; b < beams; ++b)
    global_log.Message(INFO, b == 0 ? "Beam_ids                        : %s" : "                                : %s",
                       LogText(beam_ids[b]));

  if (burst_mode) {
    global_log.Message(INFO, "Process each of the beam (if beam mode)");
    for (int b = 0; b < beams; ++b) ProcessBeam(beams_path, beam_ids[b], beam_pool_name, burst_pool_name);
  }

  history.Update(log_pool, info);
  log_pool.Commit();
}
