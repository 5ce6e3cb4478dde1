// lissomar -f g over the units and map systems of footers: GDAL and PROJ
// read each GeoTIFF with the frame its footer gives (origin, pixel size and
// coordinate system); a system the GeoTIFF keys cannot give is refused
// before anything is written, naming it.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr int kWidth = 7, kHeight = 5;

RunResult lissomar(const TempDir& d, const std::vector<std::string>& args, bool mdb = true) {
  std::vector<std::string> argv{program("lissomar")};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  o.cwd = d.path();
  if (mdb)
    o.env.push_back("MDBPATH=" + sourceDir() + "/carto/mdb/");
  else
    o.unsetEnv.push_back("MDBPATH");
  return run(argv, o);
}

struct SystemCase {
  const char* what;
  const char* geocode;
  const char* unit;
  double ul_e, ul_n;  // the first pixel's centre
  double spacing;     // the footer's number
  double step;        // the spacing in the file's unit (degrees or metres)
  // PROJ's definition of the system; empty when the GeoTIFF is refused.
  const char* proj;
  const char* epsg;  // the EPSG code GDAL finds, if one
};

// The published definitions (EPSG 4326, 32632, 32733 and, for DHDN / 3-degree
// Gauss-Krueger zone 3, the Bessel ellipsoid with the seven parameters of
// EPSG transformation 1777) against the map data base's numbers in the file.
const char* const kWgs84 = "+proj=longlat +datum=WGS84 +no_defs";
const char* const kGk3 =
    "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel "
    "+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +units=m +no_defs";

std::vector<SystemCase> systemCases() {
  return {
      {"degrees", "VIZ GEO     WG84", "DE", 11, 48, 0.005, 0.005, kWgs84, "EPSG:4979"},
      // The family's lower-case degrees are geographic as well.
      {"lower-case degrees", "VIZ GEO     WG84", "de", 11, 48, 0.005, 0.005, kWgs84, "EPSG:4979"},
      {"one letter of degrees", "VIZ GEO     WG84", "D ", 11, 48, 0.005, 0.005, kWgs84, "EPSG:4979"},
      {"arc seconds", "VIZ GEO     WG84", "SE", 7, 48, 30, 30.0 / 3600, kWgs84, "EPSG:4979"},
      {"lower-case arc seconds", "VIZ GEO     WG84", "se", 7, 48, 30, 30.0 / 3600, kWgs84, "EPSG:4979"},
      {"utm north", "VIZ TM  UT32WG84", "ME", 500000, 5400000, 30, 30,
       "+proj=utm +zone=32 +datum=WGS84 +units=m +no_defs", "EPSG:32632"},
      {"lower-case metres", "VIZ TM  UT32WG84", "me", 500000, 5400000, 30, 30,
       "+proj=utm +zone=32 +datum=WGS84 +units=m +no_defs", "EPSG:32632"},
      // Negative northings from the equator: 10,000 km more in zone 33S.
      {"utm south", "VIZ TM  UT33WG84", "ME", 300000, -1000000, 25, 25,
       "+proj=utm +zone=33 +south +datum=WGS84 +units=m +no_defs", "EPSG:32733"},
      {"gauss-krueger", "DEU TM  GK03", "ME", 3500000, 5400000, 25, 25, kGk3, nullptr},
      {"gauss-krueger, blanks as underscores", "DEU_TM__GK03____", "ME", 3499000, 5401000, 50, 50, kGk3, nullptr},
      {"unknown system", "XYZ TM  AB12", "ME", 500000, 5400000, 30, 30, "", nullptr},
      {"no utm zone 0", "VIZ TM  UT00", "ME", 500000, 5400000, 30, 30, "", nullptr},
      {"raw", "RAW", "ME", 0, 0, 1, 1, "", nullptr},
  };
}

Raster rasterOf(const SystemCase& c) {
  Raster r;
  r.width = kWidth;
  r.height = kHeight;
  r.depth = 16;
  r.type = 100;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) r.pixels.push_back(100 * x - 7 * y);
  Footer f;
  f.geocode = c.geocode;
  f.unit = c.unit;
  f.ul_e = c.ul_e;
  f.ul_n = c.ul_n;
  f.lr_e = c.ul_e + kWidth * c.step;
  f.lr_n = c.ul_n - kHeight * c.step;
  f.res_e = f.res_n = c.spacing;
  f.max = 600;
  f.min = -28;
  r.footer = footerBytes(f);
  return r;
}

