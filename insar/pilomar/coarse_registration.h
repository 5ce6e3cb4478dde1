// The geometry of the coarse registration: the sensor look direction when
// the scenes disagree, a reference point in the middle of the part of the
// master that the slave covers, its earth point, the slave's range and
// azimuth time of it (monostatic, or bistatic with the master transmitting),
// and the image points and shifts.
//
//     double look = SettleLookDirection(pair, height, master_pool, slave_pool, work);
//     REGISTRATION r = CoarseRegistration(pair, height, look, insar_pool, work, bistatic, before_centre);
//
// Image coordinates are rint of their times on each scene's grid (halves to
// even); shifts are slave minus master, in samples and lines, as floats.
#pragma once

#include <functional>

#include "base/geometry/geolocation.h"
#include "insar/common/scene_pair.h"
#include "insar/volfrin/common/bistatic.h"

struct REGISTRATION {
  POINT<int> master, slave;  // range sample, azimuth line
  float rg_shift = 0, az_shift = 0;
  // The range sphere missed the earth at the scene centre (only reported
  // when the caller tolerates it).
  bool centre_missed = false;
};

double SettleLookDirection(SCENE_PAIR& pair, double height, PARAMETER_POOL& master, PARAMETER_POOL& slave,
                           GEOLOCATION_STATE& work);

// before_centre runs right before the scene centre is geolocated (the
// overlap flag is set there); with tolerate_missed_centre an ERROR_DATA of
// that geolocation is logged at WARNING and returned as centre_missed. An "observation_mode" of the pool other than
// "dual_pass" and "single_pass": ALARM "no valid observation mode" and
// ERROR_INVALID_VALUE.
REGISTRATION CoarseRegistration(SCENE_PAIR& pair, double height, double look, PARAMETER_POOL& insar,
                                GEOLOCATION_STATE& work, BISTATIC_B& bistatic,
                                const std::function<void()>& before_centre, bool tolerate_missed_centre);

// Whether both image points lie inside their images.
bool PointsInside(const SCENE_PAIR& pair, const REGISTRATION& r);
