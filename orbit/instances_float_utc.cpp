// The orbit classes and creators of "orbit_pool_float_utc".
#include "orbit/orbit_impl.h"

IQOV_POOL_ORBIT_INSTANCES(orbit_pool_float_utc, float, UNIVERSAL_TIME)