// The six numbers of gdalinfo -json's "geoTransform".
std::vector<double> geoTransform(const std::string& json) {
  std::vector<double> t;
  const size_t at = json.find("\"geoTransform\"");
  if (at == std::string::npos) return t;
  const char* p = json.c_str() + json.find('[', at) + 1;
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    const double v = strtod(p, &end);
    if (end == p) return {};
    t.push_back(v);
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }
  return t;
}

// A PROJ definition as its parameters, so that their order does not count.
std::map<std::string, std::string> parameters(const std::string& proj) {
  std::map<std::string, std::string> m;
  std::istringstream in(proj);
  std::string w;
  while (in >> w) {
    const size_t eq = w.find('=');
    m[w.substr(0, eq)] = eq == std::string::npos ? "" : w.substr(eq + 1);
  }
  return m;
}

void checkSystem(const SystemCase& c) {
  TempDir d;
  writeRaster(d.file("in.ras"), rasterOf(c));
  const RunResult r = lissomar(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"});
  if (std::string(c.proj).empty()) {
    EXPECT_EQ(r.exitCode, 255);
    std::string name = c.geocode;
    for (char& ch : name) ch = ch == '_' ? ' ' : ch;
    EXPECT_NE(r.err.find("GeoTIFF out.tif cannot give the frame's coordinate system"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'" + name.substr(0, name.find_last_not_of(' ') + 1) + "'"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(d.file("out.tif")));
    EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"in.ras"});
    return;
  }
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RunResult gi = run({"/usr/bin/env", "gdalinfo", "-json", d.file("out.tif")});
  ASSERT_EQ(gi.exitCode, 0) << gi.err;
  EXPECT_EQ(gi.err, "");
  const std::vector<double> t = geoTransform(gi.out);
  ASSERT_EQ(t.size(), 6u) << gi.out;
  const bool degrees = c.unit[0] == 'D' || c.unit[0] == 'd' || c.unit[0] == 'S' || c.unit[0] == 's';
  const double tol = degrees ? 1e-9 : 1e-6;
  EXPECT_NEAR(t[1], c.step, 1e-12 * c.step);
  EXPECT_NEAR(t[5], -c.step, 1e-12 * c.step);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[4], 0);
  // Pixel (0, 0)'s centre is the footer's upper left; southern UTM
  // northings count from the false northing.
  const double north = c.ul_n < 0 && !degrees ? c.ul_n + 10000000 : c.ul_n;
  EXPECT_NEAR(t[0] + t[1] / 2, c.ul_e, tol);
  EXPECT_NEAR(t[3] + t[5] / 2, north, tol);

  const RunResult proj = run({"/usr/bin/env", "gdalsrsinfo", "-o", "proj4", d.file("out.tif")});
  ASSERT_EQ(proj.exitCode, 0) << proj.err;
  std::map<std::string, std::string> got = parameters(proj.out), want = parameters(c.proj);
  EXPECT_EQ(got, want) << proj.out;
  const RunResult epsg = run({"/usr/bin/env", "gdalsrsinfo", "-o", "epsg", d.file("out.tif")});
  if (c.epsg) {
    EXPECT_NE(epsg.out.find(c.epsg), std::string::npos) << epsg.out;
    EXPECT_EQ(epsg.out.find("Confidence"), std::string::npos) << epsg.out;
  } else {
    // A system of its own: GDAL names it by the map set, with the datum
    // and the Bessel ellipsoid.
    EXPECT_NE(gi.out.find("PROJCRS[\\\"DEU TM  GK03\\\""), std::string::npos) << gi.out;
    EXPECT_NE(gi.out.find("BASEGEOGCRS[\\\"DHDN\\\""), std::string::npos) << gi.out;
    EXPECT_NE(gi.out.find("6377397.155,299.15281"), std::string::npos) << gi.out;
  }
}

