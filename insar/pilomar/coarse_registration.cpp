/*
 * Derives the shift between two scenes from their orbits. CoarseRegistration chooses a range and
 * an azimuth time on the master, geolocates that point, finds the slave's times for the same earth
 * point and converts both pairs of times to pixel coordinates. Each geolocation needs the sign of
 * the look direction, so SettleLookDirection comes first. The last range and azimuth times of both
 * scenes must be set by the caller before that.
 */
#include "insar/pilomar/coarse_registration.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/common/look_direction.h"

namespace {

const double kC = 299792458.0;
const double kPi = 3.141592653589793;

typedef GENERAL_ORBIT<double, VECTOR_3D<double> > ORBIT;

// Callers pass times on the scene's own scale; the orbit's reference_offset is added here and must
// not be added outside as well.
void State(const ORBIT& orbit, double t, VECTOR_3D<double>& p, VECTOR_3D<double>& v) {
  orbit.orbit->GetPosition(t + orbit.reference_offset, p);
  orbit.orbit->GetVelocity(t + orbit.reference_offset, v);
}

struct LOCATED {
  VECTOR_3D<double> x;
  double latitude = 0, longitude = 0;
};

// tau is the two-way range time and look the side as -1 or +1. The argument list mixes results
// with inputs; angle and incidence only receive values that are dropped.
LOCATED Locate(GEOLOCATION_STATE& work, const SCENE_PAIR& pair, double height, const VECTOR_3D<double>& p,
               const VECTOR_3D<double>& v, double tau, double look) {
  LOCATED l;
  double angle, incidence;
  geolocation_fast(work, p, v, l.x, angle, l.latitude, look, height, pair.Rpole(), pair.Requator(), tau, 0.0,
                   l.longitude, incidence);
  return l;
}

double SlaveTime(const SCENE_PAIR& pair, const VECTOR_3D<double>& x, double t0) {
  double range = 0;
  return pair.scene[1].orbit.CalcSlaveTime(x, range, t0);
}

double Distance(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int Rint(double x) { return static_cast<int>(std::rint(x)); }

}  // namespace

// If the scenes agree, the master's direction is returned at once. Otherwise the middle pixel of
// the master is geolocated once for each side, and the side whose point lies nearer to the
// master's given centre wins.
double SettleLookDirection(SCENE_PAIR& pair, double height, PARAMETER_POOL& master, PARAMETER_POOL& slave,
                           GEOLOCATION_STATE& work) {
  const PAIR_SCENE& m = pair.scene[0];
  if (SameLookDirections(master, slave, pair)) return m.look_direction;
  // Goes to radians in single precision and back to degrees, (x + x) * pi / 360 being x * pi /
  // 180, so the result can differ from x in the last digits of a float.
  auto degrees = [](float x) {
    const float r = static_cast<float>(static_cast<double>(x + x) * kPi / 360);
    return r * 180 / kPi;
  };
  const double lat0 = degrees(m.center_latitude), lon0 = degrees(m.center_longitude);
  // Moves the middle to a whole sample: 1001 samples have theirs at 500, 1000 samples at 499.5, a
  // half that rint takes to the even 500.
  const double p = std::rint(((m.last_rg_time + m.first_rg_time) * 0.5 - m.first_rg_time) * m.range_sampling_frequency);
  const double tau = p / m.range_sampling_frequency + m.first_rg_time;
  const double q = std::rint(((m.first_az_time + m.last_az_time) * 0.5 - m.first_az_time) * m.prf);
  VECTOR_3D<double> P, V;
  State(m.orbit, q / m.prf + m.first_az_time, P, V);
  double distance[2];
  for (int c = 0; c < 2; ++c) {
    // Index 0 holds the trial with -1 and index 1 the one with +1; the return below relies on this
    // order.
    const LOCATED l = Locate(work, pair, height, P, V, tau, c == 0 ? -1.0 : +1.0);
    const double dlat = l.latitude - lat0;
    double dlon = l.longitude - lon0;
    // Keeps a centre near the date line comparable: 179.9 against -179.9 gives 359.8, which
    // becomes -0.2.
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    distance[c] = std::sqrt(dlat * dlat + dlon * dlon);
  }
  // A tie gives -1.
  return distance[0] > distance[1] ? +1.0 : -1.0;
}

// Only the centre geolocation is covered by tolerate_missed_centre; an error at the early or late
// point below is thrown in either case.
REGISTRATION CoarseRegistration(SCENE_PAIR& pair, double height, double look, PARAMETER_POOL& insar,
                                GEOLOCATION_STATE& work, BISTATIC_B& bistatic,
                                const std::function<void()>& before_centre, bool tolerate_missed_centre) {
  const PAIR_SCENE& m = pair.scene[0];
  const PAIR_SCENE& s = pair.scene[1];
  double ref;
  // The beam counts as shifted when the later scene starts more than a third of the earlier
  // scene's range width after it. With a master from 0 to 90 and a slave starting at 40, 65 - 45 =
  // 20 exceeds 45 / 3 = 15 and ref becomes 65; with a start at 20, 55 - 45 = 10 does not, and ref
  // stays at the master's middle, 45.
  if (s.first_rg_time > m.first_rg_time) {
    const double mid = (m.first_rg_time + m.last_rg_time) * 0.5;
    if ((s.first_rg_time + m.last_rg_time) * 0.5 - mid > (mid - m.first_rg_time) / 3) {
      global_log.Message(INFO, "Shifted beam Mode (Slave is shifted towards far range)");
      ref = (m.last_rg_time + s.first_rg_time) * 0.5;
    } else {
      ref = mid;
    }
  } else {
    // Here the slave starts first or at the same time, and the test is measured on the slave's
    // width. Equal starts make the left side 0 and so take the master's middle.
    const double mid = (s.first_rg_time + s.last_rg_time) * 0.5;
    if ((s.last_rg_time + m.first_rg_time) * 0.5 - mid > (mid - s.first_rg_time) / 3) {
      global_log.Message(INFO, "Shifted beam Mode (Master is shifted towards far range)");
      ref = (s.last_rg_time + m.first_rg_time) * 0.5;
    } else {
      // mid is the slave's middle in this branch, so the master's own has to be formed anew.
      ref = (m.last_rg_time + m.first_rg_time) * 0.5;
    }
  }
  // Rounded to a whole range sample of the master; the early, late and centre points all use this
  // range time.
  double tau_m = std::rint((ref - m.first_rg_time) * m.range_sampling_frequency) / m.range_sampling_frequency +
                 m.first_rg_time;

  VECTOR_3D<double> Pe, Ve, Pl, Vl;
  State(m.orbit, m.first_az_time, Pe, Ve);
  State(m.orbit, m.last_az_time, Pl, Vl);
  const LOCATED early = Locate(work, pair, height, Pe, Ve, tau_m, look);
  global_log.Message(INFO, "master early_az, mid_rge x=%f y=%f z=%f [m]", early.x.x, early.x.y, early.x.z);
  const LOCATED late = Locate(work, pair, height, Pl, Vl, tau_m, look);
  global_log.Message(INFO, "master late_az, mid_rge x=%f y=%f z=%f [m]", late.x.x, late.x.y, late.x.z);

  const double t1 = SlaveTime(pair, early.x, s.first_az_time);
  global_log.Message(INFO, "corresponding slave orbit time t_az=%f [s]", t1);
  // The common azimuth span runs on the slave's time axis from the later start to the earlier end.
  // For a slave from 100 to 110 s, t1 = 98 and t2 = 108, it is 100 to 108; half of it is 4 s, and
  // the lead of 2 s puts the centre 6 s after the master's first line.
  const bool has_lead = s.first_az_time > t1;
  const double start = has_lead ? s.first_az_time : t1;
  const double t2 = SlaveTime(pair, late.x, s.first_az_time);
  global_log.Message(INFO, "corresponding slave orbit time t_az=%f [s]", t2);
  const double end = s.last_az_time - t2 > 0 ? t2 : s.last_az_time;
  double offset = (end - start) * 0.5;
  if (has_lead) offset += s.first_az_time - t1;
  // The offset found on the slave's axis is counted from the master's first line and rounded to a
  // whole master line.
  const double tm = std::rint(offset * m.prf) / m.prf + m.first_az_time;

  VECTOR_3D<double> Pm, Vm, Ps, Vs;
  State(m.orbit, tm, Pm, Vm);
  before_centre();
  REGISTRATION r;
  LOCATED centre;
  try {
    centre = Locate(work, pair, height, Pm, Vm, tau_m, look);
  } catch (const ERROR_DATA& e) {
    if (!tolerate_missed_centre) throw;
    global_log.Message(WARNING, "%s", e.GetText());
    // No points or shifts have been computed at this stage, so a caller must test centre_missed
    // before using them.
    r.centre_missed = true;
    return r;
  }
  global_log.Message(INFO, "master scene center x=%f y=%f z=%f [m]", centre.x.x, centre.x.y, centre.x.z);
  global_log.Message(INFO, "master scene center lat=%f lon=%f h=%f", centre.latitude, centre.longitude, height);
  const double ts = SlaveTime(pair, centre.x, s.first_az_time);
  global_log.Message(INFO, "corresponding slave orbit time t_az=%f [s]", ts);
  State(s.orbit, ts, Ps, Vs);
  global_log.Message(INFO, "corresponding slave orbit pos x=%f y=%f z=%f [m]", Ps.x, Ps.y, Ps.z);

  STRING mode_text;
  insar.Read_STR("observation_mode", mode_text);
  // A std::string must not be built from a null pointer; a null text becomes an empty mode and
  // ends in the ALARM branch.
  const std::string mode = mode_text.data ? mode_text.data : "";
  double tau_s, ta;
  if (mode == "dual_pass") {
    // The slave sends and receives itself, so the path is twice its distance: 600 km give about
    // 4.0 ms.
    tau_s = 2 * Distance(Ps, centre.x) / kC;
    global_log.Message(INFO, "observation mode = dual_pass (monostatic)");
    ta = ts;
  } else if (mode == "single_pass") {
    double K, tr, tau0;
    // The order is fixed: w needs the tau0 and K found here, and SolveTravelTime needs tr and w to
    // deliver tau_s. K2 and t_bi are not used afterwards.
    bistatic.StartValues(K, tr, tau0, centre.x, s.orbit, tm, 0.0);
    const double w = s.az_bandwidth * 0.25 * kC * kC * tau0 / (s.radar_frequency * K);
    double K2, t_bi;
    bistatic.SolveTravelTime(K2, t_bi, tau_s, centre.x, s.orbit, tr, w, 0.0, m.orbit);
    global_log.Message(INFO, "observation mode = single_pass (bistatic)");
    // Here the slave's line is taken at the master's time tm, not at the orbit time ts as in
    // dual_pass.
    ta = tm;
  } else {
    global_log.Message(ALARM, "no valid observation mode");
    throw ERROR_INVALID_VALUE();
  }
  // Replaces the rounded reference time by the one that follows from the geolocated centre, so
  // that both range times in the shift belong to the same earth point.
  tau_m = 2 * Distance(Pm, centre.x) / kC;
  global_log.Message(INFO, "master middle point times {rg,az}: %e %e", tau_m, tm);
  global_log.Message(INFO, "slave middle point times {rg,az}: %e %e", tau_s, ta);

  // Each time is first turned into a pixel coordinate of its own scene, since start times and
  // rates may differ: slave sample 1520.4 against master sample 1500.1 is a shift of 20.3.
  r.rg_shift = static_cast<float>((tau_s - s.first_rg_time) * s.range_sampling_frequency -
                                  (tau_m - m.first_rg_time) * m.range_sampling_frequency);
  r.az_shift = static_cast<float>((ta - s.first_az_time) * s.prf - (tm - m.first_az_time) * m.prf);
  global_log.Message(INFO, "rg shift (slave - master): %d (%f) [samples]", Rint(r.rg_shift),
                     static_cast<double>(r.rg_shift));
  global_log.Message(INFO, "az shift (slave - master): %d (%f) [lines]", Rint(r.az_shift),
                     static_cast<double>(r.az_shift));
  // The points are rounded separately, so their difference can be one pixel off the rounded shift:
  // 10.4 and 20.6 become 10 and 21, which are 11 apart, while the shift of 10.2 rounds to 10.
  r.master = POINT<int>(Rint((tau_m - m.first_rg_time) * m.range_sampling_frequency),
                        Rint((tm - m.first_az_time) * m.prf));
  r.slave = POINT<int>(Rint((tau_s - s.first_rg_time) * s.range_sampling_frequency),
                       Rint((ta - s.first_az_time) * s.prf));
  global_log.Message(INFO, "master image point {rg,az}: %d %d", r.master.x, r.master.y);
  global_log.Message(INFO, "slave image point {rg,az}: %d %d", r.slave.x, r.slave.y);
  return r;
}

// Coordinates count from 0, so a coordinate equal to n_samples or n_lines is already outside.
bool PointsInside(const SCENE_PAIR& pair, const REGISTRATION& r) {
  const PAIR_SCENE& m = pair.scene[0];
  const PAIR_SCENE& s = pair.scene[1];
  return r.master.x >= 0 && r.master.y >= 0 && r.slave.x >= 0 && r.slave.y >= 0 && r.master.x < m.n_samples &&
         r.master.y < m.n_lines && r.slave.x < s.n_samples && r.slave.y < s.n_lines;
}
