// altavent on float DEMs in radar geometry and on 16-bit geographic DEMs
// with footer (written by the DEM fixtures, in the machine's byte order).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/pool/parameter_pool.h"
#include "base/types/log_capture.h"
#include "export_rasters.h"
#include "geo_pools.h"
#include "insar/altavent/local_height.h"
#include "radar_program_test.h"
#include "srf_fixture.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"

using testsupport::RunResult;

namespace {

// The geographic DEM: 120 x 90 samples of 0.01 degrees from 10 E, 47 N.
const double kWest = 10.0, kNorth = 47.0, kStep = 0.01;
const int kWidth = 120, kHeight = 90;
double Height(int column, int line) { return -300.0 + 7.0 * column - 4.0 * line; }

void WriteGeoDem(const std::string& path) {
  demfix::Raster r = demfix::geoRaster(kWidth, kHeight, 16, kWest, kNorth, kStep, -32767);
  r.littleEndian = true;  // the machine's order, as the DEM tools write by default
  demfix::fill(r, [](int c, int l) { return Height(c, l); });
  demfix::writeRaster(path, r);
}

class Altavent : public scenegen::RadarProgramTest {
protected:
  Altavent() : RadarProgramTest("altavent") {
    WriteGeoDem(File("geo.ras"));
    scenegen::MapPoolSpec m;
    m.left = kWest, m.upper = kNorth, m.right = kWest + kWidth * kStep, m.lower = kNorth - kHeight * kStep;
    m.stepLon = m.stepLat = kStep;
    scenegen::WriteMapPool(File("map.pool"), m);
  }
  void GeoPcf(const std::string& mode = "GEO") {
    Pcf("log_pp log.pool\nHEIGHT_MODE " + mode +
        "\nGEO_DEM geo.ras\nMAP_POOL map.pool\nRADAR_DEM radar.ras\nSCENE_POOL scene.pool\nINSAR_POOL insar.pool\n");
  }
  // A radar-geometry DEM of the heights 1 to 4, a footprint at 0, 0 and
  // the PCF of the radar mode.
  void RadarHeights() {
    scenegen::RadarRaster r;
    r.width = 2, r.height = 2, r.depth = 32, r.type = 99;
    const float v[4] = {1, 2, 3, 4};
    r.pixels.assign(reinterpret_cast<const char*>(v), sizeof v);
    scenegen::WriteRadarRaster(File("radar.ras"), r);
    scenegen::WriteFootprintPool(File("scene.pool"), std::vector<double>(4, 0).data(),
                                 std::vector<double>(4, 0).data());
    GeoPcf("RADAR");
  }
  // The footprint as a rectangle of sample positions widened by half a step.
  void Rectangle(int c0, int l0, int c1, int l1) {
    const double w = kWest + (c0 - 0.5) * kStep, e = kWest + (c1 + 0.5) * kStep;
    const double n = kNorth - (l0 - 0.5) * kStep, s = kNorth - (l1 + 0.5) * kStep;
    const double lon[4] = {w, e, e, w}, lat[4] = {n, n, s, s};
    scenegen::WriteFootprintPool(File("scene.pool"), lon, lat);
  }
  double LocalHeight() {
    LogCapture quiet;
    PARAMETER_POOL p(File("insar.pool").c_str());
    double v = -1;
    p.Read_FLT_15("local_height", v);
    return v;
  }
};

// Stopped right after the interferometric pool took its new content and
// signalled there, the run ends after the history is in the log pool too.
TEST_F(Altavent, SignalBetweenThePoolsEndsAfterBoth) {
  RadarHeights();
  RunResult run;
  const bool stalled = testsupport::signalledAtRenameWith(
      [&](const testsupport::RunOptions& options) { return Run({}, options); },
      1, "", File("stalled"), File("current_process.pid"), SIGTERM, run, true);
  ASSERT_TRUE(stalled) << run.out << run.err << Log();
  EXPECT_EQ(run.exitCode, 1) << Log();
  EXPECT_EQ(LocalHeight(), 2.5);
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos);
}

