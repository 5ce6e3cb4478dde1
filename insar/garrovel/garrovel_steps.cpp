/*
 * Builds one scene timing from the pools of all beams of a burst-mode scene and stores it in the
 * scene pool. GarrovelSteps takes the paths from the controller and the mode and beam ids from the
 * scene pool, then has ReadTiming fill one BEAM_TIMING per beam. The first beam gives the
 * annotation and the starting values, which the later beams widen. SpanCount turns the merged span
 * into sample and line counts, and LogTable logs how far each beam starts from the merged start.
 * These steps must run in this order, because counts and tables depend on bounds that are final
 * only after the last beam.
 */
#include "insar/garrovel/garrovel_steps.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "annotation/qma_enumerations.h"
#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/duration.h"
#include "base/time/universal_time.h"
#include "base/types/errors.h"
#include "insar/pooltools/copied_keys.h"
#include "insar/pooltools/pool_tools.h"

namespace {

const double kLightVelocity = 299792458.0;  // m/s

// The timing of one beam, and what follows from it.
struct BEAM_TIMING {
  // Samples per second of range time and lines per second of azimuth time. ReadTiming divides by
  // both, and SpanCount multiplies the merged spans by the highest of them.
  double range_sampling_frequency = 0;
  double prf = 0;
  double first_rg_time = 0;
  double first_az_time = 0;
  int n_samples = 0;
  int n_lines = 0;
  UNIVERSAL_TIME first_az_time_utc;
  UNIVERSAL_TIME last_az_time_utc;
  // Times of the last sample and the last line themselves, not of one past them; ReadTiming
  // derives both.
  double last_rg_time = 0;
  double last_az_time = 0;
};

void ReadTiming(PARAMETER_POOL& pool, BEAM_TIMING& t) {
  pool.Read_FLT_15("range_sampling_frequency", t.range_sampling_frequency);
  pool.Read_FLT_15("prf", t.prf);
  pool.Read_FLT_15("first_rg_time", t.first_rg_time);
  pool.Read_FLT_15("first_az_time", t.first_az_time);
  pool.Read_INT_32("n_samples", t.n_samples);
  pool.Read_INT_32("n_lines", t.n_lines);
  t.first_az_time_utc.ReadFromParameterPool(pool, "", "first_az_time_utc");
  // Both rates are divisors further down, so they go through CheckedRate before the first
  // division.
  CheckedRate(t.range_sampling_frequency, "range_sampling_frequency");
  CheckedRate(t.prf, "prf");
  if (pool.KeyExists("last_az_time_utc")) {
    t.last_az_time_utc.ReadFromParameterPool(pool, "", "last_az_time_utc");
  } else {
    global_log.Message(WARNING, "Last azimuth time not available in pool. It is calculated using the duration class");
    // n lines span n - 1 intervals: 1001 lines at a prf of 2000 end 1000 / 2000 = 0.5 s after the
    // first line. The prf is a double, so the division keeps its fraction.
    t.last_az_time_utc = t.first_az_time_utc + DurationFromSeconds((t.n_lines - 1) / t.prf);
  }
  // The relative end times follow from the counts even where last_az_time_utc came from the pool.
  // For example, 1001 samples at 100 MHz end 0.00001 s after first_rg_time.
  t.last_rg_time = t.first_rg_time + (t.n_samples - 1) / t.range_sampling_frequency;
  t.last_az_time = t.first_az_time + (t.n_lines - 1) / t.prf;
}

// trunc(span x rate + 0.5) + 1, refused where no int holds it.
int SpanCount(double first, double last, double rate, const char* key) {
  // The added 0.5 rounds a positive span to the nearest whole interval, and the 1 turns intervals
  // into points. A span of 0.5 s at rate 2000 gives trunc(1000.5) + 1 = 1001; a product of
  // 999.9999 from rounding errors still gives 1001.
  const double count = std::trunc((last - first) * rate + 0.5) + 1;
  // The test is made on the double because converting a value that int cannot hold is undefined. A
  // NaN would pass the comparison with INT_MAX, so isfinite has to catch it.
  if (!std::isfinite(count) || std::fabs(count) > INT_MAX) {
    global_log.Message(ALARM, "%s of the beams' span is out of range: %g", key, count);
    throw ERROR_INVALID_VALUE();
  }
  return static_cast<int>(count);
}

// Logs one row per entry of times, measured against start at the given rate. The times must be in
// the order of beam_ids, which must be indexed from 0.
void LogTable(const char* label, const ARRAY<STRING>& beam_ids, const std::vector<double>& times, double start,
              double rate, const char* key) {
  const std::string rule = std::string(label) + std::string(98, '-');
  global_log.Message(INFO, "%s", rule.c_str());
  global_log.Message(INFO,
                     "%sBeam ID | Offset[pixels](flt) | Offset[pixels](int) | Jitter [micropixels] | Jitter "
                     "[microseconds]",
                     label);
  global_log.Message(INFO, "%s", rule.c_str());
  for (std::size_t b = 0; b < times.size(); ++b) {
    const TIMING_OFFSET o = TimingOffset(times[b], start, rate, key);
    // The jitter columns are in millionths, so a jitter of 0.25 pixel is printed as 250000.000000.
    global_log.Message(INFO, "%s%7s | %19.6f | %19d | %20.6f | %21.6f", label,
                       LogText(beam_ids[static_cast<int>(b)]), o.offset, o.whole, o.jitter * 1000000.0,
                       o.jitter_seconds * 1000000.0);
  }
}

}  // namespace

void GarrovelSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  global_log.Message(INFO, "* Read parameters from PCF interface %s", log_pool_path.c_str());
  const STRING scene_pool_path = GetParameterText(controller, "SCENE_POOL").c_str();
  const STRING beams_path = GetParameterText(controller, "BEAMS_PATH").c_str();
  const STRING beam_pool_name = GetParameterText(controller, "BEAMS_POOL_NAME").c_str();
  global_log.Message(INFO, "  - Input parameter pools  ");
  global_log.Message(INFO, "    Scene_pool             %s", LogText(scene_pool_path));
  global_log.Message(INFO, "    beams_path             %s", LogText(beams_path));
  global_log.Message(INFO, "    beam_pool_name         %s", LogText(beam_pool_name));

  global_log.Message(INFO, "* Read scene pool, imaging mode and beam ids ");
  PARAMETER_POOL scene(scene_pool_path.data);
  QMA::ImageMode mode;
  mode.ReadFromParameterPool(scene, STRING(""));
  const bool burst_mode = IsBurstMode(mode);
  ARRAY<STRING> beam_ids;
  // Only burst modes have their beam ids read. For other modes the count of 1 serves the log line
  // alone.
  if (burst_mode) scene.Read_STR_V("beam_ids", beam_ids);
  const int beams = burst_mode ? beam_ids.GetSize() : 1;
  global_log.Message(INFO, "    Image_mode             %s", mode.GetName(1).data);
  global_log.Message(INFO, "    The number of beams    %d", beams);

  if (!burst_mode) {
    global_log.Message(INFO,
                       "* This is no burst mode, thus nothing to do -> Program will finish wihout pool "
                       "generation/modification");
  } else {
    // Without a beam there is neither annotation nor timing to write.
    if (beams < 1) {
      global_log.Message(ALARM, "beam_ids of the scene pool %s names no beam", scene_pool_path.data);
      throw ERROR_INVALID_VALUE();
    }
    // Subscripts from 0, whatever first index the pool gave.
    beam_ids.Resize(RANGE<int>(0, beams));
    // The first id carries the label and the others a blank of the same width, so the ids line up
    // in one column.
    for (int b = 0; b < beams; ++b)
      global_log.Message(INFO, b == 0 ? "    beam_ids               %s" : "                           %s",
                         LogText(beam_ids[b]));
    global_log.Message(INFO, "* Process each of the beams (if beam mode)");

    std::vector<BEAM_TIMING> timing(static_cast<std::size_t>(beams));
    COPIED_KEYS annotation;
    {
      // The path is beams_path/beam id/pool name, such as beams/B1/pool.xml. The block ends the
      // life of this pool object before the scene pool is opened for changes.
      PARAMETER_POOL beam((beams_path + STRING("/") + beam_ids[0] + STRING("/") + beam_pool_name).data);
      annotation.Read(beam, COPIED_KEY::SCENE_POOL);
      ReadTiming(beam, timing[0]);
    }
    global_log.Message(INFO, "* Write parameters to scene pool");
    // Stays open until the single Commit near the end of this branch. An exception from a later
    // beam or from SpanCount leaves the function before that Commit.
    PARAMETER_POOL_READ_WRITE_CHANGE scene_out(scene_pool_path.data);
    annotation.Write(scene_out);

    // Starting from beam 0 lets the loop begin at 1 and gives a scene of one beam its own timing.
    // The n_samples and n_lines copied here remain those of beam 0; the scene's counts come from
    // SpanCount instead.
    BEAM_TIMING s = timing[0];  // the scene's values
    for (int b = 1; b < beams; ++b) {
      BEAM_TIMING& t = timing[static_cast<std::size_t>(b)];
      {
        PARAMETER_POOL beam((beams_path + STRING("/") + beam_ids[b] + STRING("/") + beam_pool_name).data);
        ReadTiming(beam, t);
      }
      // Each bound is merged on its own, so start and end may come from different beams: range
      // times of 5.0 to 5.2 ms and 5.1 to 5.4 ms merge to 5.0 to 5.4 ms.
      if (t.first_rg_time < s.first_rg_time) s.first_rg_time = t.first_rg_time;
      if (t.first_az_time < s.first_az_time) s.first_az_time = t.first_az_time;
      if (t.first_az_time_utc < s.first_az_time_utc) s.first_az_time_utc = t.first_az_time_utc;
      if (t.last_rg_time > s.last_rg_time) s.last_rg_time = t.last_rg_time;
      if (t.last_az_time > s.last_az_time) s.last_az_time = t.last_az_time;
      if (t.last_az_time_utc > s.last_az_time_utc) s.last_az_time_utc = t.last_az_time_utc;
      // With the highest rate the scene's sampling is at least as fine as that of each beam.
      if (t.range_sampling_frequency > s.range_sampling_frequency)
        s.range_sampling_frequency = t.range_sampling_frequency;
      if (t.prf > s.prf) s.prf = t.prf;
    }

    // The counts cover the merged span at the merged rates and are not sums over the beams: 0.4 ms
    // at 100 MHz gives 40001 samples, however much the beams overlap.
    const int samples = SpanCount(s.first_rg_time, s.last_rg_time, s.range_sampling_frequency, "n_samples");
    const int lines = SpanCount(s.first_az_time, s.last_az_time, s.prf, "n_lines");
    global_log.Message(INFO, "    prf                    %.17e", s.prf);
    global_log.Message(INFO, "    rsf                    %.17e", s.range_sampling_frequency);
    global_log.Message(INFO, "    first_rg_time          %.14e", s.first_rg_time);
    global_log.Message(INFO, "    first_az_time          %.14e", s.first_az_time);
    global_log.Message(INFO, "    n_samples              %d", samples);
    global_log.Message(INFO, "    n_lines                %d", lines);

    std::vector<double> first_rg, first_az;
    for (const BEAM_TIMING& t : timing) {
      first_rg.push_back(t.first_rg_time);
      first_az.push_back(t.first_az_time);
    }
    LogTable("Range timing   : ", beam_ids, first_rg, s.first_rg_time, s.range_sampling_frequency,
             "first_rg_time");
    LogTable("Azimuth timing : ", beam_ids, first_az, s.first_az_time, s.prf, "first_az_time");

    scene_out.Change_FLT_15("first_rg_time", s.first_rg_time);
    scene_out.Change_FLT_15("first_az_time", s.first_az_time);
    scene_out.Change_FLT_15("range_sampling_frequency", s.range_sampling_frequency);
    scene_out.Change_FLT_15("prf", s.prf);
    scene_out.Change_INT_32("n_samples", samples);
    scene_out.Change_INT_32("n_lines", lines);
    s.first_az_time_utc.WriteToParameterPool(scene_out, 6, "", "first_az_time_utc", false);
    s.last_az_time_utc.WriteToParameterPool(scene_out, 6, "", "last_az_time_utc", false);
    scene_out.Change_FLT_15("oversampling", 1.0);
    scene_out.Change_FLT_15("light_velocity", kLightVelocity);
    scene_out.Commit();
  }

  // Reached by both branches, so a run that leaves the scene pool alone is still recorded.
  history.Update(log_pool, info);
  log_pool.Commit();
}
