/*
 * Turns image positions into earth points and carries positions from one scene to another through
 * such a point. Line and sample become azimuth and range times, the orbit gives the satellite's
 * state at that time, and geolocation_fast finds the ground point for the set ellipsoid and
 * height. ConvertPosition then goes the reverse way with the second scene's orbit and timing. Both
 * methods pass the object's work state along, so they are not const.
 */
#include "insar/quostra/scene_pair_geometry.h"

#include <cmath>

#include "base/frame/logging.h"
#include "base/pool/pool_types.h"
#include "base/types/errors.h"

namespace {

const double kC = 299792458.0;

void LogVector(int level, const char* name, const VECTOR_3D<double>& v) {
  global_log << static_cast<LOGGING_LEVEL_T>(level) << name << v.x << ", " << v.y << ", " << v.z << "\n";
}

}  // namespace

// The outputs are not limited to the target scene: a point outside it gives negative positions or
// ones beyond its size, which the caller has to expect.
void SCENE_PAIR_GEOMETRY::ConvertPosition(int range, int azimuth, int direction, int& range_out, int& azimuth_out) {
  if (direction != 0 && direction != 1) {
    global_log << ALARM << "unrecognised conversion direction\n";
    throw ERROR_ARGUMENT();
  }
  const PAIR_TIMING& src = direction == 0 ? reference : other;
  const PAIR_TIMING& dst = direction == 0 ? other : reference;
  const double t_az = azimuth / src.prf + src.first_az_time;
  const double t_rg = range / src.range_sampling_frequency + src.first_rg_time;
  VECTOR_3D<double> P, V, G;
  // Scene times need the orbit's reference_offset added before the orbit is evaluated.
  src.orbit->orbit->GetPosition(t_az + src.orbit->reference_offset, P);
  src.orbit->orbit->GetVelocity(t_az + src.orbit->reference_offset, V);
  double angle, lat, lon, inc;
  // The radii are passed as b, then a, the reverse of their order in the struct.
  geolocation_fast(work, P, V, G, angle, lat, look_direction, height, b, a, t_rg, 0.0, lon, inc);
  double R = 0;
  const double t_out = dst.orbit->CalcSlaveTime(G, R, dst.first_az_time);
  // R is the one-way distance, whereas first_rg_time counts two-way time, hence the factor 2.
  const double rg_time_out = 2 * R / kC;
  azimuth_out = static_cast<int>(std::rint((t_out - dst.first_az_time) * dst.prf));
  range_out = static_cast<int>(std::rint((rg_time_out - dst.first_rg_time) * dst.range_sampling_frequency));
  global_log << DEBUG << "rg_in : " << range << "\n";
  global_log << DEBUG << "az_in : " << azimuth << "\n";
  global_log << TRACE << "rg_time_in : " << t_rg << "\n";
  global_log << TRACE << "az_time_in : " << t_az << "\n";
  LogVector(TRACE, "sat_pos_in : ", P);
  LogVector(TRACE, "sat_vel_in : ", V);
  LogVector(TRACE, "gnd_pos : ", G);
  global_log << TRACE << "slant_range_out : " << R << "\n";
  global_log << TRACE << "az_time_out : " << t_out << "\n";
  global_log << TRACE << "rg_time_out : " << rg_time_out << "\n";
  global_log << DEBUG << "rg_out : " << range_out << "\n";
  global_log << DEBUG << "az_out : " << azimuth_out << "\n";
}

// Positions are fractional, so grid points between pixels can be located. The satellite position
// is returned as well, because the calibration profiles derive distance and look angle from it.
void SCENE_PAIR_GEOMETRY::Geolocate(int scene, double range, double azimuth, double& lon, double& lat,
                                    double& incidence, double ground[3], double satellite[3]) {
  if (scene != 1 && scene != 2) {
    global_log << ALARM << "unrecognised scene type\n";
    throw ERROR_ARGUMENT();
  }
  const PAIR_TIMING& s = scene == 1 ? reference : other;
  const double t_az = azimuth / s.prf + s.first_az_time;
  const double t_rg = range / s.range_sampling_frequency + s.first_rg_time;
  VECTOR_3D<double> S, V, G;
  s.orbit->orbit->GetPosition(t_az + s.orbit->reference_offset, S);
  s.orbit->orbit->GetVelocity(t_az + s.orbit->reference_offset, V);
  double angle;
  geolocation_fast(work, S, V, G, angle, lat, look_direction, height, b, a, t_rg, 0.0, lon, incidence);
  ground[0] = G.x, ground[1] = G.y, ground[2] = G.z;
  satellite[0] = S.x, satellite[1] = S.y, satellite[2] = S.z;
  global_log << DEBUG << "rg : " << range << "\n";
  global_log << DEBUG << "az : " << azimuth << "\n";
  global_log << TRACE << "rg_time : " << t_rg << "\n";
  global_log << TRACE << "az_time : " << t_az << "\n";
  LogVector(TRACE, "sat_pos : ", S);
  LogVector(TRACE, "sat_vel : ", V);
  LogVector(TRACE, "gnd_pos : ", G);
  global_log << TRACE << "gnd_lon : " << lon << "\n";
  global_log << TRACE << "gnd_lat : " << lat << "\n";
  global_log << TRACE << "incidence_angle : " << incidence << "\n";
}

double ReadPrf(PARAMETER_POOL& pool) {
  const int type = pool.GetType("prf");
  global_log << DEBUG << "prf type in pool : " << pool_types::TypeName(type) << "\n";
  // The read call has to match the stored type, so the type is asked for first: 7 is read as
  // single precision and widened, 8 as double.
  if (type == 7) {
    float v;
    pool.Read_FLT_6("prf", v);
    return v;
  }
  if (type == 8) {
    double v;
    pool.Read_FLT_15("prf", v);
    return v;
  }
  global_log << ALARM << "prf type not recognised\n";
  return -1.0;
}