TEST_F(Altavent, RadarModeMeansTheFiniteSamples) {
  RadarHeights();
  ExpectNormalEnd(Run());
  EXPECT_EQ(LocalHeight(), 2.5);
  EXPECT_TRUE(Logged("INFO", "  - Mean height : 2.500000 "));
  EXPECT_TRUE(Logged("INFO", "  - Using DEM in RADAR coordinates "));

  // Voids are left out: the mean of 1, 2 and 6 (column means 1 and 4, of one
  // and two samples).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float w[6] = {1, 2, nan, 6, nan, std::numeric_limits<float>::infinity()};
  scenegen::RadarRaster r;
  r.depth = 32, r.type = 99;
  r.width = 2, r.height = 3;
  r.pixels.assign(reinterpret_cast<const char*>(w), sizeof w);
  scenegen::WriteRadarRaster(File("radar.ras"), r);
  ExpectNormalEnd(Run());
  EXPECT_EQ(LocalHeight(), 3.0);
  // Nothing finite: 0.
  const float none[2] = {nan, nan};
  r.width = 2, r.height = 1;
  r.pixels.assign(reinterpret_cast<const char*>(none), sizeof none);
  scenegen::WriteRadarRaster(File("radar.ras"), r);
  ExpectNormalEnd(Run());
  EXPECT_EQ(LocalHeight(), 0.0);
}

// Corners half a step off the samples: the samples inside are exactly those
// of the rectangle, and their mean is the height at its centre.
TEST_F(Altavent, GeoModeAgainstADirectCount) {
  struct Case {
    int c0, l0, c1, l1;
  };
  const Case cases[] = {{10, 20, 29, 31}, {0, 0, 14, 9}, {100, 70, 119, 89}};
  GeoPcf();
  for (const Case& c : cases) {
    Rectangle(c.c0, c.l0, c.c1, c.l1);
    ExpectNormalEnd(Run());
    const long n = static_cast<long>(c.c1 - c.c0 + 1) * (c.l1 - c.l0 + 1);
    EXPECT_TRUE(Logged("INFO", "  - Number of points inside area : " + std::to_string(n))) << Log();
    // A running mean of a few hundred integers: rounding below 1e-12 m.
    EXPECT_NEAR(LocalHeight(), Height(0, 0) + 7.0 * (c.c0 + c.c1) / 2 - 4.0 * (c.l0 + c.l1) / 2, 1e-9);
  }
  // A footprint beside the DEM: nothing inside, height 0.
  Rectangle(200, 10, 220, 20);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "  - Number of points inside area : 0"));
  EXPECT_EQ(LocalHeight(), 0.0);
  // One resolution key serves both directions.
  scenegen::MapPoolSpec m;
  m.left = kWest, m.upper = kNorth, m.right = 11.2, m.lower = 46.1, m.stepLon = kStep, m.singleStep = true;
  scenegen::WriteMapPool(File("map.pool"), m);
  Rectangle(10, 20, 29, 31);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "  - Number of points inside area : 240"));
}

// First near equal to first far: T1 is a line, each sample tested against
// it logs the warning, and the samples of T2 still count.
TEST_F(Altavent, ADegenerateTriangleWarnsPerSample) {
  const double w = kWest + 9.5 * kStep, e = kWest + 19.5 * kStep;
  const double n = kNorth - 9.5 * kStep, s = kNorth - 19.5 * kStep;
  const double lon[4] = {w, w, e, w}, lat[4] = {n, n, s, s};
  scenegen::WriteFootprintPool(File("scene.pool"), lon, lat);
  GeoPcf();
  ExpectNormalEnd(Run());
  const std::string log = Log();
  const int warnings = scenegen::CountLines(log, Line("WARN", "IsInside : Not triangle, only line"));
  EXPECT_GT(warnings, 100);
  // T2 = (P1, P3, P4): the lower-left half of the 10 x 10 square with its
  // diagonal, 55 samples.
  EXPECT_TRUE(Logged("INFO", "  - Number of points inside area : 55")) << log.substr(0, 3000);
}

