/*
 * Geolocates seven image positions of a scene, logs the results, stores them in the scene's own
 * parameter pool and records the run in the log pool. The controller's parameters are read first,
 * then the scene is set up from its pool and optionally put on a DEM. Locate then serves the
 * centre, the corners and both ends of the middle line. Both pools are committed only at the very
 * end, so a step that throws earlier reaches neither commit.
 */
#include "insar/taspell/taspell_steps.h"

#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/common/logged_name.h"
#include "insar/common/scene_pair.h"
#include "insar/taspell/scene_geometry.h"

namespace {

// The single-precision fields go out through Change_FLT_6 and the double ones through
// Change_FLT_15, so changing a field's type means changing its pool calls too.
struct POINT_RESULT {
  float lon = 0, lat = 0, incidence = 0;
  double speed = 0, b_param = 0, fm_rate = 0;
};

// Gives each point a record of its own, because the next Geolocate call overwrites the members of
// the scene.
POINT_RESULT Locate(SCENE_GEOMETRY& scene, int sample, int line) {
  POINT_RESULT r;
  scene.Geolocate(sample, line, r.lon, r.lat, r.incidence, r.speed, r.b_param, r.fm_rate);
  return r;
}

}  // namespace

void TaspellSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  SCENE_GEOMETRY scene;
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());

  global_log.Message(INFO, " * Read parameters from controller");
  const std::string scene_pool_path = GetParameterText(controller, "SCENE_POOL");
  global_log.Message(INFO, "   - SCENE_POOL          : %s", LoggedName(scene_pool_path));
  const std::string use_dem = GetParameterText(controller, "USE_DEM");
  std::string dem_file;
  // Only the exact text "false" switches the DEM off; "False" or "no" switch it on, and DEM_FILE
  // is then read.
  const bool dem_on = use_dem != "false";
  if (dem_on) dem_file = GetParameterText(controller, "DEM_FILE");

  global_log.Message(INFO, " * Initialize scene from pool");
  // The scene pool is an input: a missing one is refused, not created.
  { PARAMETER_POOL exists(scene_pool_path.c_str()); }
  PARAMETER_POOL_READ_WRITE_CHANGE scene_pool(scene_pool_path.c_str());
  scene.ReadFromParameterPool(scene_pool);
  // Has to follow the read of the pool, which sets the ellipsoid axes that AttachDem copies.
  if (dem_on) scene.AttachDem(STRING(dem_file.c_str()));
  scene.LogParameters();

  global_log.Message(INFO, " * Perform geolocalization");
  const int n = scene.GetSampleCount(), l = scene.GetLineCount();
  // Integer halves: 1001 samples and 501 lines give the centre (500, 250). The far and last
  // positions use n - 1 and l - 1, the highest indices inside the image.
  POINT_RESULT center = Locate(scene, n / 2, l / 2);
  POINT_RESULT first_near = Locate(scene, 0, 0);
  POINT_RESULT first_far = Locate(scene, n - 1, 0);
  POINT_RESULT last_near = Locate(scene, 0, l - 1);
  POINT_RESULT last_far = Locate(scene, n - 1, l - 1);
  // Longitudes arrive in [0, 360) and are brought to (-180, 180]: 190 becomes -170, exactly 180
  // stays. The near and far points need no such step, as their longitudes are not used.
  for (POINT_RESULT* p : {&center, &first_near, &first_far, &last_near, &last_far})
    if (p->lon > 180.0f) p->lon -= 360.0f;
  const POINT_RESULT near = Locate(scene, 0, l / 2);
  const POINT_RESULT far = Locate(scene, n - 1, l / 2);

  // The escapes \260 and \262 in the formats are the Latin-1 degree sign and superscript two, one
  // byte each whatever encoding the source file has.
  auto value = [](const char* format, float v) { global_log.Message(INFO, format, static_cast<double>(v)); };
  global_log.Message(INFO, "   - center coordinates");
  value("     - center_longitude  : %6.2f [\260]", center.lon);
  value("     - center_latitude   : %6.2f [\260]", center.lat);
  global_log.Message(INFO, "   - corner coordinates");
  value("     - first_near_lon    : %6.2f [\260]", first_near.lon);
  value("     - first_near_lat    : %6.2f [\260]", first_near.lat);
  value("     - first_far_lon     : %6.2f [\260]", first_far.lon);
  value("     - first_far_lat     : %6.2f [\260]", first_far.lat);
  value("     - last_far_lon      : %6.2f [\260]", last_far.lon);
  value("     - last_far_lat      : %6.2f [\260]", last_far.lat);
  value("     - last_near_lon     : %6.2f [\260]", last_near.lon);
  value("     - last_near_lat     : %6.2f [\260]", last_near.lat);
  global_log.Message(INFO, "   - incidence angles");
  value("     - near range        : %6.2f [\260]", near.incidence);
  value("     - mid  range        : %6.2f [\260]", center.incidence);
  value("     - far  range        : %6.2f [\260]", far.incidence);
  // Index k runs near, mid, far through this array and the three format arrays alike, so all four
  // have to keep the same order.
  const POINT_RESULT* three[3] = {&near, &center, &far};
  const char* speed_lines[3] = {"     - near range        : %12.5f [m/s]", "     - mid  range        : %12.5f [m/s]",
                                "     - far  range        : %12.5f [m/s]"};
  const char* b_lines[3] = {"     - near range        : %12.5f [m\262/s\262]",
                            "     - mid  range        : %12.5f [m\262/s\262]",
                            "     - far  range        : %12.5f [m\262/s\262]"};
  const char* fm_lines[3] = {"     - near range        : %12.5f [1/s\262]", "     - mid  range        : %12.5f [1/s\262]",
                             "     - far  range        : %12.5f [1/s\262]"};
  global_log.Message(INFO, "   - zero Doppler velocities");
  for (int k = 0; k < 3; ++k) global_log.Message(INFO, speed_lines[k], three[k]->speed);
  global_log.Message(INFO, "   - B-Parameter");
  for (int k = 0; k < 3; ++k) global_log.Message(INFO, b_lines[k], three[k]->b_param);
  global_log.Message(INFO, "   - FM rate");
  for (int k = 0; k < 3; ++k) global_log.Message(INFO, fm_lines[k], three[k]->fm_rate);

  global_log.Message(INFO, " * Write parameters to pool");
  scene_pool.Change_FLT_6("center_longitude", center.lon);
  scene_pool.Change_FLT_6("center_latitude", center.lat);
  scene_pool.Change_FLT_6("first_near_lon", first_near.lon);
  scene_pool.Change_FLT_6("first_near_lat", first_near.lat);
  scene_pool.Change_FLT_6("first_far_lon", first_far.lon);
  scene_pool.Change_FLT_6("first_far_lat", first_far.lat);
  scene_pool.Change_FLT_6("last_far_lon", last_far.lon);
  scene_pool.Change_FLT_6("last_far_lat", last_far.lat);
  scene_pool.Change_FLT_6("last_near_lon", last_near.lon);
  scene_pool.Change_FLT_6("last_near_lat", last_near.lat);
  // The centre's incidence goes out under two keys, here and as inc_angle_mid; both have to be
  // changed together.
  scene_pool.Change_FLT_6("inc_angle_center", center.incidence);
  scene_pool.Change_FLT_6("inc_angle_near", near.incidence);
  scene_pool.Change_FLT_6("inc_angle_mid", center.incidence);
  scene_pool.Change_FLT_6("inc_angle_far", far.incidence);
  scene_pool.Change_FLT_15("zero_doppler_velocity_near", near.speed);
  scene_pool.Change_FLT_15("zero_doppler_velocity_mid", center.speed);
  scene_pool.Change_FLT_15("zero_doppler_velocity_far", far.speed);
  scene_pool.Change_FLT_15("b_param_near", near.b_param);
  scene_pool.Change_FLT_15("b_param_mid", center.b_param);
  scene_pool.Change_FLT_15("b_param_far", far.b_param);
  scene_pool.Change_FLT_15("fm_rate_near", near.fm_rate);
  scene_pool.Change_FLT_15("fm_rate_mid", center.fm_rate);
  scene_pool.Change_FLT_15("fm_rate_far", far.fm_rate);

  // Comes after all results have been computed and handed to the scene pool, so a run that throws
  // earlier adds no history record here.
  history.Update(log_pool, info);
  // Scene pool first; one pool under two names keeps both sets of entries,
  // each commit merging into the file as it then is.
  scene_pool.Commit();
  log_pool.Commit();
}
