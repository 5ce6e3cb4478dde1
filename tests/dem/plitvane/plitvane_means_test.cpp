// plitvane's kernels: the grouping relations of the modes, the spacing test
// and the outlier test that the run does not call.
#include "plitvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(PlitvaneKernels, GroupingAndElimination) {
  struct Case {
    int mode;
    std::vector<std::string> O, Q;
    bool grouped01, grouped10, eliminates01;
  } cases[] = {
      {0, {"12", "1"}, {"A", "B"}, true, false, false},
      {1, {"1", "2"}, {"A_MOS_X", "B"}, true, true, false},
      {1, {"1", "2"}, {"A_MOS_X", "B_MOS_X"}, true, true, true},
      {2, {"1", "2"}, {"A_MOS_X", "B_NEW"}, false, false, false},
      {2, {"1", "2"}, {"A_MOS_X", "B"}, true, true, false},
      {3, {"1", "2"}, {"A_MOS_Y", "A_MOS_Y_2"}, true, false, true},
      {3, {"1", "2"}, {"A_MOS_Y", "B_MOS_Z"}, false, false, false},
      {4, {"1", "2"}, {"A_MOS_Y", "B_NEW"}, false, false, false},
      {4, {"1", "2"}, {"A_MOS_Y", "B"}, true, true, false},
  };
  for (const Case& c : cases) {
    const InputRelations rel(c.mode, c.O, c.Q);
    EXPECT_EQ(rel.grouped(0, 1), c.grouped01) << c.mode << " " << c.Q[0] << " " << c.Q[1];
    EXPECT_EQ(rel.grouped(1, 0), c.grouped10) << c.mode << " " << c.Q[0] << " " << c.Q[1];
    EXPECT_EQ(rel.eliminates(0, 1), c.eliminates01) << c.mode << " " << c.Q[0] << " " << c.Q[1];
  }
}

TEST(PlitvaneKernels, PixelConsistency) {
  const double s = 1.0 / 3600;
  EXPECT_EQ(plitvaneCheckPixelConsistency("SE", "DE", 1.0, s, 1.0, s), 1);
  EXPECT_EQ(plitvaneCheckPixelConsistency("DE", "DE", s, s, s + 2e-7, s), 0);
  EXPECT_EQ(plitvaneCheckPixelConsistency("ME", "DE", s, s, s, s), 0);
  EXPECT_EQ(plitvaneCheckPixelConsistency("DE", "ME", s, s, s, s), 0);
}

// Heights 100, 101, 99 and 150 of weight 1: with all four the mean is 112.5
// and 150 lies |150 - 112.5| / sqrt(1 - 1/4) = 43.3 from it, above the
// critical 2; without it the largest deviation, 1 / sqrt(1 - 1/3) = 1.22, is
// below the critical 9 of three inputs.
TEST(PlitvaneKernels, OutlierTestDropsTheFarHeight) {
  int heights[4] = {100, 101, 99, 150};
  const int invals[4] = {-32767, -32767, -32767, -32767};
  double weights[4] = {1, 1, 1, 1};
  const double sig[4] = {1, 1, 1, 1};
  const double critical[4] = {9, 9, 9, 2};
  double mean = 0, sigma = 0;
  int count = 0;
  mos_outlier_test(&mean, &sigma, &count, heights, 0, -32767, invals, 4, {"a", "b", "c", "d"}, weights, critical,
                   sig, sig);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(mean, 100);
  EXPECT_DOUBLE_EQ(sigma, std::sqrt(1.0 / 3));
  EXPECT_EQ(heights[3], -32767);
  // Without inputs: the backgrounds.
  int none[2] = {-32767, -32767};
  mos_outlier_test(&mean, &sigma, &count, none, 7, -9999, invals, 2, {"a", "b"}, weights, critical, sig, sig);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(mean, -9999);
  EXPECT_EQ(sigma, 7);
}

}  // namespace
