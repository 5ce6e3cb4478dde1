// The orbit classes and creators of "orbit_pool_double_met" and "orbit_mdb_double_met".
#include "orbit/orbit_impl.h"

IQOV_POOL_ORBIT_INSTANCES(orbit_pool_double_met, double, MISSION_ELAPSED_TIME)
IQOV_MDB_ORBIT_INSTANCES(orbit_mdb_double_met, MISSION_ELAPSED_TIME)
