/*
 * Picks, from a stack's imported scenes, those compatible with the reference scene that has the
 * most partners, and records them in the main pool. The scene pools are read into arrays that
 * share the index range of the imported list, and a flag per scene carries the result of the
 * optional ERS rules into the later passes. One pass over all pairs finds the reference, a second
 * collects its partners, and a third derives mean centre and bounds from them. The main pool and
 * the log pool are committed together at the very end.
 */
#include "insar/fendrik/fendrik_steps.h"

#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/fendrik/scene_compatibility_info.h"
#include "insar/pooltools/pool_tools.h"

namespace {

const char* const kPrecise = "PRECISE";

// From this instant on ERS-2 scenes are dropped by the strict rules.
const char* const kErs2Limit = "01-FEB-2001/00:00:00.000000";

// Both satellites are held to the orbit rule below; only id 4, reported there as ERS-2, is also
// held to the time limit.
bool IsErs(const SatelliteIDType& satellite) { return satellite == SatelliteIDType(3) || satellite == SatelliteIDType(4); }

}  // namespace

void FendrikSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(log_pool_path.c_str());
  global_log.Message(INFO, " * Read parameter from main pool");
  const STRING main_pool_path = GetParameterText(controller, "MAIN_POOL").c_str();
  const STRING scene_pool_name = GetParameterText(controller, "SCENE_POOL").c_str();
  const std::string strict_text = GetParameterText(controller, "ERS_STRICT_SELECTION");
  // The comparison is exact, so "YES" or an empty value is refused as well.
  if (strict_text != "yes" && strict_text != "no") {
    global_log.Message(INFO, "Error: value of parameter ERS_STRICT_SELECTION not valid. Value={yes,no}");
    throw ERROR_PARAMETER();
  }
  const bool strict = strict_text == "yes";
  global_log.Message(INFO, "   - main  pool                 : %s", LogText(main_pool_path));
  global_log.Message(INFO, "   - scene pool                 : %s", LogText(scene_pool_name));
  global_log.Message(INFO, "   - ers strict selection       : %s", strict ? "yes" : "no");
  global_log.Message(INFO, " * Read parameter from main pool");

  PARAMETER_POOL_READ_WRITE_CHANGE main_pool(main_pool_path.data);
  ARRAY<STRING> imported;
  main_pool.Read_STR_V("imported_slcs", imported);
  global_log.Message(INFO, " * Imported SLCs (%d):", imported.GetSize());
  for (int i = imported.GetFirst(); i <= imported.GetLast(); ++i)
    global_log.Message(INFO, "   - %d : %s", i, imported[i].data);
  global_log.Message(INFO, " * Initialize the Scenes Compatibility Infos");

  ARRAY<SCENE_COMPATIBILITY_INFO> scenes;
  ARRAY<bool> selected;
  // With the ranges equal, one index addresses a scene's name, attributes and flag alike, whatever
  // the first index of the list is.
  if (scenes.Resize(imported.GetRange()) != 0 || selected.Resize(imported.GetRange()) != 0) throw ERROR_NO_MEMORY();
  const UNIVERSAL_TIME ers2_limit(kErs2Limit);
  for (int i = imported.GetFirst(); i <= imported.GetLast(); ++i) {
    {
      // The path is built from the scene's name, as in DATA/name/pool. The inner block ends the
      // pool object's life before the next scene is opened, so the pools of a long stack are not
      // all held at once.
      PARAMETER_POOL scene((STRING("DATA/") + imported[i] + STRING("/") + scene_pool_name).data);
      scenes[i].ReadFromParameterPool(scene);
    }
    // A scene counts as selected until a rule drops it. Without strict selection, or for other
    // satellites, it stays selected.
    selected[i] = true;
    const SCENE_COMPATIBILITY_INFO& s = scenes[i];
    if (!strict || !IsErs(s.satellite)) continue;
    // The two rules are tested independently, so a scene that breaks both is reported twice, with
    // each reason in the log.
    if (std::strcmp(s.orbit_type.data, kPrecise) != 0) {
      selected[i] = false;
      global_log.Message(WARNING, "   - Scene %s eliminated due to ERS orbit type %s is not %s.", LogText(imported[i]),
                         LogText(s.orbit_type), kPrecise);
    }
    // The limit itself is excluded: a scene acquired exactly at midnight on 1 February is dropped.
    if (s.satellite == SatelliteIDType(4) && s.acquisition_time >= ers2_limit) {
      selected[i] = false;
      global_log.Message(WARNING, "   - Scene %s eliminated due to ERS-2 %s at (after 31-JAN-2001).",
                         LogText(imported[i]), s.acquisition_time.ToIso(0, false).data);
    }
  }

  global_log.Message(INFO, " * Determine the biggest set of compatible images");
  // Each selected scene is tried as the reference and scored by the selected scenes it accepts.
  // The cost grows with the square of the stack size, but the attributes are already in memory.
  int best = 0;
  int reference_index = imported.GetFirst();
  for (int i = imported.GetFirst(); i <= imported.GetLast(); ++i) {
    if (!selected[i]) continue;
    const SCENE_COMPATIBILITY_INFO candidate = scenes[i];
    int count = 0;
    for (int j = imported.GetFirst(); j <= imported.GetLast(); ++j)
      if (selected[j] && candidate.IsCompatible(scenes[j])) ++count;
    // The strict comparison keeps the earliest scene on a tie: counts of 3, 5 and 5 make the
    // second one the reference. Using >= would change the chosen reference for the same input.
    if (count > best) {
      best = count;
      reference_index = i;
    }
  }
  // No reference scene: no set, and a mean over none.
  if (best == 0) {
    global_log.Message(ALARM, "Error: no scene left for the compatibility check (%d imported)", imported.GetSize());
    throw ERROR_PARAMETER();
  }

  const SCENE_COMPATIBILITY_INFO reference = scenes[reference_index];
  ARRAY<int> indices;
  VECTOR<STRING> names;
  if (indices.Resize(RANGE<int>(0, best)) != 0 || names.Resize(RANGE<int>(0, best)) != 0) throw ERROR_NO_MEMORY();
  int taken = 0;
  for (int i = imported.GetFirst(); i <= imported.GetLast(); ++i) {
    // Same test, and same direction of the call, as in the counting pass, so the same scenes
    // qualify. Changing one without the other breaks the match between best and the scenes taken.
    if (!selected[i] || !reference.IsCompatible(scenes[i])) continue;
    // Stops a write beyond the arrays, which were sized from best, should this pass accept more
    // scenes than were counted.
    if (taken == best) {
      global_log.Message(ALARM, "Error in program execution");
      throw ERROR_ALGORITHM();
    }
    // The position in the imported list is kept beside the name, because the attributes are looked
    // up by it and the final log prints it.
    indices[taken] = i;
    names[taken] = imported[i];
    ++taken;
  }
  // Written before the means and bounds, so that the later Change calls prevail for a key that
  // both would set.
  reference.WriteToParameterPool(main_pool, false);

  // The reference's centre is the common origin for unwrapping. Without it, scenes on both sides
  // of the date line would mix values near 180 and -180, and both mean and bounds would span the
  // globe.
  const float r = reference.center_longitude;
  // Summed in double and narrowed to float only after the division, so rounding does not build up
  // over a long stack.
  double latitude_sum = 0, longitude_sum = 0;
  float upper = -90, lower = 90, right = -180, left = 180;
  for (int k = 0; k < best; ++k) {
    const SCENE_COMPATIBILITY_INFO& s = scenes[indices[k]];
    latitude_sum += s.center_latitude;
    longitude_sum += UnwrapLongitude(s.center_longitude, r);
    const float latitudes[] = {s.first_near_latitude, s.first_far_latitude, s.last_far_latitude, s.last_near_latitude};
    const float longitudes[] = {s.first_near_longitude, s.first_far_longitude, s.last_far_longitude,
                                s.last_near_longitude};
    // All four corners are tested because a tilted scene can have its extreme latitude or
    // longitude at different ones. The bounds widen with each scene, so they describe the box
    // around the whole set and not the overlap.
    for (int c = 0; c < 4; ++c) {
      if (latitudes[c] > upper) upper = latitudes[c];
      if (latitudes[c] < lower) lower = latitudes[c];
      const float longitude = UnwrapLongitude(longitudes[c], r);
      if (longitude > right) right = longitude;
      if (longitude < left) left = longitude;
    }
  }
  // Brings unwrapped bounds back to -180 to 180: a box from 179.5 to 180.5 is stored as left 179.5
  // and right -179.5. Left greater than right therefore marks a box across the date line.
  for (float* bound : {&right, &left}) {
    if (*bound > 180) *bound -= 360;
    if (*bound < -180) *bound += 360;
  }
  // The division is defined because a best of 0 has already ended the run.
  main_pool.Change_FLT_6("center_latitude", static_cast<float>(latitude_sum / best));
  main_pool.Change_FLT_6("center_longitude", static_cast<float>(longitude_sum / best));
  main_pool.Change_FLT_6("upper_northing", upper);
  main_pool.Change_FLT_6("lower_northing", lower);
  main_pool.Change_FLT_6("right_easting", right);
  main_pool.Change_FLT_6("left_easting", left);
  main_pool.Change_STR_V("compatible_slcs", names);
  global_log.Message(INFO, " * Compatible SLCs (%d):", best);
  for (int k = 0; k < best; ++k) global_log.Message(INFO, "   - %d : %s", indices[k], names[k].data);

  // The locks first, where a signal still ends the run: the history is
  // then read from the log pool as the last commit left it.
  PARAMETER_POOL_LOCKS locks({&main_pool, &log_pool});
  history.Update(log_pool, info);
  // Both pools or neither: a signal meanwhile waits.
  SIGNAL_HOLD hold;
  // The checks that throw in this function all come before this point, so a run they refuse
  // commits neither pool. The hold and the locks last until the function returns, when the hold,
  // declared later, is released first.
  main_pool.Commit();
  log_pool.Commit();
}
