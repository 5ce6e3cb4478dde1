/*
 * Takes one scene pair from configuration to committed pools. Orbits and scene parameters are read
 * into a SCENE_PAIR and its last times derived; the look sign is then settled and passed to
 * CoarseRegistration, whose points and shifts are recorded in the interferometric pool. With the
 * overlap check on, mb_overlap is first set to true and turned to false if the centre is missed or
 * a point lies outside its image. An exception on the way skips the Commit at the end.
 */
#include "insar/pilomar/pilomar_steps.h"

#include <algorithm>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/common/look_direction.h"
#include "insar/pilomar/coarse_registration.h"

namespace {

void WriteRegistrationResults(PARAMETER_POOL_READ_WRITE_CHANGE& insar, const SCENE_PAIR& pair,
                              const REGISTRATION& r) {
  insar.Change_INT_32_INT_32("point_master_1", r.master);
  insar.Change_INT_32_INT_32("point_slave_1", r.slave);
  // The search area starts at 0 and ends 100 pixels beyond the larger scene: 5000 and 5200 samples
  // give 0 to 5300.
  insar.Change_INT_32_INT_32("area_range_x",
                             POINT<int>(0, std::max(pair.scene[0].n_samples, pair.scene[1].n_samples) + 100));
  insar.Change_INT_32_INT_32("area_range_y",
                             POINT<int>(0, std::max(pair.scene[0].n_lines, pair.scene[1].n_lines) + 100));
  insar.Change_FLT_6("pilomar_shift_rg_pix", r.rg_shift);
  insar.Change_FLT_6("pilomar_shift_az_pix", r.az_shift);
}

}  // namespace

void PilomarSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  BISTATIC_B bistatic;
  GEOLOCATION_STATE work;
  global_log.Message(TRACE, "Reading configuration");
  const std::string master_path = GetParameterText(controller, "MasterPar");
  const std::string slave_path = GetParameterText(controller, "SlavePar");
  const std::string insar_path = GetParameterText(controller, "ParameterPool");
  const std::string log_path = GetParameterText(controller, "log_pp");
  std::string check_text;
  // The comparison is exact, so a text such as "no" or "FALSE" also switches the check on; without
  // the parameter it is off.
  const bool check = GetOptionalParameterText(controller, "check_overlap", check_text) && check_text != "false";

  PARAMETER_POOL master_pool(master_path.c_str());
  PARAMETER_POOL slave_pool(slave_path.c_str());
  PAIR_OUTPUT_POOLS pools(insar_path, log_path);
  PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool = pools.Insar();
  double height = 0;
  std::string height_text;
  // The parameter takes precedence; the pool's local_height is read only when it is absent.
  if (GetOptionalParameterText(controller, "LocalHeight", height_text)) {
    height = QuietStrtod(height_text.c_str(), nullptr);
  } else {
    insar_pool.Read_FLT_15("local_height", height);
  }
  global_log.Message(TRACE, "Configuration complete");
  LogPairPools(master_path, slave_path, insar_path, log_path);
  global_log.Message(INFO, "fixed local height: ..... %.1f", height);
  if (check) global_log.Message(INFO, "check overlap: .......... true");

  SCENE_PAIR pair;
  global_log.Message(INFO, "read master orbit ..");
  pair.scene[0].orbit.ReadFromParameterPool(master_pool);
  global_log.Message(INFO, "read slave orbit ..");
  pair.scene[1].orbit.ReadFromParameterPool(slave_pool);
  ReadSceneParameters(master_pool, slave_pool, pair, PILOMAR_READER);
  for (PAIR_SCENE& s : pair.scene) {
    // The last line lies n_lines - 1 intervals after the first: 1001 lines at a prf of 2000 span
    // 0.5 s. SettleLookDirection and CoarseRegistration read these times, so they are set before
    // both.
    s.last_az_time = (s.n_lines - 1) / s.prf + s.first_az_time;
    s.last_rg_time = (s.n_samples - 1) / s.range_sampling_frequency + s.first_rg_time;
  }
  const double look = SettleLookDirection(pair, height, master_pool, slave_pool, work);
  LogLookDirection(INFO, "Sensor look direction is: ", look);

  global_log.Message(INFO, "starting coarse registration");
  // check is also passed as the tolerance: without it, a missed centre throws out of this call and
  // nothing is committed.
  const REGISTRATION r = CoarseRegistration(
      pair, height, look, insar_pool, work, bistatic,
      [&] {
        // Recorded ahead of the result and overwritten below if there is no overlap; without the
        // check the key is left alone.
        if (check) insar_pool.Change_BOL("mb_overlap", true);
      },
      check);
  if (r.centre_missed) {
    // Under the check, a centre the range sphere misses is a pair without
    // overlap, not a failure: no result keys.
    global_log.Message(WARNING, "No overlap!!");
    insar_pool.Change_BOL("mb_overlap", false);
  } else {
    WriteRegistrationResults(insar_pool, pair, r);
    // Unlike a missed centre, points outside the images keep their result keys in the pool, next
    // to the false flag.
    if (check && !PointsInside(pair, r)) {
      global_log.Message(WARNING, "No overlap!!");
      global_log.Message(WARNING, "Reference point(s) is(are) outside of the images");
      insar_pool.Change_BOL("mb_overlap", false);
    }
  }
  // The history entry has to be in the log pool before the Commit that follows.
  history.Update(pools.Log(), info);
  pools.Commit(true);
}
