// read_configuration: the PCF, the pools and the subsampling of volfrin.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/volfrin/volfrin_steps.h"

namespace {

// A factor below 0 would reach the divisions of the output set-up.
int NotNegative(int factor, const char* key) {
  // Zero is let through: read_configuration treats it like 1, as no subsampling.
  if (factor < 0) {
    global_log.Message(ALARM, "subsampling factor %s must not be negative: %d", key, factor);
    throw ERROR_PARAMETER();
  }
  return factor;
}

// A factor from the PCF into the scratch text and back into the InSAR pool.
int FactorFromPcf(CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools, const char* name, const char* pool_key,
                  char* text) {
  // The text stays in the caller's buffer. The factor is checked before it goes to the pool, so a
  // negative one throws and leaves the pool entry as it was.
  controller.GetParameter(name, text);
  const int factor = NotNegative(LeadingInt(text), name);
  pools.insar.Change_INT_32(pool_key, factor);
  return factor;
}

int FactorFromPool(VOLFRIN_POOLS& pools, const char* key) {
  int factor = 0;
  pools.insar.Read_INT_32(key, factor);
  return NotNegative(factor, key);
}

// Text of the state for a "%s": an empty text ends the run as the bounds
// test of STRING does.
const char* Text(const STRING& text) {
  (void)text[0];
  return text.data;
}

// The first source that has a key wins: the PCF pair, the single PCF factor, the pool pair, then
// the single pool factor. One key of a pair is enough to choose that pair, and the other factor is
// then requested from the same source, not from a later one.
void ReadShiftSubsampling(SIMULATION_STATE& s, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools) {
  if (controller.HasParameter("SHIFT_MATRICES_SUBSAMPLING_RG") ||
      controller.HasParameter("SHIFT_MATRICES_SUBSAMPLING_AZ")) {
    global_log.Message(WARNING, " - Shift matrices subsampling (rg,az) forced by PCF -> Read from PCF and write to pool");
    // Both calls share one text buffer, so it ends up with the azimuth text; the range factor has
    // been converted by then.
    s.shift_sub_rg = FactorFromPcf(controller, pools, "SHIFT_MATRICES_SUBSAMPLING_RG",
                                   "shift_matrices_subsampling_rg", s.shift_sub_text);
    s.shift_sub_az = FactorFromPcf(controller, pools, "SHIFT_MATRICES_SUBSAMPLING_AZ",
                                   "shift_matrices_subsampling_az", s.shift_sub_text);
  } else if (controller.HasParameter("SHIFT_MATRICES_SUBSAMPLING")) {
    global_log.Message(WARNING, " - Shift matrices subsampling (rg=az) forced by PCF -> Read from PCF and write to pool");
    s.shift_sub_rg = FactorFromPcf(controller, pools, "SHIFT_MATRICES_SUBSAMPLING", "shift_matrices_subsampling",
                                   s.shift_sub_text);
    // One factor serves both axes, so it is read and checked once.
    s.shift_sub_az = s.shift_sub_rg;
  } else if (pools.insar.KeyExists("shift_matrices_subsampling_rg") ||
             pools.insar.KeyExists("shift_matrices_subsampling_az")) {
    global_log.Message(DEBUG, " - Shift matrices subsampling (rg,az) read from pool");
    s.shift_sub_rg = FactorFromPool(pools, "shift_matrices_subsampling_rg");
    s.shift_sub_az = FactorFromPool(pools, "shift_matrices_subsampling_az");
  } else {
    global_log.Message(DEBUG, " - Shift matrices subsampling (rg=az) read from pool");
    s.shift_sub_rg = FactorFromPool(pools, "shift_matrices_subsampling");
    s.shift_sub_az = s.shift_sub_rg;
  }
}

// Unlike the shift factors, the two axes are decided separately: x may come from the PCF while y
// comes from the pool.
void ReadEarthSubsampling(SIMULATION_STATE& s, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools) {
  if (controller.HasParameter("EARTH_MATRICES_SUBSAMPLING_X")) {
    global_log.Message(WARNING, " - Earth matrixes subsampling_x forced by PCF -> Read value from PCF, not from pool ");
    s.earth_sub_x = FactorFromPcf(controller, pools, "EARTH_MATRICES_SUBSAMPLING_X",
                                  "earth_matrices_subsampling_x", s.earth_sub_x_text);
  } else {
    s.earth_sub_x = FactorFromPool(pools, "earth_matrices_subsampling_x");
  }
  if (controller.HasParameter("EARTH_MATRICES_SUBSAMPLING_Y")) {
    global_log.Message(WARNING, " - Earth matrixes subsampling_y forced by PCF -> Read value from PCF, not from pool ");
    s.earth_sub_y = FactorFromPcf(controller, pools, "EARTH_MATRICES_SUBSAMPLING_Y",
                                  "earth_matrices_subsampling_y", s.earth_sub_y_text);
  } else {
    s.earth_sub_y = FactorFromPool(pools, "earth_matrices_subsampling_y");
  }
}

// From the normalised factors (0 = none). An axis left without extension
// while the area is extended could never pass the size checks of a
// requested shift or earth output (their last column or row would lie on
// the first sample past the area): it gets one sample or line.
void SetExtension(SIMULATION_STATE& s) {
  // Widened so that the sums below cannot overflow before the INT_MAX check: three factors of
  // 2147483647 add up to 6442450941.
  const long long rg = s.shift_sub_rg, az = s.shift_sub_az, x = s.earth_sub_x, y = s.earth_sub_y;
  const long long geco_rg = s.geco_sub_rg, geco_az = s.geco_sub_az;
  long long extension_x = 0, extension_y = 0;
  if (rg || az || x || y) {
    s.extended_area = true;
    // With a geco factor on either axis the factors are added up, otherwise the larger of shift
    // and earth is enough. Shift 4 and earth 10 give an extension of 10; with a geco factor of 8
    // they give 22.
    if (geco_rg || geco_az) {
      extension_x = rg + x + geco_rg;
      extension_y = az + y + geco_az;
    } else {
      extension_x = rg > x ? rg : x;
      extension_y = az > y ? az : y;
    }
  } else if (geco_rg || geco_az) {
    // Geco factors alone also extend the area, each axis by its own factor.
    s.extended_area = true;
    extension_x = geco_rg;
    extension_y = geco_az;
  } else {
    s.extended_area = false;
  }
  // An empty name means that the output is not requested. The first name stands for its group:
  // rg_coreg_file for both position images and x_earth_file for x, y and z.
  const bool checked_output = s.rg_coreg_file[0] || s.x_earth_file[0] || s.h_earth_file[0];
  if (s.extended_area && checked_output) {
    // Shift factors of 5 in range and 1 in azimuth arrive here as 5 and 0; the extension becomes 5
    // samples and 1 line.
    if (extension_x == 0) extension_x = 1;
    if (extension_y == 0) extension_y = 1;
  }
  // Checked while the values are still wide, because the casts below would change a larger number
  // without notice.
  if (extension_x > INT_MAX || extension_y > INT_MAX) {
    global_log.Message(ALARM, "subsampling factors give an extension of %lld samples and %lld lines: too large",
                       extension_x, extension_y);
    throw ERROR_PARAMETER();
  }
  s.extension_x = static_cast<int>(extension_x);
  s.extension_y = static_cast<int>(extension_y);
}

// Expects the final state: factors turned back from 0 to 1 and the extension set. Optional blocks
// appear only when the first character of their text is set.
void LogConfiguration(const SIMULATION_STATE& s) {
  global_log.Message(INFO, " ");
  global_log.Message(INFO, " - Program configuration:");
  global_log.Message(INFO, "   a. master pool: ........... %s", s.master_pool_file);
  global_log.Message(INFO, "   b. slave pool: ............ %s", s.slave_pool_file);
  global_log.Message(INFO, "   c. insar pool: ............ %s", s.insar_pool_file);
  global_log.Message(INFO, "   d. log pool: .............. %s", s.log_pool_file);
  global_log.Message(INFO, "   e. dem pool: .............. %s", s.dem_pool_file);
  global_log.Message(INFO, "   f. range time shift: ...... %s", s.range_time_shift_text);
  global_log.Message(INFO, "   g. observation mode: ...... %s", Text(s.observation_mode_text));
  global_log.Message(INFO, "   h. looks range: ........... %s", s.looks_rg_text);
  global_log.Message(INFO, "   i. looks azimuth: ......... %s", s.looks_az_text);
  if (s.rg_coreg_file[0]) {
    global_log.Message(INFO, "   j. coregistration requested");
    global_log.Message(INFO, "      - rg position img: ..... %s", s.rg_coreg_file);
    global_log.Message(INFO, "      - az position img: ..... %s", s.az_coreg_file);
    global_log.Message(INFO, "      - subsampling in x: .... %d", s.shift_sub_rg);
    global_log.Message(INFO, "      - subsampling in y: .... %d", s.shift_sub_az);
  }
  if (s.x_earth_file[0]) {
    global_log.Message(INFO, "   k. earth location {xyz} requested");
    global_log.Message(INFO, "      - x earth img: ......... %s", s.x_earth_file);
    global_log.Message(INFO, "      - y earth img: ......... %s", s.y_earth_file);
    global_log.Message(INFO, "      - z earth img: ......... %s", s.z_earth_file);
    global_log.Message(INFO, "      - subsampling in x: .... %d", s.earth_sub_x);
    global_log.Message(INFO, "      - subsampling in y: .... %d", s.earth_sub_y);
  }
  if (s.h_earth_file[0]) {
    global_log.Message(INFO, "   l. earth topography requested");
    global_log.Message(INFO, "      - h earth img: ......... %s", s.h_earth_file);
    global_log.Message(INFO, "      - subsampling in x: .... %d", s.earth_sub_x);
    global_log.Message(INFO, "      - subsampling in y: .... %d", s.earth_sub_y);
  }
  if (s.extended_area) {
    global_log.Message(INFO, "   m. extended simulation area");
    global_log.Message(INFO, "      - extension in x: ...... %d", s.extension_x);
    global_log.Message(INFO, "      - extension in y: ...... %d", s.extension_y);
  }
  if (s.simu_phase_file[0] && s.ifgrm_invalid_text[0])
    global_log.Message(INFO, "   * Invalid ifgrm value: .... %s ", s.ifgrm_invalid_text);
  if (s.dem_valid_text[0]) global_log.Message(INFO, "   * Valid dem value range: .. %s ", s.dem_valid_text);
  global_log.Message(INFO, " ");
}

}  // namespace

