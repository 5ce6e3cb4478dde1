// SCENE_GEOMETRY: what the scene location tool knows of one radar scene (its
// orbit, sampling, look direction, the WGS 84 ellipsoid raised by a local
// height, optionally a DEM) and the geolocation of its image points.
//
//     SCENE_GEOMETRY scene;
//     scene.ReadFromParameterPool(pool);
//     scene.AttachDem(STRING("dem.pool"));    // optional: on the terrain from now on
//     float lon, lat, incidence;
//     double speed, b_param, fm_rate;
//     scene.Geolocate(sample, line, lon, lat, incidence, speed, b_param, fm_rate);
//
// A point is geolocated at zero Doppler on its line's azimuth time and at
// that time + 0.01 s; the ground speed is the distance of the two points over
// 0.01 s (the footprint's speed to about 1e-4 relative, its change over
// 0.01 s), the B parameter (P - T) . A + |V|^2 (m^2/s^2) and the FM rate
// 4 f B / (tau c^2) (1/s^2). Longitudes come in [0, 360). One record per
// thread.
#pragma once

#include "base/geometry/geolocation.h"
#include "base/pool/parameter_pool.h"
#include "base/types/text.h"
#include "insar/common/dem_document.h"
#include "insar/volfrin/common/bistatic.h"
#include "orbit/general_orbit.h"

class SCENE_GEOMETRY {
public:
  SCENE_GEOMETRY();
  ~SCENE_GEOMETRY();
  SCENE_GEOMETRY(const SCENE_GEOMETRY&) = delete;
  SCENE_GEOMETRY& operator=(const SCENE_GEOMETRY&) = delete;

  // The scene keys and the orbit. A look direction other than "right" or
  // "left": ALARM "Error: Unkown antenna look direction <text>" and
  // ERROR_PARAMETER; an empty one std::out_of_range; prf or range sampling
  // frequency not above 0: ALARM naming key and pool, ERROR_PARAMETER.
  void ReadFromParameterPool(PARAMETER_POOL& pool);
  // Opens the DEM descriptor and its document (mapped where it can be).
  void AttachDem(const STRING& dem_file);
  int GetSampleCount() const { return n_samples; }
  int GetLineCount() const { return n_lines; }
  void LogParameters() const;
  void Geolocate(int sample, int line, float& lon, float& lat, float& incidence, double& ground_speed,
                 double& b_param, double& fm_rate);

  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  bool dem_in_use = false;
  SRF_DOCUMENT* dem = nullptr;
  double radar_frequency = 0;
  double range_sampling_frequency = 0;
  double prf = 0;
  double first_rg_time = 0;
  double first_az_time = 0;
  int n_samples = 0;
  int n_lines = 0;
  STRING look_direction;
  double look_sign = 0;
  double ellipsoid_a = 6378137.0;
  double ellipsoid_b = 6356752.315;
  double local_height = 0;
  double range_time = 0;
  double azimuth_time = 0;
  double azimuth_time_next = 0;
  double angle = 0;
  double incidence = 0;
  double latitude = 0;
  double longitude = 0;
  GEOLOCATION_STATE work;
  GEOMETRY_ARRAYS geometry_arrays;
  VECTOR_3D<double> sat_position, sat_velocity, sat_acceleration;
  VECTOR_3D<double> target, target_next;

private:
  void LocatePoint(VECTOR_3D<double>& point);
};
