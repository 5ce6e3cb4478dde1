/*
 * Copies the import's results from the global dataRegistry into the parameter pool and derives
 * some values on the way, among them resolutions, relative times, the total line count and the
 * column span shared by the valid lines. WriteScenePool runs the whole sequence; its helpers reach
 * the registry through the same global pointer, so the registry must be filled first, for TOPS
 * modes including the burst offsets from LogAzimuthTimingTable. The imaging mode decides which
 * keys appear and where some values come from. An unknown mission, mode or pass direction ends the
 * run with a thrown text.
 */
#include "insar/drovaki/scene_pool.h"

#include <cstring>

#include "annotation/qma_enumerations.h"
#include "base/enumerations/sar_enumerations.h"
#include "base/frame/logging.h"
#include "base/geometry/parameter_key.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/doppler.h"
#include "insar/drovaki/timing.h"

namespace {

// ISO with six fraction digits and "Z"; an unset time stays empty.
STRING Utc(const UNIVERSAL_TIME& time) { return time.IsEmpty() ? STRING("") : time.ToIso(6, true); }

double Relative(const UNIVERSAL_TIME& time) {
  return UtcDifferenceSeconds(time, dataRegistry->orbit_reference_time_utc);
}

// The type of the value picks the overload: Filled(9, 0.0) gives doubles, while Filled(9, 0) would
// give ints. A negative count is taken as 0 and gives an empty list.
ARRAY<double> Filled(int count, double value) {
  ARRAY<double> list(RANGE<int>(0, count < 0 ? 0 : count));
  for (int i = 0; i < list.GetSize(); ++i) list[i] = value;
  return list;
}

ARRAY<int> Filled(int count, int value) {
  ARRAY<int> list(RANGE<int>(0, count < 0 ? 0 : count));
  for (int i = 0; i < list.GetSize(); ++i) list[i] = value;
  return list;
}

// Keys 1 and 2.
void WriteSatellite(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  const DATA_REGISTRY& r = *dataRegistry;
  static const char* const kSatellites[][2] = {{"RS2", "RS-2"}, {"S1A", "SEN-1A"}, {"S1B", "SEN-1B"}, {"ASA", "ENV"}};
  const char* satellite = nullptr;
  // The match is exact, so a missionId outside the table leaves satellite null and is refused
  // below. WriteScenePool calls this function first, so such a product fails before a key has been
  // changed.
  for (const auto& s : kSatellites) {
    if (std::strcmp(r.missionId.data, s[0]) == 0) {
      satellite = s[1];
      break;
    }
  }
  if (satellite == nullptr) {
    global_log << WARNING << "Don't know what to do with missionId " << r.missionId.data << "\n";
    throw "Bad missionId in annotation XML";
  }
  pool.Change_STR("satellite_id", satellite);
  pool.Change_STR("mission_id", "SEN");
  global_log << INFO << "PP <-> satellite_id=" << satellite << "\n";
  global_log << INFO << "PP <-> mission_id=" << "SEN" << "\n";
}

// Key 31: nine vectors of (burst number, Doppler centroid) pairs.
void WriteFocussedDoppler(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  const DATA_REGISTRY& r = *dataRegistry;
  struct POSITION {
    const char* word;
    double fraction;
  };
  // The word goes into the key and the fraction into calcDcFreq, so the two must describe the same
  // place in the burst.
  const POSITION azimuth[] = {{"start", 0.0}, {"center", 0.5}, {"stop", 1.0}};
  const POSITION range[] = {{"near", 0.0}, {"mid", 0.5}, {"far", 1.0}};
  for (const POSITION& a : azimuth) {
    for (const POSITION& g : range) {
      char key[104];
      MakeParameterKey(key, "focussed_doppler_centroid_of_burst", a.word, g.word, "rng");
      ARRAY<INDEX<int, double> > values(RANGE<int>(1, r.burstCount));
      for (int b = 0; b < r.burstCount; ++b) {
        // calcDcFreq gets the burst counted from 0, while the list and the stored number count
        // from 1: b = 0 fills values[1] with burst number 1.
        values[b + 1] = INDEX<int, double>(b + 1, calcDcFreq(b, a.fraction, g.fraction));
      }
      pool.Change_IDX_FLT_15_V(key, values);
    }
  }
}

}  // namespace

