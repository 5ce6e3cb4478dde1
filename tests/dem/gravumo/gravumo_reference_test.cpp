// gravumo against independent tools on the same data: gdalwarp (GDAL) for
// interpolation and aggregation, cs2cs and cct (PROJ) for frames, list
// points and height corrections, GeoConvert (GeographicLib) for UTM points.
// Inputs reach GDAL through a raw VRT over the fixture file; a frame's
// upper-left values are its first pixel's centre, and the GDAL references
// are built alike.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test.h"

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;

std::string mdb() { return sourceDir() + "/carto/mdb/"; }

RunResult gravumo(const TempDir& d, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program("gravumo")};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  o.cwd = d.path();
  o.env.push_back("MDBPATH=" + mdb());
  return run(argv, o);
}

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10f", v);
  return buf;
}

// Runs a tool with lines of input; its output lines split into numbers.
std::vector<std::vector<double>> toolRows(const std::vector<std::string>& argv, const std::string& input) {
  RunOptions o;
  o.input = input;
  RunResult r = run(argv, o);
  EXPECT_EQ(r.exitCode, 0) << argv[1] << ": " << r.err;
  std::vector<std::vector<double>> rows;
  std::istringstream is(r.out);
  std::string line;
  while (std::getline(is, line)) {
    std::istringstream ls(line);
    std::vector<double> v;
    double x;
    while (ls >> x) v.push_back(x);
    if (!v.empty()) rows.push_back(v);
  }
  return rows;
}

// Geographic fixture of 16-bit big-endian samples and its raw VRT.
struct Geo {
  int width, height;
  double west, north, arcsec;
};

void writeVrt(const std::string& path, const std::string& file, const Geo& g) {
  const double s = g.arcsec / 3600.0;
  char head[512];
  std::snprintf(head, sizeof head,
                "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n"
                "  <SRS>+proj=longlat +datum=WGS84 +no_defs</SRS>\n"
                "  <GeoTransform>%.15f, %.15f, 0, %.15f, 0, %.15f</GeoTransform>\n",
                g.width, g.height, g.west - s / 2, s, g.north + s / 2, -s);
  char band[512];
  std::snprintf(band, sizeof band,
                "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                "    <NoDataValue>-32767</NoDataValue>\n"
                "    <SourceFilename relativetoVRT=\"1\">%s</SourceFilename>\n"
                "    <ImageOffset>32</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>%zu</LineOffset>\n"
                "    <ByteOrder>MSB</ByteOrder>\n"
                "  </VRTRasterBand>\n"
                "</VRTDataset>\n",
                file.c_str(), rowBytes(g.width, 16));
  writeFile(path, std::string(head) + band);
}

