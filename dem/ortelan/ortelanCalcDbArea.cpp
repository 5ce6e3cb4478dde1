// ortelan: the frame of whole-degree tiles an area touches.
#include "ortelan.h"

#include <cstdio>

namespace {

// The integer part toward zero, less one for negative values (-2.0 gives -3).
int fl(double v) { return static_cast<int>(v) - (v < 0 ? 1 : 0); }

}  // namespace

void ortelanCalcDbArea(double west, double north, double east, double south, double margin, int* db_west,
                       int* db_north, int* db_east, int* db_south, int* tiles_ea, int* tiles_no, int* tiles,
                       int dateline) {
  const double eps = 1e-6;
  *db_west = fl(west + eps);
  *db_north = fl(north - eps + 1);
  *db_east = fl(east - eps + 1 - margin);
  *db_south = fl(south + eps + margin);
  if (*db_west < -180) *db_west += 360;
  if (dateline == 0)
    *tiles_ea = *db_east - *db_west;
  else
    *tiles_ea = *db_east == 180 ? *db_east - *db_west : 360 - (*db_west - *db_east);
  *tiles_no = *db_north - *db_south;
  *tiles = *tiles_no * *tiles_ea;
  printf("ortelanCalcDbArea: dbtiles_ea: %3d, ulea: %13.9f, dbulea: %4d, , lrea: %13.9f, dblrea: %4d\n", *tiles_ea,
         west, *db_west, east, *db_east);
}
