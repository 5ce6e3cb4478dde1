// read_parameter_pools: the scene parameters of master and slave.
#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/volfrin/volfrin_steps.h"

namespace {

// The slave label carries a trailing blank so that both are six characters wide and the log
// columns below line up.
const char* const kSceneLabel[2] = {"master", "slave "};

const char* Text(const STRING& text) {
  (void)text[0];
  return text.data;
}

// Fills one index of the per-scene arrays. Only permanent scatterer mode takes the first times
// from the scene's own pool; otherwise they stay untouched here and read_parameter_pools reads
// them from the InSAR pool after both calls.
void ReadScene(SIMULATION_STATE& s, PARAMETER_POOL& pool, int scene) {
  if (s.ps_mode == 1) {
    pool.Read_FLT_15("oversampling", s.oversampling[scene]);
    pool.Read_FLT_15("first_az_time", s.first_az_time[scene]);
    pool.Read_FLT_15("first_rg_time", s.first_rg_time[scene]);
  } else {
    // A neutral factor, so that the later comparison and scaling run unchanged in both modes.
    s.oversampling[scene] = 1.0;
  }
  pool.Read_FLT_15("prf", s.prf[scene]);
  pool.Read_FLT_15("az_bandwidth", s.az_bandwidth[scene]);
  pool.Read_FLT_15("range_sampling_frequency", s.range_sampling_frequency[scene]);
  pool.Read_FLT_15("radar_frequency", s.radar_frequency[scene]);
}

// The element of index k in the vector's own numbering.
bool Element(const VECTOR<double>& v, int k, double& value) {
  // The bounds are the vector's own, not 0 to size - 1: with a first index of 1 and eight
  // elements, k = 8 reads data[7]; with a first index of 0 the same k is refused. On refusal value
  // keeps what it held.
  if (v.data == nullptr || k < v.GetFirst() || k > v.GetLast()) return false;
  value = v.data[k - v.GetFirst()];
  return true;
}

// The finite test is needed beside the sign test, since infinity is greater than 0.
bool Positive(double value) { return std::isfinite(value) && value > 0; }

// The stop times divide by the rates, the wavelengths by the carrier.
void CheckRates(const SIMULATION_STATE& s) {
  // Works on the rates after scaling, so an oversampling factor of 0 is caught here too, as a rate
  // of 0. The master is tested first and the first bad scene ends the step.
  for (int scene = 0; scene < 2; ++scene) {
    if (!Positive(s.prf[scene]) || !Positive(s.range_sampling_frequency[scene]) ||
        !Positive(s.radar_frequency[scene])) {
      global_log.Message(ALARM, "%s scene: prf %f, rsf %f and radar frequency %f must be positive numbers",
                         scene == 0 ? "master" : "slave", s.prf[scene], s.range_sampling_frequency[scene],
                         s.radar_frequency[scene]);
      throw ERROR_PARAMETER();
    }
  }
}

}  // namespace

