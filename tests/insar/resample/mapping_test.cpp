// The mappings of resample: the bilinear and nearest matrix interpolation
// against closed forms, the shift matrices from files with their
// subsampling and domain, and the polynomials from a pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/resample/mapping.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

class Mapping : public ::testing::Test {
protected:
  Mapping() { global_log.Open(dir.file("log").c_str(), "test", NO_MESSAGE, TRACE); }
  ~Mapping() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }

  bool Logged(const std::string& line) const {
    for (const std::string& l : testsupport::lines(testsupport::readFile(dir.file("log"))))
      if (l == line) return true;
    return false;
  }

  // A float image of f(column, line) as a Sun raster file.
  template <class F>
  std::string Image(const char* name, int width, int height, F f, SUN_RASTER_TYPE type = SUN_RASTER_FLOAT) {
    std::vector<float> v(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) v[static_cast<size_t>(y) * width + x] = static_cast<float>(f(x, y));
    WriteSunRaster(dir.file(name), width, height, type, 4, v.data());
    return dir.file(name);
  }

  std::string Pool(const std::vector<double>& rg, const std::vector<double>& az) {
    const std::string path = dir.file("insar.pool");
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    for (auto entry : {std::make_pair("respl_poly_rg", &rg), std::make_pair("respl_poly_az", &az)}) {
      ARRAY<double> v(RANGE<int>(0, static_cast<int>(entry.second->size())));
      for (size_t k = 0; k < entry.second->size(); ++k) v[static_cast<int>(k)] = (*entry.second)[k];
      pool.Change_FLT_15_V(entry.first, v);
    }
    pool.Change_INT_32("n_samples", 300);
    pool.Change_INT_32("n_lines", 200);
    pool.Commit();
    return path;
  }

  testsupport::TempDir dir;
};

// Bilinear interpolation is exact on a bilinear function: a + b u + c v +
// d u v at every real position of the domain, to the rounding of a few
// products of numbers near 100 (1e-12). Nearest takes the element the
// position rounds to.
TEST_F(Mapping, MatrixInterpolationAgainstClosedForms) {
  const int w = 7, h = 5;
  std::vector<float> values(w * h);
  std::vector<float*> rows(h);
  auto f = [](double u, double v) { return 0.5 + 0.25 * u - 0.75 * v + 0.125 * u * v; };
  for (int v = 0; v < h; ++v) {
    rows[v] = values.data() + v * w;
    for (int u = 0; u < w; ++u) rows[v][u] = static_cast<float>(f(u, v));
  }
  MATRIX_INTERPOLATION<float> bilinear, nearest;
  bilinear.Init(rows.data(), w, h, 2, 1);
  nearest.Init(rows.data(), w, h, 1, 1);
  for (double v : {0.0, 0.3, 1.5, 3.999}) {
    for (double u : {0.0, 0.01, 2.5, 5.75, 5.999}) {
      double value = -1;
      ASSERT_TRUE(bilinear.Value(v, u, value)) << u << " " << v;
      EXPECT_NEAR(value, f(u, v), 1e-12) << u << " " << v;
      EXPECT_EQ(bilinear.GetValue(v, u), value);
      ASSERT_TRUE(nearest.Value(v, u, value));
      EXPECT_EQ(value, rows[static_cast<int>(v + 0.5)][static_cast<int>(u + 0.5)]);
    }
  }
  // The bilinear domain ends at the last column and line, which read their
  // nodes exactly; the nearest half a sample beyond the first and before
  // the last + 0.5.
  struct EDGE {
    double v, u;
    bool bilinear, nearest;
  } edges[] = {{0, w - 1.0, true, true},           {h - 1.0, 0, true, true},          {h - 1.0, w - 1.0, true, true},
               {h - 1.0, 2.5, true, true},         {1.5, w - 1.0, true, true},        {0, w - 1.0 + 1e-9, false, true},
               {h - 1.0 + 1e-9, 0, false, true},   {-1e-9, 0, false, true},           {0, -0.5, false, true},
               {0, -0.5001, false, false},         {0, w - 0.5, false, false},        {h - 0.5, 0, false, false}};
  for (const EDGE& e : edges) {
    double value;
    EXPECT_EQ(bilinear.Value(e.v, e.u, value), e.bilinear) << e.u << " " << e.v;
    EXPECT_EQ(nearest.Value(e.v, e.u, value), e.nearest) << e.u << " " << e.v;
    if (!e.bilinear) {
      EXPECT_EQ(bilinear.GetValue(e.v, e.u), 0.0);
    } else {
      ASSERT_TRUE(bilinear.Value(e.v, e.u, value));
      EXPECT_NEAR(value, f(e.u, e.v), 1e-12) << e.u << " " << e.v;
    }
  }
  double value = -1;
  ASSERT_TRUE(bilinear.Value(h - 1, w - 1, value));
  EXPECT_EQ(value, rows[h - 1][w - 1]);
  // A matrix of one column and one row: its node alone.
  float single = 2.75f, *single_row = &single;
  MATRIX_INTERPOLATION<float> one;
  one.Init(&single_row, 1, 1, 2, 1);
  ASSERT_TRUE(one.Value(0, 0, value));
  EXPECT_EQ(value, 2.75);
  EXPECT_FALSE(one.Value(0, 0.5, value));
  EXPECT_FALSE(one.Value(0.5, 0, value));
}