// Fills the state in steps that build on each other. The pools are opened before the observation
// mode and the factors are looked up in them, the requested outputs decide which factors are read,
// and the extension is worked out once all factors are known.
void read_configuration(SIMULATION_STATE& s, CONTROLLER_IFC& controller, VOLFRIN_POOLS& pools) {
  global_log.Message(TRACE, "reading configuration ..");
  if (controller.HasParameter("SIMU_PHASE")) {
    controller.GetParameter("SIMU_PHASE", s.simu_phase_file);
    if (controller.HasParameter("IFGRM_INVALID")) controller.GetParameter("IFGRM_INVALID", s.ifgrm_invalid_text);
  } else {
    // The empty name marks the phase output as not requested, which LogConfiguration tests through
    // its first character.
    s.simu_phase_file[0] = '\0';
  }
  controller.GetParameter("MASTER_POOL", s.master_pool_file);
  controller.GetParameter("SLAVE_POOL", s.slave_pool_file);
  controller.GetParameter("INSAR_POOL", s.insar_pool_file);
  controller.GetParameter("log_pp", s.log_pool_file);

  // When both names are equal, the log pool is the InSAR pool object itself, so entries for one
  // file go through one object. Otherwise separate_log owns the new pool and pools.log only points
  // to it, so separate_log must live as long as the pointer is used.
  if (std::strcmp(s.log_pool_file, s.insar_pool_file) != 0) {
    pools.separate_log.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(s.log_pool_file));
    pools.log = pools.separate_log.get();
  } else {
    // Only the address is taken here; the InSAR pool itself is opened a few lines below.
    pools.log = &pools.insar;
  }
  pools.master.Open(s.master_pool_file);
  pools.slave.Open(s.slave_pool_file);
  pools.insar.Open(s.insar_pool_file);

  controller.GetParameter("DEM_POOL", s.dem_pool_file);
  controller.GetParameter("DEM", s.dem_file);
  if (controller.HasParameter("DEM_VALID")) controller.GetParameter("DEM_VALID", s.dem_valid_text);
  controller.GetParameter("RANGE_TIME_SHIFT", s.range_time_shift_text);

  if (controller.HasParameter("OBSERVATION_MODE")) {
    global_log.Message(WARNING, " - Observation mode forced by PCF -> Read value from PCF, not from pool ");
    // GetParameter fills a character buffer while the state keeps this text as a STRING, hence the
    // detour.
    char mode[CONTROLLER_IFC::VALUE_SIZE];
    controller.GetParameter("OBSERVATION_MODE", mode);
    s.observation_mode_text = mode;
    // The forced mode is written to the pool too, so the pool agrees with the mode used in this
    // run.
    pools.insar.Change_STR("observation_mode", s.observation_mode_text);
  } else {
    pools.insar.Read_STR("observation_mode", s.observation_mode_text);
  }

  controller.GetParameter("LOOKS_RG", s.looks_rg_text);
  controller.GetParameter("LOOKS_AZ", s.looks_az_text);

  if (controller.HasParameter("PS_INSAR_MODE")) {
    s.ps_mode = 1;
    global_log.Message(INFO, " - Parameter mode: permanent scatterer");
  } else {
    s.ps_mode = 0;
    global_log.Message(INFO, " - Parameter mode: std. InSAR");
  }

  // Either key requests the pair: both names are then fetched, and they are expected together.
  const bool coreg = controller.HasParameter("RG_COREG") || controller.HasParameter("AZ_COREG");
  if (coreg) {
    controller.GetParameter("RG_COREG", s.rg_coreg_file);
    controller.GetParameter("AZ_COREG", s.az_coreg_file);
    // Set only when position outputs are requested; without them the state keeps the value it came
    // with.
    s.relative_shifts = controller.HasParameter("WRITE_SHIFTS") ? 1 : 0;
    global_log.Message(INFO, s.relative_shifts ? " - Mapping matrices represent relative shifts"
                                               : " - Mapping matrices represent absolute positions");
  }

  const bool geco_keys =
      pools.insar.KeyExists("geco_sub_factor_range") || pools.insar.KeyExists("geco_sub_factor_azimuth");
  // The shift factors are needed even without position outputs when geco keys exist, because
  // SetExtension adds them to the geco factors.
  if (coreg || geco_keys) ReadShiftSubsampling(s, controller, pools);

  if (controller.HasParameter("X_EARTH") || controller.HasParameter("Y_EARTH") ||
      controller.HasParameter("Z_EARTH")) {
    // As with the position images, one key of the three requests all of them.
    controller.GetParameter("X_EARTH", s.x_earth_file);
    controller.GetParameter("Y_EARTH", s.y_earth_file);
    controller.GetParameter("Z_EARTH", s.z_earth_file);
  }
  if (controller.HasParameter("H_EARTH")) controller.GetParameter("H_EARTH", s.h_earth_file);
  // The coordinate and height outputs share one pair of factors, so either of them causes it to be
  // read.
  if (s.x_earth_file[0] || s.h_earth_file[0]) ReadEarthSubsampling(s, controller, pools);

  if (geco_keys) {
    s.geco_sub_rg = FactorFromPool(pools, "geco_sub_factor_range");
    s.geco_sub_az = FactorFromPool(pools, "geco_sub_factor_azimuth");
  }

  // One list for both loops, so that each factor changed for SetExtension is also changed back.
  int* factors[6] = {&s.shift_sub_rg, &s.shift_sub_az, &s.earth_sub_x,
                     &s.earth_sub_y,  &s.geco_sub_rg,  &s.geco_sub_az};
  // A factor of 1 means no subsampling and must add nothing to the extension, so it counts as 0
  // while SetExtension runs. Left at 1, it would extend the area for outputs at full resolution.
  for (int* f : factors)
    if (*f == 1) *f = 0;
  // Has to stand between the two loops, since it takes 0 as "none".
  SetExtension(s);
  // Back to 1, because the factors serve as divisors later. A factor that was given as 0 also ends
  // up as 1 here, so none of the six leaves this function as zero.
  for (int* f : factors)
    if (*f == 0) *f = 1;

  // Logged last, so that the lines show the factors and the extension as the run will use them.
  LogConfiguration(s);
}
