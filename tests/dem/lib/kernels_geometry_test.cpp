// Resampling kernels, planar geometry, sorting and the text routines.
#include "dem/lib/geometry.h"
#include "dem/lib/interpol.h"
#include "dem/lib/kalvo_string.h"
#include "dem/lib/sort.h"
#include "srf_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace demtest;

namespace {

TEST(ReferenceRaster, OffsetsAndReferencePixels) {
  std::vector<double> dx(8), dy(8);
  std::vector<long> ix(8), iy(8);
  calcReferenceRaster(4, 4, 2, 2, dx.data(), dy.data(), ix.data(), iy.data());
  EXPECT_EQ(ix[0], 0);
  EXPECT_EQ(dx[0], 0);
  EXPECT_DOUBLE_EQ(dx[1], 0.25);
  EXPECT_EQ(ix[1], 0);
  EXPECT_DOUBLE_EQ(dx[2], -0.25);
  EXPECT_EQ(ix[2], 0);
  EXPECT_DOUBLE_EQ(dx[7], 0.25);
  EXPECT_EQ(ix[7], 3);

  std::vector<double> ex(12), ey(12);
  std::vector<long> jx(12), jy(12);
  calcReferenceRaster(4, 4, 3, 3, ex.data(), ey.data(), jx.data(), jy.data());
  for (int e = 10; e < 12; ++e) {
    EXPECT_EQ(jy[e], 3) << e;
    EXPECT_NEAR(ey[e], 0, 1e-12) << e;
  }
  EXPECT_NEAR(ex[11], 1.0 / 3, 1e-12);  // the far columns keep their own positions
}

TEST(Bilinear, WeightsAndInvalidNeighbours) {
  double w[4];
  calcWeightsBi(-0.25, 0.25, w);
  EXPECT_DOUBLE_EQ(w[0], 0.1875);
  EXPECT_DOUBLE_EQ(w[1], 0.5625);
  EXPECT_DOUBLE_EQ(w[2], 0.0625);
  EXPECT_DOUBLE_EQ(w[3], 0.1875);

  Raster in(3, 3);
  const float vals[9] = {-1, 8, -1, 4, -1, 6, 7, 8, 9};
  std::memcpy(in.m[0], vals, sizeof vals);
  long ix[1] = {0}, iy[1] = {0};
  double v[4];
  calcValuesBi(in.m, nullptr, 3, 3, 0, 0, v, 0, -1, ix, iy);
  // The reference pixel is invalid and so is q3: q1 (8) stands in for both.
  EXPECT_EQ(v[0], 8);
  EXPECT_EQ(v[1], 8);
  EXPECT_EQ(v[2], 4);
  EXPECT_EQ(v[3], 8);
  // At the last column and row the neighbours are copies.
  long lx[1] = {2}, ly[1] = {2};
  calcValuesBi(in.m, nullptr, 3, 3, 0, 0, v, 0, -1, lx, ly);
  EXPECT_EQ(v[1], 9);
  EXPECT_EQ(v[3], 9);
  // Class mode: a neighbour of another class takes the reference value.
  Raster cls(3, 3);
  const float k[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
  std::memcpy(cls.m[0], k, sizeof k);
  long cx[1] = {0}, cy[1] = {1};
  calcValuesBi(in.m, cls.m, 3, 3, 0, 0, v, 1, -1, cx, cy);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 4);  // centre pixel: class 2 and invalid
  EXPECT_EQ(v[2], 7);
}

TEST(Cubic, KernelReproducesCentresAndRenormalises) {
  double v[16];
  int flags[16] = {};
  for (int i = 0; i < 16; ++i) v[i] = i;
  EXPECT_DOUBLE_EQ(calcCc(0, 0, v, flags), 5);
  // A linear ramp is reproduced exactly between centres.
  for (int i = 0; i < 16; ++i) v[i] = 2.0 * (i % 4) + 10.0 * (i / 4);
  EXPECT_NEAR(calcCc(0.25, 0.5, v, flags), 2.0 * 1.25 + 10.0 * 1.5, 1e-12);
  // Excluded samples: the rest are renormalised, a constant stays constant.
  for (int i = 0; i < 16; ++i) v[i] = 3;
  flags[0] = flags[3] = flags[15] = 1;
  v[0] = v[3] = v[15] = 1e6;
  EXPECT_NEAR(calcCc(0.3, -0.4, v, flags), 3, 1e-12);

  Raster in(2, 2);
  const float vals[4] = {1, 2, 3, 4};
  std::memcpy(in.m[0], vals, sizeof vals);
  long ix[1] = {0}, iy[1] = {0};
  double w[16];
  int f[16];
  calcValuesCc(in.m, nullptr, 2, 2, 0, 0, w, 0, -9999, ix, iy, f);
  EXPECT_EQ(f[0], 1);  // outside the raster
  EXPECT_EQ(f[5], 0);
  EXPECT_EQ(w[5], 1);
  EXPECT_EQ(w[10], 4);
  EXPECT_EQ(f[11], 1);
}

TEST(Enlargement, InvalidPixelsGiveInvalidBlocks) {
  Raster in(2, 2);
  const float vals[4] = {1, -5, 3, 5};
  std::memcpy(in.m[0], vals, sizeof vals);
  for (int kind = 0; kind < 3; ++kind) {
    Raster out(4, 4);
    if (kind == 0) interpolNN(in.m, out.m, 2, 2, 2, 2, -5, 0, 1);
    if (kind == 1) interpolBi(in.m, out.m, nullptr, 2, 2, 2, 2, 0, -5, 0, 1);
    if (kind == 2) interpolCc(in.m, out.m, nullptr, 2, 2, 2, 2, 0, -5, 0, 1);
    for (int r = 0; r < 2; ++r)
      for (int c = 2; c < 4; ++c) EXPECT_EQ(out.m[r][c], -5) << kind;
    EXPECT_EQ(out.m[0][0], 1) << kind;
  }
  Raster out(4, 4);
  interpolBi(in.m, out.m, nullptr, 2, 2, 2, 2, 0, -5, 0, 1);
  // Output (1, 1) lies a quarter pixel right and below the first centre;
  // the invalid right neighbour takes the reference value.
  EXPECT_FLOAT_EQ(out.m[1][1], 0.5625f * 1 + 0.1875f * 1 + 0.1875f * 3 + 0.0625f * 5);
  testing::internal::CaptureStdout();
  interpolNN(in.m, out.m, 2, 2, 2, 2, -5, 1, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "     1      3 ");
}

TEST(Geometry, PointsAreasAndIntersections) {
  double sx[4] = {0, 1, 1, 0}, sy[4] = {0, 0, 1, 1};
  EXPECT_EQ(pointIsInPolygon(0.5, 0.5, sx, sy, 4), 1);
  EXPECT_EQ(pointIsInPolygon(1.0000005, 0.5, sx, sy, 4), 1);
  EXPECT_EQ(pointIsInPolygon(1.1, 0.5, sx, sy, 4), 0);
  double rx[4] = {0, 2, 2, 0}, ry[4] = {0, 0, 3, 3};
  EXPECT_DOUBLE_EQ(calcAreaQuadrangle(rx, ry), 6);
  double tx[3] = {0, 4, 0}, ty[3] = {0, 0, 3};
  EXPECT_DOUBLE_EQ(calcAreaTriangle(tx, ty), 6);
  double x0[2] = {0, 1}, y0[2] = {0, 0}, x1[2] = {1, 1}, y1[2] = {0, 1};
  double px, py;
  EXPECT_EQ(calcLineIntersection(x0, y0, x1, y1, &px, &py, nullptr, 0), 1);
  EXPECT_NEAR(px, 1, 1e-9);
  EXPECT_NEAR(py, 0, 1e-9);
  double p0[2] = {0, 0}, q0[2] = {0, 1}, p1[2] = {1, 1}, q1[2] = {0, 1};
  EXPECT_EQ(calcLineIntersection(p0, q0, p1, q1, &px, &py, nullptr, 0), 0);

  double hx[4] = {0.5, 1.5, 1.5, 0.5}, hy[4] = {0.5, 0.5, 1.5, 1.5};
  EXPECT_NEAR(calcAreaPolygonIntersection(sx, sy, hx, hy, 4, 4, 0), 0.25, 1e-9);
  EXPECT_NEAR(calcAreaPolygonIntersection(sx, sy, sx, sy, 4, 4, 0), 1, 1e-9);
  double fx[4] = {5, 6, 6, 5};
  EXPECT_EQ(calcAreaPolygonIntersection(sx, sy, fx, sy, 4, 4, 0), 0);
  // A rotated square inside a larger one: the whole inner area.
  double dxs[4] = {1, 2, 1, 0}, dys[4] = {0, 1, 2, 1}, bx[4] = {-1, 3, 3, -1}, by[4] = {-1, -1, 3, 3};
  EXPECT_NEAR(calcAreaPolygonIntersection(dxs, dys, bx, by, 4, 4, 0), 2, 1e-9);
  EXPECT_EQ(polygonIsInPolygon(dxs, dys, bx, by, 4, 4), 1);
  EXPECT_EQ(pointIsInLine(2, 3, 1), 1);
  EXPECT_EQ(pointIsInLine(4, 3, 1), 0);
}

TEST(Sorting, IndexFollowsTheValues) {
  double v[3] = {3, 1, 2};
  long idx[3] = {0, 1, 2};
  quickSort(v, 0, 2, ltcomp, idx);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 0);
  double w[5] = {5, 9, 1, 7, 3};
  quickSort(w, 0, 4, gtcomp);
  EXPECT_EQ(w[0], 9);
  EXPECT_EQ(w[4], 1);
  double xs[4] = {1, 0, -1, 0}, ys[4] = {0, 1, 0, -1};
  long* order = sortCoordinates(4, xs, ys, 0, 0, 1);
  EXPECT_EQ(order[0], 3);  // -pi/2 first
  EXPECT_EQ(order[3], 2);  // pi last
  free(order);
}

