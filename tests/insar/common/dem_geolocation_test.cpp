// The geolocation over a DEM and the fits under it: the height of a point
// against GeographicLib, the search on flat DEMs, its failed start, and the
// fits against Eigen's least squares.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "dem_documents.h"
#include "earth_fixed_orbit.h"
#include "insar/common/dem_geolocation.h"
#include "insar/common/least_squares.h"
#include "support/global_log_file.h"

namespace {

const EARTH_ELLIPSOID kEarth = {6378137.0, 6356752.315, 6378137.0 * 6378137.0, 6356752.315 * 6356752.315};

struct GeodeticCase {
  double x, y, z;          // m
  double lat, lon, h;      // degrees, m
};

// CartConvert -r -e 6378137 0.0033528105464024354 -p 12 on the points that
// CartConvert -e ... -p 6 made of the rounded positions (the same axes).
const GeodeticCase kGeodetic[] = {
    {4293224.716037, 834518.347501, 4626208.555710, 46.800000000003003, 11.000000000000442, -499.9999996802},
    {4293560.701061, 834583.656374, 4626573.040023, 46.799999999996835, 11.000000000002617, -0.0000000127},
    {4343564.355641, 797193.237186, 4590276.820336, 46.300000000001020, 10.400000000005265, 2666.6700001685},
    {4211868.306800, 887579.865310, 4698806.381253, 47.700000000002909, 11.899999999995813, 5833.3300002703},
    {4438325.918518, 790586.258624, 4509423.766514, 45.199999999999875, 10.099999999996278, 8999.9999994187},
    {-4644843.935032, 2553524.561993, -3537933.884952, -33.899999999996808, 151.200000000002035, 1234.5000000216},
};

// DEMs of 1-degree posts whose heights are 1000 m per degree of latitude
// or of longitude: their bilinear interpolation is exact, so the DEM height
// under a point gives its latitude or longitude back.
double LatitudeHeight(int, int j) { return 1000.0 * j; }
double LongitudeHeight(int i, int) { return 1000.0 * i; }

std::string WriteSlopedDem(GlobalLogFile& log, const char* name, double (*height)(int, int)) {
  DemDocumentSpec s;
  s.tiles = {{9, 49, 13, 44}, {150, -32, 153, -35}};
  s.value_type = 3;
  s.height = height;
  // Each document in a directory of its own: the sub-file names repeat.
  const std::string dir = log.dir.file(name);
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/dem.pool";
  WriteDemDocument(s, path);
  return path;
}

TEST(DemHeightError, BowringAgainstGeographicLib) {
  GlobalLogFile log("test");
  DEM_DESCRIPTOR lat_d, lon_d;
  lat_d.Read(WriteSlopedDem(log, "lat", LatitudeHeight).c_str());
  SRF_DOCUMENT lat_dem(lat_d, false);
  lon_d.Read(WriteSlopedDem(log, "lon", LongitudeHeight).c_str());
  SRF_DOCUMENT lon_dem(lon_d, false);
  for (const GeodeticCase& c : kGeodetic) {
    HEIGHT_SAMPLE s;
    dem_height_error(s, lat_dem, kEarth, c.x, c.y, c.z);
    // Bowring's one step: 1e-9 degrees is 0.1 mm on the ground, 1e-6 m of
    // these DEMs; the height to 1 mm.
    EXPECT_NEAR(s.h, c.h, 1e-3) << c.lat;
    EXPECT_NEAR((s.h - s.e) / 1000.0, c.lat, 1e-9) << c.lat;
    dem_height_error(s, lon_dem, kEarth, c.x, c.y, c.z);
    EXPECT_NEAR((s.h - s.e) / 1000.0, c.lon, 1e-9) << c.lon;
  }
}

struct Satellite {
  VECTOR_3D<double> position, velocity;
  double fast_time;
};

// 700 km over 46.8 N 11 E, looking right at 850 km slant range.
Satellite OverTheAlps() {
  const KeplerState k = EarthFixedOrbit::Over(700e3, 46.8, 11.0, 100.0, false).At(100.0);
  Satellite s;
  s.position = {k.position[0], k.position[1], k.position[2]};
  s.velocity = {k.velocity[0], k.velocity[1], k.velocity[2]};
  s.fast_time = 2 * 850e3 / 299792458.0;
  return s;
}

std::string WriteFlatDem(GlobalLogFile& log, double height) {
  DemDocumentSpec s;
  s.lon_res = s.lat_res = 360;  // 0.1 degree posts
  s.tiles = {{30, 520, 160, 420}};
  s.flat = true;
  s.flat_height = height;
  WriteDemDocument(s, log.dir.file("flat.pool"));
  return log.dir.file("flat.pool");
}

int TraceSteps(const std::string& log, const std::string& name) {
  const std::string head = "TRACE : test : " + name + " (DEM): ";
  const size_t at = log.rfind(head);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + head.size());
}