TEST_F(Mapping, OnlyNearestAndBilinearDegrees) {
  float value = 0, *row = &value;
  MATRIX_INTERPOLATION<float> m;
  for (int degree : {0, 3, 4, 6}) {
    EXPECT_THROW(m.Init(&row, 1, 1, degree, 1), ERROR_UNHANDLED_CASE);
    EXPECT_TRUE(Logged("ALARM : test : interpolation degree " + std::to_string(degree) + " not handled"));
  }
  const BASE_MATRIX_INTERPOLATION base;
  EXPECT_THROW(base.GetValue(0, 0), ERROR_NOT_IMPLEMENTED);
  EXPECT_TRUE(Logged("ALARM : test : BASE_MATRIX_INTERPOLATION::GetValue() shall never been called, but GetValue() "
                     "of derived classes only !"));
}

// The worked example: subsampling 4 in range and 2 in azimuth, a 100 x 50
// matrix; master (10, 6) is read at column 2.5, row 3. The range file is
// mapped as floats although its header names bytes.
TEST_F(Mapping, ShiftMatricesWithSubsampling) {
  auto rg = [](double u, double v) { return 0.1 * u + 0.01 * v; };
  auto az = [](double u, double v) { return -0.2 * u + 0.5 + 0.0 * v; };
  MAPPING_MATRIX m(Image("rg.ras", 100, 50, rg, SUN_RASTER_BYTE).c_str(), Image("az.ras", 100, 50, az).c_str(), 4,
                   2);
  EXPECT_NEAR(m.MapRange(10, 6), 10 + rg(2.5, 3), 1e-6);  // float elements
  EXPECT_NEAR(m.MapAzimuth(10, 6), 6 + az(2.5, 3), 1e-6);
  double xs, ys;
  ASSERT_TRUE(m.Map(10, 6, xs, ys));
  EXPECT_EQ(xs, m.MapRange(10, 6));
  EXPECT_EQ(ys, m.MapAzimuth(10, 6));
  EXPECT_EQ(m.GetLastSample(), 399);
  EXPECT_EQ(m.GetLastLine(), 99);
  // Column 99 (x 396) and row 49 (y 98) are the last nodes; beyond them
  // (x 397, y 99) the bilinear domain ends: shift 0 for MapRange and
  // MapAzimuth, no position for Map.
  EXPECT_NEAR(m.MapRange(396, 6), 396 + rg(99, 3), 1e-6);
  EXPECT_NEAR(m.MapAzimuth(10, 98), 98 + az(2.5, 49), 1e-6);
  ASSERT_TRUE(m.Map(396, 98, xs, ys));
  EXPECT_NEAR(xs, 396 + rg(99, 49), 1e-6);
  EXPECT_NEAR(ys, 98 + az(99, 49), 1e-6);
  EXPECT_EQ(m.MapRange(397, 6), 397);
  EXPECT_EQ(m.MapAzimuth(10, 99), 99);
  EXPECT_FALSE(m.Map(397, 6, xs, ys));
  EXPECT_FALSE(m.Map(10, 99, xs, ys));
  EXPECT_TRUE(Logged("INFO  : test : rg_size: ........... 100"));
  EXPECT_TRUE(Logged("INFO  : test : az_size: ........... 50"));
  EXPECT_TRUE(Logged("INFO  : test : degree: ............ 2"));
}

