// The patch grid of meltravo: grid column c and row r stand for the patch
// centred on master sample D c and line D r; every result image has one
// cell per grid point, and a margin of m grid points on each side keeps
// every computed patch inside the master.
//
//     PATCH_GRID g;
//     g.distance = 50;                                    // D
//     g.width = GridPoints(1000, 50);                     // 21
//     g.height = GridPoints(2000, 50);                    // 41
//     PlaceMargin(g, 64, 64, 1000, 2000);                 // m 1, 18 x 38 patches
#pragma once

struct PATCH_GRID {
  int distance = 0;    // D, samples and lines between patches
  int width = 0;       // W grid columns
  int height = 0;      // H grid rows
  int half = 0;        // half the larger patch size
  int margin = 0;      // m
  int patches_rg = 0;  // W - 1 - 2 m
  int patches_az = 0;  // H - 1 - 2 m
};

// ceil(samples / distance) + 1 (both at least 1).
int GridPoints(long long samples, int distance);
// The grid of an a-priori matrix of size points at the subsampling s: the
// size itself for s = 1, else ceil(size / s) + 1.
int GridPointsOfApriori(long long size, int subsampling);
// The smallest margin m with m D >= half, (W - 2 - m) D + half < master
// width and (H - 2 - m) D + half < master height, and the patch counts.
void PlaceMargin(PATCH_GRID& grid, int block_rg, int block_az, long long master_width, long long master_height);
