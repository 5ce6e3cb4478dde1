// ortelan's products against independent tools on the same data: gdalwarp
// of the unpacked tiles (raw VRTs) and of the kept geographic result,
// cs2cs for the geographic area of a UTM frame, gdalinfo for the GeoTIFF
// copies, and nivorel for the geoid correction.
#include "gdal_fixture.h"
#include "ortelan_run.h"
#include "srf_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using namespace ortelantest;
using namespace demfix;

namespace {

bool haveTools(std::initializer_list<const char*> tools) {
  for (const char* t : tools)
    if (!haveCommand(t)) return false;
  return true;
}

// The frame of a raster's footer in degrees (spacings of "SE" in arc seconds).
struct Grid {
  double ulE, ulN, resE, resN;
  int width, height;
};
Grid gridOf(const Decoded& r) {
  const bool seconds = r.text(kUnit, 2) == "SE";
  const double f = seconds ? 1.0 / 3600 : 1.0;
  return {r.field(kUlE), r.field(kUlN), r.field(kResE) * f, r.field(kResN) * f, r.width(), r.height()};
}

// gdalwarp of the sources onto a grid whose upper-left values are the first
// pixel's centre; the values as floats.
std::vector<float> warp(const std::string& dir, const std::vector<std::string>& sources, const Grid& g,
                        const std::string& method, const std::string& srs = "") {
  const double xmin = g.ulE - g.resE / 2, ymax = g.ulN + g.resN / 2;
  std::vector<std::string> argv = {"/usr/bin/env", "gdalwarp", "-q", "-overwrite", "-et", "0", "-r", method, "-te",
                                   num(xmin), num(ymax - g.height * g.resN), num(xmin + g.width * g.resE), num(ymax),
                                   "-tr", num(g.resE), num(g.resN), "-ot", "Float32", "-of", "ENVI"};
  if (!srs.empty()) argv.insert(argv.end(), {"-t_srs", srs});
  argv.insert(argv.end(), sources.begin(), sources.end());
  argv.push_back(dir + "/warped.raw");
  const RunResult r = run(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string bytes = readFile(dir + "/warped.raw");
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// A raw VRT over a raster file as it was read back.
void vrtOf(const std::string& vrt, const std::string& path, const Decoded& r, const Grid& g, const std::string& srs) {
  Raster shape;
  shape.width = r.width();
  shape.height = r.height();
  shape.depth = r.depth();
  shape.littleEndian = r.littleEndian();
  writeRawVrt(vrt, path, shape, g.ulE - g.resE / 2, g.ulN + g.resN / 2, g.resE, g.resN, srs);
}

TEST(OrtelanAgainstGdal, NearestNeighbourOfTheTilesAtTheirOwnSpacing) {
  if (!haveTools({"gdalwarp", "unzip"})) GTEST_SKIP() << "GDAL or unzip not installed";
  TempDir d, ref;
  // Output centres a quarter pixel east and south of the tiles' centres,
  // across the border of E007N45 and E008N45.
  const double q = 0.25 / 3600;
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "hem.ras", "-a", num(7.95 + q), num(45.55 - q),
                                         num(8.05 + q), num(45.45 - q), "-m", "NN", "-lsl", "0", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const Decoded out = readRaster(d.file("out.ras"));
  ASSERT_EQ(out.width(), 360);
  ASSERT_EQ(out.height(), 360);
  std::vector<std::string> vrts;
  for (int lon : {7, 8}) {
    const std::string key = "E00" + std::to_string(lon) + "N45_SRTM";
    ASSERT_EQ(run({"/usr/bin/env", "unzip", "-o", "-q", "-d", ref.path(),
                   tileHome() + "/k7m_SRTM_EUAF/N45/E00" + std::to_string(lon) + "/" + key + "_DEM_1.z"})
                  .exitCode,
              0);
    Raster tile;
    tile.width = tile.height = tilePixels(1, false);
    tile.depth = 16;
    // A tile's pixels start at its whole-degree corner.
    writeRawVrt(ref.file(key + ".vrt"), ref.file(key + "_DEM_1.sras"), tile, lon, 46, 1.0 / 3600, 1.0 / 3600);
    vrts.push_back(ref.file(key + ".vrt"));
  }
  const std::vector<float> g = warp(ref.path(), vrts, gridOf(out), "near");
  ASSERT_EQ(g.size(), out.pixels.size());
  int differ = 0;
  for (size_t i = 0; i < g.size(); ++i)
    if (g[i] != out.pixels[i]) ++differ;
  EXPECT_EQ(differ, 0);
}

TEST(OrtelanAgainstGdal, UtmFrameFromTheGeographicResult) {
  if (!haveTools({"gdalwarp", "cs2cs", "gdalinfo"})) GTEST_SKIP() << "GDAL or PROJ not installed";
  TempDir d;
  // At -lsl 2 the geographic working files stay.
  const RunResult r = ortelan(d.path(), {"k7m_SRTM_EUAF", "-h", "hem.ras", "-d", "VIZ_TM__UT32WG84", "ME", "25", "25",
                                         "-a", "380000", "5020000", "390000", "5010000", "-f", "-tif", "-lsl", "2",
                                         "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.out, "    Transformation to destination 'VIZ TM  UT32' created\n")) << r.out;
  const Decoded out = readRaster(d.file("out.ras")), geo = readRaster(d.file("out.ras_geo"));
  ASSERT_EQ(out.width(), 400);
  ASSERT_EQ(out.height(), 400);
  const Grid gg = gridOf(geo);

  // The area holds the frame's corners and edge middles.
  std::string pts;
  for (double x : {380000.0, 385000.0, 390000.0})
    for (double y : {5020000.0, 5015000.0, 5010000.0})
      if (x != 385000.0 || y != 5015000.0) pts += num(x) + " " + num(y) + "\n";
  RunOptions o;
  o.input = pts;
  const RunResult c = run({"/usr/bin/env", "cs2cs", "-f", "%.9f", "EPSG:32632", "+to", "+proj=longlat", "+datum=WGS84"}, o);
  ASSERT_EQ(c.exitCode, 0) << c.err;
  std::istringstream in(c.out);
  // At level 2 ortelan reports each point it converted, in the order of
  // cs2cs's input: " x,y  <easting> <northing> 0  ->  <lon> <lat>".
  std::istringstream report(r.out);
  std::vector<std::string> converted;
  for (std::string line; std::getline(report, line);)
    if (line.rfind(" x,y  ", 0) == 0) converted.push_back(line);
  ASSERT_EQ(converted.size(), 8u) << r.out;
  int points = 0;
  for (double lon, lat, h; in >> lon >> lat >> h; ++points) {
    EXPECT_GT(lon, gg.ulE) << lon;
    EXPECT_LT(lon, gg.ulE + gg.width * gg.resE) << lon;
    EXPECT_LT(lat, gg.ulN) << lat;
    EXPECT_GT(lat, gg.ulN - gg.height * gg.resN) << lat;
    double e = 0, n = 0, z = 0, l = 0, p = 0;
    ASSERT_EQ(std::sscanf(converted[static_cast<size_t>(points)].c_str(), " x,y %lf %lf %lf -> %lf %lf", &e, &n, &z,
                          &l, &p),
              5)
        << converted[static_cast<size_t>(points)];
    // Printed to 1e-6 degree; the projections agree within 1e-8 degree and
    // the degrees of 180 / 3.141592654 differ from 180 / pi by 6e-9 at 45.
    EXPECT_NEAR(l, lon, 1e-6) << converted[static_cast<size_t>(points)];
    EXPECT_NEAR(p, lat, 1e-6) << converted[static_cast<size_t>(points)];
  }
  EXPECT_EQ(points, 8);
  EXPECT_TRUE(contains(r.out, "                resampling method applied: BI\n"
                              "                float output forced\n"))
      << r.out;

  // The last resampling against gdalwarp of the geographic result. One arc
  // second of longitude is 21.8 m at 45 N, less than the 25 m of the
  // output: gravumo averages the source pixels an output pixel covers,
  // weighted by the area they share, so GDAL's average is the reference.
  vrtOf(d.file("geo.vrt"), d.file("out.ras_geo"), geo, gg, "EPSG:4326");
  const Grid og{out.field(kUlE), out.field(kUlN), 25, 25, 400, 400};
  const std::vector<float> g = warp(d.path(), {d.file("geo.vrt")}, og, "average", "EPSG:32632");
  ASSERT_EQ(g.size(), out.pixels.size());
  double worst = 0;
  for (size_t i = 0; i < g.size(); ++i) worst = std::max(worst, std::fabs(g[i] - out.pixels[i]) / std::fabs(g[i]));
  // 1e-4 relative, as for gravumo's own aggregation against GDAL: the two
  // footprints of an output pixel differ at their edges (GDAL's follows the
  // source grid); measured 5.9e-5.
  EXPECT_LT(worst, 1e-4);

  // The GeoTIFF copies, in the map system of the products: the first
  // pixel's centre at the footer's upper-left values.
  for (const char* f : {"out.tif", "hem.tif"}) {
    const RunResult gi = run({"/usr/bin/env", "gdalinfo", d.file(f)});
    ASSERT_EQ(gi.exitCode, 0) << gi.err;
    EXPECT_TRUE(contains(gi.out, "Size is 400, 400")) << gi.out;
    EXPECT_TRUE(contains(gi.out, "ID[\"EPSG\",32632]")) << gi.out;
    EXPECT_TRUE(contains(gi.out, "Upper Left  (  379987.500, 5020012.500)")) << gi.out;
  }
}

// gdalwarp of a GeoTIFF export onto the UTM 32 grid of a product made from
// the same heights: GDAL's resampling is the reference, the position of the
// export's first pixel what is tested. bilinear where the product
// interpolates (a source coarser than the output), average where gravumo
// aggregates the finer source pixels an output pixel covers. The pixels
// within 4 of an invalid one or the product's edge are left out (there
// GDAL's and our kernels treat the missing neighbours differently).
void expectExportWarpsOntoTheProduct(const std::string& dir, const std::string& tif, const Decoded& ours,
                                     const std::string& method) {
  const Grid g = gridOf(ours);
  const std::vector<float> w = warp(dir, {tif}, g, method, "EPSG:32632");
  ASSERT_EQ(w.size(), ours.pixels.size());
  const int width = ours.width(), height = ours.height();
  std::vector<bool> valid(w.size()), use(w.size(), false);
  for (size_t i = 0; i < w.size(); ++i) valid[i] = ours.pixels[i] != -32767 && ours.pixels[i] != 0 && w[i] != 0;
  for (int y = 4; y + 4 < height; ++y)
    for (int x = 4; x + 4 < width; ++x) {
      bool all = true;
      for (int dy = -4; dy <= 4 && all; ++dy)
        for (int dx = -4; dx <= 4 && all; ++dx) all = valid[static_cast<size_t>(y + dy) * width + (x + dx)];
      use[static_cast<size_t>(y) * width + x] = all;
    }
  const ShiftFit f = fitShift(ours.pixels, std::vector<double>(w.begin(), w.end()), width, height, use);
  EXPECT_GT(f.pixels, w.size() / 2);
  // Half a source pixel is 0.4 to 1.9 pixels of 250 m here (1.25 and 1.83
  // measured for 30 arc seconds at 48 N); at the same positions the fits
  // measured below 1e-3 pixel and RMS 2e-5 m (bilinear), 5e-3 m (average,
  // whose footprints differ at their edges) and 0.44 m (ortelan from 30 arc
  // second tiles, which interpolates twice: onto its 10 arc second working
  // grid, then onto the output).
  EXPECT_LT(std::fabs(f.dx), 0.05) << f.dy;
  EXPECT_LT(std::fabs(f.dy), 0.05) << f.dx;
  EXPECT_LT(f.rms, 0.5);
}

TEST(GeoTiffExportAgainstGdal, GravumoProductOfTheSameDem) {
  if (!haveTools({"gdalwarp"})) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  // A smooth 30 arc second DEM of 1 x 0.75 degrees.
  writeRaster(d.file("dem.ras"), reliefDem(120, 90, 9.0, 48.5, 30, false));
  RunOptions o;
  o.cwd = d.path();
  o.env.push_back("MDBPATH=" + mdbPath());
  RunResult r = run({program("gravumo"), "dem.ras", "-lsl", "0", "-f", "-m", "BI", "-d", "VIZ_TM__UT32WG84", "ME",
                     "250", "250", "utm.ras"},
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  r = run({program("lissomar"), "dem.ras", "-lsl", "0", "-f", "g", "dem.tif"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  expectExportWarpsOntoTheProduct(d.path(), d.file("dem.tif"), readRaster(d.file("utm.ras")), "bilinear");
}

TEST(GeoTiffExportAgainstGdal, OrtelanProductOfItsGeographicResult) {
  if (!haveTools({"gdalwarp", "unzip"})) GTEST_SKIP() << "GDAL or unzip not installed";
  TempDir d;
  // From the 3 arc second tiles, through a geographic result of 10 arc
  // seconds (kept at -lsl 2), to UTM 32 at 250 m.
  RunResult r = ortelan(d.path(), {"k7m_BESTOF_EU", "-l", "3", "-h", "hem.ras", "-d", "VIZ_TM__UT32WG84", "ME",
                                   "250", "250", "-a", "470000", "5060000", "510000", "5020000", "-f", "-lsl", "2",
                                   "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ASSERT_TRUE(contains(r.out, "gravumo out.ras_geo -lsl 0 -d VIZ_TM__UT32WG84 ME 250.0000000000 250.0000000000"))
      << r.out;
  RunOptions o;
  o.cwd = d.path();
  r = run({program("lissomar"), "out.ras_geo", "-lsl", "0", "-f", "g", "geo.tif"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  expectExportWarpsOntoTheProduct(d.path(), d.file("geo.tif"), readRaster(d.file("out.ras")), "average");
}

TEST(GeoTiffExportAgainstGdal, OrtelanProductFromThirtyArcSecondTiles) {
  if (!haveTools({"gdalwarp", "unzip"})) GTEST_SKIP() << "GDAL or unzip not installed";
  TempDir d;
  // From the 30 arc second tiles to UTM 32 at 250 m, bilinear (the default)
  // through a geographic working grid of 10 arc seconds.
  RunResult r = ortelan(d.path(), {"k7m_BESTOF_EU", "-l", "30", "-h", "hem.ras", "-d", "VIZ_TM__UT32WG84", "ME",
                                   "250", "250", "-a", "470000", "5060000", "510000", "5020000", "-f", "-lsl", "0",
                                   "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The same heights on the tiles' grid, written here: 30 arc second pixels
  // from 8.5 E, 45.8 N, the first pixel's centre half a pixel inside.
  const double s = 1.0 / 120;
  Raster dem;
  dem.width = 90;
  dem.height = 72;
  dem.pixels.resize(90 * 72);
  fill(dem, [&](int x, int y) { return tileHeight(true, 8.5 + (x + 0.5) * s, 45.8 - (y + 0.5) * s); });
  Footer f;
  f.unit = "SE";
  f.ul_e = 8.5 + s / 2;
  f.ul_n = 45.8 - s / 2;
  f.lr_e = f.ul_e + 90 * s;
  f.lr_n = f.ul_n - 72 * s;
  f.res_e = f.res_n = 30;
  dem.footer = footerBytes(f);
  writeRaster(d.file("dem.ras"), dem);
  RunOptions o;
  o.cwd = d.path();
  r = run({program("lissomar"), "dem.ras", "-lsl", "0", "-f", "g", "dem.tif"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  expectExportWarpsOntoTheProduct(d.path(), d.file("dem.tif"), readRaster(d.file("out.ras")), "bilinear");
}

TEST(OrtelanAgainstNivorel, HeightsAboveMeanSeaLevel) {
  TempDir d;
  ASSERT_EQ(run({program("demfixture"), "geoid", d.file("geoid.ras"), "1"}).exitCode, 0);
  // Output centres on the tiles' centres of 3 arc seconds.
  const double w = 7 + 720.5 / 1200, n = 46 - 480.5 / 1200;
  const std::vector<std::string> area = {"-a", num(w), num(n), num(w + 0.2), num(n - 0.2), "-m", "NN", "-lsl", "0"};
  Env env;
  env.set = {"GEOID=" + d.file("geoid.ras")};
  std::vector<std::string> a = {"k7m_SRTM_EUAF", "-h", "h1.ras", "-d", "VIZ_GEO_____MSL", "SE", "3", "3"};
  a.insert(a.end(), area.begin(), area.end());
  a.push_back("msl.ras");
  RunResult r = ortelan(d.path(), a, env);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  a = {"k7m_SRTM_EUAF", "-h", "h2.ras", "-d", "VIZ_GEO", "SE", "3", "3"};
  a.insert(a.end(), area.begin(), area.end());
  a.push_back("ell.ras");
  r = ortelan(d.path(), a, env);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  ASSERT_EQ(run({program("nivorel"), d.file("ell.ras"), d.file("geoid.ras"), "-lsl", "0", "-g", d.file("ref.ras")}).exitCode, 0);
  const Decoded msl = readRaster(d.file("msl.ras")), ref = readRaster(d.file("ref.ras")),
                ell = readRaster(d.file("ell.ras"));
  EXPECT_EQ(msl.pixels, ref.pixels);
  EXPECT_NE(msl.pixels, ell.pixels);
  EXPECT_FALSE(fileExists(d.file("msl.ras_mosDb_0_tmp")));
}

}  // namespace
