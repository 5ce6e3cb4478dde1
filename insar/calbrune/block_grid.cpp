/*
 * Lays out one block axis from its sizes and derives its counts.
 */
#include "insar/calbrune/block_grid.h"

#include <cmath>

BLOCK_AXIS MakeBlockAxis(int block, int overlap, int first, int number) {
  BLOCK_AXIS a;
  a.block = block;
  a.overlap = overlap;
  a.first = first;
  a.number = number;
  // An integer quotient would be truncated before ceil.
  a.blocks = static_cast<int>(std::ceil(static_cast<double>(overlap + number) / (block - overlap)));
  a.bands = 2 * a.blocks + 1;
  return a;
}
