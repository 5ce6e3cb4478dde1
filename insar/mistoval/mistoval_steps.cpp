/*
 * Finds how much later or earlier, in azimuth, the slave sees one ground point than the master
 * does, and stores the difference. Data runs one way: scene parameters and orbits fill a
 * SCENE_PAIR, the master's mid time yields a ground point, the point yields a slave time, and both
 * times yield the shifts. The interferometric pool is both source and target: it supplies the
 * local height and observation mode and receives the results. Changes and history are made first
 * and committed together at the end.
 */
#include "insar/mistoval/mistoval_steps.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/geometry/geolocation.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/common/scene_pair.h"

namespace {

// Speed of light in metres per second, so the distances divided by it must be in metres.
const double kC = 299792458.0;

double Distance(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void MistovalSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  global_log.Message(TRACE, "Reading configuration");
  const std::string master_path = GetParameterText(controller, "MasterPar");
  const std::string slave_path = GetParameterText(controller, "SlavePar");
  const std::string insar_path = GetParameterText(controller, "ParameterPool");
  const std::string log_path = GetParameterText(controller, "log_pp");

  PARAMETER_POOL master_pool(master_path.c_str());
  PARAMETER_POOL slave_pool(slave_path.c_str());
  PAIR_OUTPUT_POOLS pools(insar_path, log_path);
  PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool = pools.Insar();
  double local_height = 0;
  insar_pool.Read_FLT_15("local_height", local_height);
  global_log.Message(TRACE, "Configuration complete");
  LogPairPools(master_path, slave_path, insar_path, log_path);
  global_log.Message(INFO, "fixed local height: ..... %.1f", local_height);

  SCENE_PAIR pair;
  PAIR_SCENE& m = pair.scene[0];
  PAIR_SCENE& s = pair.scene[1];
  global_log.Message(INFO, "read master orbit ..");
  m.orbit.ReadFromParameterPool(master_pool);
  global_log.Message(INFO, "read slave orbit ..");
  s.orbit.ReadFromParameterPool(slave_pool);
  ReadSceneParameters(master_pool, slave_pool, pair, MISTOVAL_READER);
  // n lines span n - 1 intervals: 1001 lines at a prf of 1000 end 1.0 s after the first. The same
  // holds for samples in range.
  for (PAIR_SCENE& p : pair.scene) {
    p.last_az_time = p.first_az_time + (p.n_lines - 1) / p.prf;
    p.last_rg_time = p.first_rg_time + (p.n_samples - 1) / p.range_sampling_frequency;
  }

  const double tm = (m.first_az_time + m.last_az_time) * 0.5;
  global_log.Message(INFO, "MidAzTime -AzStartTime[0] =%.15e [s]", tm - m.first_az_time);
  global_log.Message(INFO, "(MidAzTime - AzStartTime[0])*prf[0]=%f [li]", (tm - m.first_az_time) * m.prf);
  VECTOR_3D<double> Pm, Vm, S, Ps;
  // Orbit lookups take the scene time plus the orbit's reference_offset; tm itself stays on the
  // scene's time scale for the differences below.
  m.orbit.orbit->GetPosition(tm + m.orbit.reference_offset, Pm);
  m.orbit.orbit->GetVelocity(tm + m.orbit.reference_offset, Vm);
  GEOLOCATION_STATE work;
  double heading, lat, lon, incidence;
  // A negative look_direction selects side -1, zero or a positive one +1. Of the results only S
  // enters the shift; lat and lon are just logged.
  geolocation_fast(work, Pm, Vm, S, heading, lat, m.look_direction < 0 ? -1.0 : +1.0, local_height, pair.Rpole(),
                   pair.Requator(), (m.first_rg_time + m.last_rg_time) * 0.5, 0.0, lon, incidence);
  global_log.Message(INFO, "master scene center x=%f y=%f z=%f [m]", S.x, S.y, S.z);
  global_log.Message(INFO, "master scene center lat=%f lon=%f h=%f", lat, lon, local_height);

  double range = 0;
  // ts is on the slave's scene time scale, like first_az_time, which is why the offset is added
  // again before GetPosition.
  const double ts = s.orbit.CalcSlaveTime(S, range, s.first_az_time);
  global_log.Message(INFO, "slave_time - AzStartTime[1]=%.15e [s]", ts - s.first_az_time);
  global_log.Message(INFO, "(slave_time - AzStartTime[1]*prf[1])=%f [li]", (ts - s.first_az_time) * s.prf);
  global_log.Message(INFO, "corresponding slave orbit time t_az=%f [s]", ts);
  s.orbit.orbit->GetPosition(ts + s.orbit.reference_offset, Ps);
  global_log.Message(INFO, "corresponding slave orbit pos x=%f y=%f z=%f [m]", Ps.x, Ps.y, Ps.z);

  STRING mode;
  // A std::string cannot be built from a null pointer, so a null mode is replaced by empty text
  // and counts as not dual_pass.
  insar_pool.Read_STR("observation_mode", mode);
  // Range times exist for the repeat pass only; other modes log none.
  const bool dual_pass = std::string(mode.data ? mode.data : "") == "dual_pass";
  double tau_m = 0, tau_s = 0;
  if (dual_pass) {
    const double rm = Distance(Pm, S), rs = Distance(Ps, S);
    global_log.Message(INFO, "observation mode = dual_pass (monostatic)");
    // In this mode each satellite receives its own echo, so the path is there and back: 850 km
    // gives 1.7e6 / kC, about 5.67 ms.
    tau_m = (rm + rm) / kC;
    tau_s = (rs + rs) / kC;
    global_log.Message(INFO, "master middle point times {rg,az}: %.15e %.15e", tau_m, tm);
    global_log.Message(INFO, "slave middle point times {rg,az}: %.15e %.15e", tau_s, ts);
  } else {
    global_log.Message(INFO, "master middle point time {az}: %.15e", tm);
    global_log.Message(INFO, "slave middle point time {az}: %.15e", ts);
  }
  // Each time is taken from its own scene's first raw azimuth time, so the acquisition dates
  // cancel: 3.002 s for the slave against 3.000 s for the master gives +0.002 s. Narrowing to
  // float comes after the subtraction, since a float could not hold the full times precisely
  // enough.
  const float az_seconds = static_cast<float>((ts - s.first_raw_az_time) - (tm - m.first_raw_az_time));
  // Each time is scaled by its own prf, so this is not az_seconds times a common rate: 3 s in both
  // scenes at 2001 and 2000 Hz is 0 s but 3 lines.
  const float az_lines =
      static_cast<float>((ts - s.first_raw_az_time) * s.prf - (tm - m.first_raw_az_time) * m.prf);
  if (dual_pass) {
    // Computed like the azimuth lines, with each scene's own first range time and sampling
    // frequency, but only logged, not stored.
    const float rg_shift = static_cast<float>((tau_s - s.first_rg_time) * s.range_sampling_frequency -
                                              (tau_m - m.first_rg_time) * m.range_sampling_frequency);
    global_log.Message(INFO, "rg shift (slave - master): %f [samples]", static_cast<double>(rg_shift));
  }
  global_log.Message(INFO, "az shift (slave - master): %f [lines]", static_cast<double>(az_lines));
  global_log.Message(INFO, "az shift (slave - master): %f [seconds]", static_cast<double>(az_seconds));

  insar_pool.Change_FLT_6("mistoval_az_shift_seconds", az_seconds);
  insar_pool.Change_FLT_6("mistoval_az_shift_lines", az_lines);
  // The history has to be in the log pool before Commit, which is the last step.
  history.Update(pools.Log(), info);
  // The log pool first, then the interferometric pool.
  pools.Commit(true);
}