// gdalwarp onto the grid of a gravumo output (its footer's frame), as floats.
std::vector<float> warped(const TempDir& d, const std::string& vrt, const Decoded& grid, const std::string& srs,
                          const std::string& method) {
  const double w = grid.field(kResE), u = grid.field(kResN);
  const double xmin = grid.field(kUlE) - w / 2, ymax = grid.field(kUlN) + u / 2;
  const double xmax = xmin + grid.width() * w, ymin = ymax - grid.height() * u;
  const std::string out = d.file("gdal_" + method + ".raw");
  RunResult r = run({"/usr/bin/env", "gdalwarp", "-q", "-overwrite", "-t_srs", srs, "-et", "0", "-r", method, "-te",
                     num(xmin), num(ymin), num(xmax), num(ymax), "-tr", num(w), num(u), "-ot", "Float32",
                     "-dstnodata", "-32767", "-of", "ENVI", d.file(vrt), out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string bytes = readFile(out);
  std::vector<float> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  EXPECT_EQ(v.size(), grid.pixels.size());
  return v;
}

bool haveTools(std::initializer_list<const char*> tools) {
  for (const char* t : tools)
    if (!haveCommand(t)) return false;
  return true;
}

const Geo kDem3{240, 180, 9.0, 48.5, 3};

TEST(GravumoAgainstGdal, InterpolationToUtm32) {
  if (!haveTools({"gdalwarp", "cs2cs"})) GTEST_SKIP() << "GDAL or PROJ tools not installed";
  TempDir d;
  Raster dem = reliefDem(kDem3.width, kDem3.height, kDem3.west, kDem3.north, kDem3.arcsec, true);
  writeRaster(d.file("dem.ras"), dem);
  writeVrt(d.file("dem.vrt"), "dem.ras", kDem3);
  // Pixels whose 4 x 4 neighbourhood reaches an invalid pixel or the edge
  // are no interior pixels: GDAL and gravumo treat those differently. The
  // mask is warped like the heights, nearest neighbour.
  Raster mask = dem;
  for (int y = 0; y < kDem3.height; ++y)
    for (int x = 0; x < kDem3.width; ++x) {
      bool near = x < 3 || y < 3 || x >= kDem3.width - 3 || y >= kDem3.height - 3;
      for (int dy = -3; dy <= 3 && !near; ++dy)
        for (int dx = -3; dx <= 3 && !near; ++dx)
          near = dem.pixels[static_cast<size_t>(y + dy) * kDem3.width + (x + dx)] == kBad;
      mask.pixels[static_cast<size_t>(y) * kDem3.width + x] = near ? 1 : 0;
    }
  writeRaster(d.file("mask.ras"), mask);
  writeVrt(d.file("mask.vrt"), "mask.ras", kDem3);

  Decoded grid;
  for (const char* m : {"NN", "BI", "CC"}) {
    RunResult r = gravumo(d, {"dem.ras", "-lsl", "0", "-f", "-m", m, "-d", "VIZ_TM__UT32", "ME", "25", "25",
                              std::string("o_") + m + ".ras"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  grid = readRaster(d.file("o_NN.ras"));
  const std::vector<float> interior = warped(d, "mask.vrt", grid, "EPSG:32632", "near");
  for (const auto& mg : std::vector<std::pair<std::string, std::string>>{{"NN", "near"}, {"BI", "bilinear"}, {"CC", "cubic"}}) {
    const Decoded ours = readRaster(d.file("o_" + mg.first + ".ras"));
    const std::vector<float> ref = warped(d, "dem.vrt", ours, "EPSG:32632", mg.second);
    ASSERT_EQ(ref.size(), ours.pixels.size());
    size_t compared = 0;
    std::string borderPoints;
    std::vector<size_t> border;
    for (size_t i = 0; i < ref.size(); ++i) {
      const double o = ours.pixels[i], g = ref[i];
      if (mg.first == "NN") {
        // Both invalid or both valid everywhere; equal values but where the
        // centre lies within 1 mm of a source pixel border (the projections
        // agree to 1 mm).
        EXPECT_EQ(o == kBad, g == kBad) << i;
        if (o != g) {
          border.push_back(i);
          const int col = static_cast<int>(i % ours.width()), row = static_cast<int>(i / ours.width());
          borderPoints += num(ours.field(kUlE) + col * 25) + " " + num(ours.field(kUlN) - row * 25) + "\n";
        }
        continue;
      }
      if (interior[i] != 0 || o == kBad) continue;
      ++compared;
      // 1e-3 m: the kernels agree; what differs is the position, by below
      // 1 mm, times slopes below 0.5 (and float rounding, 6e-5 m).
      EXPECT_NEAR(o, g, 1e-3) << mg.first << " pixel " << i;
    }
    if (mg.first != "NN") {
      EXPECT_GT(compared, ours.pixels.size() / 2);
    }
    if (border.empty()) continue;
    EXPECT_LT(border.size(), ours.pixels.size() / 10000) << "more than 0.01 % of the pixels differ";
    const auto geo =
        toolRows({"/usr/bin/env", "cs2cs", "-f", "%.12f", "EPSG:32632", "+to", "+proj=longlat", "+datum=WGS84"},
                 borderPoints);
    ASSERT_EQ(geo.size(), border.size());
    const double s = kDem3.arcsec / 3600.0;
    for (const auto& p : geo) {
      const double px = (p[0] - kDem3.west) / s + 0.5, py = (kDem3.north - p[1]) / s + 0.5;
      const double off = std::min(std::fabs(px - std::round(px)), std::fabs(py - std::round(py)));
      EXPECT_LT(off * 90.0, 1e-3) << "a differing pixel farther than 1 mm from a border: " << px << " " << py;
    }
  }
}

TEST(GravumoAgainstGdal, AggregationAsCoverageWeightedAverage) {
  if (!haveTools({"gdalwarp"})) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  writeRaster(d.file("dem.ras"), reliefDem(kDem3.width, kDem3.height, kDem3.west, kDem3.north, kDem3.arcsec, true));
  writeVrt(d.file("dem.vrt"), "dem.ras", kDem3);
  // 2.5 times the spacing within one system: partly covered pixels count
  // with their covered area.
  RunResult r = gravumo(d, {"dem.ras", "-lsl", "1", "-f", "-d", "VIZ_GEO_____WG84", "SE", "7.5", "7.5", "agg.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("calculates 96 * 72 values"));
  Decoded ours = readRaster(d.file("agg.ras"));
  // The footer's spacing has 7 decimals: the grid takes the exact one.
  const double s = 7.5 / 3600.0;
  std::vector<float> ref;
  {
    const double xmin = ours.field(kUlE) - s / 2, ymax = ours.field(kUlN) + s / 2;
    RunResult g = run({"/usr/bin/env", "gdalwarp", "-q", "-overwrite", "-t_srs", "+proj=longlat +datum=WGS84 +no_defs",
                       "-et", "0", "-r", "average", "-te", num(xmin), num(ymax - 72 * s), num(xmin + 96 * s),
                       num(ymax), "-tr", num(s), num(s), "-ot", "Float32", "-dstnodata", "-32767", "-of", "ENVI",
                       d.file("dem.vrt"), d.file("avg.raw")});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::string bytes = readFile(d.file("avg.raw"));
    ref.resize(bytes.size() / 4);
    std::memcpy(ref.data(), bytes.data(), ref.size() * 4);
  }
  ASSERT_EQ(ref.size(), ours.pixels.size());
  const Raster src = reliefDem(kDem3.width, kDem3.height, kDem3.west, kDem3.north, kDem3.arcsec, true);
  // Whether an invalid source pixel lies in or next to the footprint of
  // output pixel (x, y): there GDAL's rounding of the footprint's edges may
  // let a sliver of a valid neighbour in.
  auto nearInvalid = [&](int x, int y) {
    for (int r = static_cast<int>(2.5 * y) - 1; r <= static_cast<int>(2.5 * y + 2.5) + 1; ++r)
      for (int c = static_cast<int>(2.5 * x) - 1; c <= static_cast<int>(2.5 * x + 2.5) + 1; ++c)
        if (r >= 0 && c >= 0 && r < kDem3.height && c < kDem3.width &&
            src.pixels[static_cast<size_t>(r) * kDem3.width + c] == kBad)
          return true;
    return false;
  };
  int compared = 0;
  for (int y = 0; y + 1 < ours.height(); ++y)
    for (int x = 0; x + 1 < ours.width(); ++x) {
      const double o = ours.at(x, y), g = ref[static_cast<size_t>(y) * ours.width() + x];
      if ((o == kBad) != (g == kBad)) {
        EXPECT_TRUE(nearInvalid(x, y)) << x << " " << y;
        continue;
      }
      if (o == kBad) continue;
      ++compared;
      // 1e-4 relative: float sums over a few pixels.
      EXPECT_NEAR(o, g, 1e-4 * std::fabs(g)) << x << " " << y;
    }
  EXPECT_GT(compared, 5000);
}

TEST(GravumoAgainstProj, FrameContainsTheBoundaryPointsSnappedTo1000m) {
  if (!haveTools({"cs2cs"})) GTEST_SKIP() << "PROJ not installed";
  TempDir d;
  writeRaster(d.file("dem.ras"), reliefDem(kDem3.width, kDem3.height, kDem3.west, kDem3.north, kDem3.arcsec, false));
  RunResult r = gravumo(d, {"dem.ras", "-lsl", "0", "-x", "-d", "VIZ_TM__UT32", "ME", "25", "25", "o.ras"});
  ASSERT_EQ(r.exitCode, 0);
  r = gravumo(d, {"dem.ras", "-lsl", "0", "-d", "VIZ_TM__UT32", "ME", "25", "25", "o.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Decoded o = readRaster(d.file("o.ras"));
  const double ulE = o.field(kUlE), ulN = o.field(kUlN), lrE = o.field(kLrE), lrN = o.field(kLrN);
  for (double v : {ulE, ulN, lrE, lrN}) EXPECT_EQ(std::fmod(v, 1000.0), 0.0) << v;
  // The outer edges of the input, their corners and edge middles.
  const double s = kDem3.arcsec / 3600.0;
  const double w = kDem3.west - s / 2, e = w + kDem3.width * s, n = kDem3.north + s / 2, so = n - kDem3.height * s;
  std::string pts;
  for (double x : {w, (w + e) / 2, e})
    for (double y : {n, (n + so) / 2, so}) pts += num(x) + " " + num(y) + "\n";
  const auto utm = toolRows({"/usr/bin/env", "cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to",
                             "+proj=utm", "+zone=32", "+datum=WGS84"},
                            pts);
  ASSERT_EQ(utm.size(), 9u);
  for (const auto& p : utm) {
    EXPECT_GE(p[0], ulE - 12.5);
    EXPECT_LE(p[0], lrE - 12.5);
    EXPECT_LE(p[1], ulN + 12.5);
    EXPECT_GE(p[1], lrN + 12.5);
  }
}

// PROJ's names of the seven-parameter map set "DEU TM  GK03" (PROJ takes
// the rotations in the position-vector convention).
const std::vector<std::string> kGk = {"+proj=tmerc", "+lat_0=0",  "+lon_0=9",    "+k=1",
                                      "+x_0=3500000", "+y_0=0", "+ellps=bessel",
                                      "+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7", "+units=m"};
const std::vector<std::string> kHelmert = {"+proj=helmert", "+x=598.1",   "+y=73.7",   "+z=418.2",
                                           "+rx=0.202",     "+ry=0.045",  "+rz=-2.455", "+s=6.7",
                                           "+convention=position_vector"};

// cct: WGS84 longitude, latitude and height 0 to the height above Bessel.
std::vector<std::string> wgs84ToBessel() {
  std::vector<std::string> a = {"/usr/bin/env", "cct", "-d", "6", "+proj=pipeline", "+step", "+proj=cart",
                                "+ellps=WGS84", "+step", "+inv"};
  a.insert(a.end(), kHelmert.begin(), kHelmert.end());
  a.insert(a.end(), {"+step", "+inv", "+proj=cart", "+ellps=bessel"});
  return a;
}

// cct: Gauss-Krueger easting, northing and height 0 on Bessel to WGS84.
std::vector<std::string> gkToWgs84() {
  std::vector<std::string> a = {"/usr/bin/env", "cct", "-d", "6", "+proj=pipeline", "+step", "+inv", "+proj=tmerc",
                                "+lat_0=0", "+lon_0=9", "+k=1", "+x_0=3500000", "+y_0=0", "+ellps=bessel", "+step",
                                "+proj=cart", "+ellps=bessel", "+step"};
  a.insert(a.end(), kHelmert.begin(), kHelmert.end());
  a.insert(a.end(), {"+step", "+inv", "+proj=cart", "+ellps=WGS84"});
  return a;
}

std::vector<std::string> cs2cs(std::vector<std::string> from, const std::vector<std::string>& to) {
  std::vector<std::string> argv{"/usr/bin/env", "cs2cs", "-f", "%.6f"};
  argv.insert(argv.end(), from.begin(), from.end());
  argv.push_back("+to");
  argv.insert(argv.end(), to.begin(), to.end());
  return argv;
}

TEST(GravumoAgainstProj, SevenParameterMapSet) {
  if (!haveTools({"cs2cs", "cct"})) GTEST_SKIP() << "PROJ not installed";
  TempDir d;
  // Frame: the boundary points that checkForward maps, printed at -lsl 2.
  Raster dem = reliefDem(120, 90, 9.0, 48.5, 3, false);
  for (double& v : dem.pixels) v = 500;
  writeRaster(d.file("dem.ras"), dem);
  RunResult r = gravumo(d, {"dem.ras", "-lsl", "2", "-f", "-d", "DEU_TM__GK03", "ME", "50", "50", "gk.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream is(r.out);
  std::string line;
  std::vector<std::vector<double>> traced;
  while (std::getline(is, line)) {
    double x, y, ox, oy, oh;
    if (std::sscanf(line.c_str(), " x,y %lf %lf 0.0 -> %lf %lf %lf", &x, &y, &ox, &oy, &oh) == 5)
      traced.push_back({x, y, ox, oy, oh});
  }
  ASSERT_EQ(traced.size(), 8u) << r.out;
  // The outer edges of the input, in the order of the trace: the left edge
  // (top, middle, bottom), the middles of the top and bottom edges, the
  // right edge.
  const double s3 = 3.0 / 3600.0;
  const double xl = 9.0 - s3 / 2, xr = xl + 120 * s3, yt = 48.5 + s3 / 2, yb = yt - 90 * s3;
  const double xm = (xl + xr) / 2, ym = (yt + yb) / 2;
  std::string input;
  for (const auto& p : std::vector<std::pair<double, double>>{
           {xl, yt}, {xl, ym}, {xl, yb}, {xm, yt}, {xm, yb}, {xr, yt}, {xr, ym}, {xr, yb}})
    input += num(p.first) + " " + num(p.second) + " 0\n";
  const auto ref = toolRows(cs2cs({"+proj=longlat", "+datum=WGS84"}, kGk), input);
  const auto heights = toolRows(wgs84ToBessel(), input);
  ASSERT_EQ(ref.size(), 8u);
  ASSERT_EQ(heights.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    // 1 mm, as the projections agree with PROJ within 3 degrees of the
    // central meridian; the trace prints micrometres.
    EXPECT_NEAR(traced[i][2], ref[i][0], 1e-3) << i;
    EXPECT_NEAR(traced[i][3], ref[i][1], 1e-3) << i;
    EXPECT_NEAR(traced[i][4], heights[i][2], 1e-3) << i;
  }

  // Each pixel's height correction: a point at height 0 on Bessel lies at
  // h above WGS84, so the source height 500 becomes 500 - h.
  const Decoded gk = readRaster(d.file("gk.ras"));
  std::string pixels;
  std::vector<double> values;
  for (int y = 0; y < gk.height(); y += 11)
    for (int x = 0; x < gk.width(); x += 13) {
      if (gk.at(x, y) == kBad) continue;
      pixels += num(gk.field(kUlE) + x * 50) + " " + num(gk.field(kUlN) - y * 50) + " 0\n";
      values.push_back(gk.at(x, y));
    }
  ASSERT_GT(values.size(), 10u);
  const auto wgs = toolRows(gkToWgs84(), pixels);
  ASSERT_EQ(wgs.size(), values.size());
  // 1 mm, and float samples near 450 m (3e-5 m).
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], 500 - wgs[i][2], 1e-3) << i;
  r = gravumo(d, {"dem.ras", "-lsl", "0", "-f", "-e", "-d", "DEU_TM__GK03", "ME", "50", "50", "plain.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (double v : readRaster(d.file("plain.ras")).pixels)
    if (v != kBad) {
      EXPECT_EQ(v, 500.0) << "-e: heights as they are";
    }

  // List points, with and without -e.
  std::vector<ErpPoint> pts;
  std::string geo;
  for (int i = 0; i < 12; ++i) {
    pts.push_back({7.3 + 0.31 * i, 47.4 + 0.55 * i, 100.0 * i, "p"});
    geo += num(pts.back().x) + " " + num(pts.back().y) + " 0\n";
  }
  writeFile(d.file("pts.txt"), erpList("VIZ GEO     WG84", "DE", pts));
  const auto en = toolRows(cs2cs({"+proj=longlat", "+datum=WGS84"}, kGk), geo);
  const auto hb = toolRows(wgs84ToBessel(), geo);
  for (bool ellipsoid : {true, false}) {
    std::vector<std::string> args{"pts.txt", "-lsl", "0"};
    if (!ellipsoid) args.push_back("-e");
    args.insert(args.end(), {"-d", "DEU_TM__GK03", "ME", "1", "1", "pts.erp"});
    r = gravumo(d, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream ls(readFile(d.file("pts.erp")).substr(readFile(d.file("pts.erp")).find(" ERP ")));
    std::getline(ls, line);
    for (size_t i = 0; i < pts.size(); ++i) {
      int index;
      double x, y, z;
      ASSERT_TRUE(std::getline(ls, line));
      ASSERT_EQ(4, std::sscanf(line.c_str(), "%d %lf %lf %lf", &index, &x, &y, &z));
      EXPECT_NEAR(x, en[i][0], 1e-3) << i;
      EXPECT_NEAR(y, en[i][1], 1e-3) << i;
      // The list keeps heights to centimetres.
      EXPECT_NEAR(z, pts[i].z + (ellipsoid ? hb[i][2] : 0.0), 0.006) << i;
    }
  }
}

TEST(GravumoAgainstProj, ListPointsToUtm32WithCs2csAndGeoConvert) {
  if (!haveTools({"cs2cs", "GeoConvert"})) GTEST_SKIP() << "PROJ or GeographicLib not installed";
  TempDir d;
  std::vector<ErpPoint> pts;
  std::string lonlat, latlon;
  for (int i = 0; i < 20; ++i) {
    pts.push_back({6.2 + 0.29 * i, 45.1 + 0.47 * i, 250, ""});
    lonlat += num(pts.back().x) + " " + num(pts.back().y) + "\n";
    latlon += num(pts.back().y) + " " + num(pts.back().x) + "\n";
  }
  writeFile(d.file("pts.txt"), erpList("VIZ GEO     WG84", "DE", pts));
  RunResult r = gravumo(d, {"pts.txt", "-lsl", "0", "-d", "VIZ_TM__UT32WG84", "ME", "1", "1", "pts.erp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = readFile(d.file("pts.erp"));
  std::istringstream ls(text.substr(text.find(" ERP ")));
  std::string line;
  std::getline(ls, line);
  const auto proj = toolRows(
      {"/usr/bin/env", "cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to", "+proj=utm", "+zone=32",
       "+datum=WGS84"},
      lonlat);
  // GeoConvert writes "32n easting northing".
  RunOptions go;
  go.input = latlon;
  RunResult gc = run({"/usr/bin/env", "GeoConvert", "-u", "-z", "32", "-p", "4"}, go);
  ASSERT_EQ(gc.exitCode, 0) << gc.err;
  std::vector<std::vector<double>> geographic;
  std::istringstream gs(gc.out);
  for (std::string gl; std::getline(gs, gl);) {
    double e, n;
    if (std::sscanf(gl.c_str(), "%*s %lf %lf", &e, &n) == 2) geographic.push_back({e, n});
  }
  ASSERT_EQ(proj.size(), pts.size());
  ASSERT_EQ(geographic.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    int index;
    double x, y, z;
    ASSERT_TRUE(std::getline(ls, line));
    ASSERT_EQ(4, std::sscanf(line.c_str(), "%d %lf %lf %lf", &index, &x, &y, &z));
    // 1 mm within 3 degrees of the central meridian.
    EXPECT_NEAR(x, proj[i][0], 1e-3) << i;
    EXPECT_NEAR(y, proj[i][1], 1e-3) << i;
    EXPECT_NEAR(x, geographic[i][0], 1e-3) << i;
    EXPECT_NEAR(y, geographic[i][1], 1e-3) << i;
    EXPECT_NEAR(z, 250, 0.006) << "no datum between the two";
  }
}

// ---- spacings of an arc-second footer ----------------------------------------------

// The ground positions of a metric output's pixels (their centres, row by
// row), by PROJ from the map set's definition.
std::vector<std::array<double, 2>> projectedGround(const Decoded& o) {
  const double w = o.field(kResE), u = o.field(kResN);
  std::string pts;
  for (int y = 0; y < o.height(); ++y)
    for (int x = 0; x < o.width(); ++x) pts += num(o.field(kUlE) + x * w) + " " + num(o.field(kUlN) - y * u) + " 0\n";
  std::vector<std::string> gk = gkToWgs84();
  gk[3] = "10";  // decimals: 1e-6 degree is 0.004 of an arc second
  const auto rows = o.text(kGeocode, 12) == "DEU TM  GK03"
                        ? toolRows(gk, pts)
                        : toolRows({"/usr/bin/env", "cs2cs", "-f", "%.12f", "EPSG:32632", "+to", "+proj=longlat",
                                    "+datum=WGS84"},
                                   pts);
  std::vector<std::array<double, 2>> g;
  for (const auto& r : rows) g.push_back({r[0], r[1]});
  return g;
}

// An "SE" footer's spacing is the one its frame was made with, in every mode
// that reads it: 0.44424 arc seconds (no hundredth, as lissomar writes one
// from a "DE" footer holding arc seconds) taken as 0.44 put output column
// 500 on source column 505 and left the last ten invalid. Every output pixel
// holds the source pixel at its ground position (the frame's closed form
// within the geographic system, PROJ for UTM 32 and Gauss-Krueger zone 3);
// spacings of whole arc seconds give the very file of their "DE" twin, the
// degree reading that held them before.
TEST(GravumoAgainstProj, ArcSecondFooterSpacingsPlaceEveryPixel) {
  const bool proj = haveTools({"cs2cs", "cct"});
  const double west = 9.0, north = 48.5;
  const int rows = 20;
  const struct {
    const char* arcsec;
    int cols;
    const char* metres;  // a metric output spacing finer than the source pixels: NN interpolates
  } spacings[] = {{"0.44424", 1000, "8"}, {"3", 100, "25"}, {"1", 200, "15"}};
  for (const auto& sp : spacings) {
    SCOPED_TRACE(std::string(sp.arcsec) + " arc seconds");
    const double s = std::stod(sp.arcsec) / 3600;
    const int cols = sp.cols;
    TempDir d;
    Raster in = reliefDem(cols, rows, west, north, std::stod(sp.arcsec), false);
    fill(in, [&](int x, int y) { return y * cols + x; });
    writeRaster(d.file("se.ras"), in);
    writeRaster(d.file("de.ras"), inAngularUnit(in, "DE", std::stod(sp.arcsec)));
    const std::vector<std::string> geo = {"-d", "VIZ_GEO_____WG84", "SE", sp.arcsec, sp.arcsec};
    const std::vector<std::vector<std::string>> runs = {
        geo,
        {"-p", "-w", std::to_string(cols / 10), "3", std::to_string(cols * 9 / 10 - 1), "16"},
        // Off the pixel centres, where the window's offsets are truncated.
        {"-w", num(west + (0.12 * cols + 0.3) * s), num(north - 2.3 * s), num(west + (0.88 * cols + 0.3) * s),
         num(north - 17.3 * s)},
        {"-a", num(west + 0.2 * cols * s), num(north - 4 * s), num(west + 0.95 * cols * s), num(north - 18 * s)},
        {"-d", "VIZ_TM__UT32WG84", "ME", sp.metres, sp.metres},
        {"-d", "DEU_TM__GK03", "ME", sp.metres, sp.metres},
    };
    for (const auto& options : runs) {
      std::vector<std::string> args{"", "-lsl", "0", "-m", "NN", "-e"};
      args.insert(args.end(), options.begin(), options.end());
      if (options[0] != "-d") args.insert(args.end(), geo.begin(), geo.end());
      SCOPED_TRACE(options[0] + " " + options[1]);
      args.push_back("se.out");
      args.front() = "se.ras";
      RunResult r = gravumo(d, args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const Decoded o = readRaster(d.file("se.out"));
      const bool metric = o.text(kUnit, 2) == "ME";
      if (!metric) {
        // The footer holds the spacing the frame was made with, as the
        // family reads it (whole arc seconds in degrees to seven decimals).
        const bool seconds = std::stod(sp.arcsec) <= 1;
        EXPECT_EQ(o.text(kUnit, 2), seconds ? "SE" : "DE");
        EXPECT_NEAR(o.field(kResE) / (seconds ? 3600 : 1), s, 1e-7 / (seconds ? 3600 : 1));
        EXPECT_NEAR(o.field(kResN) / (seconds ? 3600 : 1), s, 1e-7 / (seconds ? 3600 : 1));
        EXPECT_NEAR(o.field(kLrE) - o.field(kUlE), o.width() * s, 2e-7);
        EXPECT_NEAR(o.field(kUlN) - o.field(kLrN), o.height() * s, 2e-7);
      }
      if (!metric || proj) {
        long held = 0;
        EXPECT_EQ(misplacedPixels(o, metric ? projectedGround(o) : footerGround(o, s, s), west, north, s, cols,
                                  [&](int c, int l) { return c >= 0 && c < cols && l >= 0 && l < rows; }, kBad,
                                  &held),
                  "");
        EXPECT_GT(held, static_cast<long>(o.pixels.size()) / 20);
      }
      if (std::stod(sp.arcsec) < 1) continue;
      args.front() = "de.ras";
      args.back() = "de.out";
      r = gravumo(d, args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(readFile(d.file("se.out")) == readFile(d.file("de.out")));
    }
  }
}

}  // namespace
