// Fine pixel spacings through the DEM programs that write frames: a
// spacing that the output holds comes out exactly, with corners that span
// the raster; one that it cannot hold is refused before anything is
// written, naming the file and the spacing.
#include "gdal_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr int kWidth = 20, kHeight = 10;
constexpr double kWest = 11, kNorth = 48;

// An input frame: the footer's unit and spacing number, and the spacing in
// degrees that they mean.
struct Spacing {
  const char* unit;
  double field;
  double degrees;
};

std::string label(const Spacing& s) {
  char b[64];
  snprintf(b, sizeof b, "%s %.7f", s.unit, s.field);
  return b;
}

std::string number(double v) {
  char b[64];
  snprintf(b, sizeof b, "%.12g", v);
  return b;
}

Raster input(const Spacing& s, int width = kWidth, int height = kHeight) {
  Raster r;
  r.width = width;
  r.height = height;
  r.depth = 16;
  r.type = 100;
  r.pixels.resize(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.pixels[static_cast<size_t>(y * width + x)] = 100 + 7 * (x % 20) + 3 * y;
  Footer f;
  f.unit = s.unit;
  f.ul_e = kWest;
  f.ul_n = kNorth;
  f.lr_e = kWest + width * s.degrees;
  f.lr_n = kNorth - height * s.degrees;
  f.res_e = f.res_n = s.field;
  f.max = 300;
  f.min = 100;
  r.footer = footerBytes(f);
  return r;
}

// A footer spacing in degrees, read as the footer format has it: arc
// seconds for "SE"; for "DE" degrees below 0.01 and arc seconds from 0.01.
double degreesOf(const std::string& unit, double v) {
  if (unit[0] == 'S' || unit[0] == 's') return v / 3600;
  if (unit[0] == 'D' || unit[0] == 'd') return v >= 0.01 ? v / 3600 : v;
  return v;
}

// What a seven-decimal field of that unit holds, in degrees.
double digitOf(const std::string& unit, double v) { return degreesOf(unit, v) == v ? 1.5e-7 : 1.5e-7 / 3600; }

struct ProgramRun {
  const char* name;
  std::function<std::vector<std::string>(double)> args;  // from the input's spacing in degrees
  long cols, rows;
  double dx, dy;  // the output's upper left in input pixels
  double factor;  // output spacing / input spacing
};

std::vector<ProgramRun> programRuns() {
  auto plain = [](std::vector<std::string> a) { return [a](double) { return a; }; };
  return {
      {"lissomar", plain({"lissomar", "in.ras", "-lsl", "0", "out.ras"}), 20, 10, 0, 0, 1},
      {"lissomar -w", plain({"lissomar", "in.ras", "-lsl", "0", "-w", "2", "2", "10", "8", "out.ras"}), 9, 7, 2, 2,
       1},
      {"lissomar -p -w",
       [](double s) {
         return std::vector<std::string>{"lissomar", "in.ras", "-lsl", "0", "-p", "-w", number(kWest + 2 * s),
                                         number(kNorth - 2 * s), number(kWest + 10 * s), number(kNorth - 8 * s),
                                         "out.ras"};
       },
       8, 6, 2, 2, 1},
      {"lissomar -u", plain({"lissomar", "in.ras", "-lsl", "0", "-c", "8", "-u", "0", "out.ras"}), 20, 10, 0, 0, 1},
      {"tolkavar", plain({"tolkavar", "in.ras", "-lsl", "0", "-s", "2", "1", "out.ras"}), 20, 10, 0, 0, 1},
      {"tolkavar -p -w",
       [](double s) {
         return std::vector<std::string>{"tolkavar", "in.ras", "-lsl", "0", "-p", "-w", number(kWest), number(kNorth),
                                         number(kWest + 10 * s), number(kNorth - 5 * s), "out.ras"};
       },
       20, 10, 0, 0, 1},
      {"nivorel", plain({"nivorel", "in.ras", "geoid.ras", "-lsl", "0", "out.ras"}), 20, 10, 0, 0, 1},
      {"brunhalt -k", plain({"brunhalt", "in.ras", "-lsl", "0", "-k", "out.ras"}), 20, 10, 0, 0, 1},
      {"corvinda -n", plain({"corvinda", "in.ras", "-lsl", "0", "-n", "out.ras"}), 20, 10, 0, 0, 1},
      {"ombrasso", plain({"ombrasso", "in.ras", "in2.ras", "-lsl", "0", "out.ras"}), 20, 10, 0, 0, 1},
      {"skolvara -r", plain({"skolvara", "in.ras", "-lsl", "0", "-r", "2", "2", "3", "out.ras"}), 10, 5, 0.5, 0.5,
       2},
      {"gravumo -d",
       [](double s) {
         return std::vector<std::string>{"gravumo", "in.ras", "-lsl", "0", "-d", "VIZ_GEO_____WG84",
                                         "SE",      number(s * 3600), number(s * 3600), "out.ras"};
       },
       20, 10, 0, 0, 1},
  };
}

RunResult runIn(const TempDir& d, const std::vector<std::string>& argv) {
  std::vector<std::string> a{program(argv[0])};
  a.insert(a.end(), argv.begin() + 1, argv.end());
  RunOptions o;
  o.cwd = d.path();
  o.env.push_back("MDBPATH=" + sourceDir() + "/carto/mdb/");
  return run(a, o);
}

const Spacing kFine[] = {
    {"DE", 0.0000100, 0.00001},   // about a metre: rounded to 0 before
    {"de", 0.0000100, 0.00001},
    {"DE", 0.0001000, 0.0001},    // 0.36 arc seconds: rounded to 0.4 before
    {"DE", 0.0002000, 0.0002},    // 0.72 arc seconds: rounded to 0.7 before
    {"SE", 0.0100000, 0.01 / 3600},
    {"SE", 0.0360000, 0.00001},
    {"DE", 0.0008333, 3.0 / 3600},  // three seconds cut to seven decimals
};

// One program's output of an input: ASSERTs end this one only.
void checkRun(const Spacing& sp, const ProgramRun& p) {
  TempDir d;
  const Raster in = input(sp);
  for (const char* name : {"in.ras", "in2.ras", "geoid.ras"}) writeRaster(d.file(name), in);
  const RunResult r = runIn(d, p.args(sp.degrees));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const Decoded o = readRaster(d.file("out.ras"));
  ASSERT_EQ(o.width(), p.cols);
  ASSERT_EQ(o.height(), p.rows);
  ASSERT_GE(o.footer.size(), 418u);
  const std::string unit = o.text(kUnit, 2);
  const double want = p.factor * sp.degrees;
  const double se = degreesOf(unit, o.field(kResE)), sn = degreesOf(unit, o.field(kResN));
  EXPECT_NEAR(se, want, digitOf(unit, o.field(kResE))) << unit << " " << o.text(kResE, 16);
  EXPECT_NEAR(sn, want, digitOf(unit, o.field(kResN))) << unit << " " << o.text(kResN, 16);
  // The corners: where the pixels are, p.cols and p.rows of them apart.
  const double ulE = o.field(kUlE), ulN = o.field(kUlN);
  EXPECT_NEAR(ulE, kWest + p.dx * sp.degrees, 2e-7);
  EXPECT_NEAR(ulN, kNorth - p.dy * sp.degrees, 2e-7);
  EXPECT_NEAR(o.field(kLrE) - ulE, p.cols * want, 3e-7) << o.text(kLrE, 16);
  EXPECT_NEAR(ulN - o.field(kLrN), p.rows * want, 3e-7) << o.text(kLrN, 16);
}

TEST(FineSpacing, ProgramsKeepTheSpacingAndTheCorners) {
  for (const Spacing& sp : kFine) {
    for (const ProgramRun& p : programRuns()) {
      SCOPED_TRACE(std::string(p.name) + " on " + label(sp));
      checkRun(sp, p);
    }
  }
}

// An "SE" footer on no hundredth of an arc second, as lissomar writes one
// from a "DE" footer that holds arc seconds: the programs that keep the
// frame read it back as written. At the hundredth (0.44) the 1000 columns
// would end ten pixels off the corners.
TEST(FineSpacing, ArcSecondsOffTheHundredthReadBackAsWritten) {
  const Spacing sp{"SE", 0.44424, 0.44424 / 3600};
  const int cols = 1000, rows = 10;
  const double s = sp.degrees;
  const std::vector<std::vector<std::string>> runs = {
      {"lissomar", "in.ras", "-lsl", "0", "out.ras"},
      {"tolkavar", "in.ras", "-lsl", "0", "-s", "2", "1", "out.ras"},
      {"tolkavar", "in.ras", "-lsl", "0", "-p", "-w", number(kWest), number(kNorth), number(kWest + 100 * s),
       number(kNorth - 5 * s), "out.ras"},
      {"nivorel", "in.ras", "geoid.ras", "-lsl", "0", "out.ras"},
      {"brunhalt", "in.ras", "-lsl", "0", "-k", "out.ras"},
      {"ombrasso", "in.ras", "geoid.ras", "-lsl", "0", "out.ras"},
  };
  // ASSERTs end one run only.
  auto check = [&](const std::vector<std::string>& argv) {
    TempDir d;
    const Raster in = input(sp, cols, rows);
    for (const char* name : {"in.ras", "geoid.ras"}) writeRaster(d.file(name), in);
    const RunResult r = runIn(d, argv);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Decoded o = readRaster(d.file("out.ras"));
    ASSERT_EQ(o.width(), cols);
    EXPECT_EQ(o.text(kUnit, 2), "SE");
    EXPECT_EQ(o.text(kResE, 16), "       0.4442400");
    EXPECT_EQ(o.text(kResN, 16), "       0.4442400");
    EXPECT_NEAR(o.field(kLrE) - o.field(kUlE), cols * s, 3e-7);
    EXPECT_NEAR(o.field(kUlN) - o.field(kLrN), rows * s, 3e-7);
  };
  for (const auto& argv : runs) {
    SCOPED_TRACE(argv[0] + (argv.size() > 6 ? " " + argv[4] : std::string()));
    check(argv);
  }
}

// The longitudes of an "SE" footer are normalised as those of its "DE"
// twin: tolkavar -p places an area given from 170 W on a frame written
// beyond 180 E (keeping the arc seconds as read left it at 190 E, the area
// beside the raster and the file unchanged).
TEST(FineSpacing, ArcSecondFootersBeyond180PlacedAsDegreeFooters) {
  const double arcsec = 0.5, s = arcsec / 3600, west = 190;
  const std::vector<std::string> argv = {
      "tolkavar",   "in.ras", "-lsl", "0", "-s", "2", "1", "-p", "-w", number(west - 360 + 2.3 * s),
      number(kNorth - 1.3 * s), number(west - 360 + 12.3 * s), number(kNorth - 6.3 * s), "out.ras"};
  Footer f;
  f.unit = "SE";
  f.ul_e = west;
  f.ul_n = kNorth;
  f.lr_e = west + kWidth * s;
  f.lr_n = kNorth - kHeight * s;
  f.res_e = f.res_n = arcsec;
  f.max = 300;
  f.min = 100;
  Raster se = input({"SE", arcsec, s});
  se.footer = footerBytes(f);
  std::vector<Decoded> outs;
  for (const Raster& r : {se, inAngularUnit(se, "DE", arcsec)}) {
    TempDir d;
    writeRaster(d.file("in.ras"), r);
    const RunResult run = runIn(d, argv);
    ASSERT_EQ(run.exitCode, 0) << r.footer.substr(kUnit, 2) << ": " << run.out << run.err;
    outs.push_back(readRaster(d.file("out.ras")));
  }
  const Decoded& o = outs[0];
  EXPECT_EQ(o.pixels, outs[1].pixels);
  ASSERT_EQ(o.pixels.size(), se.pixels.size());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y * kWidth + x);
      const bool inside = x >= 2 && x <= 12 && y >= 1 && y <= 6;
      EXPECT_EQ(o.pixels[i] != se.pixels[i], inside) << "column " << x << " row " << y;
    }
  EXPECT_EQ(o.text(kResE, 16), "       0.5000000");
}

