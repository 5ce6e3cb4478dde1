// Scene and interferometric parameters, orbits and scene times.
#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"
#include "insar/geocode/geocoder.h"

// Fills the geocoder with scene and interferometric parameters, loads the orbits and works out
// when each scene ends. Values that later serve as divisors are checked as they are read; a bad
// one is logged and thrown as ERROR_PARAMETER, leaving the members read so far in place. Index 0
// is the master and 1 the slave, and passive mode opens no slave pool. CompleteSceneTimes needs
// the line counts, rates and first times read here, so it must run afterwards, and once only,
// since it adds the range shift to the stored times.
void GEOCODER::ReadParameterPools(const char* master_pool, const char* slave_pool, const char* insar_pool) {
  global_log.Message(TRACE, "start reading parameter pools");
  global_log.Message(INFO, "open insar pool: %s", insar_pool);
  PARAMETER_POOL insar(insar_pool);
  const int scenes = PassiveOnly ? 1 : 2;
  const char* paths[2] = {master_pool, slave_pool};
  for (int i = 0; i < scenes; ++i) {
    global_log.Message(INFO, "open scene pool: %s", paths[i]);
    PARAMETER_POOL scene(paths[i]);
    global_log.Message(INFO, "reading parameter pool: %s", paths[i]);
    // The ellipsoid and oversampling come from the master pool alone and serve both scenes.
    if (i == 0) {
      scene.Read_FLT_15_V("ellipsoid_parameters", ellipsoid_parameters);
      // Elements 7 and 8 by the vector's own indices.
      const int first = ellipsoid_parameters.range.first;
      // The vector need not start at 0: with first = 1 and size 8 it holds elements 1 to 8, and
      // element 7 sits at data[6]. Checking both ends keeps the two reads below inside the data.
      if (first > 7 || first + ellipsoid_parameters.range.size <= 8) {
        global_log.Message(ALARM, "ellipsoid_parameters of %s has no elements 7 and 8", paths[i]);
        throw ERROR_PARAMETER();
      }
      ellipsoid_a = ellipsoid_parameters.data[7 - first];
      ellipsoid_b = ellipsoid_parameters.data[8 - first];
      // The default for pools without the key; setting it first also clears a value from an
      // earlier read.
      oversampling = 1.0;
      if (scene.KeyExists("oversampling")) scene.Read_FLT_15("oversampling", oversampling);
    }
    scene.Read_FLT_15("prf", prf[i]);
    scene.Read_FLT_15("range_sampling_frequency", range_sampling_frequency[i]);
    scene.Read_FLT_15("radar_frequency", radar_frequency[i]);
    // The frequencies divide here and in the pixel coordinates.
    if (!(prf[i] > 0) || !(range_sampling_frequency[i] > 0) || !(radar_frequency[i] > 0)) {
      // The test is written as not greater than zero, so NaN is refused along with zero and
      // negative values.
      global_log.Message(ALARM, "prf, range_sampling_frequency and radar_frequency of %s must be positive",
                         paths[i]);
      throw ERROR_PARAMETER();
    }
    // Speed of light over carrier frequency, in metres: 1e10 Hz gives about 0.03 m.
    wavelength[i] = 299792458.0 / radar_frequency[i];
  }
  global_log.Message(TRACE, "reading parameter pool: %s", insar_pool);
  insar.Read_INT_32("n_samples", n_samples);
  insar.Read_INT_32("n_lines", n_lines);
  insar.Read_INT_32("n_samples_interferogram", n_samples_interferogram);
  insar.Read_INT_32("n_lines_interferogram", n_lines_interferogram);
  insar.Read_FLT_15("master_first_az_time", first_az_time[0]);
  // The slave times come from the interferometric pool and are read in passive mode too, so their
  // keys must be present there.
  insar.Read_FLT_15("slave_first_az_time", first_az_time[1]);
  insar.Read_FLT_15("master_first_rg_time", first_rg_time[0]);
  insar.Read_FLT_15("slave_first_rg_time", first_rg_time[1]);
  insar.Read_FLT_6("early_az_near_rg_longitude", early_az_near_rg_longitude);
  insar.Read_FLT_6("early_az_near_rg_latitude", early_az_near_rg_latitude);
  insar.Read_FLT_6("early_az_far_rg_longitude", early_az_far_rg_longitude);
  insar.Read_FLT_6("early_az_far_rg_latitude", early_az_far_rg_latitude);
  insar.Read_FLT_6("late_az_near_rg_longitude", late_az_near_rg_longitude);
  insar.Read_FLT_6("late_az_near_rg_latitude", late_az_near_rg_latitude);
  insar.Read_FLT_6("late_az_far_rg_longitude", late_az_far_rg_longitude);
  insar.Read_FLT_6("late_az_far_rg_latitude", late_az_far_rg_latitude);
  insar.Read_INT_32("if_sub_azimuth", if_sub_azimuth);
  insar.Read_INT_32("if_sub_range", if_sub_range);
  insar.Read_FLT_6("ssc_pixel_spacing_azimuth", ssc_pixel_spacing_azimuth);
  insar.Read_FLT_6("ssc_pixel_spacing_ground_range", ssc_pixel_spacing_ground_range);
  // The pixel coordinates divide by the subsampling factors.
  if (if_sub_azimuth < 1 || if_sub_range < 1) {
    global_log.Message(ALARM, "if_sub_azimuth (%d) and if_sub_range (%d) must be at least 1", if_sub_azimuth,
                       if_sub_range);
    throw ERROR_PARAMETER();
  }
  // Zero leaves the phase in CalcRadarGeometry unshifted when no correction is asked for.
  absolute_phase_offset = 0.0;
  if (DoPhaseOffsetCorrection) insar.Read_FLT_15("absolute_phase_offset", absolute_phase_offset);
  global_log.Message(DEBUG, "using phase offset %f", absolute_phase_offset);
  global_log.Message(TRACE, "finished reading parameter pools");
}

