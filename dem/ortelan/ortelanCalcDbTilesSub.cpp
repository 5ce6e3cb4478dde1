// ortelan: the 0.01-degree sub-tiles of a tile that an area covers.
#include "ortelan.h"

// Finds which 0.01-degree cells of one whole-degree tile the area meets, as a first column and row
// plus two counts. Columns count east from the tile's west edge; rows count up from its south
// edge, so first_no is the northernmost row and a caller steps downward from it.
void ortelanCalcDbTilesSub(double west, double north, double east, double south, int tile_west, int tile_north,
                           int* first_ea, int* first_no, int* count_ea, int* count_no) {
  const double eps = 1e-6;
  // The widening takes in the neighbour when an edge lies on a cell border: west 10.25 in tile 10
  // gives column 24.
  const double w = west - eps, n = north + eps, e = east + eps, s = south - eps;
  const double L = tile_west, T = tile_north;
  int last_ea, last_no;
  if (L >= w)
    *first_ea = 0;
  else if (w > L + 1)
    *first_ea = 100;
  else
    *first_ea = static_cast<int>((w - L) * 100);
  if (L >= e)
    last_ea = 100;
  else if (e > L + 1)
    last_ea = 99;
  else
    last_ea = static_cast<int>((e - L) * 100);
  if (n >= T)
    *first_no = 99;
  else if (T - 1 > n)
    *first_no = -1;
  else
    *first_no = static_cast<int>((n - (T - 1)) * 100);
  if (s > T)
    last_no = -1;
  else if (T - 1 > s)
    last_no = 0;
  else
    last_no = static_cast<int>((s - (T - 1)) * 100);
  *count_ea = last_ea - *first_ea + 1;
  *count_no = *first_no - last_no + 1;
  if (*count_ea < 0) *count_ea = 0;
  if (*count_no < 0) *count_no = 0;
}
