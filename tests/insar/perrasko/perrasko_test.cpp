// perrasko on DEM rasters with footers written by the DEM fixtures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/log_capture.h"
#include "radar_program_test.h"
#include "srf_fixture.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"

using testsupport::readFile;
using testsupport::RunResult;

namespace {

const char* const kDescription = "Convert DEM footer";

std::string Geocode(const std::string& text) {
  std::string g = text;
  g.resize(16, ' ');
  return g;
}

// A geographic footer in arc seconds.
demfix::Footer GeoFooter(double west, double north, double east, double south, double res_e, double res_n) {
  demfix::Footer f;
  f.geocode = Geocode("VIZ GEO");
  f.unit = "SE";
  f.ul_e = west, f.ul_n = north, f.lr_e = east, f.lr_n = south;
  f.res_e = res_e, f.res_n = res_n;
  return f;
}

class Perrasko : public scenegen::RadarProgramTest {
protected:
  Perrasko() : RadarProgramTest("perrasko") {}

  // A DEM of the footer's frame: 6 x 4 pixels of the depth, an optional
  // colour map of 3 x 7 bytes.
  void Dem(const demfix::Footer& f, int depth = 16, int width = 6, bool colour_map = false, size_t footer_length = 418) {
    demfix::Raster r;
    r.width = width;
    r.height = 4;
    r.depth = depth;
    r.pixels.assign(static_cast<size_t>(r.width * r.height), 5.0);
    if (colour_map) r.colourMap = std::string(21, '\x40');
    r.footer = demfix::footerBytes(f, footer_length);
    demfix::writeRaster(File("dem.ras"), r);
  }
  void Configure(const std::string& log_pp = "map.pool") {
    Pcf("dem dem.ras\nmap_pool map.pool\nlog_pp " + log_pp + "\ndem_offset -1.5\n");
  }
  double Number(const std::string& key, const std::string& pool = "map.pool") {
    LogCapture quiet;
    PARAMETER_POOL p(File(pool).c_str());
    double v = 0;
    p.Read_FLT_15(key.c_str(), v);
    return v;
  }
  int Whole(const std::string& key) {
    LogCapture quiet;
    PARAMETER_POOL p(File("map.pool").c_str());
    int v = 0;
    p.Read_INT_32(key.c_str(), v);
    return v;
  }
  std::string Text(const std::string& key) {
    LogCapture quiet;
    PARAMETER_POOL p(File("map.pool").c_str());
    STRING v;
    p.Read_STR(key.c_str(), v);
    return v.data;
  }
  bool Has(const std::string& key, const std::string& pool = "map.pool") {
    LogCapture quiet;
    PARAMETER_POOL p(File(pool).c_str());
    return p.KeyExists(key.c_str());
  }
  // Easting and northing of cs2cs for a longitude and latitude in degrees,
  // on the ellipsoid of the conversion (b 6356752.3).
  std::vector<double> Cs2cs(int zone, double lon, double lat) {
    testsupport::RunOptions o;
    o.input = std::to_string(lon) + " " + std::to_string(lat) + "\n";
    RunResult r = testsupport::run({"/usr/bin/env", "cs2cs", "-f", "%.6f", "+proj=longlat", "+a=6378137",
                                    "+b=6356752.3", "+to", "+proj=utm", "+zone=" + std::to_string(zone),
                                    "+a=6378137", "+b=6356752.3"},
                                   o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    double e = 0, n = 0;
    sscanf(r.out.c_str(), "%lf %lf", &e, &n);
    return {e, n};
  }
};

// With a log pool of its own: stopped right after the log pool took the
// history and signalled there, the run ends after the map pool too.
TEST_F(Perrasko, SignalBetweenThePoolsEndsAfterBoth) {
  Dem(GeoFooter(11.0, 48.0, 11.5, 47.25, 3, 3));
  Configure("log.pool");
  RunResult r;
  const bool stalled = testsupport::signalledAtRenameWith(
      [&](const testsupport::RunOptions& options) { return Run({}, options); },
      1, "", File("stalled"), File("current_process.pid"), SIGTERM, r, true);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos);
  EXPECT_TRUE(Has("utm_zone"));
}

TEST_F(Perrasko, GeographicFooterInArcSeconds) {
  demfix::Footer f = GeoFooter(11.0, 48.0, 11.5, 47.25, 3, 3);
  Dem(f);
  Configure();
  ExpectNormalEnd(Run());
  EXPECT_EQ(Whole("utm_zone"), -1);
  EXPECT_EQ(Whole("zone"), -1);
  EXPECT_EQ(Text("grid_format"), "GEO");
  EXPECT_EQ(Text("country_code"), "VIZ");
  EXPECT_EQ(Text("dem_file"), "dem.ras");
  EXPECT_DOUBLE_EQ(Number("dem_resolution_lon"), 3.0 / 3600);
  EXPECT_DOUBLE_EQ(Number("dem_resolution_lat"), 3.0 / 3600);
  EXPECT_EQ(Number("left_easting"), 11.0);
  EXPECT_EQ(Number("upper_northing"), 48.0);
  EXPECT_EQ(Number("right_easting"), 11.5);
  EXPECT_EQ(Number("lower_northing"), 47.25);
  EXPECT_EQ(Number("semi_major_axis"), 6378137.0);
  EXPECT_EQ(Number("semi_minor_axis"), 6356752.315);
  EXPECT_EQ(Number("false_easting"), 500000.0);
  EXPECT_EQ(Number("false_northing"), 0.0);
  EXPECT_EQ(Number("helmert_scale"), 0.0);
  EXPECT_EQ(Number("dem_correction"), -1.5);
  // log_pp is the map pool itself: the history is there.
  EXPECT_TRUE(Has("software_names"));
  EXPECT_FALSE(scenegen::Contains(Log(), "detected zone"));
  EXPECT_TRUE(Logged("INFO", "detected projection: ...... GEO "));

  // A three-word geographic geocode: its zone word is ignored in the end.
  f.geocode = Geocode("VIZ GEO     WG84");
  Dem(f);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "detected zone: ............ 84 "));
  EXPECT_EQ(Whole("utm_zone"), -1);
  EXPECT_EQ(Whole("zone"), -1);

  // Spacings of a footer in degrees stay degrees.
  f.unit = "DE";
  f.res_e = f.res_n = 1.0 / 1200;
  Dem(f);
  ExpectNormalEnd(Run());
  EXPECT_EQ(Number("dem_resolution_lon"), 0.0008333);  // "%16.7f" in the footer
}

