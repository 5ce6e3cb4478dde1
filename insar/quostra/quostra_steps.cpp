/*
 * Finds the part of the reference scene that the selected scenes of a stack share and stores it,
 * with optional geographic and calibration data, in parameter pools. The run reads its settings,
 * builds the list of scene pool paths, loads the scenes, selects among them and computes the
 * region, and only then writes. One SCENE_PAIR_GEOMETRY is filled from the first scene and handed
 * on to the region, geography and calibration steps, so they share its height and work state. The
 * stacking pool is committed before the geocoding pool is opened, and the processing history goes
 * into the log pool last.
 */
#include "insar/quostra/quostra_steps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/common/longitudes.h"
#include "insar/common/look_direction.h"
#include "insar/quostra/stack_region.h"

namespace {

const double kPi = 3.141592653589793;
// Marks a height that QOV mode was not given. It is replaced by the stacking pool's local_height,
// or by 0, before the geometry is filled.
const double kHeightFromPool = -999999.0;

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The given flag lets a caller tell an absent key from one whose value equals the fallback.
std::string Optional(CONTROLLER_IFC& controller, const char* key, const std::string& fallback, bool* given = nullptr) {
  std::string value;
  const bool found = GetOptionalParameterText(controller, key, value);
  if (given) *given = found;
  return found ? value : fallback;
}

// Runs before a pool is constructed, so that an unreadable path ends in an ALARM line naming it
// and in one known exception.
void MustOpen(const std::string& path, const char* what) {
  if (::access(path.c_str(), R_OK) != 0) {
    global_log << ALARM << what << path.c_str() << "\n";
    throw ERROR_CAN_NOT_OPEN_FILE();
  }
}

// The corner order is shared with the key table in QuostraSteps, so both must change together. The
// west to north box is not the extent of these corners: it is computed at other heights.
struct GEOGRAPHY {
  double lon[4], lat[4];  // first near, first far, last far, last near
  double center_lon = 0, center_lat = 0;
  int utm_zone = 0;
  double spacing_range = 0, spacing_azimuth = 0;
  double west = 0, east = 0, south = 0, north = 0;
};

// Corners, centre and spacings are taken at the geometry's own height. The box needs two other
// heights, so g.height is changed on the way and put back before the return.
GEOGRAPHY Geography(SCENE_PAIR_GEOMETRY& g, const REGION& r, double rsf) {
  GEOGRAPHY out;
  const double corners[4][2] = {{static_cast<double>(r.near), static_cast<double>(r.early)},
                                {static_cast<double>(r.far), static_cast<double>(r.early)},
                                {static_cast<double>(r.far), static_cast<double>(r.late)},
                                {static_cast<double>(r.near), static_cast<double>(r.late)}};
  double ground[3], sat[3], inc;
  for (int k = 0; k < 4; ++k) g.Geolocate(1, corners[k][0], corners[k][1], out.lon[k], out.lat[k], inc, ground, sat);
  const int cr = (r.far + r.near) / 2, cl = (r.late + r.early) / 2;
  double centre_inc;
  g.Geolocate(1, cr, cl, out.center_lon, out.center_lat, centre_inc, ground, sat);
  // The centre alone decides, and all corners move with it, so the outline stays continuous across
  // the 180 degree meridian: a centre of 181 becomes -179 and a corner of 179.5 becomes -180.5.
  // The zone formula below needs this shifted centre.
  if (out.center_lon > 180) {
    out.center_lon -= 360;
    for (double& l : out.lon) l -= 360;
  }
  // Zones are 6 degrees wide and count from 1 at -180: a centre at 9 degrees gives 189 / 6 = 31.5,
  // cut to 31, so zone 32.
  out.utm_zone = static_cast<int>((out.center_lon + 180) / 6) + 1;
  // The slant spacing c / (2 * rsf) is projected on the ground by the sine of the incidence angle.
  // At 100 MHz and 30 degrees, 1.499 m becomes 2.998 m.
  out.spacing_range = 299792458.0 / (2 * rsf * std::sin(kPi * centre_inc / 180));
  double g1[3], g2[3], lon, lat;
  // The spacing is a mean over 200 lines around the centre: the straight distance between two
  // ground points divided by 200. The lines may lie outside a small region, since Geolocate works
  // from orbit times and checks no image bounds.
  g.Geolocate(1, cr, cl - 100, lon, lat, inc, g1, sat);
  g.Geolocate(1, cr, cl + 100, lon, lat, inc, g2, sat);
  out.spacing_azimuth =
      std::sqrt((g1[0] - g2[0]) * (g1[0] - g2[0]) + (g1[1] - g2[1]) * (g1[1] - g2[1]) + (g1[2] - g2[2]) * (g1[2] - g2[2])) /
      200;
  const double h = g.height;
  // The first point has to set all four edges, otherwise the initial zeros would count as a point
  // of the box. Later points only widen it.
  auto merge = [&](bool first_point, double plon, double plat) {
    if (first_point) {
      out.west = out.east = plon;
      out.south = out.north = plat;
      return;
    }
    out.west = WesternLongitude(out.west, plon);
    out.east = EasternLongitude(out.east, plon);
    out.south = std::min(out.south, plat);
    out.north = std::max(out.north, plat);
  };
  // At a fixed slant range, low ground lies closer to the satellite's track and high ground
  // farther away. Near corners taken 2000 m lower and far corners 2000 m higher therefore push the
  // box outwards on both sides. The limits hold the heights within -500 and 9000: a height of 300
  // gives -500 here and 2300 for the far corners.
  g.height = std::max(-500.0, h - 2000);
  g.Geolocate(1, corners[0][0], corners[0][1], lon, lat, inc, ground, sat);
  merge(true, lon, lat);
  g.Geolocate(1, corners[3][0], corners[3][1], lon, lat, inc, ground, sat);
  merge(false, lon, lat);
  g.height = std::min(9000.0, h + 2000);
  g.Geolocate(1, corners[1][0], corners[1][1], lon, lat, inc, ground, sat);
  merge(false, lon, lat);
  g.Geolocate(1, corners[2][0], corners[2][1], lon, lat, inc, ground, sat);
  merge(false, lon, lat);
  // Each edge is shifted on its own, unlike the corners above: an edge at 181 becomes -179 while
  // one at 179 stays.
  if (out.west > 180) out.west -= 360;
  if (out.east > 180) out.east -= 360;
  // Calibration uses the same geometry afterwards and relies on the original height.
  g.height = h;
  return out;
}

// Index 0 is the row at the region's early edge, index 1 the row at its late edge. Each vector
// runs from near to far range with one value per grid column.
struct CALIBRATION {
  std::vector<double> range[2], look[2], incidence[2];  // first and last row
};

// Both grid sizes must be at least 2, because the spans are divided by the size minus 1.
// QuostraSteps refuses smaller ones before calling.
CALIBRATION Calibration(SCENE_PAIR_GEOMETRY& g, const REGION& r, int grid_rg, int grid_az) {
  CALIBRATION c;
  for (int i = 0; i < grid_az; ++i) {
    // Only the outer rows have a slot; an inner row gets -1 and its results are dropped after
    // geolocation. With two rows, i = 0 maps to 0 and i = 1 to 1.
    const int row = i == 0 ? 0 : i == grid_az - 1 ? 1 : -1;
    const double line = r.early + (r.Height() - 1) * static_cast<double>(i) / (grid_az - 1);
    for (int j = 0; j < grid_rg; ++j) {
      // The grid includes both edges: a width of 1001 samples and 11 columns give steps of 100
      // samples, from near to near + 1000.
      const double sample = r.near + (r.Width() - 1) * static_cast<double>(j) / (grid_rg - 1);
      double lon, lat, inc, G[3], S[3];
      g.Geolocate(1, sample, line, lon, lat, inc, G, S);
      if (row < 0) continue;
      const double d[3] = {S[0] - G[0], S[1] - G[1], S[2] - G[2]};
      const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double s = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
      c.range[row].push_back(range);
      // The look angle is the one at the satellite between the directions to the earth's centre
      // and to the ground point. Both vectors point the opposite way here, which leaves the angle
      // unchanged; it is 0 straight below the satellite.
      c.look[row].push_back(std::acos((d[0] * S[0] + d[1] * S[1] + d[2] * S[2]) / (range * s)) * 180 / kPi);
      c.incidence[row].push_back(inc);
    }
  }
  return c;
}

// Copies a profile into the array type that the pool's vector writer takes. A non-zero result of
// Resize is turned into an exception before any element is written.
ARRAY<double> Array(const std::vector<double>& v) {
  ARRAY<double> a;
  if (a.Resize(RANGE<int>(0, static_cast<int>(v.size()))) != 0) throw ERROR_NO_MEMORY();
  for (size_t k = 0; k < v.size(); ++k) a.data[k] = v[k];
  return a;
}

}  // namespace

void QuostraSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_path = GetParameterText(controller, "log_pp");
  // This pool is committed as the very last step, so a run that throws earlier never gets to its
  // history entry.
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_path.c_str());
  global_log.Message(TRACE, "Configuring");
  const std::string mode = Upper(Optional(controller, "Mode", "QOV"));
  // Any text other than QOV, in upper or lower case, selects the modes in which the scene pools
  // are listed explicitly.
  const bool qov = mode == "QOV";
  const std::string stacking_path = GetParameterText(controller, "StackingPool");
  std::string scene_pool_name, base_dir, list;
  bool has_base_dir = false;
  if (qov) {
    scene_pool_name = Optional(controller, "ScenePool", "ppool_1.dat");
    base_dir = Optional(controller, "BaseDir", "", &has_base_dir);
  } else {
    bool has_master = false, has_slaves = false;
    const std::string master = Optional(controller, "MasterPool", "", &has_master);
    const std::string slaves = Optional(controller, "SlavePools", "", &has_slaves);
    // MasterPool and SlavePools count only as a pair; if either is absent, ScenePools is used. The
    // master goes first because the first path becomes the reference scene.
    list = has_master && has_slaves ? master + "," + slaves : Optional(controller, "ScenePools", "");
  }
  bool has_height = false;
  const std::string height_text = Optional(controller, "LocalHeight", "", &has_height);
  // Text that is no number comes out of strtol as 0, which the grid size check below refuses when
  // calibration is on.
  const int grid_rg = static_cast<int>(std::strtol(Optional(controller, "GridSizeRg", "11").c_str(), nullptr, 10));
  const int grid_az = static_cast<int>(std::strtol(Optional(controller, "GridSizeAz", "2").c_str(), nullptr, 10));
  const bool geolocation = std::strtol(Optional(controller, "WriteGeolocationInfo", "1").c_str(), nullptr, 10) != 0;
  std::string geocoding_path;
  // The geocoding pool is a required parameter only when geolocation is to be written.
  if (geolocation) geocoding_path = GetParameterText(controller, "GeocodingPool");
  const bool calibration = std::strtol(Optional(controller, "WriteCalibrationInfo", "1").c_str(), nullptr, 10) != 0;
  bool force_even = std::strtol(Optional(controller, "ForceEvenDimensions", "1").c_str(), nullptr, 10) != 0;
  SELECTION selection;
  selection.mode = Upper(Optional(controller, "SceneSelectMode", "OFF"));
  if (selection.mode != "ALL" && selection.mode != "AUTO" && selection.mode != "FLAG" && selection.mode != "MASTER")
    selection.mode = "OFF";
  // Limits a threshold to 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. The argument order matters:
  // max(0.0, x) yields 0 for a NaN, whereas the reverse order would pass it on.
  auto clamp = [](const std::string& t) { return std::min(1.0, std::max(0.0, QuietStrtod(t.c_str(), nullptr))); };
  if (selection.mode == "AUTO") {
    selection.threshold = clamp(GetParameterText(controller, "MasterCoverageThreshold"));
    selection.threshold_range = clamp(GetParameterText(controller, "MasterCoverageThresholdRange"));
    selection.threshold_azimuth = clamp(GetParameterText(controller, "MasterCoverageThresholdAzimuth"));
  }
  if (selection.mode == "FLAG") selection.flag_file = GetParameterText(controller, "SceneSelectFlag");
  if (selection.mode == "MASTER" && force_even) {
    global_log.Message(INFO, "When in MASTER selection mode, it is not possible to force_even_dimensions of common "
                             "area (just keep the MASTER dimensions)");
    force_even = false;
  }

  std::vector<std::string> paths;
  if (qov) {
    MustOpen(stacking_path, "Cannot open stacking pool : ");
    PARAMETER_POOL stacking(stacking_path.c_str());
    STRING master;
    ARRAY<STRING> slaves;
    stacking.Read_STR("master_slc", master);
    stacking.Read_STR_V("slave_slcs", slaves);
    // A std::string must not be built from a null pointer, so null data becomes an empty name. The
    // master is placed first to become the reference.
    std::vector<std::string> dirs = {master.data ? master.data : ""};
    for (int k = 0; k < slaves.GetSize(); ++k) dirs.push_back(slaves.data[k].data ? slaves.data[k].data : "");
    // With a BaseDir of /data, a directory scene_a and the default pool name, the path is
    // /data/scene_a/ppool_1.dat; without BaseDir it is scene_a/ppool_1.dat.
    for (const std::string& d : dirs) paths.push_back((has_base_dir ? base_dir + "/" : "") + d + "/" + scene_pool_name);
  } else {
    std::string piece;
    // The added comma flushes the last piece. Commas and blanks both separate and empty pieces are
    // dropped, so "a,,b c" gives three paths and an empty list gives none.
    for (char c : list + ",") {
      if (c == ',' || c == ' ') {
        if (!piece.empty()) paths.push_back(piece);
        piece.clear();
      } else {
        piece += c;
      }
    }
  }
  // A LocalHeight parameter wins in every mode. Without it, QOV defers to the stacking pool and
  // the other modes use 0.
  double height = has_height ? QuietStrtod(height_text.c_str(), nullptr) : qov ? kHeightFromPool : 0.0;
  if (!has_height && !qov) global_log.Message(INFO, "LocalHeight not found in PCF : setting to default value 0");

  global_log << INFO << "mode : " << mode.c_str() << "\n";
  global_log << INFO << "stacking pool : " << stacking_path.c_str() << "\n";
  global_log << INFO << "scene pools with reference(=master if specified) scene first :\n";
  for (const std::string& p : paths) global_log << INFO << "   " << p.c_str() << "\n";
  if (height == kHeightFromPool) global_log << INFO << "local height : will be read from stacking pool\n";
  else global_log << INFO << "local height : " << height << "\n";
  global_log << INFO << "number of scenes : " << static_cast<int>(paths.size()) << "\n";
  global_log << INFO << (geolocation ? "" : "not ") << "writing geolocation information\n";
  global_log << INFO << (calibration ? "" : "not ") << "writing calibration information\n";
  if (calibration) {
    global_log << INFO << "Calibration information grid size\n";
    global_log << INFO << "  rg : " << grid_rg << "\n";
    global_log << INFO << "  az : " << grid_az << "\n";
  }
  global_log << INFO << (force_even ? "" : "not ") << "forcing even dimensions\n";
  global_log << INFO << "scene select mode : " << selection.mode.c_str() << "\n";
  global_log.Message(TRACE, "Configuration complete");
  // Limits of the stack, refused before anything is computed.
  if (paths.empty()) {
    // The first scene serves as the reference below, so scenes[0] must exist.
    global_log.Message(ALARM, "Error: the stack holds no scene");
    throw ERROR_PARAMETER();
  }
  if (calibration && (grid_rg < 2 || grid_az < 2)) {
    global_log.Message(ALARM, "Error: GridSizeRg %d and GridSizeAz %d must be at least 2 for calibration", grid_rg,
                       grid_az);
    throw ERROR_PARAMETER();
  }

  global_log.Message(TRACE, "Reading parameter pools");
  global_log.Message(TRACE, "Opening stacking pool");
  // Outside QOV mode this is the first test that the stacking pool can be read; it comes before
  // the scenes are loaded.
  MustOpen(stacking_path, "Cannot open stacking pool : ");
  {
    PARAMETER_POOL stacking(stacking_path.c_str());
    global_log << DEBUG << "Reading pool : " << stacking_path.c_str() << "\n";
    if (height == kHeightFromPool) {
      // Clears the marker first, so a pool without local_height leaves 0 and not the marker.
      height = 0;
      if (stacking.KeyExists("local_height")) {
        stacking.Read_FLT_15("local_height", height);
      } else {
        global_log << INFO << "local_height not found in stacking pool, setting to default value : " << 0.0 << "\n";
      }
      global_log << INFO << "local_height : " << height << "\n";
    }
  }
  std::vector<STACK_SCENE> scenes(paths.size());
  double a = 6378137.0, b = 6356752.3;
  for (size_t k = 0; k < paths.size(); ++k) {
    STACK_SCENE& s = scenes[k];
    s.path = paths[k];
    global_log.Message(TRACE, "Opening scene pool");
    MustOpen(s.path, "Cannot open scene pool : ");
    PARAMETER_POOL pool(s.path.c_str());
    global_log << DEBUG << "Reading pool : " << s.path.c_str() << "\n";
    s.orbit.ReadFromParameterPool(pool);
    pool.Read_INT_32("n_samples", s.n_samples);
    pool.Read_INT_32("n_lines", s.n_lines);
    s.prf = ReadPrf(pool);
    pool.Read_FLT_15("range_sampling_frequency", s.range_sampling_frequency);
    pool.Read_FLT_15("first_az_time", s.first_az_time);
    pool.Read_FLT_15("first_rg_time", s.first_rg_time);
    STRING look;
    pool.Read_STR("antenna_look_direction", look);
    s.look_direction = ConvertLookDirection(look.data);
    global_log << DEBUG << "look direction : " << s.look_direction << "\n";
    // ReadPrf's -1.0 of a prf of another type is refused with the rest.
    for (const auto& v : {std::make_pair("prf", s.prf), std::make_pair("range_sampling_frequency", s.range_sampling_frequency)})
      if (!(v.second > 0)) {
        // The negated comparison also catches a NaN, for which every ordering test is false. Both
        // values are divisors in the geometry.
        global_log.Message(ALARM, "Error: %s of pool %s is %g, it must be above 0", v.first, s.path.c_str(), v.second);
        throw ERROR_PARAMETER();
      }
    // The ellipsoid comes from the reference scene alone and serves the whole stack.
    if (k == 0) {
      if (pool.KeyExists("ellipsoid_parameters")) {
        ARRAY<double> e;
        pool.Read_FLT_15_V("ellipsoid_parameters", e);
        if (e.GetFirst() > 7 || e.GetLast() < 8) {
          global_log.Message(ALARM, "Error: ellipsoid_parameters of pool %s hold no elements 7 and 8 (radii)",
                             s.path.c_str());
          throw ERROR_DATA();
        }
        // The subscript is relative to the array's own first index: element 7 is data[6] when the
        // array starts at 1 and data[7] when it starts at 0.
        a = e.data[7 - e.GetFirst()];
        b = e.data[8 - e.GetFirst()];
      } else {
        global_log << WARNING << "Ellipsoid parameters not found in pool, using default values\n";
      }
    }
  }
  global_log.Message(TRACE, "Finished reading parameter pools");
  SelectScenes(scenes, selection);

  global_log.Message(TRACE, "Starting calculations");
  SCENE_PAIR_GEOMETRY geometry;
  geometry.a = a, geometry.b = b, geometry.height = height, geometry.look_direction = scenes[0].look_direction;
  // The geometry keeps a pointer to the orbit inside scenes[0], so the vector must not be resized
  // while the geometry is in use.
  geometry.reference = {&scenes[0].orbit, scenes[0].range_sampling_frequency, scenes[0].prf, scenes[0].first_rg_time,
                        scenes[0].first_az_time};
  geometry.other = geometry.reference;
  const REGION region = CommonRegion(scenes, geometry, selection, force_even);
  GEOGRAPHY geo;
  // The corner arrays of geo have no initial values; they may be read only under the same
  // geolocation flag, as the writing part does.
  if (geolocation) geo = Geography(geometry, region, scenes[0].range_sampling_frequency);
  CALIBRATION cal;
  if (calibration) cal = Calibration(geometry, region, grid_rg, grid_az);
  global_log.Message(TRACE, "Finished calculations");

  global_log.Message(TRACE, "Writing to parameter pool");
  global_log.Message(TRACE, "Opening stacking pool");
  // Opened for change only when all results exist, so a calculation that throws never reaches the
  // stacking pool's update.
  PARAMETER_POOL_READ_WRITE_CHANGE stacking(stacking_path.c_str());
  global_log << INFO << "Writing to pool : " << stacking_path.c_str() << "\n";
  stacking.Change_INT_32("stack_boundary_early_azimuth", region.early);
  stacking.Change_INT_32("stack_boundary_late_azimuth", region.late);
  stacking.Change_INT_32("stack_boundary_near_range", region.near);
  stacking.Change_INT_32("stack_boundary_far_range", region.far);
  if (geolocation) {
    // Same order as the corners in Geography: once around the region, starting at first near.
    static const char* const keys[4][2] = {{"first_near_lon", "first_near_lat"},
                                           {"first_far_lon", "first_far_lat"},
                                           {"last_far_lon", "last_far_lat"},
                                           {"last_near_lon", "last_near_lat"}};
    for (int k = 0; k < 4; ++k) {
      stacking.Change_FLT_6(keys[k][0], static_cast<float>(geo.lon[k]));
      stacking.Change_FLT_6(keys[k][1], static_cast<float>(geo.lat[k]));
    }
    stacking.Change_FLT_6("center_longitude", static_cast<float>(geo.center_lon));
    stacking.Change_FLT_6("center_latitude", static_cast<float>(geo.center_lat));
    stacking.Change_INT_32("utm_zone", geo.utm_zone);
    stacking.Change_FLT_6("pixel_spacing_ground_range", static_cast<float>(geo.spacing_range));
    stacking.Change_FLT_6("pixel_spacing_azimuth", static_cast<float>(geo.spacing_azimuth));
    // The region's size is written only with geolocation, while the four boundary entries above
    // are written in either case.
    stacking.Change_INT_32("n_samples", region.Width());
    stacking.Change_INT_32("n_lines", region.Height());
  }
  if (calibration) {
    const char* range = " Range distance [m] (calibration purposes)";
    // The octal escape is the single Latin-1 byte of the degree sign.
    const char* look = " Look angle [\260] (calibration purposes)";
    const char* incidence = " Incidence angle [\260] (calibration purposes)";
    stacking.Change_FLT_15_V("master_early_az_range_distance", Array(cal.range[0]), COMMENT_LIST(range));
    stacking.Change_FLT_15_V("master_late_az_range_distance", Array(cal.range[1]), COMMENT_LIST(range));
    stacking.Change_FLT_15_V("master_early_az_look_angle", Array(cal.look[0]), COMMENT_LIST(look));
    stacking.Change_FLT_15_V("master_late_az_look_angle", Array(cal.look[1]), COMMENT_LIST(look));
    stacking.Change_FLT_15_V("master_early_az_incidence_angle", Array(cal.incidence[0]), COMMENT_LIST(incidence));
    stacking.Change_FLT_15_V("master_late_az_incidence_angle", Array(cal.incidence[1]), COMMENT_LIST(incidence));
  }
  stacking.Commit();
  global_log.Message(TRACE, "Finished writing to parameter pool");
  if (geolocation) {
    global_log << TRACE << "Writing to geocoding pool " << geocoding_path.c_str() << "\n";
    PARAMETER_POOL_READ_WRITE_CHANGE geocoding(geocoding_path.c_str());
    // The northing and easting entries hold latitudes and longitudes in degrees here, matching the
    // GEO grid format. The zone is set to -1, while the computed zone goes to the stacking pool.
    geocoding.Change_FLT_15("upper_northing", geo.north);
    geocoding.Change_FLT_15("lower_northing", geo.south);
    geocoding.Change_FLT_15("right_easting", geo.east);
    geocoding.Change_FLT_15("left_easting", geo.west);
    geocoding.Change_STR("grid_format", "GEO");
    geocoding.Change_INT_32("utm_zone", -1);
    geocoding.Commit();
  }
  history.Update(log_pool, info);
  log_pool.Commit();
}
