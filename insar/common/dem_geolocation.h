// Geolocation of a radar sample on the terrain of a DEM document: the
// sample is placed on the ellipsoid raised by n + 1 trial heights from -500
// to 9000 m, the earth-fixed point is fitted as a polynomial of degree n in
// the height, and the height above the DEM is bisected along it (at most
// 21 steps, until it is within 1 m); the point is then geolocated once more
// at the height found.
//
//     GEOMETRY_ARRAYS g;                   // one per thread
//     double height;
//     geolocation_fast(g, dem, position, velocity, point, heading, +1.0, fast_time, 0.0,
//                      latitude, longitude, incidence, height, 3);
//
// The result lies on the range sphere and the Doppler cone as
// geolocation_fast's do; its height above the DEM is within 1 m unless 21
// steps did not get there (the TRACE line gives the error left). A start
// whose end samples do not bracket the terrain (both above or both below
// it, or an end exactly on it) logs two INFO lines and the DEM heights
// under both ends and throws the text "geolocation_fast: Initializing
// error. DEM possibly too small or contains values outside [-500,9000].".
// DEM and geolocation failures pass through. Threads may geolocate at once
// with their own GEOMETRY_ARRAYS over one document in mapping mode.
#pragma once

#include "base/geometry/ellipsoid_type.h"
#include "base/geometry/geolocation_height.h"
#include "insar/common/dem_document.h"
#include "insar/volfrin/common/bistatic.h"

// A point's geodetic height h and its height above the DEM e = h - DEM (m).
struct HEIGHT_SAMPLE {
  double h = 0;
  double e = 0;
};

// Bowring's closed form for the point's latitude and height, then the
// interpolated DEM height under it. A DEM value of -32767 gives a WARNING
// line with the latitude and longitude in radians and is used all the same.
void dem_height_error(HEIGHT_SAMPLE& sample, DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth, double x, double y,
                      double z);
// The sample of the point (X(p), Y(p), Z(p)), coefficients from index 1.
void eval_height_polynomials(HEIGHT_SAMPLE& sample, DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth,
                             const double* X, const double* Y, const double* Z, double p, int count);
// INFO "DEM height at lat=<deg> lon=<deg> is <h>m".
void log_dem_height(DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth, double x, double y, double z);

// The height function of geolocation_new over a DEM document: context is
// the document, latitude and longitude in radians.
double dem_height_callback(double* context, double latitude, double longitude, double auxiliary);

// geolocation_new on the DEM (Doppler mode) at the slant range of the two-way
// time; longitude in [0, 360), the local incidence angle in degrees against
// the ellipsoid normal. The normal and the look vector are kept in state.
void geolocation_incidence_dem(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, DEM_DOCUMENT& dem,
                               const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                               VECTOR_3D<double>& earth_point, double look_direction, double fast_time,
                               double doppler, double& latitude, double& longitude, double& incidence);

// The search on the thread's work arrays and radii; n >= 1.
void geolocation_fast(GEOMETRY_ARRAYS& g, DEM_DOCUMENT& dem, const VECTOR_3D<double>& sat_pos,
                      const VECTOR_3D<double>& sat_vel, VECTOR_3D<double>& earth_point, double& angle,
                      double look_direction, double fast_time, double doppler, double& latitude,
                      double& longitude, double& incidence, double& height, int n);

// The same search with the general geolocation on three-element vectors,
// the radii of the ellipsoid, arrays of its own and the weighted fit; its
// texts begin with "geolocation".
void geolocation(DEM_DOCUMENT& dem, const VECTOR<double>& sat_pos, const VECTOR<double>& sat_vel,
                 VECTOR<double>& earth_point, double& heading, double& latitude, double& longitude,
                 double look_direction, const EllipsoidType<double>& ellipsoid, double fast_time, double doppler,
                 double& incidence, double& height, int n);