TEST_F(Perrasko, UtmFooterInMetres) {
  demfix::Footer f;
  f.geocode = "VIZ TM  UT32    ";
  f.unit = "ME";
  f.ul_e = 500000, f.ul_n = 5400000, f.lr_e = 520000, f.lr_n = 5380000;
  f.res_e = 25, f.res_n = 25;
  Dem(f);
  Configure("log.pool");
  ExpectNormalEnd(Run());
  EXPECT_EQ(Whole("utm_zone"), 32);
  EXPECT_EQ(Whole("zone"), 32);
  EXPECT_EQ(Text("grid_format"), "UTM");
  EXPECT_EQ(Number("left_easting"), 500000.0);
  EXPECT_EQ(Number("lower_northing"), 5380000.0);
  EXPECT_EQ(Number("dem_resolution_lon"), 25.0);
  // A log pool of its own takes the history; the map pool gets none.
  EXPECT_TRUE(Has("software_names", "log.pool"));
  EXPECT_FALSE(Has("software_names"));
}

// Corners in degrees on a TM geocode are projected into the zone: against
// cs2cs on the same ellipsoid, within 1 mm up to 3 degrees from the central
// meridian. The meridian arc series to e^6 falls short by up to 0.96 mm in
// northing near 71 degrees (0.36 mm at 48.5); the longitude series by 0.1 mm
// in easting at 3 degrees.
TEST_F(Perrasko, UtmFooterInDegreesAgainstCs2cs) {
  if (!testsupport::haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs not installed";
  struct Case {
    int zone;
    double west, north, east, south;
  };
  const Case cases[] = {
      {32, 6.05, 48.5, 11.95, 47.2},
      {32, 9.0, 71.0, 11.9, 0.2},
      {33, 12.1, -8.9, 17.9, -36.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    demfix::Footer f;
    char geocode[32];
    snprintf(geocode, sizeof geocode, "VIZ TM  UT%02d    ", c.zone);
    f.geocode = geocode;
    f.unit = "DE";
    f.ul_e = c.west, f.ul_n = c.north, f.lr_e = c.east, f.lr_n = c.south;
    f.res_e = f.res_n = 0.001;
    Dem(f);
    Configure();
    ExpectNormalEnd(Run());
    const std::vector<double> ul = Cs2cs(c.zone, c.west, c.north);
    const std::vector<double> lr = Cs2cs(c.zone, c.east, c.south);
    EXPECT_NEAR(Number("left_easting"), ul[0], 1e-3);
    EXPECT_NEAR(Number("upper_northing"), ul[1], 1e-3);
    EXPECT_NEAR(Number("right_easting"), lr[0], 1e-3);
    EXPECT_NEAR(Number("lower_northing"), lr[1], 1e-3);
    EXPECT_EQ(Number("dem_resolution_lon"), 0.001);
    EXPECT_EQ(Whole("zone"), c.zone);
  }
}

// The footer lies behind the colour map and the rows padded to even
// length: an 8-bit raster of odd width with a colour map.
TEST_F(Perrasko, FooterBehindColourMapAndPaddedRows) {
  const demfix::Footer f = GeoFooter(7.25, 46.5, 7.5, 46.25, 1, 2);
  Dem(f, 8, 7, true);
  Configure();
  ExpectNormalEnd(Run());
  EXPECT_EQ(Number("left_easting"), 7.25);
  EXPECT_DOUBLE_EQ(Number("dem_resolution_lat"), 2.0 / 3600);
  // 24 bits of odd width are padded too.
  Dem(f, 24, 5);
  ExpectNormalEnd(Run());
  EXPECT_EQ(Number("lower_northing"), 46.25);
}

// Width x height beyond 32 bits: a sparse file whose footer starts at
// 32 + 65536 x 65537 bytes.
TEST_F(Perrasko, FooterPositionInSixtyFourBits) {
  const demfix::Footer f = GeoFooter(1.5, 2.5, 3.5, 0.5, 1, 1);
  std::string header;
  for (unsigned word : {0x59a66a95u, 65536u, 65537u, 8u, 0u, 1u, 0u, 0u})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>((word >> shift) & 0xff));
  const std::string footer = demfix::footerBytes(f);
  const int fd = open(File("dem.ras").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, header.data(), 32, 0), 32);
  const off_t at = 32 + static_cast<off_t>(65536) * 65537;
  ASSERT_EQ(pwrite(fd, footer.data(), footer.size(), at), static_cast<ssize_t>(footer.size()));
  close(fd);
  Configure();
  RunResult r = Run();
  remove(File("dem.ras").c_str());
  ExpectNormalEnd(r);
  EXPECT_EQ(Number("left_easting"), 1.5);
  EXPECT_EQ(Number("lower_northing"), 0.5);
}