TEST(DemGeolocation, FlatDemAt100Metres) {
  GlobalLogFile log("test");
  DEM_DESCRIPTOR d;
  d.Read(WriteFlatDem(log, 100.0).c_str());
  SRF_DOCUMENT dem(d, true);
  ASSERT_TRUE(dem.Mapping());
  const Satellite sat = OverTheAlps();
  GEOMETRY_ARRAYS g;
  g.thread_number = 7;
  VECTOR_3D<double> point;
  double angle, lat, lon, inc, height;
  geolocation_fast(g, dem, sat.position, sat.velocity, point, angle, +1.0, sat.fast_time, 0.0, lat, lon, inc,
                   height, 3);
  // The trial heights of degree 3.
  const double* ht = g.ht.GetBase();
  EXPECT_EQ(ht[1], -500.0);
  EXPECT_NEAR(ht[2], 2666.6666666666665, 1e-9);
  EXPECT_NEAR(ht[3], 5833.333333333333, 1e-9);
  EXPECT_EQ(ht[4], 9000.0);
  const int steps = TraceSteps(log.Text(), "geolocation_fast");
  EXPECT_GE(steps, 1);
  EXPECT_LE(steps, 21);
  EXPECT_TRUE(log.Has("TRACE : test : changed Arrays start 1 length 4 for thread 7") ||
              log.Text().find("ht length change 0 to 4 in thread 7") != std::string::npos)
      << log.Text();
  HEIGHT_SAMPLE s;
  dem_height_error(s, dem, kEarth, point.x, point.y, point.z);
  EXPECT_LE(std::fabs(s.e), 1.0);
  EXPECT_NEAR(height, 100.0, 1.0);
  const double dx = point.x - sat.position.x, dy = point.y - sat.position.y, dz = point.z - sat.position.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 850e3, 1e-3);  // on the range sphere to 1 mm
  // The general form finds the same height.
  VECTOR<double> p(RANGE<int>(0, 3)), v(RANGE<int>(0, 3)), e(RANGE<int>(0, 3));
  for (int k = 0; k < 3; ++k) {
    p.data[k] = (&sat.position.x)[k];
    v.data[k] = (&sat.velocity.x)[k];
  }
  EllipsoidType<double> wgs84(4);
  double h2, heading;
  geolocation(dem, p, v, e, heading, lat, lon, +1.0, wgs84, sat.fast_time, 0.0, inc, h2, 3);
  EXPECT_NEAR(h2, 100.0, 1.0);
  EXPECT_LE(TraceSteps(log.Text(), "geolocation"), 21);
}

TEST(DemGeolocation, DemAbove9000MetresFailsToStart) {
  GlobalLogFile log("test");
  DEM_DESCRIPTOR d;
  d.Read(WriteFlatDem(log, 9500.0).c_str());
  SRF_DOCUMENT dem(d, true);
  const Satellite sat = OverTheAlps();
  GEOMETRY_ARRAYS g;
  VECTOR_3D<double> point;
  double angle, lat, lon, inc, height;
  try {
    geolocation_fast(g, dem, sat.position, sat.velocity, point, angle, +1.0, sat.fast_time, 0.0, lat, lon, inc,
                     height, 3);
    ADD_FAILURE();
  } catch (const char* text) {
    EXPECT_STREQ(text,
                 "geolocation_fast: Initializing error. DEM possibly too small or contains values outside [-500,9000].");
  }
  const std::string t = log.Text();
  EXPECT_NE(t.find("INFO  : test : geolocation_fast was called with look_dir=1.000000, DEM, fast_time="),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("INFO  : test : height range was -500.000000..9000.000000 with height errors -"), std::string::npos);
  size_t n = 0;
  for (size_t at = t.find("is 9500.000000m"); at != std::string::npos; at = t.find("is 9500.000000m", at + 1)) ++n;
  EXPECT_EQ(n, 2u);
}