TEST_F(Altavent, Refusals) {
  Rectangle(10, 20, 29, 31);
  GeoPcf("geo");
  ExpectErrorEnd(Run(), "altavent");
  EXPECT_TRUE(Logged("ALARM", "Unrecognised HEIGHT_MODE. Supported values {GEO,RADAR}"));
  EXPECT_FALSE(testsupport::fileExists(File("insar.pool")));
  // A map pool without a corner key.
  testsupport::writeFile(File("map.pool"), "left_easting FLT_15 10.0\nupper_northing FLT_15 47.0\n"
                                           "dem_resolution FLT_15 0.01\n");
  GeoPcf();
  ExpectErrorEnd(Run(), "altavent");
  EXPECT_TRUE(Logged("ALARM", "pool error - key not found")) << Log();
}

// The scan of the footprint's bounds against a scan of the whole DEM, for
// footprints of both orientations, near the samples, beyond the DEM and
// with a degenerate triangle.
TEST(AltaventBounds, TheBoundedScanCountsAsTheFullOne) {
  LogCapture quiet;
  testsupport::TempDir dir;
  WriteGeoDem(dir.file("geo.ras"));
  MEM_MGR dem;
  dem.MapSunRasterFile<2>(dir.file("geo.ras").c_str(), 0);
  const GEO_GRID grid{kWest, kNorth, kStep, kStep};
  struct Case {
    double lon[4], lat[4];
  };
  const Case cases[] = {
      {{10.30, 10.71, 10.52, 10.11}, {46.90, 46.81, 46.42, 46.50}},  // ascending pass
      {{10.71, 10.30, 10.11, 10.52}, {46.42, 46.50, 46.90, 46.81}},  // descending, mirrored
      {{10.003, 10.504, 10.504, 10.003}, {46.995, 46.995, 46.601, 46.601}},  // edges near the samples
      {{9.5, 12.0, 11.9, 9.4}, {47.5, 47.3, 45.9, 46.0}},  // larger than the DEM
      {{10.2, 10.2, 10.6, 10.2}, {46.8, 46.8, 46.4, 46.4}},  // T1 a point
  };
  for (const Case& c : cases) {
    const FOOTPRINT footprint(c.lon, c.lat);
    long count = 0;
    const double mean = GeoMeanHeight(dem, grid, footprint, count);
    long full = 0;
    double sum = 0;
    for (int l = 0; l < kHeight; ++l) {
      for (int col = 0; col < kWidth; ++col) {
        if (!footprint.IsInside(kWest + col * kStep, kNorth - l * kStep)) continue;
        ++full;
        sum += Height(col, l);
      }
    }
    EXPECT_EQ(count, full) << c.lon[0];
    // Running against summed mean of integer heights below 1000 m.
    EXPECT_NEAR(mean, full ? sum / full : 0.0, 1e-9) << c.lon[0];
    EXPECT_GT(full, 0) << c.lon[0];
  }
}

// Another program commits its history to the log pool while the run waits
// for the pool's lock: the run records its own on top of that one, once the
// lock is free, and both programs stay in the history.
TEST_F(Altavent, AHistoryCommittedWhileWaitingForTheLockIsKept) {
  RadarHeights();
  ExpectNormalEnd(Run());
  const std::string earlier = testsupport::readFile(File("log.pool"));
  testsupport::writeFile(File("log.pool"), "");
  testsupport::LockedRun run =
      testsupport::runWhileLocked([&] { return Run(); }, File("log.pool"), File("current_process.pid"), 0, 0,
                                  testsupport::otherProgramsHistory(File("log.pool"), earlier, "altavent"));
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  ExpectNormalEnd(run.result);
  const std::string pool = testsupport::readFile(File("log.pool"));
  for (const char* name : {"\"other\"", "\"altavent\""}) EXPECT_NE(pool.find(name), std::string::npos) << name << pool;
}

}  // namespace
