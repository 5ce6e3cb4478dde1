// The orbit classes and creators of "orbit_pool_double_utc" and "orbit_mdb_double_utc".
#include "orbit/orbit_impl.h"

IQOV_POOL_ORBIT_INSTANCES(orbit_pool_double_utc, double, UNIVERSAL_TIME)
IQOV_MDB_ORBIT_INSTANCES(orbit_mdb_double_utc, UNIVERSAL_TIME)