// The fits against Eigen's QR least squares on the same design.
TEST(LeastSquares, FitsAgainstEigen) {
  const int ndat = 11, ma = 4;
  double x[ndat + 1], y[ndat + 1], sig[ndat + 1];
  Eigen::MatrixXd A(ndat, ma), Aw(ndat, ma);
  Eigen::VectorXd b(ndat), bw(ndat);
  for (int i = 1; i <= ndat; ++i) {
    x[i] = -1.0 + 0.2 * (i - 1);
    y[i] = 0.3 - 1.7 * x[i] + 0.4 * x[i] * x[i] + 0.05 * std::sin(7 * x[i]);
    sig[i] = 0.5 + 0.1 * i;
    for (int j = 0; j < ma; ++j) {
      A(i - 1, j) = std::pow(x[i], j);
      Aw(i - 1, j) = A(i - 1, j) / sig[i];
    }
    b(i - 1) = y[i];
    bw(i - 1) = y[i] / sig[i];
  }
  const Eigen::VectorXd plain = A.colPivHouseholderQr().solve(b);
  const Eigen::VectorXd weighted = Aw.colPivHouseholderQr().solve(bw);
  GEOMETRY_ARRAYS g;
  MATRIX<double> cm(POINT<int>(1, 1), POINT<int>(ma, ma));
  double** covar = cm.GetNumRecMatrix(1, 1);
  double a[ma + 1];
  lfit_fast(x, y, ndat, a, ma, covar, poly_basis, g);
  // Normal equations of condition about 1e3 on [-1, 1]: 1e-12 is 1e4 times
  // the rounding they need.
  for (int j = 0; j < ma; ++j) EXPECT_NEAR(a[j + 1], plain(j), 1e-12) << j;
  int ia[ma + 1] = {0, 1, 1, 1, 1};
  double chisq = 0;
  lfit(x, y, sig, ndat, a, ia, ma, covar, chisq, poly_basis);
  for (int j = 0; j < ma; ++j) EXPECT_NEAR(a[j + 1], weighted(j), 1e-12) << j;
  EXPECT_NEAR(chisq, (Aw * weighted - bw).squaredNorm(), 1e-12);
  // The covariance is the inverse of the weighted normal matrix.
  const Eigen::MatrixXd inverse = (Aw.transpose() * Aw).inverse();
  for (int r = 0; r < ma; ++r)
    for (int c = 0; c < ma; ++c) EXPECT_NEAR(covar[r + 1][c + 1], inverse(r, c), 1e-9 * std::fabs(inverse(r, c)) + 1e-12);
  // One held parameter: the others fit y minus its part; covar_sort zeroes
  // its row and column.
  a[2] = -1.7;
  int held[ma + 1] = {0, 1, 0, 1, 1};
  lfit(x, y, sig, ndat, a, held, ma, covar, chisq, poly_basis);
  Eigen::MatrixXd Ah(ndat, 3);
  Eigen::VectorXd bh(ndat);
  for (int i = 0; i < ndat; ++i) {
    Ah(i, 0) = Aw(i, 0), Ah(i, 1) = Aw(i, 2), Ah(i, 2) = Aw(i, 3);
    bh(i) = bw(i) + 1.7 * Aw(i, 1);
  }
  const Eigen::VectorXd h = Ah.colPivHouseholderQr().solve(bh);
  EXPECT_NEAR(a[1], h(0), 1e-12);
  EXPECT_EQ(a[2], -1.7);
  EXPECT_NEAR(a[3], h(1), 1e-12);
  for (int k = 1; k <= ma; ++k) EXPECT_EQ(covar[2][k], 0.0);
  // As many parameters as points: the polynomial passes through them.
  double a4[5];
  lfit_fast(x, y, 4, a4, 4, covar, poly_basis, g);
  for (int i = 1; i <= 4; ++i) {
    const double f = a4[1] + x[i] * (a4[2] + x[i] * (a4[3] + x[i] * a4[4]));
    EXPECT_NEAR(f, y[i], 1e-12);
  }
}

TEST(LeastSquares, Refusals) {
  GlobalLogFile log("test");
  GEOMETRY_ARRAYS g;
  MATRIX<double> cm(POINT<int>(1, 1), POINT<int>(3, 3));
  double** covar = cm.GetNumRecMatrix(1, 1);
  double x[4] = {0, 1, 1, 1}, y[4] = {0, 1, 2, 3}, a[4], sig[4] = {1, 1, 1, 1};
  try {
    lfit_fast(x, y, 3, a, 3, covar, poly_basis, g);  // one abscissa thrice: singular
    ADD_FAILURE();
  } catch (const char* text) {
    EXPECT_STREQ(text, "gaussj_fast: Singular Matrix-2");
  }
  try {
    lfit_fast(x, y, 3, a, 0, covar, poly_basis, g);
    ADD_FAILURE();
  } catch (const char* text) {
    EXPECT_STREQ(text, "lfit_fast: no parameters to be fitted");
  }
  int none[4] = {0, 0, 0, 0}, all[4] = {0, 1, 1, 1};
  double chisq;
  EXPECT_THROW(lfit(x, y, sig, 3, a, none, 3, covar, chisq, poly_basis), ERROR_ALGORITHM);
  EXPECT_TRUE(log.Has("ALARM : test : lfit: no parameters to be fitted"));
  EXPECT_THROW(lfit(x, y, sig, 3, a, all, 3, covar, chisq, poly_basis), ERROR_ALGORITHM);
  EXPECT_NE(log.Text().find("ALARM : test : gaussj: Singular Matrix"), std::string::npos);
  double basis[3];
  poly_basis(basis, 1, 5.0);
  EXPECT_EQ(basis[1], 1.0);
}

}  // namespace
