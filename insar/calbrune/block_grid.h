// The block grid of one direction of a block manager: overlapping blocks
// over an area, cut into bands (an overlap strip, a block's interior, an
// overlap strip, ...) that the sub-blocks are made of. Both block managers
// (calbrune's and tirvanel's) lay their blocks out by it.
//
//     BLOCK_AXIS a = MakeBlockAxis(100, 10, 0, 250);
//     // a.blocks 3, starting at -10, 80, 170; 7 bands, covers 2 1 2 1 2 1 2,
//     // bands 0 and 6 outside the area
//
// Block j starts first - overlap + j (block - overlap) and has block
// lines; ceil((overlap + number) / (block - overlap)) blocks cover the
// area. Band 2m is an overlap strip shared by blocks m - 1 and m (cover 2;
// band 0 too as soon as there is a block), band 2m + 1 the interior of
// block m (cover 1). A band is outside (never written) when it is band 0
// or starts at or after the area's end. block > overlap >= 0 is the
// caller's to ensure.
#pragma once

struct BLOCK_AXIS {
  int block = 0, overlap = 0, first = 0, number = 0;
  int blocks = 0;  // number of blocks
  int bands = 0;   // 2 blocks + 1

  int BlockStart(int j) const { return first - overlap + j * (block - overlap); }
  int BandStart(int k) const { return first - overlap + (k / 2) * (block - overlap) + (k % 2) * overlap; }
  int BandSize(int k) const { return k % 2 != 0 ? block - 2 * overlap : overlap; }
  int BandCover(int k) const { return k % 2 != 0 || (k == 0 && blocks <= 0) ? 1 : 2; }
  bool BandInside(int k) const { return k != 0 && BandStart(k) < first + number; }
};

BLOCK_AXIS MakeBlockAxis(int block, int overlap, int first, int number);

// Sub-block (j, i) of a grid: azimuth band j by range band i, with its
// cover count, no contribution yet, and outside when either band is.
template <class SUBBLOCK>
void SetSubblock(SUBBLOCK& s, const BLOCK_AXIS& rows, const BLOCK_AXIS& cols, int j, int i) {
  s.first_row = rows.BandStart(j);
  s.first_col = cols.BandStart(i);
  s.rows = rows.BandSize(j);
  s.cols = cols.BandSize(i);
  s.cover_count = rows.BandCover(j) * cols.BandCover(i);
  s.done_count = 0;
  s.valid = rows.BandInside(j) && cols.BandInside(i) ? 1 : 0;
}
