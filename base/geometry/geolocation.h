// Geolocation of a radar sample on the reference ellipsoid raised by a fixed
// target height: the point at the slant range from the satellite, on the
// Doppler cone around its velocity, on the side of the look direction.
//
//     GEOLOCATION_STATE work;  // one per thread
//     geolocation_fast(work, position, velocity, point, heading, latitude,
//                      +1.0, 0.0, 6356752.315, 6378137.0, fast_time, 0.0,
//                      longitude, incidence);
//
// Positions are earth-fixed cartesian metres, velocities m/s, the range a
// two-way time in seconds (slant range 299792458 t / 2), the Doppler value
// the velocity component along the line of sight in m/s, the look direction
// +1.0 right, -1.0 left; angles come out in degrees, longitude and heading in
// [0, 360). The point meets the three conditions to rounding: the radius is
// iterated until two steps differ by less than 1e-9 m, so slant range and
// Doppler hold to about 1e-10 relative. The latitude is geodetic on the
// raised ellipsoid (axes plus height), which lies within 1.5 mm (-1000 m)
// and 13 mm (9000 m) of the true height surface; latitudes then differ from
// those of the reference ellipsoid by up to 2.3e-7 degrees.
//
// Failures are logged at ALARM (the call at INFO) and thrown: ERROR_ARGUMENT
// for a satellite inside the ellipsoid, a velocity that is zero or parallel
// to the nadir, an input that is not a finite number of usable size or a
// raised ellipsoid without real shape; ERROR_UNHANDLED_CASE for a satellite
// x or y that is not a number; ERROR_DATA when the range sphere misses the
// raised ellipsoid; ERROR_ALGORITHM after 20 steps without convergence. No
// result is written then. Threads may geolocate at once with their own work
// records; nothing is allocated.
#pragma once

#include "base/types/array.h"
#include "base/types/value_types.h"

// Work record of the geolocation functions, owned by the caller. A call
// overwrites what it computes; the caller sets height_context and
// tolerance_factor for the functions of geolocation_height.h.
struct GEOLOCATION_STATE {
  VECTOR_3D<double> along_track;  // e_x, in the plane of nadir and velocity
  VECTOR_3D<double> cross_track;  // e_y = nadir x velocity, normalised
  VECTOR_3D<double> nadir;        // n = -position / |position|
  VECTOR_3D<double> north;        // at the sub-satellite point
  VECTOR_3D<double> east;
  VECTOR_3D<double> los_local;    // (x, y, z) of the line of sight in (e_x, e_y, n)
  VECTOR_3D<double> earth_point;
  VECTOR_3D<double> estimate;      // search state of geolocation_new
  VECTOR_3D<double> bracket_near;
  VECTOR_3D<double> bracket_far;
  VECTOR_3D<double> surface_normal;  // at the point
  VECTOR_3D<double> line_of_sight;   // point - position
  double rotation[9] = {};  // local to earth-fixed, row by row; columns e_x, e_y, n
  VECTOR_3D<double> los_rotated;
  VECTOR_3D<double> los_local_copy;
  double* height_context = nullptr;  // handed to the height function
  double sat_radius = 0;
  double tolerance_factor = 2.0;  // convergence tolerance in units of max(a, |P|) * DBL_EPSILON
  double nadir_velocity = 0;
  double along_velocity = 0;
  double range_squared = 0;  // the iteration count after geolocation_new
  double doppler_product = 0;
};

void geolocation_fast(GEOLOCATION_STATE& state, const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                      VECTOR_3D<double>& earth_point, double& heading, double& latitude, double look_direction,
                      double height, double rpole, double requator, double fast_time, double doppler,
                      double& longitude, double& incidence);

// The same over three-element vectors (earth_point is given three); logs
// with "geolocation" and no TRACE line. Other dimensions throw the texts
// of CrossProduct, a velocity parallel to the nadir "VECTOR operator /= :
// division by 0.0".
void geolocation(const VECTOR<double>& sat_pos, const VECTOR<double>& sat_vel, VECTOR<double>& earth_point,
                 double& heading, double& latitude, double& longitude, double look_direction, double height,
                 double rpole, double requator, double fast_time, double doppler, double& incidence);
