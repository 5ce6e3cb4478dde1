/*
 * Moves the values of a scene pair between parameter pools and a SCENE_PAIR. Both
 * ReadSceneParameters variants run through ReadBothScenes, which handles the master before the
 * slave, loads the ellipsoid from the master and checks the sampling rates after a variant's own
 * keys are read. SameLookDirections compares the directions read that way and fetches the scene
 * centres only if they differ. WriteBaselineResults puts the computed results into the
 * interferometric pool as changes that take effect when PAIR_OUTPUT_POOLS or the caller commits.
 */
#include "insar/common/scene_pair.h"

#include <cmath>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/common/look_direction.h"

namespace {

// A name without data becomes an empty string, so callers can pass the result to the log directly.
std::string BaseName(PARAMETER_POOL& pool) {
  const STRING name = pool.GetFileName(true);
  return name.data ? name.data : "";
}

// Copies a result vector into the array type the pools take; a failed resize throws before any
// element is written.
ARRAY<double> Array(const std::vector<double>& v) {
  ARRAY<double> a;
  if (a.Resize(RANGE<int>(0, static_cast<int>(v.size()))) != 0) throw ERROR_NO_MEMORY();
  for (size_t k = 0; k < v.size(); ++k) a.data[k] = v[k];
  return a;
}

// Keeps the pool's own element numbers, because Requator and Rpole read places 7 and 8. For a pool
// vector numbered 1 to 8 the result has 9 places: place 0 stays 0, and e.data[7] goes to place 8.
void ReadEllipsoid(PARAMETER_POOL& pool, SCENE_PAIR& pair) {
  ARRAY<double> e;
  pool.Read_FLT_15_V("ellipsoid_parameters", e);
  // This check also guarantees that the vector sized below has at least 9 places.
  if (e.GetFirst() > 7 || e.GetLast() < 8) {
    global_log.Message(ALARM, "Error: ellipsoid_parameters of pool %s hold no elements 7 and 8 (radii)",
                       BaseName(pool).c_str());
    throw ERROR_DATA();
  }
  pair.ellipsoid.assign(static_cast<size_t>(e.GetLast() + 1), 0.0);
  // e.data counts from the first element, hence the offset; elements with negative numbers have no
  // place in the vector and are skipped.
  for (int k = e.GetFirst(); k <= e.GetLast(); ++k)
    if (k >= 0) pair.ellipsoid[static_cast<size_t>(k)] = e.data[k - e.GetFirst()];
}

// Blanks go first because ConvertLookDirection compares exactly: "right " would otherwise be
// refused. A text without data becomes empty and is refused there.
int ReadLookDirection(PARAMETER_POOL& pool) {
  STRING look;
  pool.Read_STR("antenna_look_direction", look);
  return ConvertLookDirection(WithoutBlanks(look.data).c_str());
}

}  // namespace

// Blanks inside the text go as well as those around it, so "le ft" becomes "left"; null gives an
// empty string.
std::string WithoutBlanks(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != ' ' && *c != '\t') out += *c;
  return out;
}

void CheckPositive(const std::string& pool_name, const char* key, double value) {
  // Written as a negation so that NaN is refused too; value <= 0 would let it pass.
  if (!(value > 0)) {
    global_log.Message(ALARM, "Error: %s of pool %s is %g, it must be above 0", key, pool_name.c_str(), value);
    throw ERROR_PARAMETER();
  }
}

void CheckPositive(PARAMETER_POOL& pool, const char* key, double value) {
  // The pool's name is fetched only when the check fails; the other overload then logs and throws.
  if (!(value > 0)) CheckPositive(BaseName(pool), key, value);
}

