// The scene configuration chain: perrasko turns a DEM footer into a map
// pool, altavent takes the scene's mean height from that DEM inside its
// footprint, elvastro derives the geocoding grid of the footprint's box at
// that height, and lumbrast exports a geocoded raster of that grid: the
// GeoTIFF's corners are the snapped grid's, as computed here from the
// height.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/log_capture.h"
#include "config_pools.h"
#include "export_rasters.h"
#include "geo_pools.h"
#include "radar_program_test.h"
#include "srf_fixture.h"

using testsupport::RunOptions;
using testsupport::RunResult;

namespace {

std::string RunStep(const testsupport::TempDir& dir, const std::string& program, const std::string& pcf) {
  testsupport::writeFile(dir.file("pcf." + program), pcf);
  RunOptions o;
  o.cwd = dir.path();
  o.input = "";
  o.unsetEnv = {"PROC_NAME", "PARALLEL"};
  RunResult r = testsupport::run({testsupport::program(program)}, o);
  EXPECT_EQ(r.exitCode, 0) << program << "\n" << testsupport::readFile(dir.file("log." + program));
  return testsupport::readFile(dir.file("log." + program));
}

double Read(const std::string& path, const char* key) {
  LogCapture quiet;
  PARAMETER_POOL pool(path.c_str());
  double v = 0;
  pool.Read_FLT_15(key, v);
  return v;
}

int ReadInt(const std::string& path, const char* key) {
  LogCapture quiet;
  PARAMETER_POOL pool(path.c_str());
  int v = 0;
  pool.Read_INT_32(key, v);
  return v;
}

TEST(Chain, PerraskoAltaventElvastroLumbrast) {
  if (!testsupport::haveCommand("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  testsupport::TempDir dir;
  global_log.Open(dir.file("test.log").c_str(), "test", NO_MESSAGE, NO_MESSAGE);

  // A DEM of 3" from 10 E 47 N, 480 x 360 samples, heights 600 to 1700 m,
  // its footer in arc seconds as the DEM extraction writes it.
  const double step = 3.0 / 3600;
  demfix::Raster dem = demfix::geoRaster(480, 360, 16, 10.0, 47.0, step, -32767);
  dem.littleEndian = true;
  demfix::fill(dem, [](int c, int l) { return 600.0 + 2.0 * c + 0.5 * l; });
  demfix::Footer f;
  f.geocode = "VIZ GEO         ";
  f.unit = "SE";
  f.ul_e = 10.0, f.ul_n = 47.0, f.lr_e = 10.0 + 480 * step, f.lr_n = 47.0 - 360 * step;
  f.res_e = f.res_n = 3;
  dem.footer = demfix::footerBytes(f);
  demfix::writeRaster(dir.file("dem.ras"), dem);

  RunStep(dir, "perrasko", "dem dem.ras\nmap_pool map.pool\nlog_pp log.pool\ndem_offset 0\n");
  EXPECT_DOUBLE_EQ(Read(dir.file("map.pool"), "dem_resolution_lat"), step);

  // A descending scene's footprint inside the DEM.
  const double lon[4] = {10.31, 10.05, 10.09, 10.35}, lat[4] = {46.95, 46.93, 46.74, 46.76};
  scenegen::WriteFootprintPool(dir.file("scene.pool"), lon, lat);
  RunStep(dir, "altavent",
      "log_pp log.pool\nHEIGHT_MODE GEO\nGEO_DEM dem.ras\nMAP_POOL map.pool\n"
      "SCENE_POOL scene.pool\nINSAR_POOL insar.pool\n");
  const double h = Read(dir.file("insar.pool"), "local_height");
  // The footprint's samples lie between columns 60 and 420 and lines 60
  // and 312: their heights between 750 and 1596 m.
  EXPECT_GT(h, 750.0);
  EXPECT_LT(h, 1596.0);

  // The configuration's grid of the footprint's box at a 60 m resolution
  // and that height, on WGS84 (b 6356752.315), computed here from the
  // height altavent wrote.
  scenegen::ConfigPools c;
  c.writeHeight = false;
  c.upper = 46.95, c.lower = 46.74, c.left = 10.05, c.right = 10.35;
  scenegen::WriteConfigPools(c, dir.file("insar.pool"), dir.file("master.pool"), dir.file("geocode.pool"), false);
  RunStep(dir, "elvastro",
      "log_pp log.pool\nML_FACTOR 10\nGEOCODE_CONFIG MANUAL\nGEOCODE_RESOLUTION 60\n"
      "SHIFT_MATRICES_SUBSAMPLING_SIGNAL_ESD 4\nEARTH_MATRICES_SUBSAMPLING_X 8\nEARTH_MATRICES_SUBSAMPLING_Y 8\n"
      "INSAR_POOL insar.pool\nSCENE_POOL master.pool\nGEOCODE_POOL geocode.pool\n");
  const double a = 6378137.0, b = 6356752.315;
  const double upper = c.upper, lower = c.lower, left = c.left, right_in = c.right, r = 60;
  const double phi = (upper + lower) / 2 * 0.017453292519943295;
  const double e2 = (a * a - b * b) / (a * a);
  const double w2 = 1 - e2 * std::sin(phi) * std::sin(phi);
  const double N = a / std::sqrt(w2), M = N * (1 - e2) / w2;
  const double dlon = r / ((h + N) * std::cos(phi)) * 57.29577951308232;
  const double dlat = r / (M + h) * 57.29577951308232;
  const int n_east = static_cast<int>((right_in - left) / dlon + 0.5) & ~1;
  const int n_north = static_cast<int>((upper - lower) / dlat + 0.5) & ~1;
  const double right = left + n_east * dlon, lower_snapped = upper - n_north * dlat;
  EXPECT_EQ(ReadInt(dir.file("geocode.pool"), "n_east"), n_east);
  EXPECT_EQ(ReadInt(dir.file("geocode.pool"), "n_north"), n_north);
  // The same arithmetic in another order: rounding of a few 1e-16.
  EXPECT_NEAR(Read(dir.file("geocode.pool"), "dem_resolution_lon"), dlon, 1e-15);
  EXPECT_NEAR(Read(dir.file("geocode.pool"), "dem_resolution_lat"), dlat, 1e-15);
  EXPECT_NEAR(Read(dir.file("geocode.pool"), "right_easting"), right, 1e-12);
  EXPECT_NEAR(Read(dir.file("geocode.pool"), "lower_northing"), lower_snapped, 1e-12);
  scenegen::WriteRadarRaster(dir.file("height.ras"),
                             scenegen::ExportRaster(scenegen::RasterKind::Float, n_east, n_north));

  RunStep(dir, "lumbrast",
      "log_pp log.pool\nINPUT_FORMAT FLOAT_32\nINPUT_FILE height.ras\nOUTPUT_FILE height.tif\n"
      "GEO_POOL geocode.pool\nCOMPRESSION LZW\nINFO_STRING local_height\n");
  RunOptions o;
  o.env = {"GTIFF_POINT_GEO_IGNORE=TRUE"};
  RunResult info = testsupport::run({"/usr/bin/env", "gdalinfo", dir.file("height.tif")}, o);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.err, "");
  double g[6];
  const size_t at = info.out.find("GeoTransform =");
  ASSERT_NE(at, std::string::npos) << info.out;
  ASSERT_EQ(sscanf(info.out.c_str() + at + 14, " %lf, %lf, %lf %lf, %lf, %lf", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]),
            6);
  // The tie point texts keep six decimals: 5e-7 degrees (5 cm).
  EXPECT_NEAR(g[0], left, 5e-7);
  EXPECT_NEAR(g[3], upper, 5e-7);
  EXPECT_NEAR(g[0] + n_east * g[1] + n_north * g[2], right, 5e-7);
  EXPECT_NEAR(g[3] + n_east * g[4] + n_north * g[5], lower_snapped, 5e-7);
  // The steps, from corners rounded by 5e-7 degrees at both ends.
  EXPECT_NEAR(g[1], dlon, 1e-6 / n_east);
  EXPECT_NEAR(g[5], -dlat, 1e-6 / n_north);
  // The processing history of the four runs in the one log pool.
  const std::string pool = testsupport::readFile(dir.file("log.pool"));
  for (const char* program : {"\"perrasko\"", "\"altavent\"", "\"elvastro\"", "\"lumbrast\""}) {
    EXPECT_NE(pool.find(program), std::string::npos) << program;
  }
  global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
}

}  // namespace