// Elements that are no finite number give no position around them; a
// signalling NaN is read by its bits and traps nothing.
TEST_F(Mapping, ShiftsThatAreNoNumberGiveNoPosition) {
  std::uint32_t snan_bits = 0x7f800001u;
  float snan;
  std::memcpy(&snan, &snan_bits, 4);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), snan, std::numeric_limits<float>::infinity()};
  for (float special : specials) {
    auto rg = [&](int u, int v) { return u == 5 && v == 5 ? special : 0.25f; };
    MAPPING_MATRIX m(Image("rg.ras", 10, 10, rg).c_str(), Image("az.ras", 10, 10, [](int, int) { return 0.0f; }).c_str(),
                     1, 1);
    double xs, ys;
    EXPECT_FALSE(m.Map(5.5, 5.5, xs, ys));
    EXPECT_FALSE(m.Map(4.5, 4.5, xs, ys));
    ASSERT_TRUE(m.Map(3.5, 3.5, xs, ys));
    EXPECT_EQ(xs, 3.75);
    EXPECT_EQ(ys, 3.5);
  }
}

// A line at a time gives what Map gives pixel by pixel: irregular shifts
// with a NaN element in each matrix, subsampled by 3 and 2, over lines and
// samples up to beyond the matrices, from two first samples; the
// polynomial through the default.
TEST_F(Mapping, MapLineIsMapAlongTheLine) {
  auto rg = [](int u, int v) {
    return u == 4 && v == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.37f * u - 0.11f * v * v;
  };
  auto az = [](int u, int v) {
    return u == 7 && v == 1 ? std::numeric_limits<float>::quiet_NaN() : 0.05f * u * v - 1.3f + 0.01f * u * u;
  };
  MAPPING_MATRIX m(Image("rg.ras", 9, 7, rg).c_str(), Image("az.ras", 9, 7, az).c_str(), 3, 2);
  MAPPING_POLYNOMIAL p(Pool({0.5, 1e-3, -2e-3, 1e-6, 2e-6, -3e-6}, {-0.25, 2e-3, 1e-3, -1e-6, 3e-6, 1e-6}).c_str());
  const int count = 30;
  for (const MAPPING_BASE* mapping : {static_cast<const MAPPING_BASE*>(&m), static_cast<const MAPPING_BASE*>(&p)}) {
    int mapped_count = 0;
    for (int first : {0, 4}) {
      for (int y = 0; y <= 15; ++y) {
        double xs[count], ys[count];
        bool mapped[count];
        mapping->MapLine(y, first, count, xs, ys, mapped);
        for (int j = 0; j < count; ++j) {
          double x1 = 0, y1 = 0;
          const bool one = mapping->Map(first + j, y, x1, y1);
          ASSERT_EQ(mapped[j], one) << j << " " << y;
          if (!one) continue;
          ++mapped_count;
          EXPECT_EQ(xs[j], x1) << j << " " << y;
          EXPECT_EQ(ys[j], y1) << j << " " << y;
        }
      }
    }
    EXPECT_GT(mapped_count, 500);
  }
}