// Needs ps_mode and the observation mode settled beforehand, since both choose what is read from
// which pool. The rates are scaled in place, so a second pass over the same values must start from
// a fresh read.
void read_parameter_pools(SIMULATION_STATE& s, VOLFRIN_POOLS& pools) {
  global_log.Message(TRACE, "start reading parameter pools");
  global_log.Message(INFO, " - Reading parameter pool: ....%s", Text(pools.master.GetFileName(true)));
  pools.master.Read_FLT_15_V("ellipsoid_parameters", s.ellipsoid_parameters);
  // Indices 7 and 8 count in the vector's own numbering; the axes are copied out so that later
  // steps need not look into the vector.
  if (!Element(s.ellipsoid_parameters, 7, s.semi_major_axis) ||
      !Element(s.ellipsoid_parameters, 8, s.semi_minor_axis)) {
    global_log.Message(ALARM, "ellipsoid_parameters of the master pool hold no elements 7 and 8 (indices %d to %d)",
                       s.ellipsoid_parameters.GetFirst(), s.ellipsoid_parameters.GetLast());
    throw ERROR_PARAMETER();
  }
  if (s.ps_mode == 1) {
    global_log.Message(INFO, "   * Permanent scatterer parameter mode");
    global_log.Message(INFO, " ");
    // In this mode the grid size comes from the master pool alone; the slave is simulated on the
    // same number of samples and lines.
    pools.master.Read_INT_32("n_samples", s.nr_samples_simulation);
    pools.master.Read_INT_32("n_lines", s.nr_lines_simulation);
  } else {
    global_log.Message(INFO, "   * Std. InSAR parameter mode");
    global_log.Message(INFO, " ");
  }
  ReadScene(s, pools.master, 0);
  global_log.Message(INFO, " - Reading parameter pool: ....%s", Text(pools.slave.GetFileName(true)));
  ReadScene(s, pools.slave, 1);
  if (s.ps_mode == 0) {
    pools.insar.Read_INT_32("n_samples", s.nr_samples_simulation);
    pools.insar.Read_INT_32("n_lines", s.nr_lines_simulation);
    pools.insar.Read_FLT_15("master_first_az_time", s.first_az_time[0]);
    pools.insar.Read_FLT_15("slave_first_az_time", s.first_az_time[1]);
    pools.insar.Read_FLT_15("master_first_rg_time", s.first_rg_time[0]);
    pools.insar.Read_FLT_15("slave_first_rg_time", s.first_rg_time[1]);
  }
  // The comparison is exact. Outside permanent scatterer mode both factors are 1.0, so only values
  // read from the scene pools can be refused here.
  if (std::isnan(s.oversampling[0]) || std::isnan(s.oversampling[1]) ||
      s.oversampling[0] != s.oversampling[1]) {
    global_log.Message(ALARM, "oversampling of master and slave are different: %f != %f", s.oversampling[0],
                       s.oversampling[1]);
    throw ERROR_PARAMETER();
  }
  // Tested before any extension is added, so the scene itself must hold a sample. One line is
  // enough: its stop time then equals its first time.
  if (s.nr_samples_simulation < 1 || s.nr_lines_simulation < 1) {
    global_log.Message(ALARM, "the scene must hold at least one sample and one line: %d x %d",
                       s.nr_samples_simulation, s.nr_lines_simulation);
    throw ERROR_PARAMETER();
  }

  global_log.Message(INFO, " - Adapt sampling frequ. for oversampling of: %f", s.oversampling[0]);
  for (int scene = 0; scene < 2; ++scene) {
    const char* label = kSceneLabel[scene];
    global_log.Message(INFO, "   * %s prf: ............. %f [Hz]", label, s.prf[scene]);
    global_log.Message(INFO, "   * %s az_bandwidth: .... %f [Hz] ", label, s.az_bandwidth[scene]);
    global_log.Message(INFO, "   * %s rsf: ............. %f [Hz]", label, s.range_sampling_frequency[scene]);
    // The pool's values are logged above before they are overwritten. A prf of 2000 Hz with a
    // factor of 2 becomes 4000 Hz, which halves the line spacing from 0.5 ms to 0.25 ms. The
    // azimuth bandwidth is not scaled.
    s.prf[scene] *= s.oversampling[scene];
    s.range_sampling_frequency[scene] *= s.oversampling[scene];
    global_log.Message(INFO, "   * adapted %s prf: ..... %f [Hz]", label, s.prf[scene]);
    global_log.Message(INFO, "   * adapted %s rsf: ..... %f [Hz]", label, s.range_sampling_frequency[scene]);
  }
  CheckRates(s);

  // Code 1 is single pass. In the other mode the polynomial keeps the defaults of the state: no
  // coefficients read and references of 0.
  if (s.observation.code == 1) {
    global_log.Message(INFO, " Quillon BISTATIC mode: Reading azimuth-shift correction polynomial ");
    pools.slave.Read_FLT_15_V("focussed_slow_time_corr_poly_coefficients", s.azimuth_shift_poly.coefficients);
    pools.slave.Read_FLT_15("focussed_slow_time_corr_poly_fast_time_reference",
                            s.azimuth_shift_poly.fast_time_reference);
    pools.slave.Read_FLT_15("focussed_slow_time_corr_poly_relative_time_reference",
                            s.azimuth_shift_poly.relative_time_reference);
  } else {
    global_log.Message(INFO, " Quillon MONOSTATIC mode");
  }

  pools.slave.Read_STR("antenna_look_direction", s.antenna_look_direction);
  const char* look = Text(s.antenna_look_direction);
  // The match is exact and case-sensitive, so "Right" is refused. The slave pool's direction sets
  // the one sign held for the run.
  if (std::strcmp(look, "right") == 0) {
    s.look_sign = 1.0;
  } else if (std::strcmp(look, "left") == 0) {
    s.look_sign = -1.0;
  } else {
    global_log.Message(ALARM, "Error: Unknown antenna look direction %s", look);
    throw ERROR_PARAMETER();
  }
  global_log.Message(INFO, " ");
  global_log.Message(TRACE, "finished reading parameter pools");
}