TEST(LissomarGeoTiff, EverySystemOpensWithItsFootersFrame) {
  for (const char* t : {"gdalinfo", "gdalsrsinfo"})
    if (!haveCommand(t)) GTEST_SKIP() << t << " not installed";
  for (const SystemCase& c : systemCases()) {
    SCOPED_TRACE(c.what);
    checkSystem(c);
  }
}

// The Gauss-Krueger GeoTIFF's pixel centres, taken to WGS 84 by GDAL and
// PROJ from the file alone, lie where gravumo's own datum shift puts the
// footer's points: the rotations have the signs PROJ expects (the other
// signs move them by about 110 m).
TEST(LissomarGeoTiff, GaussKruegerPixelsWhereGravumoPutsThem) {
  if (!haveCommand("gdaltransform")) GTEST_SKIP() << "gdaltransform not installed";
  const SystemCase gk = systemCases()[8];
  ASSERT_EQ(std::string(gk.what), "gauss-krueger");
  TempDir d;
  writeRaster(d.file("in.ras"), rasterOf(gk));
  ASSERT_EQ(lissomar(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"}).exitCode, 0);
  // The first and the last pixel's centre.
  const double pixels[2][2] = {{0.5, 0.5}, {kWidth - 0.5, kHeight - 0.5}};
  std::vector<ErpPoint> points;
  std::string input;
  for (const auto& p : pixels) {
    points.push_back({gk.ul_e + (p[0] - 0.5) * gk.step, gk.ul_n - (p[1] - 0.5) * gk.step, 0, "p"});
    input += std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
  }
  RunOptions o;
  o.input = input;
  const RunResult gt = run({"/usr/bin/env", "gdaltransform", "-output_xy", d.file("out.tif"), "-t_srs",
                            "+proj=longlat +datum=WGS84 +no_defs"},
                           o);
  ASSERT_EQ(gt.exitCode, 0) << gt.err;
  writeFile(d.file("pts.txt"), erpList("DEU TM  GK03", "ME", points));
  std::vector<std::string> argv{program("gravumo"), "pts.txt", "-lsl", "0", "-e", "-d", "VIZ_GEO_____WG84",
                                "DE", "1", "1", "pts.erp"};
  RunOptions g;
  g.cwd = d.path();
  g.env.push_back("MDBPATH=" + sourceDir() + "/carto/mdb/");
  const RunResult gr = run(argv, g);
  ASSERT_EQ(gr.exitCode, 0) << gr.err;
  const std::string erp = readFile(d.file("pts.erp"));
  std::istringstream want(erp.substr(erp.find(" ERP ")));
  std::istringstream got(gt.out);
  std::string line;
  std::getline(want, line);
  for (size_t i = 0; i < points.size(); ++i) {
    int index;
    double lon, lat, h, glon, glat;
    ASSERT_TRUE(std::getline(want, line));
    ASSERT_EQ(4, std::sscanf(line.c_str(), "%d %lf %lf %lf", &index, &lon, &lat, &h)) << line;
    ASSERT_TRUE(got >> glon >> glat) << gt.out;
    // The list holds seven decimals: about a centimetre.
    EXPECT_NEAR(glon, lon, 2e-7) << i;
    EXPECT_NEAR(glat, lat, 2e-7) << i;
  }
}

// Geographic and UTM frames need no map data base; another system does,
// and without one it is refused, naming it.
TEST(LissomarGeoTiff, MapDataBaseOnlyForOtherSystems) {
  for (const SystemCase& c : systemCases()) {
    if (std::string(c.what) != "degrees" && std::string(c.what) != "utm north" &&
        std::string(c.what) != "gauss-krueger")
      continue;
    SCOPED_TRACE(c.what);
    TempDir d;
    writeRaster(d.file("in.ras"), rasterOf(c));
    const RunResult r = lissomar(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"}, false);
    if (c.epsg) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.exitCode, 255);
      EXPECT_NE(r.err.find("holds no map set 'DEU TM  GK03'"), std::string::npos) << r.err;
      EXPECT_FALSE(fileExists(d.file("out.tif")));
    }
  }
}

}  // namespace