TEST_F(Mapping, ShiftMatricesOfDifferentSizesAndBadSubsampling) {
  auto zero = [](int, int) { return 0.0f; };
  const std::string a = Image("a.ras", 100, 50, zero), b = Image("b.ras", 101, 50, zero),
                    c = Image("c.ras", 100, 51, zero);
  EXPECT_THROW(MAPPING_MATRIX(a.c_str(), b.c_str(), 1, 1), ERROR_DATA);
  EXPECT_TRUE(Logged("ALARM : test : mapping files have diffent width: 100 != 101 "));
  EXPECT_THROW(MAPPING_MATRIX(a.c_str(), c.c_str(), 1, 1), ERROR_DATA);
  EXPECT_TRUE(Logged("ALARM : test : mapping files have diffent height: 50 != 51 "));
  EXPECT_NO_THROW(MAPPING_MATRIX(a.c_str(), a.c_str(), 1, 1));
  EXPECT_THROW(MAPPING_MATRIX(a.c_str(), a.c_str(), 0, 1), ERROR_PARAMETER);
  EXPECT_THROW(MAPPING_MATRIX(a.c_str(), a.c_str(), 1, -2), ERROR_PARAMETER);
  EXPECT_THROW(MAPPING_MATRIX(dir.file("missing.ras").c_str(), a.c_str(), 1, 1), ERROR_CAN_NOT_OPEN_FILE);
}

TEST_F(Mapping, Polynomials) {
  {
    MAPPING_POLYNOMIAL p(Pool({1.5, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}).c_str());
    for (double x : {0.0, 17.0, 299.0})
      for (double y : {0.0, 3.5, 199.0}) {
        EXPECT_EQ(p.MapRange(x, y), x + 1.5);
        EXPECT_EQ(p.MapAzimuth(x, y), y);
      }
    EXPECT_EQ(p.GetLastSample(), 299);
    EXPECT_EQ(p.GetLastLine(), 199);
  }
  // Every term, and a seventh value that does not count.
  const std::vector<double> c = {0.5, 1e-3, -2e-3, 1e-6, 2e-6, -3e-6, 99}, d = {-0.25, 2e-3, 1e-3, -1e-6, 3e-6, 1e-6};
  const std::string path = Pool(c, d);
  PARAMETER_POOL pool(path.c_str());
  MAPPING_POLYNOMIAL p(pool);
  const double x = 120, y = 80;
  EXPECT_NEAR(p.MapRange(x, y), x + c[0] + c[1] * y + c[2] * x + c[3] * x * y + c[4] * y * y + c[5] * x * x, 1e-12);
  EXPECT_NEAR(p.MapAzimuth(x, y), y + d[0] + d[1] * y + d[2] * x + d[3] * x * y + d[4] * y * y + d[5] * x * x,
              1e-12);
  double xs, ys;
  ASSERT_TRUE(p.Map(x, y, xs, ys));
  EXPECT_EQ(xs, p.MapRange(x, y));
  EXPECT_EQ(ys, p.MapAzimuth(x, y));
}

TEST_F(Mapping, PolynomialsOfTooFewOrUnusableCoefficients) {
  EXPECT_THROW(MAPPING_POLYNOMIAL(Pool({1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}).c_str()), ERROR_DATA);
  EXPECT_TRUE(Logged("ALARM : test : respl_poly_az holds 5 values: a mapping polynomial has 6 coefficients"));
  EXPECT_THROW(MAPPING_POLYNOMIAL(Pool({1, 0, 0}, {0, 0, 0, 0, 0, 0}).c_str()), ERROR_DATA);
  EXPECT_TRUE(Logged("ALARM : test : respl_poly_rg holds 3 values: a mapping polynomial has 6 coefficients"));
  EXPECT_THROW(MAPPING_POLYNOMIAL(Pool({1, 0, 0, 0, 0, 1e300}, {0, 0, 0, 0, 0, 0}).c_str()), ERROR_DATA);
}

}  // namespace
