/*
 * Loads the attributes and footprint of one SLC scene from its pool, decides whether two scenes
 * fit together, and writes the shared attributes back as pending changes. The satellites are
 * compared through a table of families, the other attributes for plain equality. A record has to
 * be read before it is compared or written, because the imaging mode also decides whether the list
 * of beam ids is used. The footprint coordinates are read but not written back.
 */
#include "insar/fendrik/scene_compatibility_info.h"

#include <cstring>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/pooltools/pool_tools.h"

namespace {

void ReadName(PARAMETER_POOL& pool, const char* key, BASIC::TYPES::ENUM_BASE& value) {
  STRING text;
  pool.Read_STR(key, text);
  value.SetByName(text);
}

// The satellite families, by id; 0 ends a family.
const int kFamilies[][5] = {
    {1, 0},          // PAL-1
    {2, 0},          // ENV
    {3, 4, 0},       // ERS-1, ERS-2
    {5, 0},          // RS-2
    {6, 7, 0},       // SEN-1A, SEN-1B
    {9, 8, 0},       // QMA-1, QMB-1
    {10, 11, 12, 13, 0},  // CSK-1 .. CSK-4
};

// Each scan stops at the row's first 0, so id 0 can never match and gives nullptr, as does an id
// missing from the table. Ids 3 and 4 both give the third row.
const int* FamilyOf(int id) {
  for (const int* family : kFamilies)
    for (const int* member = family; *member != 0; ++member)
      if (*member == id) return family;
  return nullptr;
}

}  // namespace

void SCENE_COMPATIBILITY_INFO::ReadFromParameterPool(PARAMETER_POOL& pool) {
  ReadName(pool, "satellite_id", satellite);
  ReadName(pool, "imaging_mode", imaging_mode);
  ReadName(pool, "polarisation", polarisation);
  ReadName(pool, "orbit_direction", orbit_direction);
  acquisition_time.ReadFromParameterPool(pool, "", "acquisition_time");
  pool.Read_STR("orbit_type", orbit_type);
  pool.Read_STR("beam_id", beam_id);
  // Has to follow the read of imaging_mode, which decides whether the key is needed. For other
  // modes beam_ids keeps whatever it held before.
  if (IsBurstMode(imaging_mode)) pool.Read_STR_V("beam_ids", beam_ids);
  // Pointers and keys run in parallel, entry k of one belonging to entry k of the other. A change
  // of order or number must be made in both and in the loop limit.
  float* const coordinates[] = {&center_latitude,    &center_longitude,    &first_near_latitude,
                                &first_near_longitude, &first_far_latitude,  &first_far_longitude,
                                &last_far_latitude,  &last_far_longitude,  &last_near_latitude,
                                &last_near_longitude};
  const char* const keys[] = {"center_latitude", "center_longitude", "first_near_lat", "first_near_lon",
                              "first_far_lat",   "first_far_lon",    "last_far_lat",   "last_far_lon",
                              "last_near_lat",   "last_near_lon"};
  for (int k = 0; k < 10; ++k) pool.Read_FLT_6(keys[k], *coordinates[k]);
}

void SCENE_COMPATIBILITY_INFO::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                                    bool with_satellite) const {
  // Compatible scenes may come from different satellites of one family, such as ids 3 and 4, so a
  // set does not necessarily share one satellite_id.
  if (with_satellite) pool.Change_STR("satellite_id", satellite.name);
  pool.Change_STR("imaging_mode", imaging_mode.name);
  pool.Change_STR("polarisation", polarisation.name);
  pool.Change_STR("orbit_direction", orbit_direction.name);
  pool.Change_STR("beam_id", beam_id);
  if (IsBurstMode(imaging_mode)) pool.Change_STR_V("beam_ids", beam_ids);
}

// The family is looked up for this record's satellite, and the argument is only searched for in
// it. An argument outside the table therefore gives false, while an unknown satellite in this
// record throws.
bool SCENE_COMPATIBILITY_INFO::IsSatelliteCompatible(const SatelliteIDType& other) const {
  const int* family = FamilyOf(satellite.id);
  if (family == nullptr) {
    global_log.Message(ALARM, "Error: not valid satellite id for compatibility check");
    throw ERROR_PARAMETER();
  }
  for (const int* member = family; *member != 0; ++member)
    if (SatelliteIDType(*member) == other) return true;
  return false;
}

bool SCENE_COMPATIBILITY_INFO::IsBeamId(const STRING& id) const { return std::strcmp(beam_id.data, id.data) == 0; }

bool SCENE_COMPATIBILITY_INFO::IsCompatible(const SCENE_COMPATIBILITY_INFO& other) const {
  // The satellite test comes first, so an unknown satellite in other throws even when the modes
  // differ as well.
  return other.IsSatelliteCompatible(satellite) && other.IsImageMode(imaging_mode) &&
         other.IsPolarisation(polarisation) && other.IsOrbitDirection(orbit_direction) &&
         other.IsBeamId(STRING(beam_id));
}

// One shift is enough for two longitudes within -180 to 180. For 179 with reference -179 the
// difference is 358, so the result is -181, 2 degrees from the reference.
float UnwrapLongitude(float longitude, float reference) {
  const float d = longitude - reference;
  if (d > 180) return longitude - 360;
  if (d < -180) return longitude + 360;
  return longitude;
}
