// Geolocation over a height function: the point at the slant range from
// the satellite whose height above the reference ellipsoid is what the
// height function gives at its latitude and longitude, constrained by a
// Doppler value or by a squint ratio x / y of the line of sight.
//
//     EARTH_ELLIPSOID wgs84 = {6378137.0, 6356752.315, 6378137.0 * 6378137.0,
//                              6356752.315 * 6356752.315};
//     GEOLOCATION_STATE work;  // one per thread
//     work.tolerance_factor = 2.0;
//     double dem_height = 120.0;
//     work.height_context = &dem_height;
//     geolocation_new(work, wgs84, constant_height, position, velocity, true, +1.0,
//                     slant_range, doppler, squint, point, latitude, longitude, height);
//
// Frame and units as in geolocation.h; latitudes are geodetic on the
// reference ellipsoid (Bowring's formula), longitudes in (-180, 180] (the
// incidence wrappers: [0, 360)). Both searches stop within tolerance_factor
// * max(a, |P|) * 2.22e-16 m of the target height surface (about 3 nm for
// factor 2): geolocation_new by false position between the point straight
// below the satellite (squint mode: also straight above) and the farthest
// point of the Doppler cone, geolocation_test by iterating the point's
// distance from the centre.
//
// Failures are logged at ALARM (the call at INFO) and thrown as texts
// beginning with the function's name, among them the ellipsoid missed, no
// convergence, a velocity without along-track part ("Vertical velocity not
// allowed (v_tan=0)!"), a Doppler value beyond the velocity, an input or
// height that is not a finite number of usable size. Threads may geolocate
// at once with their own work records and height contexts; nothing is
// allocated.
#pragma once

#include "base/geometry/geolocation.h"

// The reference ellipsoid: axes in metres and their squares, all four set
// by the caller.
struct EARTH_ELLIPSOID {
  double requator;
  double rpole;
  double requator_sq;
  double rpole_sq;
};

// Target height in metres above the ellipsoid at a geodetic latitude and
// longitude in radians. The auxiliary value is sqrt(1 - e^2 sin^2 lat) for
// geolocation_new and the point's own height for geolocation_test.
typedef double (*HEIGHT_FUNCTION)(double* context, double latitude, double longitude, double auxiliary);

// The height the context points to.
double constant_height(double* context, double latitude, double longitude, double auxiliary);

// Doppler mode (doppler_mode true): doppler is given and squint returned;
// squint mode: squint is given and doppler returned. After a successful
// search state.range_squared holds the number of steps.
void geolocation_new(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, HEIGHT_FUNCTION height_function,
                     const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, bool doppler_mode,
                     double look_direction, double slant_range, double& doppler, double& squint,
                     VECTOR_3D<double>& earth_point, double& latitude, double& longitude, double& height);

void geolocation_test(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, HEIGHT_FUNCTION height_function,
                      const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, bool doppler_mode,
                      double look_direction, double slant_range, double& doppler, double& squint,
                      VECTOR_3D<double>& earth_point, double& latitude, double& longitude, double& height);

// One constant height and a two-way range time, in Doppler mode, with the
// local incidence angle in degrees; state.height_context is set to the
// height argument.
void geolocation_incidence(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, const VECTOR_3D<double>& sat_pos,
                           const VECTOR_3D<double>& sat_vel, VECTOR_3D<double>& earth_point, double look_direction,
                           double height, double fast_time, double doppler, double& latitude, double& longitude,
                           double& incidence);

void geolocation_test_incidence(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth,
                                const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                                VECTOR_3D<double>& earth_point, double look_direction, double height,
                                double fast_time, double doppler, double& latitude, double& longitude,
                                double& incidence);