TEST(KalvoString, BuildsTextsInPlace) {
  char b[16] = "old";
  EXPECT_STREQ(string_init(b, "x", "y", "z", nullptr), "xyz");
  EXPECT_STREQ(string_init(b, nullptr), "xyz");
  EXPECT_STREQ(string_append(b, nullptr), "xyz");
  EXPECT_STREQ(string_append(b, " rm -f ", NULL), "xyz rm -f ");
  char e[8] = "";
  EXPECT_STREQ(string_append(e, "ab", "c", nullptr), "abc");
  // A text that does not fit the array is refused and the array kept.
  EXPECT_THROW(string_append(b, "0123456789", nullptr), std::length_error);
  EXPECT_STREQ(b, "xyz rm -f ");
  EXPECT_THROW(string_init(e, "0123456789", nullptr), std::length_error);
  // The destination may itself be the first text: it is kept and extended.
  char cmd[32] = " rm -f";
  EXPECT_STREQ(string_init(cmd, cmd, " a.srf", nullptr), " rm -f a.srf");
  char* heap = static_cast<char*>(malloc(32));
  string_init(heap, "a", "b", static_cast<char*>(nullptr));
  EXPECT_STREQ(string_append(heap, "c", static_cast<char*>(nullptr)), "abc");
  free(heap);

  char cwd[256];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  for (const char* dot : {".", ".\n", ".\r"}) {
    char p[300];
    std::strcpy(p, dot);
    EXPECT_EQ(std::string(norm_path(p)), std::string(cwd) + "/") << int(dot[1]);
  }
  char q[300] = "data";
  EXPECT_STREQ(norm_path(q), "data/");
  EXPECT_STREQ(norm_path(q), "data/");
  char r[300] = "./";
  EXPECT_STREQ(norm_path(r), "./");
  char s[300] = "..";
  EXPECT_STREQ(norm_path(s), "../");
  EXPECT_STREQ(norm_wdir(s), "./");
  char t[64];
  EXPECT_STREQ(crop_path(t, "/a/b.c"), "b.c");
  EXPECT_STREQ(find_path(t, "/a/b.c"), "/a/");
  EXPECT_EQ(std::strlen(ccsds_time(t)), 23u);
}

}  // namespace

