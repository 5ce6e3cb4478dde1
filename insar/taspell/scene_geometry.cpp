/*
 * Turns an image position (sample, line) of a radar scene into longitude, latitude, incidence
 * angle and derived motion quantities. ReadFromParameterPool comes first, since it fills the
 * sampling, orbit, look sign and ellipsoid the rest relies on; AttachDem is optional and copies
 * the ellipsoid axes, so it has to follow. Geolocate keeps its times, satellite state and angles
 * in members that LocatePoint reads and overwrites, so one object cannot serve two threads at
 * once.
 */
#include "insar/taspell/scene_geometry.h"

#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/geometry/ellipsoid_type.h"
#include "base/types/errors.h"
#include "insar/common/dem_geolocation.h"
#include "insar/common/look_direction.h"
#include "insar/common/scene_pair.h"

SCENE_GEOMETRY::SCENE_GEOMETRY() {}

SCENE_GEOMETRY::~SCENE_GEOMETRY() {
  // The document is owned only once AttachDem has set dem_in_use; a pointer put into the public
  // member without the flag is left alone.
  if (dem_in_use && dem != nullptr) delete dem;
}

void SCENE_GEOMETRY::ReadFromParameterPool(PARAMETER_POOL& pool) {
  pool.Read_FLT_15("first_az_time", first_az_time);
  pool.Read_FLT_15("first_rg_time", first_rg_time);
  pool.Read_FLT_15("prf", prf);
  pool.Read_FLT_15("range_sampling_frequency", range_sampling_frequency);
  pool.Read_INT_32("n_samples", n_samples);
  pool.Read_INT_32("n_lines", n_lines);
  orbit.ReadFromParameterPool(pool);
  pool.Read_STR("antenna_look_direction", look_direction);
  const char* text = &look_direction[0];
  look_sign = LookSignOfText(text);
  const EllipsoidType<double> wgs84(4);
  ellipsoid_a = wgs84.semi_major_axis;
  ellipsoid_b = wgs84.semi_minor_axis;
  // The key is optional. Setting 0 first keeps the height of an earlier read from surviving when
  // the new pool has no such key.
  local_height = 0.0;
  if (pool.KeyExists("local_height")) pool.Read_FLT_15("local_height", local_height);
  pool.Read_FLT_15("radar_frequency", radar_frequency);
  // A time axis without lines or samples per second has no image point.
  CheckPositive(pool, "prf", prf);
  CheckPositive(pool, "range_sampling_frequency", range_sampling_frequency);
}

void SCENE_GEOMETRY::AttachDem(const STRING& dem_file) {
  const char* name = &dem_file[0];
  DEM_DESCRIPTOR* descriptor = new DEM_DESCRIPTOR;
  // The descriptor is needed only while the document is constructed and is deleted on both paths.
  // The flag is set afterwards, so a failed open leaves the scene on the ellipsoid.
  try {
    descriptor->Read(name);
    dem = new SRF_DOCUMENT(*descriptor, true);
  } catch (...) {
    delete descriptor;
    throw;
  }
  delete descriptor;
  dem_in_use = true;
  geometry_arrays.rpole = ellipsoid_b;
  geometry_arrays.requator = ellipsoid_a;
  geometry_arrays.ellipsoid = {ellipsoid_a, ellipsoid_b, ellipsoid_a * ellipsoid_a, ellipsoid_b * ellipsoid_b};
}

void SCENE_GEOMETRY::LogParameters() const {
  global_log.Message(INFO, "   - first_az_time       : %e [s]", first_az_time);
  global_log.Message(INFO, "   - first_rg_time       : %e [s]", first_rg_time);
  global_log.Message(INFO, "   - prf                 : %e [Hz]", prf);
  global_log.Message(INFO, "   - rsf                 : %e [Hz]", range_sampling_frequency);
  global_log.Message(INFO, "   - n_samples           : %i ", n_samples);
  global_log.Message(INFO, "   - n_lines             : %i ", n_lines);
  global_log.Message(INFO, "   - look dirc.          : %s ", &look_direction[0]);
  global_log.Message(INFO, "   - ellipsoid_a         : %e [m]", ellipsoid_a);
  global_log.Message(INFO, "   - ellipsoid_b         : %e [m]", ellipsoid_b);
  global_log.Message(INFO, "   - local_height        : %e [m]", local_height);
}

// Works on the satellite state and range_time that Geolocate has just set and leaves longitude,
// latitude and incidence in the members. With a DEM local_height plays no part.
void SCENE_GEOMETRY::LocatePoint(VECTOR_3D<double>& point) {
  if (dem_in_use) {
    double height = 0;
    geolocation_fast(geometry_arrays, *dem, sat_position, sat_velocity, point, angle, look_sign, range_time, 0.0,
                     latitude, longitude, incidence, height, 3);
  } else {
    geolocation_fast(work, sat_position, sat_velocity, point, angle, latitude, look_sign, local_height, ellipsoid_b,
                     ellipsoid_a, range_time, 0.0, longitude, incidence);
  }
}

void SCENE_GEOMETRY::Geolocate(int sample, int line, float& lon, float& lat, float& inc, double& ground_speed,
                               double& b_param, double& fm_rate) {
  // Sample 0 gives first_rg_time itself; at 100 MHz sample 1000 lies 1e-5 s later.
  range_time = static_cast<double>(sample) / range_sampling_frequency + first_rg_time;
  azimuth_time = static_cast<double>(line) / prf + first_az_time;
  azimuth_time_next = azimuth_time + 0.01;
  // The later time goes first, so that the satellite state, target and angles left in the members
  // after the loop belong to the line's own time. The B parameter, FM rate and returned angles
  // below rely on this order.
  const double times[2] = {azimuth_time_next, azimuth_time};
  VECTOR_3D<double>* points[2] = {&target_next, &target};
  for (int k = 0; k < 2; ++k) {
    const double t = times[k] + orbit.reference_offset;
    orbit.orbit->GetPosition(t, sat_position);
    orbit.orbit->GetVelocity(t, sat_velocity);
    orbit.orbit->GetAcceleration(t, sat_acceleration);
    LocatePoint(*points[k]);
  }
  const double dx = target_next.x - target.x, dy = target_next.y - target.y, dz = target_next.z - target.z;
  // Two points 70 m apart give 70 / 0.01 = 7000 m/s.
  ground_speed = std::sqrt(dx * dx + dy * dy + dz * dz) / 0.01;
  b_param = (sat_position.x - target.x) * sat_acceleration.x + (sat_position.y - target.y) * sat_acceleration.y +
            (sat_position.z - target.z) * sat_acceleration.z;
  b_param += sat_velocity.x * sat_velocity.x + sat_velocity.y * sat_velocity.y + sat_velocity.z * sat_velocity.z;
  const double c = 299792458.0;
  // Divides by range_time, which must therefore not be 0 for the sample asked for.
  fm_rate = (b_param * 4 * radar_frequency) / (range_time * c * c);
  lon = static_cast<float>(longitude);
  lat = static_cast<float>(latitude);
  inc = static_cast<float>(incidence);
}