// Each orbit is loaded from its own parameter pool. In passive mode the function returns after the
// master, leaving slave_orbit as it was, so nothing may search it then.
void ReadOrbits(GEOCODER& g) {
  global_log.Message(INFO, "read master orbit from: . %s", g.MasterPar);
  global_log.Message(DEBUG, "Deprecated function! Please use GENERAL_ORBIT::read() instead!\n");
  {
    // The inner block closes the master pool before the slave pool is opened.
    PARAMETER_POOL pool(g.MasterPar);
    g.master_orbit.ReadFromParameterPool(pool);
  }
  if (g.PassiveOnly) return;
  global_log.Message(INFO, "read slave orbit from: .. %s", g.SlavePar);
  global_log.Message(DEBUG, "Deprecated function! Please use GENERAL_ORBIT::read() instead!\n");
  PARAMETER_POOL pool(g.SlavePar);
  g.slave_orbit.ReadFromParameterPool(pool);
}

void CompleteSceneTimes(GEOCODER& g) {
  // The shift has to come before the last range times below, which build on the shifted first
  // times. It also moves the range pixels computed later from first_rg_time.
  g.first_rg_time[0] += g.range_time_shift;
  g.first_rg_time[1] += g.range_time_shift;
  global_log.Message(DEBUG, "calculate scenes stop time");
  const int scenes = g.PassiveOnly ? 1 : 2;
  for (int i = 0; i < scenes; ++i) {
    // The last line lies n_lines - 1 intervals after the first: 1001 lines at a prf of 2000 span
    // 0.5 s. Both scenes use the same line and sample counts.
    g.last_az_time[i] = (g.n_lines - 1) / g.prf[i] + g.first_az_time[i];
    g.last_rg_time[i] = (g.n_samples - 1) / g.range_sampling_frequency[i] + g.first_rg_time[i];
    global_log.Message(PARAMETER, "scene=%d rg_start_time=%g az_start_time=%g", i, g.last_rg_time[i],
                       g.last_az_time[i]);
  }
}
