// skolvara's scaling steps on small matrices: the twelve reduction methods
// and their blocks without valid pixels, the column added for an even width,
// colour pixels, and the enlargement's invalid blocks. Expected values are
// the methods' closed forms.
#include "dem/skolvara/skolvara.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kI = -32767;

struct Grid {
  int cols, rows;
  std::vector<float> v;
  std::vector<float*> p;
  Grid(int c, int r, std::vector<float> values) : cols(c), rows(r), v(std::move(values)) {
    v.resize(static_cast<size_t>(c * r));
    for (int i = 0; i < r; ++i) p.push_back(v.data() + i * c);
  }
};

ARGSSCALE args(int fx, int fy, int method) {
  ARGSSCALE a;
  initArgs(&a);
  a.factor_x = fx;
  a.factor_y = fy;
  a.method = method;
  a.lsl = 0;
  a.step_x = (fx - 1) / 5 + 1;
  a.step_y = (fy - 1) / 5 + 1;
  return a;
}

// Statistics records of the given size and depth.
STAT stat(int cols, int rows, int bits) {
  STAT s;
  initStat(&s);
  s.columns = cols;
  s.rows = rows;
  s.bits = bits;
  return s;
}

// The single output pixel of a block of fx x fy values.
float reduceBlock(int fx, int fy, int method, std::vector<float> block, double inval = kI, int depth = 32) {
  ARGSSCALE a = args(fx, fy, method);
  Grid in(fx, fy, std::move(block));
  std::vector<float> out(1);
  Reducer red(a, fx, 1, inval, inval, depth);
  red.line(in.p.data(), out.data());
  return out[0];
}

TEST(SkolvaraReduce, MethodsOnOneBlock) {
  const float I = static_cast<float>(kI);
  const struct {
    int fx, fy, method;
    std::vector<float> block;
    double expected;
    double tol;  // float result of a double computation: half a float step
    const char* what;
  } cases[] = {
      {2, 2, 1, {1, 2, 3, 4}, 4, 0, "middle: line 1, column 1"},
      {3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, 0, "middle of factor 3 takes the second line"},
      {2, 2, 1, {1, 2, 3, I}, kI, 0, "middle pixel invalid"},
      {2, 2, 2, {1, 2, 3, I}, 2, 0, "rough: mean of the valid"},
      {2, 2, 3, {1, 2, 4, I}, 7.0 / 3, 1e-6, "exact: mean of the valid"},
      {2, 1, 4, {3, 4}, 3.5355339, 1e-6, "intensity of 3 and 4"},
      {2, 1, 4, {0.0001f, 0}, 0.0001 * 0.0001 / 2, 1e-12, "intensity below 1e-6 stays the mean square"},
      {2, 2, 5, {1.04f, 1.06f, 2, 2}, 1, 0, "median of the distinct tenths 10, 11, 20"},
      {2, 2, 5, {-1.75f, -1.75f, 3, 3}, -1, 0, "median: -17.5 tenths round to -18, -18 / 10 truncates to -1"},
      {2, 2, 5, {5, I, I, 6}, 5, 0, "median skips invalid pixels"},
      {3, 1, 5, {7000, 7000.2f, 8000}, 7000, 0, "median of high mountains"},
      {2, 2, 6, {4, I, 9, I}, 9, 0, "line preserving: the last valid pixel"},
      {2, 1, 7, {3.1f, -3.1f}, M_PI, 1e-6, "phase of 3.1 and -3.1 lies near pi"},
      {2, 2, 8, {3, 3, 5, 5}, 3, 0, "majority tie: the lower value"},
      {3, 1, 8, {7, 7, 2}, 7, 0, "majority"},
      {2, 2, 8, {2.9f, 2.1f, 5, 8}, 2, 0, "majority counts whole values"},
      {3, 1, 9, {7, 7, 2}, 2, 0, "minority"},
      {2, 2, 10, {1e6, 1e6, 1e6, 1e6}, kI, 0, "minimum counts only values below 999999.9"},
      {2, 2, 10, {5, -3, I, 8}, -3, 0, "minimum"},
      {2, 2, 11, {5, -3, I, 8}, 8, 0, "maximum"},
      {2, 2, 11, {-1e6, -1e6, I, I}, kI, 0, "maximum counts only values above -999999.9"},
      {2, 2, 12, {7, I, I, I}, 0, 0, "standard deviation of one value"},
      {2, 1, 12, {2, 4}, 1, 1e-7, "standard deviation of 2 and 4"},
  };
  for (const auto& c : cases) {
    const float r = reduceBlock(c.fx, c.fy, c.method, c.block);
    if (c.method == 7)
      EXPECT_NEAR(std::fabs(r), c.expected, c.tol) << c.what;
    else
      EXPECT_NEAR(r, c.expected, c.tol) << c.what;
  }
}

