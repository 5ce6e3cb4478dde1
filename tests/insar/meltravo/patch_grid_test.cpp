// The patch grid against the worked examples: grid size, margin and patch
// counts for a 1000 x 2000 master.
#include <gtest/gtest.h>

#include "insar/meltravo/patch_grid.h"

TEST(PatchGrid, WorkedExamples) {
  struct CASE {
    const char* name;
    int distance, width, height, block_rg, block_az;
    long long master_width, master_height;
    int half, margin, patches_rg, patches_az;
  } cases[] = {
      // Pool "n_samples" 1000, "n_lines" 2000, "shift_matrices_subsampling" 50.
      {"64 x 64", 50, GridPoints(1000, 50), GridPoints(2000, 50), 64, 64, 1000, 2000, 32, 1, 18, 38},
      {"256 x 128", 50, GridPoints(1000, 50), GridPoints(2000, 50), 256, 128, 1000, 2000, 128, 3, 14, 34},
      {"Output_subsampling 2", 100, GridPoints(1000, 100), GridPoints(2000, 100), 64, 64, 1000, 2000, 32, 1, 8,
       18},
      // A-priori matrices of 21 x 41 grid points.
      {"a-priori, subsampling 2", 100, GridPointsOfApriori(21, 2), GridPointsOfApriori(41, 2), 64, 64, 1000, 2000,
       32, 1, 9, 19},
      {"a-priori, subsampling 1", 50, GridPointsOfApriori(21, 1), GridPointsOfApriori(41, 1), 64, 64, 1000, 2000,
       32, 1, 18, 38},
      // 1000 x 200 with 128 x 128 patches: no patch row is left.
      {"1000 x 200", 50, GridPoints(1000, 50), GridPoints(200, 50), 128, 128, 1000, 200, 64, 2, 16, 0},
  };
  const int sizes[][2] = {{21, 41}, {21, 41}, {11, 21}, {12, 22}, {21, 41}, {21, 5}};
  int k = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.width, sizes[k][0]);
    EXPECT_EQ(c.height, sizes[k][1]);
    ++k;
    PATCH_GRID g;
    g.distance = c.distance;
    g.width = c.width;
    g.height = c.height;
    PlaceMargin(g, c.block_rg, c.block_az, c.master_width, c.master_height);
    EXPECT_EQ(g.half, c.half);
    EXPECT_EQ(g.margin, c.margin);
    EXPECT_EQ(g.patches_rg, c.patches_rg);
    EXPECT_EQ(g.patches_az, c.patches_az);
  }
}

// The margin grows while the last patch would reach the master's border.
TEST(PatchGrid, MarginKeepsTheLastPatchInside) {
  PATCH_GRID g;
  g.distance = 32;
  g.width = GridPoints(256, 32);   // 9
  g.height = GridPoints(100, 32);  // 5
  PlaceMargin(g, 64, 64, 256, 100);
  // Lines: (5 - 2 - m) 32 + 32 < 100 needs m = 1; 2 m 32 >= 32 holds.
  EXPECT_EQ(g.margin, 1);
  PlaceMargin(g, 64, 64, 256, 96);
  EXPECT_EQ(g.margin, 2);  // (5 - 2 - 1) 32 + 32 = 96 is not inside 96 lines
  EXPECT_EQ(g.patches_az, 0);
  EXPECT_EQ(GridPoints(1, 50), 2);
  EXPECT_EQ(GridPoints(50, 50), 2);
  EXPECT_EQ(GridPoints(51, 50), 3);
}
