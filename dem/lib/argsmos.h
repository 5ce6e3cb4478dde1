// ARGSMOS: the settings of the simple mosaicking program corvinda, which its
// own run fills and the library's corvinda() stub takes.
#pragma once

struct ARGSMOS {
  int depth = 8;
  int lsl = 1;
  int inval_given = 0;
  int area_given = 0;
  int round_boundaries = 1;
  int fast = 0;
  int not_raster = 0;
  int same_depths = 1;
  int dted_trace = 1;
  double out_inval = -32767;
  int type = 100;
  int big_endian = 0;
  char name[64], revision[64], date[64];
  double area[4] = {0, 0, 0, 0};  // -w: west, north, east, south
};
