/*
 * Turns the run's parameters into one mean height and stores it in the InSAR pool. AltaventSteps
 * reads the mode first, then the paths that mode needs, and gets the height either from
 * RadarMeanHeight directly or through GeoHeight, which builds the footprint and the grid for
 * GeoMeanHeight. Numbers read from the scene and map pools pass through Finite, so a bad one stops
 * the run before any averaging. The result is written only at the end, where both pools are
 * locked, the history is updated and the commits follow.
 */
#include "insar/altavent/altavent_steps.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/altavent/local_height.h"

namespace {

// A value no number (a pool may hold "nan") would make the footprint test
// meaningless.
double Finite(double value, const char* key) {
  if (!std::isfinite(value)) {
    global_log.Message(ALARM, "%s is no finite number", key);
    throw ERROR_INVALID_VALUE();
  }
  return value;
}

double ReadDegrees(PARAMETER_POOL& pool, const char* key) {
  double v = 0;
  pool.Read_FLT_15(key, v);
  return Finite(v, key);
}

// The first key when the pool has it, else the common one.
double ReadStep(PARAMETER_POOL& pool, const char* key) {
  return ReadDegrees(pool, pool.FindKey(key) ? key : "dem_resolution");
}

double GeoHeight(const std::string& dem_path, const std::string& map_pool_path, PARAMETER_POOL& scene) {
  // The order runs round the scene and must stay that of FOOTPRINT's P1 to P4: the split along
  // P1-P3 needs first near and last far at opposite ends.
  const char* corners[4] = {"first_near", "first_far", "last_far", "last_near"};
  double lon[4], lat[4];
  for (int k = 0; k < 4; ++k) {
    const std::string lon_key = std::string(corners[k]) + "_lon";
    const std::string lat_key = std::string(corners[k]) + "_lat";
    float v = 0;
    scene.Read_FLT_6(lon_key.c_str(), v);
    lon[k] = Finite(v, lon_key.c_str());
    scene.Read_FLT_6(lat_key.c_str(), v);
    lat[k] = Finite(v, lat_key.c_str());
  }
  MEM_MGR dem;
  // The template argument has to fit 16-bit samples, since GeoMeanHeight reads the rows as
  // int16_t.
  dem.MapSunRasterFile<2>(dem_path.c_str(), 0);
  GEO_GRID grid;
  {
    PARAMETER_POOL map(map_pool_path.c_str());
    grid.left = ReadDegrees(map, "left_easting");
    // The right and lower edges are not needed for the grid; these two reads only reject a pool
    // whose edges are not finite.
    ReadDegrees(map, "right_easting");
    grid.upper = ReadDegrees(map, "upper_northing");
    ReadDegrees(map, "lower_northing");
    grid.step_lon = ReadStep(map, "dem_resolution_lon");
    grid.step_lat = ReadStep(map, "dem_resolution_lat");
  }
  long count = 0;
  const double height = GeoMeanHeight(dem, grid, FOOTPRINT(lon, lat), count);
  // A count of 0 here tells a height of 0 for want of samples from a true mean of 0.
  global_log.Message(INFO, "  - Number of points inside area : %ld", count);
  return height;
}

}  // namespace

void AltaventSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  global_log.Message(INFO, "* Read input parameters");
  const std::string mode = GetParameterText(controller, "HEIGHT_MODE");
  const bool geo = mode == "GEO";
  // The match is exact, so "geo" in lower case is refused too.
  if (!geo && mode != "RADAR") {
    global_log.Message(ALARM, "Unrecognised HEIGHT_MODE. Supported values {GEO,RADAR}");
    throw ERROR_INVALID_VALUE();
  }
  std::string dem_path, map_pool_path;
  // Only the keys of the chosen mode are read: a RADAR run needs no MAP_POOL.
  if (geo) {
    dem_path = GetParameterText(controller, "GEO_DEM");
    map_pool_path = GetParameterText(controller, "MAP_POOL");
  } else {
    dem_path = GetParameterText(controller, "RADAR_DEM");
  }
  const std::string scene_pool_path = GetParameterText(controller, "SCENE_POOL");
  const std::string insar_pool_path = GetParameterText(controller, "INSAR_POOL");
  global_log.Message(INFO, "* Configuration parameters:");
  global_log.Message(INFO, "  - HEIGHT_MODE    : %s", mode.c_str());
  if (geo) {
    global_log.Message(INFO, "  - GEO_DEM        : %s", dem_path.c_str());
    global_log.Message(INFO, "  - MAP_POOL       : %s", map_pool_path.c_str());
  } else {
    global_log.Message(INFO, "  - RADAR_DEM      : %s", dem_path.c_str());
  }
  global_log.Message(INFO, "  - SCENE_POOL     : %s", scene_pool_path.c_str());
  global_log.Message(INFO, "  - INSAR_POOL     : %s", insar_pool_path.c_str());

  global_log.Message(INFO, "* Open scene pool");
  PARAMETER_POOL scene(scene_pool_path.c_str());
  global_log.Message(INFO, "* Calculate mean height");
  double height = 0;
  if (geo) {
    global_log.Message(INFO, "  - Using DEM in GEO coordinates ");
    height = GeoHeight(dem_path, map_pool_path, scene);
  } else {
    global_log.Message(INFO, "  - Using DEM in RADAR coordinates ");
    MEM_MGR dem;
    dem.MapSunRasterFile<5>(dem_path.c_str(), 0);
    height = RadarMeanHeight(dem);
  }
  global_log.Message(INFO, "  - Mean height : %f ", height);

  global_log.Message(INFO, "* Write parameters to pool");
  // Opened after the height is known, so a failure in the calculation ends the run before this
  // pool is touched.
  PARAMETER_POOL_READ_WRITE_CHANGE insar_pool(insar_pool_path.c_str());
  insar_pool.Change_FLT_15("local_height", height);
  // The locks first, where a signal still ends the run: the history is
  // then read from the log pool as the last commit left it.
  PARAMETER_POOL_LOCKS locks({&insar_pool, &log_pool});
  history.Update(log_pool, info);
  // Both pools or neither: a signal meanwhile waits.
  SIGNAL_HOLD hold;
  // The InSAR pool goes first: should its commit throw, the log pool is not committed and its
  // history does not record a height that was never stored.
  insar_pool.Commit();
  log_pool.Commit();
}