TEST(Cubic, ExcludedInnerSamplesGiveTheBilinearValueOfTheValidOnes) {
  // Halfway between centres the inner weights are 0.5625^2 each: with three
  // of the four inner samples excluded the remaining weights sum to 0.05,
  // and their quotient would land far from every sample.
  double v[16];
  int flags[16] = {};
  for (double& x : v) x = 110;
  v[5] = 100;
  flags[6] = flags[9] = flags[10] = 1;
  EXPECT_DOUBLE_EQ(calcCc(0.5, 0.5, v, flags), 100);
  // Two valid inner samples: their bilinear mean.
  flags[6] = 0;
  v[6] = 120;
  EXPECT_NEAR(calcCc(0.25, 0.5, v, flags), 0.75 * 100 + 0.25 * 120, 1e-12);
  // No excluded inner sample: cubic convolution as before (the ramp).
  int none[16] = {};
  for (int i = 0; i < 16; ++i) v[i] = 2.0 * (i % 4) + 10.0 * (i / 4);
  EXPECT_NEAR(calcCc(0.5, 0.5, v, none), 2.0 * 1.5 + 10.0 * 1.5, 1e-12);
}

TEST(Geometry, SquareCoverageAgreesWithPolygonIntersections) {
  // A slightly rotated quadrangle over a few pixels, as an output pixel of
  // a map projection covers its source pixels.
  double xs[4] = {0.3, 2.45, 2.5, 0.27}, ys[4] = {0.6, 0.65, 1.9, 1.85};
  double areas[3 * 2];
  calcSquareCoverage(xs, ys, 4, 0, 2, 0, 1, areas);
  double total = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      double sx[4] = {double(c), c + 1.0, c + 1.0, double(c)}, sy[4] = {double(r), double(r), r + 1.0, r + 1.0};
      // The polygon routine keeps points within 1e-6 of an edge.
      EXPECT_NEAR(areas[r * 3 + c], calcAreaPolygonIntersection(sx, sy, xs, ys, 4, 4, 0), 1e-6) << c << " " << r;
      total += areas[r * 3 + c];
    }
  EXPECT_NEAR(total, calcAreaQuadrangle(xs, ys), 1e-12) << "the pieces add up to the quadrangle";
  // A square wholly inside, one wholly outside, a quadrangle given the other way round.
  double big[4] = {-1, 3, 3, -1}, bigy[4] = {-1, -1, 3, 3};
  double one = 0;
  calcSquareCoverage(big, bigy, 4, 1, 1, 1, 1, &one);
  EXPECT_EQ(one, 1.0);
  calcSquareCoverage(xs, ys, 4, 5, 5, 5, 5, &one);
  EXPECT_EQ(one, 0.0);
  double rx[4] = {0.27, 2.5, 2.45, 0.3}, ry[4] = {1.85, 1.9, 0.65, 0.6};
  double reversed[6];
  calcSquareCoverage(rx, ry, 4, 0, 2, 0, 1, reversed);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(reversed[i], areas[i], 1e-12);
}

TEST(Geometry, SquareCoverageOfPolygonsThatAreNotConvex) {
  // A concave L of three unit squares: clipping keeps the exact areas.
  double lx[6] = {0, 2, 2, 1, 1, 0}, ly[6] = {0, 0, 1, 1, 2, 2};
  double areas[4];
  calcSquareCoverage(lx, ly, 6, 0, 1, 0, 1, areas);
  EXPECT_NEAR(areas[0], 1, 1e-12);
  EXPECT_NEAR(areas[1], 1, 1e-12);
  EXPECT_NEAR(areas[2], 1, 1e-12);
  EXPECT_NEAR(areas[3], 0, 1e-12);
  // A self-intersecting heptagon: every cut can double its vertices, which
  // once ran past fixed buffers (the sanitizer build shows it). Its areas
  // mean little, but each is a finite, non-negative number.
  double sx[7] = {5.5, -2, 4, 1.5, -3, 4, -5}, sy[7] = {1.5, 1.5, -5, 1.5, -4, 2, -2};
  std::vector<double> cover(7 * 7);
  calcSquareCoverage(sx, sy, 7, -3, 3, -2, 4, cover.data());
  for (double a : cover) {
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GE(a, 0);
  }
}
