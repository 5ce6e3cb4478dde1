// The orbit classes and creators of "orbit_pool_double_double" and "orbit_mdb_double_double".
#include "orbit/orbit_impl.h"

IQOV_POOL_ORBIT_INSTANCES(orbit_pool_double_double, double, double)
IQOV_MDB_ORBIT_INSTANCES(orbit_mdb_double_double, double)
