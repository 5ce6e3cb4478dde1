/*
 * Derives the grid dimensions and the margin, which starts at the half patch rounded up to whole
 * grid steps and widens until the last patch ends inside the master on both axes.
 */
#include "insar/meltravo/patch_grid.h"

int GridPoints(long long samples, int distance) {
  return static_cast<int>((samples + distance - 1) / distance + 1);
}

int GridPointsOfApriori(long long size, int subsampling) {
  return subsampling == 1 ? static_cast<int>(size) : GridPoints(size, subsampling);
}

void PlaceMargin(PATCH_GRID& grid, int block_rg, int block_az, long long master_width, long long master_height) {
  const long long d = grid.distance;
  grid.half = (block_rg > block_az ? block_rg : block_az) / 2;
  long long m = grid.half > 0 ? (grid.half + d - 1) / d : 0;
  while ((grid.width - 2 - m) * d + grid.half >= master_width) ++m;
  while ((grid.height - 2 - m) * d + grid.half >= master_height) ++m;
  // For 64 x 64 patches at distance 50, half is 32 and m starts at 1.
  grid.margin = static_cast<int>(m);
  grid.patches_rg = grid.width - 1 - 2 * grid.margin;
  grid.patches_az = grid.height - 1 - 2 * grid.margin;
}