TEST(SkolvaraReduce, BlocksWithoutValidPixels) {
  // Rough and majority write the invalid value truncated; the others as is.
  const double I = -32767.5;
  const float fI = static_cast<float>(I);
  for (int method = 1; method <= 12; ++method) {
    const float r = reduceBlock(2, 2, method, {fI, fI, fI, fI}, I);
    const double expected = method == 2 || method == 8 ? -32767 : I;
    EXPECT_EQ(r, static_cast<float>(expected)) << method;
  }
  // NaN pixels are never valid.
  EXPECT_EQ(reduceBlock(2, 1, 3, {NAN, 4}), 4);
}

TEST(SkolvaraReduce, RoughSamplesEveryStepInLargeBlocks) {
  // Factor 6: step 2, the block's lines and columns 0, 2, 4.
  std::vector<float> block(36);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) block[static_cast<size_t>(r * 6 + c)] = (r % 2 || c % 2) ? 1000 : 10;
  EXPECT_EQ(reduceBlock(6, 6, 2, block), 10);
  EXPECT_NEAR(reduceBlock(6, 6, 3, block), (9 * 10 + 27 * 1000) / 36.0, 1e-3);
}

TEST(SkolvaraReduce, InvalidInputAndOutputValuesDiffer) {
  // Input pixels are tested against the input's invalid value, blocks
  // without one take the output's.
  ARGSSCALE a = args(2, 1, 3);
  Grid in(4, 1, {static_cast<float>(kI), 6, static_cast<float>(kI), static_cast<float>(kI)});
  std::vector<float> out(2);
  Reducer red(a, 4, 2, kI, 0, 16);
  red.line(in.p.data(), out.data());
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 0);
}

TEST(SkolvaraReduce, AddedColumnReadsOnlyTheInput) {
  // Five columns by 2: two whole blocks and a third of one column; with
  // four columns the third block lies wholly outside.
  ARGSSCALE a = args(2, 1, 3);
  Grid five(5, 1, {1, 3, 5, 7, 9});
  std::vector<float> out(3, -1);
  Reducer r5(a, 5, 3, kI, kI, 16);
  r5.line(five.p.data(), out.data());
  EXPECT_EQ(out, (std::vector<float>{2, 6, 9}));
  Grid four(4, 1, {1, 3, 5, 7});
  Reducer r4(a, 4, 3, kI, kI, 16);
  r4.line(four.p.data(), out.data());
  EXPECT_EQ(out[2], static_cast<float>(kI));
  ARGSSCALE m = args(2, 1, 1);
  Reducer mid(m, 5, 3, kI, kI, 16);
  mid.line(five.p.data(), out.data());
  EXPECT_EQ(out[2], static_cast<float>(kI));  // its middle pixel would be column 5
}

TEST(SkolvaraReduce, ColourPixelsByByte) {
  ARGSSCALE a = args(2, 2, 3);
  const float p1 = srfrev::packPixel(10, 100, 255), p2 = srfrev::packPixel(20, 101, 255);
  Grid in(2, 2, {p1, p2, p1, p2});
  std::vector<float> out(1);
  Reducer red(a, 2, 1, kI, kI, 24);
  red.line(in.p.data(), out.data());
  // 15, 100.5 and 255 rounded.
  EXPECT_EQ(srfrev::pixelBits(out[0]), 255u << 16 | 101u << 8 | 15u);
}

TEST(SkolvaraReduce, WholeMatrixFormWithProgress) {
  ARGSSCALE a = args(2, 2, 3);
  Grid in(4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4});
  Grid out(2, 2, {});
  STAT sin = stat(4, 4, 16), sout = stat(2, 2, 16);
  testing::internal::CaptureStdout();
  skolvaraReduce(&a, in.p.data(), out.p.data(), &sin, &sout, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "     1      2 \n");
  EXPECT_EQ(out.v, (std::vector<float>{1, 2, 3, 4}));
}

TEST(SkolvaraEnhance, KernelsInvalidBlocksAndTheAddedColumn) {
  // A 3 x 1 row enlarged 3 x 2: 9 columns, widened to 10.
  Grid in(3, 1, {10, static_cast<float>(kI), 40});
  for (int method = 1; method <= 3; ++method) {
    ARGSSCALE a = args(3, 2, method);
    Grid out(10, 2, {});
    STAT sin = stat(3, 1, 16), sout = stat(10, 2, 16);
    sout.inval = -1;  // an output invalid value of its own
    skolvaraEnhance(&a, in.p.data(), out.p.data(), nullptr, &sin, &sout, 0, 1);
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(out.p[r][1], 10) << method;  // the centre of the first block
      for (int c = 3; c < 6; ++c) EXPECT_EQ(out.p[r][c], -1) << method << " " << c;
      EXPECT_EQ(out.p[r][9], -1) << method;
    }
    if (method == 1) {
      for (int c = 6; c < 9; ++c) EXPECT_EQ(out.p[0][c], 40);
    }
  }
}

}  // namespace
