// SCENE_PAIR_GEOMETRY: the reference scene of a stack and one other scene,
// their orbits and radar timing, the ellipsoid raised by a local height:
// positions moved between the two scenes through the earth point both see,
// and geolocated.
//
//     SCENE_PAIR_GEOMETRY g;           // filled by the stack tool
//     int rg, az;
//     g.ConvertPosition(0, 0, 1, rg, az);      // other scene's (0, 0) in the reference
//     g.Geolocate(1, 10.5, 20.0, lon, lat, inc, ground, satellite);
//
// Line l of a scene is seen at first_az_time + l / prf, sample s at the
// two-way time first_rg_time + s / range_sampling_frequency. Converted
// positions are rint of the target's (halves to even). The record owns
// nothing; one object per thread.
#pragma once

#include "base/geometry/geolocation.h"
#include "base/pool/parameter_pool.h"
#include "orbit/general_orbit.h"

struct PAIR_TIMING {
  const GENERAL_ORBIT<double, VECTOR_3D<double> >* orbit = nullptr;
  double range_sampling_frequency = 0, prf = 0, first_rg_time = 0, first_az_time = 0;
};

struct SCENE_PAIR_GEOMETRY {
  GEOLOCATION_STATE work;
  double a = 6378137.0, b = 6356752.3, height = 0;
  int look_direction = 1;
  PAIR_TIMING reference, other;

  // Direction 0: reference to other, 1: other to reference; any other
  // direction: ALARM "unrecognised conversion direction" and ERROR_ARGUMENT.
  void ConvertPosition(int range, int azimuth, int direction, int& range_out, int& azimuth_out);
  // Scene 1 the reference, 2 the other; any other: ALARM "unrecognised scene
  // type" and ERROR_ARGUMENT. Angles in degrees, positions earth-centred (m).
  void Geolocate(int scene, double range, double azimuth, double& lon, double& lat, double& incidence,
                 double ground[3], double satellite[3]);
};

// "prf" as FLT_6 or FLT_15; another type: ALARM "prf type not recognised"
// and -1.0.
double ReadPrf(PARAMETER_POOL& pool);