// Both scene pools, master first: the pool's name at TRACE, the master's
// ellipsoid, the variant's keys, then the time axes refused when they do
// not exist.
template <class READ>
void ReadBothScenes(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair, READ read) {
  // The array order fixes the index used throughout: 0 is the master, 1 the slave.
  PARAMETER_POOL* pools[2] = {&master, &slave};
  for (int i = 0; i < 2; ++i) {
    PARAMETER_POOL& pool = *pools[i];
    PAIR_SCENE& s = pair.scene[i];
    global_log.Message(TRACE, "reading parameter pool : %s", BaseName(pool).c_str());
    // Only the master's ellipsoid is read, and it serves the whole pair.
    if (i == 0) ReadEllipsoid(pool, pair);
    // The reader must fill prf and range_sampling_frequency, since both are checked right after
    // it; left at their initial 0 they would end the run with ERROR_PARAMETER.
    read(pool, s, i);
    CheckPositive(pool, "prf", s.prf);
    CheckPositive(pool, "range_sampling_frequency", s.range_sampling_frequency);
  }
}

// Kept apart from the main read because SameLookDirections needs the centres only when the two
// directions disagree.
void ReadSceneCenters(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair) {
  global_log.Message(TRACE, "Start reading parameter pools for scene centers");
  PARAMETER_POOL* pools[2] = {&master, &slave};
  for (int i = 0; i < 2; ++i) {
    global_log.Message(TRACE, "reading parameter pool : %s", BaseName(*pools[i]).c_str());
    pools[i]->Read_FLT_6("center_longitude", pair.scene[i].center_longitude);
    pools[i]->Read_FLT_6("center_latitude", pair.scene[i].center_latitude);
  }
}

// Rates and look directions come from each scene's own pool, while the start times of both scenes
// come from the interferometric pool. That pool is read last, so a refused scene value ends the
// call before it is touched.
void ReadSceneParameters(PARAMETER_POOL& master, PARAMETER_POOL& slave, PARAMETER_POOL& insar, SCENE_PAIR& pair) {
  ReadBothScenes(master, slave, pair, [&](PARAMETER_POOL& pool, PAIR_SCENE& s, int i) {
    pool.Read_FLT_15("prf", s.prf);
    pool.Read_FLT_15("az_bandwidth", s.az_bandwidth);
    pool.Read_FLT_15("range_sampling_frequency", s.range_sampling_frequency);
    pool.Read_FLT_15("radar_frequency", s.radar_frequency);
    s.look_direction = ReadLookDirection(pool);
    // The interpolation method is taken from the master and applies to the pair; the slave's key
    // is not read.
    if (i == 0) {
      STRING interpolation;
      pool.Read_STR("orbit_interpolation", interpolation);
      pair.orbit_interpolation = interpolation.data ? interpolation.data : "";
    }
  });
  global_log.Message(TRACE, "reading parameter pool : %s", BaseName(insar).c_str());
  // These sizes go to the pair itself; the sizes in each PAIR_SCENE are left alone by this
  // variant.
  insar.Read_INT_32("n_samples", pair.n_samples);
  insar.Read_INT_32("n_lines", pair.n_lines);
  insar.Read_FLT_15("master_first_az_time", pair.scene[0].first_az_time);
  insar.Read_FLT_15("slave_first_az_time", pair.scene[1].first_az_time);
  insar.Read_FLT_15("master_first_rg_time", pair.scene[0].first_rg_time);
  insar.Read_FLT_15("slave_first_rg_time", pair.scene[1].first_rg_time);
  STRING mode;
  insar.Read_STR("observation_mode", mode);
  // A mode without data is passed on as an empty text, not as a null pointer.
  pair.observation_mode = convert_observation_mode(mode.data ? mode.data : "");
  global_log.Message(INFO, "observation mode: %s", pair.observation_mode.name);
  global_log.Message(TRACE, "Finished reading parameter pools");
}

