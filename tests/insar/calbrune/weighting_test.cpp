#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/weighting.h"
#include "parallel_workers.h"

namespace {

Mat<COMPLEX<float> > Ones(int rows, int cols) {
  Mat<COMPLEX<float> > m(rows, cols);
  m.SetValue(COMPLEX<float>(1.0f, -1.0f));
  return m;
}

// The weights of one line of a block weighted in range only.
std::vector<float> RangeWeights(const char* scheme, int width, int ov, int fs) {
  Mat<COMPLEX<float> > m = Ones(1, width);
  ApplyWeighting(m, 0, ov, scheme, 0, fs);
  std::vector<float> w;
  for (int x = 0; x < width; ++x) {
    EXPECT_EQ(m[0][x].im, -m[0][x].re);
    w.push_back(m[0][x].re);
  }
  return w;
}

}  // namespace

TEST(Weighting, RampsOfTheSchemes) {
  struct Case {
    const char* scheme;
    int width, ov, fs;
    std::vector<float> weights;
  };
  const Case cases[] = {
      {"linear", 8, 3, 0, {0.25f, 0.5f, 0.75f, 1, 1, 0.75f, 0.5f, 0.25f}},
      {"hamming", 4, 1, 0, {0.5f, 1, 1, 0.5f}},
      // k = 2 edge samples at 0, the ramp over 10 - 2 k = 6 samples.
      {"linear_truncated_filter",
       22,
       10,
       5,
       {0, 0, 1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7, 1, 1, 1, 1, 1, 1, 6.0f / 7, 5.0f / 7,
        4.0f / 7, 3.0f / 7, 2.0f / 7, 1.0f / 7, 0, 0}},
      // An even support: the ramp of the odd one below it.
      {"linear_truncated_filter", 12, 6, 4, {0, 1.0f / 5, 2.0f / 5, 3.0f / 5, 4.0f / 5, 1, 1, 4.0f / 5, 3.0f / 5,
                                              2.0f / 5, 1.0f / 5, 0}},
      // No room for a ramp (2 k >= ov): 0 to 1 at the middle of the strip.
      {"linear_truncated_filter", 8, 3, 9, {0, 0.5f, 1, 1, 1, 1, 0.5f, 0}},
      {"linear_truncated_filter", 8, 4, 5, {0, 0, 1, 1, 1, 1, 0, 0}},
      {"linear", 4, 0, 0, {1, 1, 1, 1}},
      {"none", 4, 2, 0, {1, 1, 1, 1}},
      // Narrower than twice the overlap: the middle gets both sides.
      {"linear", 3, 2, 0, {1.0f / 3, (2.0f / 3) * (2.0f / 3), 1.0f / 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(RangeWeights(c.scheme, c.width, c.ov, c.fs), c.weights) << c.scheme;
}

TEST(Weighting, NeighboursAddUpToOne) {
  // Across an overlap strip w[p] + w[ov - 1 - p] = 1 up to float rounding
  // of the weights (2 ulp of 1), for the truncated scheme with any support.
  struct Case {
    const char* scheme;
    int ov, fs;
  };
  const Case cases[] = {{"linear", 7, 0},  {"linear", 100, 0},  {"hamming", 9, 0},
                        {"hamming", 64, 0}, {"linear_truncated_filter", 40, 9}, {"linear_truncated_filter", 40, 10},
                        {"linear_truncated_filter", 5, 5},  {"linear_truncated_filter", 3, 5},
                        {"linear_truncated_filter", 4, 9},  {"linear_truncated_filter", 6, 0}};
  for (const Case& c : cases) {
    const std::vector<float> w = RangeWeights(c.scheme, 2 * c.ov + 1, c.ov, c.fs);
    for (int p = 0; p < c.ov; ++p) EXPECT_NEAR(w[p] + w[c.ov - 1 - p], 1.0f, 2.5e-7f) << c.scheme << " " << p;
  }
  // Hamming against its closed form, 0.5 (1 + cos(pi (ov - i) / (ov + 1))):
  // the weights are single precision, 1e-7.
  const std::vector<float> w = RangeWeights("hamming", 20, 9, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(w[i], 0.5 * (1 + std::cos(M_PI * (9.0 - i) / 10)), 1e-7) << i;
}

TEST(Weighting, CornersMultiplyTheTwoDirections) {
  Mat<COMPLEX<float> > m = Ones(6, 6);
  ApplyWeighting(m, 2, 1, "linear", 0, 0);
  // Range weight 0.5 at both ends, azimuth 1/3 and 2/3 from the edges.
  EXPECT_EQ(m[0][0].re, 0.5f * (1.0f / 3));
  EXPECT_EQ(m[1][5].re, 0.5f * (2.0f / 3));
  EXPECT_EQ(m[5][2].re, 1.0f / 3);
  EXPECT_EQ(m[3][3].re, 1.0f);
}

TEST(Weighting, LogLinesAndTheUnknownScheme) {
  {
    LogCapture log;
    Mat<COMPLEX<float> > m = Ones(2, 2);
    ApplyWeighting(m, 1, 1, "none", 3, 3);
    EXPECT_EQ(LevelTexts(log.Lines(), "PARAM"), std::vector<std::string>{"\t\tWeighting scheme initialized: NONE."});
  }
  {
    LogCapture log;
    Mat<COMPLEX<float> > m = Ones(20, 20);
    ApplyWeighting(m, 8, 10, "linear_truncated_filter", 3, 5);
    const std::vector<std::string> expected = {
        "\t\tWeighting scheme intialized: LINEAR + TRUNCATED FILTER : START",
        "\t\t\t azimuth overlap          : 8",
        "\t\t\t range   overlap          : 10",
        "\t\t\t azimuth flat size length : 1",
        "\t\t\t range   flat size length : 2",
        "\t\tWeighting scheme initialized : LINEAR + TRUNCATED FILTER : END",
        "\t\tWeighting scheme performed: APPLY_WEIGHT : START",
        "\t\tWeighting scheme performed: APPLY_WEIGHT : END",
    };
    EXPECT_EQ(LevelTexts(log.Lines(), "PARAM"), expected);
  }
  Mat<COMPLEX<float> > m = Ones(2, 2);
  try {
    ApplyWeighting(m, 1, 1, "cosine", 0, 0);
    ADD_FAILURE() << "no throw";
  } catch (const BME_NON_IDENTIFIED& e) {
    EXPECT_STREQ(e.what(),
                 "ERROR::Block Manager Runtime Error::Non identified block manager exception. Specified weighting "
                 "scheme is unknown.");
  }
  EXPECT_EQ(m[0][0].re, 1.0f);
}

// The block manager's form on the workers: the same bits and log lines as
// ApplyWeighting for every scheme, margins overlapping in a small block
// and apart in a larger one, on one worker and on four.
TEST(Weighting, OnWorkersGivesTheSameBits) {
  struct CASE {
    const char* scheme;
    int rows, cols, ovA, ovR, fsA, fsR;
  };
  const CASE cases[] = {{"linear", 37, 29, 5, 4, 0, 0},
                        {"hamming", 37, 29, 5, 4, 0, 0},
                        {"linear_truncated_filter", 37, 29, 9, 7, 5, 3},
                        {"linear_truncated_filter", 6, 5, 4, 3, 3, 3},
                        {"none", 8, 8, 2, 2, 0, 0}};
  for (const CASE& c : cases)
    for (const char* workers : {"1", "4"}) {
      PARALLEL_WORKERS parallel(workers);
      Mat<COMPLEX<float> > one(c.rows, c.cols), many(c.rows, c.cols);
      for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < c.cols; ++x)
          one[y][x] = many[y][x] = COMPLEX<float>(static_cast<float>(std::sin(0.3 * x + 0.7 * y) * 1000),
                                                  static_cast<float>(std::cos(0.11 * x * y) * 1000));
      std::vector<std::string> lines[2];
      {
        LogCapture log;
        ApplyWeighting(one, c.ovA, c.ovR, c.scheme, c.fsA, c.fsR);
        lines[0] = LevelTexts(log.Lines(), "PARAM");
      }
      {
        LogCapture log;
        ApplyWeightingOnWorkers(many, c.ovA, c.ovR, c.scheme, c.fsA, c.fsR);
        lines[1] = LevelTexts(log.Lines(), "PARAM");
      }
      EXPECT_EQ(lines[0], lines[1]) << c.scheme;
      for (int y = 0; y < c.rows; ++y)
        ASSERT_EQ(std::memcmp(one[y], many[y], sizeof(COMPLEX<float>) * c.cols), 0)
            << c.scheme << " " << c.rows << "x" << c.cols << " workers " << workers << " line " << y;
    }
}