TEST_F(Perrasko, FootersThatAreRefused) {
  demfix::Footer f = GeoFooter(11, 48, 12, 47, 1, 1);
  struct Case {
    std::string geocode, unit;
    size_t footer_length;  // bytes of footer kept
    const char* alarm;
  };
  const Case cases[] = {
      {Geocode("VIZ GEO"), "SE", 17, "can not read rasterfile footer: PIXEL UNIT .."},
      {Geocode("VIZ GEO"), "SE", 100, "can not read rasterfile footer: MIN VALUE .."},
      {Geocode("VIZ GEO"), "SE", 209, "can not read rasterfile footer: no. invalid data .."},
      {Geocode("VIZ GEO"), "SE", 0, "can not read rasterfile footer: MAP PROJECTION .."},
      {Geocode("VIZGEO"), "SE", 418, "the DEM footer names no projection"},
      {Geocode(""), "SE", 418, "the DEM footer names no projection"},
      {Geocode("VIZ TM"), "DE", 418, "the DEM footer names no UTM zone"},
      {Geocode("VIZ TM  UTM"), "DE", 418, "the DEM footer names no UTM zone"},
      {Geocode("VIZ TM  UT61"), "DE", 418, "the DEM footer names no UTM zone"},
      // 2^32 + 32 is no zone 32, in degrees or in metres.
      {Geocode("V TM 4294967328"), "DE", 418, "the DEM footer names no UTM zone"},
      {Geocode("V TM 99999999999"), "ME", 418, "the DEM footer names no UTM zone"},
  };
  Configure();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarm);
    f.geocode = c.geocode;
    f.unit = c.unit;
    Dem(f, 16, 6, false, c.footer_length);
    remove(File("map.pool").c_str());
    ExpectErrorEnd(Run(), kDescription);
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    EXPECT_FALSE(testsupport::fileExists(File("map.pool")));
  }
  // Corners that are no numbers ("inf" in the field).
  f.geocode = Geocode("VIZ TM  UT32");
  f.unit = "DE";
  f.ul_e = HUGE_VAL;
  Dem(f);
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "the DEM footer's corners are no numbers")) << Log();
  f.ul_e = 11;
  // A footer that ends within its last 96 bytes is read.
  f.geocode = Geocode("VIZ GEO");
  Dem(f, 16, 6, false, 250);
  ExpectNormalEnd(Run());
  testsupport::writeFile(File("dem.ras"), std::string(20, '\0'));
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "can not read rasterfile header .."));
  remove(File("dem.ras").c_str());
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "can not open sun raster file for reading footer.."));
}

// With a log pool of its own, another program commits its history there
// while the run waits for the pool's lock: the run records its own on top
// of that one, once the lock is free, and both programs stay in the history.
TEST_F(Perrasko, AHistoryCommittedWhileWaitingForTheLockIsKept) {
  Dem(GeoFooter(11.0, 48.0, 11.5, 47.25, 3, 3));
  Configure("log.pool");
  ExpectNormalEnd(Run());
  const std::string earlier = testsupport::readFile(File("log.pool"));
  testsupport::writeFile(File("log.pool"), "");
  testsupport::LockedRun run =
      testsupport::runWhileLocked([&] { return Run(); }, File("log.pool"), File("current_process.pid"), 0, 0,
                                  testsupport::otherProgramsHistory(File("log.pool"), earlier, "perrasko"));
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  ExpectNormalEnd(run.result);
  const std::string pool = testsupport::readFile(File("log.pool"));
  for (const char* name : {"\"other\"", "\"perrasko\""}) EXPECT_NE(pool.find(name), std::string::npos) << name << pool;
  EXPECT_TRUE(Has("utm_zone"));
}

}  // namespace