// Sizes and start times come from each scene's own pool here. The pair's own n_samples and
// n_lines, its observation mode and its orbit interpolation stay as they were, but the ellipsoid
// is still loaded through ReadBothScenes.
void ReadSceneParameters(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair,
                         SCENE_READER_VARIANT variant) {
  global_log.Message(TRACE, "Start reading parameter pools");
  ReadBothScenes(master, slave, pair, [&](PARAMETER_POOL& pool, PAIR_SCENE& s, int) {
    pool.Read_INT_32("n_samples", s.n_samples);
    pool.Read_INT_32("n_lines", s.n_lines);
    pool.Read_FLT_15("first_az_time", s.first_az_time);
    // With PILOMAR_READER first_raw_az_time keeps its earlier value, 0 in a fresh record.
    if (variant == MISTOVAL_READER) pool.Read_FLT_15("first_raw_az_time", s.first_raw_az_time);
    pool.Read_FLT_15("first_rg_time", s.first_rg_time);
    pool.Read_FLT_15("prf", s.prf);
    pool.Read_FLT_15("az_bandwidth", s.az_bandwidth);
    pool.Read_FLT_15("radar_frequency", s.radar_frequency);
    pool.Read_FLT_15("range_sampling_frequency", s.range_sampling_frequency);
    s.look_direction = ReadLookDirection(pool);
  });
  global_log.Message(TRACE, "Finished reading parameter pools");
}

// Expects pair.results to be complete. The pool is changed key by key, so an exception part way
// leaves the earlier keys changed in the pending pool; the caller must not commit it then.
void WriteBaselineResults(PARAMETER_POOL_READ_WRITE_CHANGE& insar, const SCENE_PAIR& pair) {
  const BASELINE_RESULTS& r = pair.results;
  insar.Change_FLT_6("early_az_near_rg_longitude", r.early_near_lon);
  insar.Change_FLT_6("early_az_near_rg_latitude", r.early_near_lat);
  insar.Change_FLT_6("early_az_far_rg_longitude", r.early_far_lon);
  insar.Change_FLT_6("early_az_far_rg_latitude", r.early_far_lat);
  insar.Change_FLT_6("late_az_near_rg_longitude", r.late_near_lon);
  insar.Change_FLT_6("late_az_near_rg_latitude", r.late_near_lat);
  insar.Change_FLT_6("late_az_far_rg_longitude", r.late_far_lon);
  insar.Change_FLT_6("late_az_far_rg_latitude", r.late_far_lat);
  insar.Change_FLT_15("fringe_frequency_range", r.fringe_frequency_range,
                      COMMENT_LIST("Average range fringe frequency in [cycl/spl]"));
  insar.Change_FLT_6("center_longitude", r.center_longitude);
  insar.Change_FLT_6("center_latitude", r.center_latitude);
  insar.Change_FLT_15("fringe_frequency_azimuth", r.fringe_frequency_azimuth,
                      COMMENT_LIST("Average azimuth fringe frequency in [cycl/spl]"));
  insar.Change_FLT_15("height_conversion_factor", r.height_conversion_factor,
                      COMMENT_LIST("Conversion factor in [m/cycl]"));
  insar.Change_FLT_15("eff_baseline", r.eff_baseline, COMMENT_LIST("Effective baseline in [m]"));
  insar.Change_FLT_15("barnico_deltaR", r.delta_r, COMMENT_LIST("Delta R [m]"));
  // Index 0 is the early azimuth line and 1 the late one, the same order as in LINE_VECTORS.
  insar.Change_FLT_15_V("flat_phase_poly_early_az", Array(r.flat_phase_poly[0]));
  insar.Change_FLT_15_V("flat_phase_poly_late_az", Array(r.flat_phase_poly[1]));
  insar.Change_FLT_6("incidence_angle_near_range", r.incidence_near);
  insar.Change_FLT_6("incidence_angle_mid_range", r.incidence_mid);
  insar.Change_FLT_6("incidence_angle_far_range", r.incidence_far);
  insar.Change_FLT_6("ssc_pixel_spacing_azimuth", r.pixel_spacing_azimuth);
  insar.Change_FLT_6("ssc_pixel_spacing_ground_range", r.pixel_spacing_ground_range);
  insar.Change_FLT_6("heading_angle", r.heading);
  insar.Change_STR("equator_crossing_direction", STRING(r.equator_crossing_direction.c_str()));
  // LookDirectionName accepts exactly -1.0 or +1.0, so a result still at its initial 0 throws
  // here.
  insar.Change_STR("sensor_look_direction", STRING(LookDirectionName(r.sensor_look_direction)));
  const char* conversion = "Conversion factor in [m/cycl]";
  // The octal escape is the degree sign as a single Latin-1 byte.
  const char* look = "Look angle [\260] (calibration purposes)";
  const char* range = "Range distance [m] (calibration purposes)";
  const char* incidence = "Incidence angle [\260] (calibration purposes)";
  // Ties the early and late key of a quantity to its two lines: key[k] receives values->line[k],
  // so the order of the two names matters.
  struct VECTOR_KEY {
    const char* key[2];
    const LINE_VECTORS* values;
    const char* comment;
  };
  const VECTOR_KEY vectors[] = {
      {{"early_az_phase_to_height_conv", "late_az_phase_to_height_conv"}, &r.height_conversion, conversion},
      {{"master_early_az_look_angle", "master_late_az_look_angle"}, &r.master_look, look},
      {{"slave_early_az_look_angle", "slave_late_az_look_angle"}, &r.slave_look, look},
      {{"master_early_az_range_distance", "master_late_az_range_distance"}, &r.master_range, range},
      {{"slave_early_az_range_distance", "slave_late_az_range_distance"}, &r.slave_range, range},
      {{"master_early_az_incidence_angle", "master_late_az_incidence_angle"}, &r.master_incidence, incidence},
      {{"slave_early_az_incidence_angle", "slave_late_az_incidence_angle"}, &r.slave_incidence, incidence}};
  // The seven entries yield fourteen vectors, each early key written just before its late partner.
  for (const VECTOR_KEY& v : vectors)
    for (int k = 0; k < 2; ++k) insar.Change_FLT_15_V(v.key[k], Array(v.values->line[k]), COMMENT_LIST(v.comment));
}

