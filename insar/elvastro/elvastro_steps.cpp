/*
 * Computes looks, interferogram size, subsampling factors, shift search windows and the geocoding
 * grid from the PCF and three pools. One function runs straight through: PCF settings, insar pool,
 * scene pool, geocode pool, then the calculations, then the writes back to the insar and geocode
 * pools. Small helpers check much of the input as it is read, and a value they refuse throws
 * ERROR_PARAMETER before any Commit is called. Requests for looks or resolution override the
 * automatic choice, and the coregistration mode decides which shift parameters are produced.
 */
#include "insar/elvastro/elvastro_steps.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/geometry/ellipsoid_type.h"
#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "base/types/text.h"
#include "insar/elvastro/interferometric_parameters.h"
#include "insar/resample/mapping.h"
#include "insar/workflow/workflow_enums.h"

namespace {

// The chain has always described the third mode in these words.
const ENUM_DESCRIPTION kCoregistrationTexts[] = {
    {"PS-based coregistration", 1}, {"Signal-based coregistration", 2}, {"Esd-based coregistration", 3}};
// The initialiser runs for its side effect, registering the texts during static initialisation;
// the int only gives the lambda a result to store. The count must match the table.
const int kCoregistrationTextsSet = [] {
  CoregistrationType::UseDescriptions(kCoregistrationTexts, 3);
  return 0;
}();

const int kErs = 3, kQma = 5;  // MissionIDType ids

// Values divided by, or whose quotient is a count: refused before any
// division, so that no trap and no meaningless factor follows.
double Positive(double value, const char* key) {
  // Written as a negated condition so that NaN, infinity, zero and negative values all end in the
  // throw; isfinite comes first so that a NaN is not compared.
  if (!(std::isfinite(value) && value > 0)) {
    global_log.Message(ALARM, "%s must be a positive number: %g", key, value);
    throw ERROR_PARAMETER();
  }
  return value;
}

// Unlike Positive this lets zero and negative values pass, which heights, latitudes and longitudes
// need.
double Finite(double value, const char* key) {
  if (!std::isfinite(value)) {
    global_log.Message(ALARM, "%s is no finite number: %g", key, value);
    throw ERROR_PARAMETER();
  }
  return value;
}

// Nothing checks the range here: the caller tests ML_FACTOR itself and sends the looks through
// CheckedLooks.
int PcfInt(CONTROLLER_IFC& controller, const char* key) {
  return ParameterInt(GetParameterText(controller, key).c_str());
}

float ReadSpacing(PARAMETER_POOL& pool, const char* key) {
  float v = 0;
  pool.Read_FLT_6(key, v);
  Positive(v, key);
  return v;
}

double ReadFrequency(PARAMETER_POOL& pool, const char* key) {
  double v = 0;
  pool.Read_FLT_15(key, v);
  return Positive(v, key);
}

double ReadDegrees(PARAMETER_POOL& pool, const char* key) {
  double v = 0;
  pool.Read_FLT_15(key, v);
  return Finite(v, key);
}

// Built on the first call and kept, so the reference stays valid for the rest of the run. Only the
// two semi-axes are used, for the geocoding grid.
const EllipsoidType<double>& Wgs84() {
  static const EllipsoidType<double> wgs84 = [] {
    EllipsoidType<double> e;
    e.SetByName(STRING("WGS84"));
    return e;
  }();
  return wgs84;
}

}  // namespace

void ElvastroSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  (void)kCoregistrationTextsSet;
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, "* Read input parameters");
  std::string looks_config = "AUTO";
  GetOptionalParameterText(controller, "IF_CONFIG", looks_config);
  // Only the exact text MANUAL switches this; the default AUTO and any other text count as
  // automatic. The flag can still turn true later, when the insar pool holds requests.
  bool manual_looks = looks_config == "MANUAL";
  int ml_factor = 0;
  LOOKS given;
  if (manual_looks) {
    given.range = PcfInt(controller, "IF_LOOKS_RANGE");
    given.azimuth = PcfInt(controller, "IF_LOOKS_AZIMUTH");
    given.sub_range = PcfInt(controller, "IF_SUB_RANGE");
    given.sub_azimuth = PcfInt(controller, "IF_SUB_AZIMUTH");
  } else {
    // Read even if requests in the insar pool replace it later, because that pool is not open yet.
    // Zero is accepted and passed on to AutomaticLooks.
    ml_factor = PcfInt(controller, "ML_FACTOR");
    if (ml_factor < 0) {
      global_log.Message(ALARM, "ML_FACTOR must not be negative: %d", ml_factor);
      throw ERROR_PARAMETER();
    }
  }
  std::string geocode_config = "AUTO";
  GetOptionalParameterText(controller, "GEOCODE_CONFIG", geocode_config);
  const bool manual_resolution = geocode_config == "MANUAL";
  float resolution = 0;
  if (manual_resolution) {
    resolution = ParameterFloat("GEOCODE_RESOLUTION", GetParameterText(controller, "GEOCODE_RESOLUTION").c_str());
    Positive(resolution, "GEOCODE_RESOLUTION");
  }
  // Read in each run but used only for coregistration ids 2 and 3; id 1 derives its value from the
  // mapping format.
  const int shift_subsampling = PcfInt(controller, "SHIFT_MATRICES_SUBSAMPLING_SIGNAL_ESD");
  const int earth_x = PcfInt(controller, "EARTH_MATRICES_SUBSAMPLING_X");
  const int earth_y = PcfInt(controller, "EARTH_MATRICES_SUBSAMPLING_Y");
  const std::string insar_pool_path = GetParameterText(controller, "INSAR_POOL");
  const std::string scene_pool_path = GetParameterText(controller, "SCENE_POOL");
  const std::string geocode_pool_path = GetParameterText(controller, "GEOCODE_POOL");

  global_log.Message(INFO, "* Configuration parameters:");
  if (manual_looks) {
    global_log.Message(INFO, "  - Multilooking factors overriden by REQUEST on PCF");
    global_log.Message(INFO, "  - ML_FACTOR_RANGE    : %i", given.range);
    global_log.Message(INFO, "  - ML_FACTOR_AZIMUTH  : %i", given.azimuth);
  } else {
    global_log.Message(INFO, "  - ML_FACTOR          : %i", ml_factor);
  }
  if (manual_resolution) {
    global_log.Message(INFO, "  - Geocoding resolution overriden by REQUEST on PCF");
    global_log.Message(INFO, "  - GEOCODE_RESOLUTION : %0.1f [m]", resolution);
  }
  global_log.Message(INFO, "  - INSAR_POOL     : %s", insar_pool_path.c_str());
  global_log.Message(INFO, "  - SCENE_POOL     : %s", scene_pool_path.c_str());
  global_log.Message(INFO, "  - GEOCODE_POOL   : %s", geocode_pool_path.c_str());

  global_log.Message(INFO, "* Read parameteres from insar pool");
  PARAMETER_POOL_READ_WRITE_CHANGE insar_pool(insar_pool_path.c_str());
  STRING satellite;
  insar_pool.Read_STR("satellite_id", satellite);
  MissionIDType mission;
  mission.SetByName(satellite);
  CoregistrationType coregistration;
  coregistration.ReadFromParameterPool(insar_pool, STRING(""));
  MappingFormatType mapping;
  mapping.ReadFromParameterPool(insar_pool, STRING(""));
  const float spacing_range = ReadSpacing(insar_pool, "pixel_spacing_ground_range");
  const float spacing_azimuth = ReadSpacing(insar_pool, "pixel_spacing_azimuth");
  int n_samples = 0, n_lines = 0;
  insar_pool.Read_INT_32("n_samples", n_samples);
  insar_pool.Read_INT_32("n_lines", n_lines);
  double local_height = 0;
  insar_pool.Read_FLT_15("local_height", local_height);
  Finite(local_height, "local_height");
  global_log.Message(INFO, "  - %-22s: %s", "mission", mission.GetName(1).data);
  global_log.Message(INFO, "  - %-22s: %s", "coregistration mode", coregistration.GetName(1).data);
  global_log.Message(INFO, "  - %-22s: %s", "mapping format", mapping.GetName(1).data);
  global_log.Message(INFO, "  - %-22s: %.3f [m]", "pixel spacing range", spacing_range);
  global_log.Message(INFO, "  - %-22s: %.3f [m]", "pixel spacing azimuth", spacing_azimuth);
  global_log.Message(INFO, "  - %-22s: %d", "n_samples", n_samples);
  global_log.Message(INFO, "  - %-22s: %d", "n_lines", n_lines);
  global_log.Message(INFO, "  - %-22s: %.3f [m]", "local height", local_height);
  if (!manual_looks) {
    const char* factors[4] = {"if_looks_range", "if_looks_azimuth", "if_sub_range", "if_sub_azimuth"};
    char keys[4][100];
    bool all = true;
    // All four requests or none: the loop stops at the first missing key, and with three of four
    // present the automatic looks stay in force. When it runs through, the four buffers hold the
    // keys that the reads below use.
    for (int k = 0; k < 4 && all; ++k) all = insar_pool.FindKey(MakeParameterKey(keys[k], "REQUEST", factors[k]));
    if (all) {
      manual_looks = true;
      insar_pool.Read_INT_32(keys[0], given.range);
      insar_pool.Read_INT_32(keys[1], given.azimuth);
      insar_pool.Read_INT_32(keys[2], given.sub_range);
      insar_pool.Read_INT_32(keys[3], given.sub_azimuth);
      global_log.Message(INFO, "  - Multilooking factors overriden by REQUEST on pool");
    }
  }

  global_log.Message(INFO, "* Read parameteres from scene pool");
  PARAMETER_POOL scene_pool(scene_pool_path.c_str());
  // The four frequencies must be positive since they form the oversampling ratios; a zero
  // bandwidth would be a zero divisor.
  const double sampling = ReadFrequency(scene_pool, "range_sampling_frequency");
  const double range_bandwidth = ReadFrequency(scene_pool, "range_bandwidth");
  const double prf = ReadFrequency(scene_pool, "prf");
  const double azimuth_bandwidth = ReadFrequency(scene_pool, "az_bandwidth");
  global_log.Message(INFO, "  - %-22s: %.3E [Hz]", "range sampling freq.", sampling);
  global_log.Message(INFO, "  - %-22s: %.3E [Hz]", "range bandwidth", range_bandwidth);
  global_log.Message(INFO, "  - %-22s: %.3E [Hz]", "prf", prf);
  global_log.Message(INFO, "  - %-22s: %.3E [Hz]", "azimuth bandwidth", azimuth_bandwidth);

  global_log.Message(INFO, "* Read parameters from geocode pool");
  PARAMETER_POOL_READ_WRITE_CHANGE geocode_pool(geocode_pool_path.c_str());
  AREA area;
  // Despite the names northing and easting, the values are degrees. The same four keys are
  // overwritten with the grid's edges at the end, so a repeated run on this pool starts from the
  // earlier grid, not from the area first given.
  area.upper = ReadDegrees(geocode_pool, "upper_northing");
  area.lower = ReadDegrees(geocode_pool, "lower_northing");
  area.right = ReadDegrees(geocode_pool, "right_easting");
  area.left = ReadDegrees(geocode_pool, "left_easting");
  global_log.Message(INFO, "  - upper latitude        : %.3E [\260]", area.upper);
  global_log.Message(INFO, "  - lower latitude        : %.3E [\260]", area.lower);
  global_log.Message(INFO, "  - left  longitude       : %.3E [\260]", area.left);
  global_log.Message(INFO, "  - right longitude       : %.3E [\260]", area.right);

  global_log.Message(INFO, "* Parameters calculation");
  // Quotients of positive finite numbers; one beyond the doubles is refused.
  const double os_range = Positive(WithoutTraps([&] { return sampling / range_bandwidth; }), "range oversampling");
  // For example, a prf of 1700 Hz over a bandwidth of 1360 Hz gives 1.25. Positive also catches a
  // quotient that overflowed to infinity or vanished to zero.
  const double os_azimuth = Positive(WithoutTraps([&] { return prf / azimuth_bandwidth; }), "azimuth oversampling");
  global_log.Message(INFO, "* Effective oversampling factors");
  global_log.Message(INFO, "  - oversampling range    : %.3f [-]", os_range);
  global_log.Message(INFO, "  - oversampling azimuth  : %.3f [-]", os_azimuth);

  // Given looks from either source, PCF or pool, pass through CheckedLooks here before they are
  // used or written.
  const LOOKS looks = manual_looks ? CheckedLooks(given)
                                   : AutomaticLooks(ml_factor, os_range, os_azimuth, spacing_range, spacing_azimuth);
  // The size follows from the subsampling factors, not from the looks.
  const int n_samples_interferogram = InterferogramSize(n_samples, looks.sub_range);
  const int n_lines_interferogram = InterferogramSize(n_lines, looks.sub_azimuth);
  global_log.Message(INFO, "* Interferometric parameters");
  // Oversampled samples are not independent, so the product of the looks is divided by both
  // ratios: 10 x 2 looks at 1.25 x 1.25 give 20 / 1.5625 = 12.8. Converting to double before the
  // multiplication keeps it from overflowing an int. The number is logged, not stored.
  global_log.Message(INFO, "  - equi. nb. looks       : %5.1f (spectral weighting not accounted for)",
                     WithoutTraps([&] { return double(looks.range) * looks.azimuth / (os_range * os_azimuth); }));
  global_log.Message(INFO, "  - dif/if_looks_range    : %3i (%5.1f [m. ground range])", looks.range,
                     looks.range * double(spacing_range));
  global_log.Message(INFO, "  - dif/if_looks_azimuth  : %3i (%5.1f [m. azimuth])", looks.azimuth,
                     looks.azimuth * double(spacing_azimuth));
  global_log.Message(INFO, "  - dif/if_sub_range      : %3i (%5.1f [m. ground range])", looks.sub_range,
                     looks.sub_range * double(spacing_range));
  global_log.Message(INFO, "  - dif/if_sub_azimuth    : %3i (%5.1f [m. azimuth])", looks.sub_azimuth,
                     looks.sub_azimuth * double(spacing_azimuth));
  global_log.Message(INFO, "  - interferogram size    : %d x %d", n_samples_interferogram, n_lines_interferogram);

  // PS mode decides three things below: the shift subsampling, the search windows and whether the
  // search keys are written.
  const bool ps = coregistration == CoregistrationType(1);
  int shift_matrices = 0;
  if (ps) {
    // The mapping format matters in PS mode alone: id 1 gives 1, id 2 gives 10, and anything else
    // ends the run.
    if (mapping.id == 1) {
      shift_matrices = 1;
    } else if (mapping.id == 2) {
      shift_matrices = 10;
    } else {
      global_log.Message(INFO, "Error: Unknown mapping format");
      throw ERROR_PARAMETER();
    }
  } else if (coregistration.id == 2 || coregistration.id == 3) {
    shift_matrices = shift_subsampling;
  } else {
    global_log.Message(INFO, "Error: Unkown coregistration type");
    throw ERROR_PARAMETER();
  }
  // Taken from the full-resolution size and spacing, so the looks have no influence.
  const int geco_range = GeocodingSubsampling(n_samples, spacing_range);
  const int geco_azimuth = GeocodingSubsampling(n_lines, spacing_azimuth);
  global_log.Message(INFO, "* Geometric parameters");
  global_log.Message(INFO, "  - shift_matrices_subsampling   : %d", shift_matrices);
  global_log.Message(INFO, "  - earth_matrices_subsampling_x : %d", earth_x);
  global_log.Message(INFO, "  - earth_matrices_subsampling_y : %d", earth_y);
  global_log.Message(INFO, "  - geco_sub_factor_range        : %d", geco_range);
  global_log.Message(INFO, "  - geco_sub_factor_azimuth      : %d", geco_azimuth);

  // These zeros are never stored: the two keys are written only in PS mode, which sets both.
  int search_range = 0, search_azimuth = 0;
  if (ps) {
    // Extents in metres, range by azimuth: 2000 x 5000 for kErs, 1000 x 1000 for kQma, 2000 x 2000
    // otherwise. PsShiftSearch turns each into a search value with the matching pixel spacing.
    const double extent_range = mission.id == kQma ? 1000 : 2000;
    const double extent_azimuth = mission.id == kErs ? 5000 : mission.id == kQma ? 1000 : 2000;
    search_range = PsShiftSearch(extent_range, spacing_range);
    search_azimuth = PsShiftSearch(extent_azimuth, spacing_azimuth);
    global_log.Message(INFO, "* PS-shift search range");
    global_log.Message(INFO, "  - search_ps_shift_rg    : %d (%.0f [m])", search_range, extent_range);
    global_log.Message(INFO, "  - search_ps_shift_az    : %d (%.0f [m])", search_azimuth, extent_azimuth);
  }

  // Without a request the grid takes half the smaller look cell: 2 azimuth looks of 14 m give 14,
  // 10 range looks of 2.5 m give 12.5, so r is 12.5 m. The looks may themselves be given ones.
  const double r = manual_resolution ? resolution
                                     : std::fmin(0.5 * spacing_azimuth * looks.azimuth,
                                                 0.5 * spacing_range * looks.range);
  // One resolution in metres goes in, and separate steps in degrees for longitude and latitude
  // come out, together with the grid's own edges.
  const GEOCODING_GRID grid =
      MakeGeocodingGrid(area, r, local_height, Wgs84().semi_major_axis, Wgs84().semi_minor_axis);

  global_log.Message(INFO, "* Write parameters to insar pool");
  insar_pool.Change_INT_32("if_looks_range", looks.range);
  insar_pool.Change_INT_32("if_looks_azimuth", looks.azimuth);
  insar_pool.Change_INT_32("if_sub_range", looks.sub_range);
  insar_pool.Change_INT_32("if_sub_azimuth", looks.sub_azimuth);
  insar_pool.Change_INT_32("n_samples_interferogram", n_samples_interferogram);
  insar_pool.Change_INT_32("n_lines_interferogram", n_lines_interferogram);
  // The dif_ keys repeat the if_ values; a change to one set has to be made in the other to keep
  // them equal.
  insar_pool.Change_INT_32("dif_looks_range", looks.range);
  insar_pool.Change_INT_32("dif_looks_azimuth", looks.azimuth);
  insar_pool.Change_INT_32("dif_sub_range", looks.sub_range);
  insar_pool.Change_INT_32("dif_sub_azimuth", looks.sub_azimuth);
  insar_pool.Change_INT_32("shift_matrices_subsampling", shift_matrices);
  insar_pool.Change_INT_32("earth_matrices_subsampling_x", earth_x);
  insar_pool.Change_INT_32("earth_matrices_subsampling_y", earth_y);
  insar_pool.Change_INT_32("geco_sub_factor_range", geco_range);
  insar_pool.Change_INT_32("geco_sub_factor_azimuth", geco_azimuth);
  // In the other modes the two keys are not touched, so values from an earlier PS run remain in
  // the pool.
  if (ps) {
    insar_pool.Change_INT_32("search_ps_shift_rg", search_range);
    insar_pool.Change_INT_32("search_ps_shift_az", search_azimuth);
  }

  global_log.Message(INFO, "* Write parameters to geocoding pool");
  global_log.Message(INFO, "  - resolution            : %.3f [m]", r);
  global_log.Message(INFO, "  - grid                  : %d x %d of %.9f x %.9f [\260]", grid.n_east, grid.n_north,
                     grid.step_lon, grid.step_lat);
  geocode_pool.Change_FLT_15("upper_northing", grid.upper);
  geocode_pool.Change_FLT_15("lower_northing", grid.lower);
  geocode_pool.Change_FLT_15("right_easting", grid.right_easting);
  geocode_pool.Change_FLT_15("left_easting", grid.left);
  geocode_pool.Change_FLT_15("dem_resolution_lon", grid.step_lon);
  geocode_pool.Change_FLT_15("dem_resolution_lat", grid.step_lat);
  geocode_pool.Change_INT_32("n_east", grid.n_east);
  geocode_pool.Change_INT_32("n_north", grid.n_north);
  ARRAY<STRING> tie_points(RANGE<int>(0, 4));
  for (int k = 0; k < 4; ++k) tie_points[k] = grid.tie_points[static_cast<size_t>(k)].c_str();
  geocode_pool.Change_STR_V("tie_points", tie_points);

  // Commits come only after the whole calculation and both sets of changes went through. The log
  // pool is last, so the history is committed after both result pools.
  history.Update(log_pool, info);
  geocode_pool.Commit();
  insar_pool.Commit();
  log_pool.Commit();
}
