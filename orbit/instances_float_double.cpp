// The orbit classes and creators of "orbit_pool_float_double".
#include "orbit/orbit_impl.h"

IQOV_POOL_ORBIT_INSTANCES(orbit_pool_float_double, float, double)