// Needs the look directions from ReadSceneParameters: before that both are 0 and would compare as
// equal. On false the centres are in the pair, ready for the caller to work out the direction.
bool SameLookDirections(PARAMETER_POOL& master, PARAMETER_POOL& slave, SCENE_PAIR& pair) {
  if (pair.scene[0].look_direction == pair.scene[1].look_direction) {
    global_log.Message(INFO, "take look direction from input scenes");
    return true;
  }
  global_log.Message(WARNING, "input scenes have different look directions");
  LogLookDirection(WARNING, "master: ", pair.scene[0].look_direction);
  LogLookDirection(WARNING, "slave:  ", pair.scene[1].look_direction);
  global_log.Message(WARNING, "try to detect look direction by myself..");
  ReadSceneCenters(master, slave, pair);
  return false;
}

// The temporary pool in the inner block opens the path first and is gone before the pool for
// change is made, so a missing file ends the constructor before anything could create it.
PAIR_OUTPUT_POOLS::PAIR_OUTPUT_POOLS(const std::string& insar_path, const std::string& log_path) {
  { PARAMETER_POOL exists(insar_path.c_str()); }
  insar_.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(insar_path.c_str()));
  // The paths are compared as text: a.par and ./a.par count as two pools, while equal texts leave
  // own_log_ empty and Log() returns the interferometric pool.
  if (log_path != insar_path) own_log_.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(log_path.c_str()));
}

// Without a separate log pool there is one commit and log_first has no effect. With two, an
// exception from the first commit leaves the second pool uncommitted.
void PAIR_OUTPUT_POOLS::Commit(bool log_first) {
  if (log_first && own_log_) own_log_->Commit();
  insar_->Commit();
  if (!log_first && own_log_) own_log_->Commit();
}

void LogPairPools(const std::string& master, const std::string& slave, const std::string& insar,
                  const std::string& log) {
  global_log.Message(INFO, "master pool: ............ %s", master.c_str());
  global_log.Message(INFO, "slave pool: ............. %s", slave.c_str());
  global_log.Message(INFO, "insar pool: ............. %s", insar.c_str());
  global_log.Message(INFO, "log pool: ............... %s", log.c_str());
}