// Checks sit between the changes, so a throw leaves the earlier keys already changed in the pool.
// The caller should commit only after a normal return.
void WriteScenePool(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  DATA_REGISTRY& r = *dataRegistry;
  const bool tops = r.IsTops();
  const bool strip_map = IsStripMapMode(r.mode.data);
  const bool bursts = tops || r.burst_keys_for_non_tops;
  global_log << INFO << "Writing parameters to pool\n";

  WriteSatellite(pool);
  pool.Change_FLT_15("local_height", r.localHeight);
  pool.Change_FLT_15("oversampling", 1.0);
  pool.Change_STR("acquisition_time", Utc(r.productFirstLineUtcTime));
  pool.Change_STR("processing_facility", r.facilityName);
  pool.Change_STR("operations_type", "N/A");
  pool.Change_STR("processing_system", r.softwareName);
  pool.Change_STR("processing_time", Utc(r.processingStop));
  pool.Change_INT_32("orbit_number", r.absoluteOrbitNumber);
  pool.Change_STR("frame_number", "0");

  // WV is entered as SM together with the strip map modes; a mode in none of these groups ends the
  // run.
  if (tops) {
    QMA::ImageMode(QMA::ImageMode::TS).WriteToParameterPool(pool, "");
  } else if (strip_map || std::strcmp(r.mode.data, "WV") == 0) {
    QMA::ImageMode(QMA::ImageMode::SM).WriteToParameterPool(pool, "");
  } else {
    throw "Unsupported imaging mode";
  }

  // The pass must match one of the two words exactly, case included. Without the second comparison
  // a misspelt pass would be stored as D.
  const bool ascending = std::strcmp(r.pass.data, "Ascending") == 0;
  if (!ascending && std::strcmp(r.pass.data, "Descending") != 0) throw "Bad orbit_direction";
  if (r.use_SAR_OrbitDirections) {
    SAR::OrbitDirection direction;
    direction.SetByName(ascending ? "A" : "D");
    direction.WriteToParameterPool(pool, "");
  } else {
    pool.Change_STR("orbit_direction", ascending ? "A" : "D");
  }
  pool.Change_STR("swath", r.swath);
  pool.Change_STR("polarisation", r.polarisation);
  pool.Change_STR("antenna_receive_configuration", "SRA");

  double centre_time = 0;
  // With fewer than three state vectors the key is left out. When the fit finds no minimum the
  // function still returns true, and -1 is written.
  if (EstimateCentreTime(&centre_time)) pool.Change_FLT_15("center_time", centre_time);

  pool.Change_FLT_6("inc_angle_center", r.incidenceAngleMidSwath);
  // The line rate follows from the time between image lines, which must not be zero: 0.002 s gives
  // 500 Hz. The next key takes r.prf instead, which can differ.
  pool.Change_FLT_15("prf", 1.0 / r.azimuthTimeInterval);
  pool.Change_FLT_15("prf_acquisition", r.prf);
  pool.Change_FLT_15("raw_az_bandwidth", r.azimuthTotalBandwidth);
  pool.Change_FLT_15("az_bandwidth", r.azimuthProcessingBandwidth);
  pool.Change_FLT_15_V("fdc_poly_az_time", r.dcEstimateTime_s);
  pool.Change_FLT_15_V("fdc_poly_rg_ref_time", r.dcEstimateTau0);
  pool.Change_FLT_15_M("fdc_poly_coeff", r.dataDcPolynomial_coeffs);
  pool.Change_FLT_15_V("annot_fm_rate_poly_az_time", r.azimuthFmRateTime_s);
  pool.Change_FLT_15_V("annot_fm_rate_poly_rg_ref_time", r.azimuthFmRate_tau0);
  pool.Change_FLT_15_M("annot_fm_rate_poly_coeff", r.azimuthFmRate_coeffs);
  pool.Change_FLT_15_M("fdc_geom_poly_coeff", r.geometryDcPolynomial_coeffs);
  pool.Change_FLT_15_V("first_raw_az_time_burst", r.burstSensingTime_s);
  if (tops) WriteFocussedDoppler(pool);
  pool.Change_FLT_15("radar_frequency", r.radarFrequency);
  // The key changes type with the mode, a text for TOPS and an integer otherwise, so a reader has
  // to handle both.
  if (tops) {
    pool.Change_STR("no_of_prf_bands", "N/A");
  } else {
    pool.Change_INT_32("no_of_prf_bands", 1);
  }
  pool.Change_FLT_15("range_sampling_frequency", r.rangeSamplingRate);
  pool.Change_FLT_15("range_bandwidth", r.rangeBandwidth);
  // Coefficient and offset add up to 1: a window coefficient of 0.75 gives 0.25 here and 0.75 in
  // the next key.
  pool.Change_FLT_15("azimuth_hamming_coeff", 1 - r.azimuthWindowCoefficient);
  pool.Change_FLT_6("azimuth_hamming_offset", static_cast<float>(r.azimuthWindowCoefficient));
  pool.Change_FLT_15("range_hamming_coeff", 1 - r.rangeWindowCoefficient);
  pool.Change_FLT_6("range_hamming_offset", static_cast<float>(r.rangeWindowCoefficient));
  pool.Change_STR("replica_pulse_power", "not defined yet");
  pool.Change_FLT_15("calibration_constant", r.calibration_constant);
  pool.Change_FLT_15("ssc_pixel_spacing_azimuth", r.azimuthPixelSpacing);
  pool.Change_FLT_15("ssc_pixel_spacing_range", r.rangePixelSpacing);
  // Spacing over line interval is a speed, and a speed over a bandwidth is a length: 14 m / (0.002
  // s * 350 Hz) = 20 m.
  pool.Change_FLT_15("azimuth_resolution",
                     r.azimuthPixelSpacing / (r.azimuthTimeInterval * r.azimuthProcessingBandwidth));
  // Half the speed of light in metres per second over the bandwidth in Hz: 50 MHz gives about 3 m.
  pool.Change_FLT_15("slant_range_resolution", 149896229.0 / r.rangeProcessingBandwidth);
  pool.Change_STR("orbit_type", "");

  // Times, positions and velocities belong together by index, so the orbit order must be kept in
  // all seven lists.
  ARRAY<double> orbit_times(RANGE<int>(0, r.orbitCount));
  for (int i = 0; i < r.orbitCount; ++i) orbit_times[i] = Relative(r.orbitTime[i]);
  pool.Change_FLT_15_V("state_vectors_time", orbit_times);
  pool.Change_FLT_15_V("state_vectors_x", r.orbitPositionX);
  pool.Change_FLT_15_V("state_vectors_y", r.orbitPositionY);
  pool.Change_FLT_15_V("state_vectors_z", r.orbitPositionZ);
  pool.Change_FLT_15_V("state_vectors_vx", r.orbitVelocityX);
  pool.Change_FLT_15_V("state_vectors_vy", r.orbitVelocityY);
  pool.Change_FLT_15_V("state_vectors_vz", r.orbitVelocityZ);
  pool.Change_STR("orbit_reference_time_utc", Utc(r.orbit_reference_time_utc));
  pool.Change_STR("orbit_reference_time", "0");
  pool.Change_STR("orbit_representation", "orbit_pool_double_double");
  // This text and the two below name other keys of the pool, and must change along with them if a
  // state vector key is renamed.
  pool.Change_STR("orbit_param_key", "state_vectors_time");
  pool.Change_STR("orbit_value_key", "{state_vectors_x,state_vectors_y,state_vectors_z}");
  pool.Change_STR("orbit_velocity_key", "{state_vectors_vx,state_vectors_vy,state_vectors_vz}");
  pool.Change_STR("orbit_interpolation", r.orbit_interpolation);
  pool.Change_STR("antenna_look_direction", "right");
  ARRAY<double> ellipsoid = Filled(9, 0.0);
  // Slots 0 to 5 stay 0.0. The list carries no names, so the last three values are told apart by
  // position alone.
  ellipsoid[6] = 1.0;
  ellipsoid[7] = r.ellipsoidSemiMajorAxis;
  ellipsoid[8] = r.ellipsoidSemiMinorAxis;
  pool.Change_FLT_15_V("ellipsoid_parameters", ellipsoid);
  pool.Change_FLT_15("static_range_delay_iono", 0.0);
  pool.Change_FLT_15("static_range_delay_atmos", 0.0);
  pool.Change_FLT_15("static_azimuth_shift_timing", 0.0);
  if (bursts) {
    pool.Change_FLT_15_V("first_rg_time_burst", r.firstRangeTimeBurst);
    pool.Change_INT_32_V("azimuth_burst_offset", r.azimuth_burst_offset);
    pool.Change_FLT_15_V("first_az_time_burst", r.burstAzimuthAnxTime);
  }
  pool.Change_STR("ovs", "N/A");
  pool.Change_FLT_15_V("k_scale", Filled(r.burstCount, r.processorScalingFactor));
  if (bursts) {
    pool.Change_STR_V("burst_file_names", r.imageFileNames);
    pool.Change_STR_V("mask_file_names", r.maskFileNames);
    pool.Change_INT_32("n_samples_burst", r.samplesPerBurst);
    pool.Change_INT_32_V("n_lines_burst", Filled(r.burstCount, r.linesPerBurst));
  }
  // For TOPS the start is the first burst's time after the node, added to the orbit reference to
  // get UTC. The annotated first line time has a key of its own because the two can differ.
  // Element 0 is read here, so at least one burst must exist.
  if (tops) {
    pool.Change_FLT_15("first_az_time", r.burstAzimuthAnxTime[0]);
    pool.Change_STR("first_az_time_utc", Utc(r.orbit_reference_time_utc + DURATION(r.burstAzimuthAnxTime[0])));
    pool.Change_STR("first_az_time_utc_xml", Utc(r.productFirstLineUtcTime));
  } else {
    pool.Change_FLT_15("first_az_time", Relative(r.productFirstLineUtcTime));
    pool.Change_STR("first_az_time_utc", Utc(r.productFirstLineUtcTime));
  }
  pool.Change_STR("last_az_time_utc", Utc(r.productLastLineUtcTime));
  pool.Change_STR("azimuth_offset_samples", "N/A");
  pool.Change_STR("range_offset_samples", "N/A");
  if (r.firstRangeTimeBurst.GetSize() == 0) throw "empty list of first_rg_time values";
  pool.Change_FLT_15("first_rg_time", r.firstRangeTimeBurst[0]);
  pool.Change_INT_32("n_samples", r.samplesPerBurst);
  int lines = 0;
  // Bursts can overlap, so the height is the last burst's offset plus one burst, not the sum of
  // the bursts: offsets 0, 1350 and 2700 with 1500 lines per burst give 4200.
  if (r.burstCount == 1) {
    lines = r.linesPerBurst;
  } else if (r.burstCount > 1) {
    lines = r.azimuth_burst_offset[r.burstCount - 1] + r.linesPerBurst;
  } else {
    global_log << WARNING << "setting n_lines = 0 because number of bursts == 0\n";
  }
  pool.Change_INT_32("n_lines", lines);
  pool.Change_STR("image_file_name", r.SRFout);
  pool.Change_STR("mask_file_name", r.maskout);
  if (tops) pool.Change_FLT_15("ks", r.ks);
  // Finds the columns shared by the valid lines: the largest first column and the smallest last
  // one, with -1 marking a line to skip. First columns 10, -1, 12 and last columns 900, -1, 890
  // give 12 and 890; without a valid line both stay -1. The loop runs over firstValidColumn, so
  // lastValidColumn must be at least as long.
  if (strip_map) {
    int x_min = -1, x_max = -1;
    for (std::size_t l = 0; l < r.firstValidColumn.size(); ++l) {
      if (r.firstValidColumn[l] != -1 && (x_min == -1 || r.firstValidColumn[l] > x_min)) x_min = r.firstValidColumn[l];
      if (r.lastValidColumn[l] != -1 && (x_max == -1 || r.lastValidColumn[l] < x_max)) x_max = r.lastValidColumn[l];
    }
    pool.Change_INT_32("mask_x_min", x_min);
    pool.Change_INT_32("mask_x_max", x_max);
  }
  pool.Change_STR("orbit_type", r.orbitSource);
  // auxPoeName wins over auxResName when both are set. With neither, the key gets an empty text,
  // and the warning is logged just for a declared auxiliary orbit.
  const char* product = "";
  if (r.auxPoeName.data[0] != '\0') {
    product = r.auxPoeName.data;
  } else if (r.auxResName.data[0] != '\0') {
    product = r.auxResName.data;
  } else if (std::strcmp(r.orbitSource.data, "Auxiliary") == 0) {
    global_log << WARNING << "Auxiliary orbit source declared in annotation but not found in manifest\n";
  }
  pool.Change_STR("orbit_product", product);
  pool.Change_FLT_15("reference_replica_chirp_rate", r.referenceReplicaChirpRate);
}