// The six numbers of gdalinfo -json's "geoTransform".
bool geoTransform(const std::string& json, double t[6]) {
  const size_t at = json.find("\"geoTransform\"");
  if (at == std::string::npos) return false;
  const size_t open = json.find('[', at);
  if (open == std::string::npos) return false;
  const char* p = json.c_str() + open + 1;
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    t[i] = strtod(p, &end);
    if (end == p) return false;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }
  return true;
}

void checkGeoTiff(const Spacing& sp) {
  TempDir d;
  writeRaster(d.file("in.ras"), input(sp));
  const RunResult r = runIn(d, {"lissomar", "in.ras", "-lsl", "0", "-f", "g", "g.tif"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RunResult gi = run({"/usr/bin/env", "gdalinfo", "-json", d.file("g.tif")});
  ASSERT_EQ(gi.exitCode, 0) << gi.err;
  double t[6];
  ASSERT_TRUE(geoTransform(gi.out, t)) << gi.out;
  // The three seconds cut to seven decimals come back whole.
  EXPECT_NEAR(t[1], sp.degrees, 1e-15 + 1e-12 * sp.degrees);
  EXPECT_NEAR(t[5], -sp.degrees, 1e-15 + 1e-12 * sp.degrees);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[4], 0);
  // The first pixel's centre is the footer's upper left.
  EXPECT_NEAR(t[0] + t[1] / 2, kWest, 1e-9);
  EXPECT_NEAR(t[3] + t[5] / 2, kNorth, 1e-9);
}

// A GeoTIFF holds doubles: the spacing goes out exactly.
TEST(FineSpacing, GeoTiffTakesTheSpacingExactly) {
  if (!haveCommand("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  for (const Spacing& sp : kFine) {
    SCOPED_TRACE(label(sp));
    checkGeoTiff(sp);
  }
}

// Outputs that cannot hold the spacing: nothing is written, and the
// message names the output and the spacing.
TEST(FineSpacing, OutputsThatCannotHoldItAreRefused) {
  struct Case {
    const char* what;
    Spacing in;
    std::vector<std::string> argv;
    const char* output;
    const char* spacing;  // as the message gives it
  } cases[] = {
      // Tenths of arc seconds: 0.036 and 0.36 arc seconds are none.
      {"DTED of a metre", {"DE", 0.00001, 0.00001}, {"lissomar", "in.ras", "-lsl", "0", "-f", "d", "out.dt1"},
       "out.dt1", "pixel spacing 1e-05 degree"},
      {"DTED of 0.36 seconds", {"DE", 0.0001, 0.0001}, {"lissomar", "in.ras", "-lsl", "0", "-f", "d", "out.dt1"},
       "out.dt1", "pixel spacing 0.0001 degree"},
      // The list's head gives seven decimals of degrees.
      {"ASCII of 0.0001 seconds", {"SE", 0.0001, 0.0001 / 3600},
       {"lissomar", "in.ras", "-lsl", "0", "-f", "a", "out.xyz"}, "out.xyz", "pixel spacing 2.777777778e-08 DE"},
      // Seven decimals of arc seconds hold no 0.00000005.
      {"enlarged below the seventh decimal", {"SE", 0.0000001, 0.0000001 / 3600},
       {"skolvara", "in.ras", "-lsl", "0", "-m", "2", "2", "1", "out.ras"}, "out.ras", "pixel spacing 5e-08 SE"},
      // Arc seconds below 0.01 in a "DE" footer read as degrees.
      {"synthetic in seconds below 0.01", {"SE", 1, 1.0 / 3600},
       {"fabrosco", "-lsl", "0", "-s", "20", "10", "16", "-d", "VIZ_GEO_____WG84", "SE", "11", "48", "0.005", "0.005",
        "out.ras"},
       "out.ras", "pixel spacing 0.005 DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    writeRaster(d.file("in.ras"), input(c.in));
    const RunResult r = runIn(d, c.argv);
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(r.err.find(c.output), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.spacing), std::string::npos) << r.err;
    EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"in.ras"});
  }
}

}  // namespace
