/*
 * Drives one run: settings are taken from the controller and the degree is checked, then both
 * orbits and the scene parameters are loaded into one SCENE_PAIR. That pair carries the state from
 * step to step: the scene end times are derived first, the look direction is decided from them,
 * and the flat-earth computation reads both. The results go to the interferometric pool and the
 * history to the log pool, and the commit of the pools comes last.
 */
#include "insar/barnico/barnico_steps.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/geometry/geolocation.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/barnico/flat_earth.h"
#include "insar/common/look_direction.h"
#include "insar/common/scene_pair.h"

namespace {

const double kPi = 3.141592653589793;

// The leading digits as a base-10 number (none: 0), clamped to an int.
long LeadingInteger(const std::string& text) {
  // strtol reports overflow through errno alone, so it is cleared first. A number too large for a
  // long becomes 11 and one too small -1, both just outside the accepted 0 to 10, so the caller's
  // range check rejects them.
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return errno == ERANGE ? (v < 0 ? -1 : 11) : v;
}

}  // namespace

double DecideLookDirection(SCENE_PAIR& pair, double local_height, PARAMETER_POOL& master, PARAMETER_POOL& slave) {
  PAIR_SCENE& m = pair.scene[0];
  if (SameLookDirections(master, slave, pair)) return m.look_direction;
  const double lat0 = m.center_latitude * 2 * kPi / 360, lon0 = m.center_longitude * 2 * kPi / 360;
  const double t_mid = (m.first_az_time + m.last_az_time) / 2, tau_mid = (m.first_rg_time + m.last_rg_time) / 2;
  VECTOR_3D<double> P, V;
  m.orbit.orbit->GetPosition(t_mid + m.orbit.reference_offset, P);
  m.orbit.orbit->GetVelocity(t_mid + m.orbit.reference_offset, V);
  double distance[2];
  const double candidates[2] = {-1.0, +1.0};
  GEOLOCATION_STATE work;
  for (int c = 0; c < 2; ++c) {
    VECTOR_3D<double> point;
    double heading, lat, lon, inc;
    geolocation_fast(work, P, V, point, heading, lat, candidates[c], local_height, pair.Rpole(), pair.Requator(),
                     tau_mid, 0.0, lon, inc);
    // The centre was turned into radians above and is turned back here, so both differences are in
    // degrees.
    const double dlat = lat - lat0 * 180 / kPi;
    double dlon = lon - lon0 * 180 / kPi;
    // Keeps the difference on the short way round the date line: 179.9 against -179.9 gives 359.8,
    // which becomes -0.2.
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    distance[c] = std::sqrt(dlat * dlat + dlon * dlon);
  }
  return distance[0] > distance[1] ? +1.0 : -1.0;
}

void BarnicoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  global_log.Message(TRACE, "Reading configuration");
  const std::string degree_text = GetParameterText(controller, "FlatEarthPolyDegree");
  const std::string master_path = GetParameterText(controller, "MasterPar");
  const std::string slave_path = GetParameterText(controller, "SlavePar");
  const std::string insar_path = GetParameterText(controller, "ParameterPool");
  const std::string log_path = GetParameterText(controller, "log_pp");
  // The fit has 11 points, so degree + 1 coefficients need 0 to 10.
  const long degree = LeadingInteger(degree_text);
  if (degree < 0 || degree > 10) {
    global_log.Message(ALARM, "Error: FlatEarthPolyDegree %s is outside 0 .. 10 (the fit has 11 points)",
                       degree_text.c_str());
    throw ERROR_PARAMETER();
  }

  PAIR_OUTPUT_POOLS pools(insar_path, log_path);
  PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool = pools.Insar();
  double local_height = 0;
  std::string height_text;
  // A LocalHeight in the configuration takes precedence; the pool's local_height is consulted when
  // none is given.
  if (GetOptionalParameterText(controller, "LocalHeight", height_text)) {
    local_height = QuietStrtod(height_text.c_str(), nullptr);
  } else {
    insar_pool.Read_FLT_15("local_height", local_height);
  }

  global_log.Message(TRACE, "Configuration complete");
  LogPairPools(master_path, slave_path, insar_path, log_path);
  global_log.Message(INFO, "flat earth poly degree: . %d", static_cast<int>(degree));
  global_log.Message(INFO, "fixed local height: ..... %.1f", local_height);

  PARAMETER_POOL master_pool(master_path.c_str());
  PARAMETER_POOL slave_pool(slave_path.c_str());
  SCENE_PAIR pair;
  global_log.Message(INFO, "%s", "");
  global_log.Message(INFO, "read master orbit ..");
  pair.scene[0].orbit.ReadFromParameterPool(master_pool);
  global_log.Message(INFO, "read slave orbit ..");
  pair.scene[1].orbit.ReadFromParameterPool(slave_pool);
  ReadSceneParameters(master_pool, slave_pool, insar_pool, pair);
  for (PAIR_SCENE& s : pair.scene) {
    // n lines span n - 1 intervals: 1001 lines at a prf of 1000 end 1.0 s after the first. Both
    // scenes use the pair's line and sample counts with their own rates.
    s.last_az_time = s.first_az_time + (pair.n_lines - 1) / s.prf;
    s.last_rg_time = s.first_rg_time + (pair.n_samples - 1) / s.range_sampling_frequency;
  }
  // Must follow the loop above, since the mid times come from the end times, and precede
  // ComputeFlatEarth, which takes the direction from the results.
  pair.results.sensor_look_direction = DecideLookDirection(pair, local_height, master_pool, slave_pool);
  LogLookDirection(INFO, "Sensor look direction is: ", pair.results.sensor_look_direction);

  global_log.Message(INFO, "starting flat earth calculation");
  ComputeFlatEarth(pair, local_height, static_cast<int>(degree));
  WriteBaselineResults(insar_pool, pair);

  // The history is entered before the commit. An exception in any earlier step leaves the function
  // without reaching Commit.
  history.Update(pools.Log(), info);
  pools.Commit(false);
}
