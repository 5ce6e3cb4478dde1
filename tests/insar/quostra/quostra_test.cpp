// quostra on generated stacks: one scene, and a second scene on the same
// orbit whose grid is offset by known lines and samples; the calibration
// ranges against their range times; the longitude helpers; the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "geometry_pair.h"
#include "insar/common/longitudes.h"
#include "insar/quostra/scene_pair_geometry.h"
#include "radar_program_test.h"
#include "support/global_log_file.h"

namespace {

using scenegen::Contains;

const double kC = 299792458.0;

TEST(Longitudes, WesternAndEastern) {
  EXPECT_EQ(WesternLongitude(10, 20), 10);
  EXPECT_EQ(EasternLongitude(10, 20), 20);
  EXPECT_EQ(WesternLongitude(359, 1), 359);
  EXPECT_EQ(EasternLongitude(359, 1), 1);
  EXPECT_EQ(WesternLongitude(-179, 179), 179);
  EXPECT_EQ(WesternLongitude(5, 5), 5);
}

// The reference scene against itself: both directions give the input back.
TEST(ScenePairGeometry, OwnOrbitConvertsToItself) {
  GlobalLogFile log("test");
  VolfrinScene scene;
  scene.samples = 300;
  scene.lines = 100;
  const VolfrinLayout layout = WriteGeometryPair(scene, log.dir.path(), 0.0);
  PARAMETER_POOL pool(log.dir.file("master.pool").c_str());
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  orbit.ReadFromParameterPool(pool);
  SCENE_PAIR_GEOMETRY g;
  g.reference = {&orbit, scene.range_sampling_frequency, scene.prf, layout.first_rg_time[0], layout.first_az_time[0]};
  g.other = g.reference;
  const int positions[3][2] = {{0, 0}, {299, 99}, {150, 37}};
  for (int direction : {0, 1})
    for (const auto& p : positions) {
      int rg, az;
      g.ConvertPosition(p[0], p[1], direction, rg, az);
      EXPECT_EQ(rg, p[0]);
      EXPECT_EQ(az, p[1]);
    }
  int rg, az;
  EXPECT_THROW(g.ConvertPosition(0, 0, 2, rg, az), ERROR_ARGUMENT);
  EXPECT_TRUE(log.Has("ALARM : test : unrecognised conversion direction"));
  double lon, lat, inc, ground[3], sat[3];
  EXPECT_THROW(g.Geolocate(3, 0, 0, lon, lat, inc, ground, sat), ERROR_ARGUMENT);
  // A prf of FLT_6 is widened; another type is -1 after the ALARM.
  {
    PARAMETER_POOL_READ_WRITE_CHANGE w(log.dir.file("master.pool").c_str());
    w.Change_FLT_6("prf", 1700.5f);
    w.Commit();
  }
  PARAMETER_POOL again(log.dir.file("master.pool").c_str());
  EXPECT_EQ(ReadPrf(again), 1700.5);
}

class Quostra : public scenegen::RadarProgramTest {
protected:
  Quostra() : RadarProgramTest("quostra") {
    scene.samples = 201;
    scene.lines = 181;
    scene.equal_orbits = true;
    // The slave's line 0 on reference line 100, its sample 0 on reference sample -20.
    scene.slave_az_offset = 100 / scene.prf;
    scene.slave_rg_offset = -20 / scene.range_sampling_frequency;
  }
  void Write(const std::string& pools, const std::string& extra = "") {
    layout = WriteGeometryPair(scene, dir.path(), 0.0);
    std::remove(File("stack.pool").c_str());
    PARAMETER_POOL_READ_WRITE_CHANGE stacking(File("stack.pool").c_str());
    stacking.Change_STR("stack_name", "test");
    stacking.Commit();
    Pcf("log_pp log.pool\nMode list\nStackingPool stack.pool\nScenePools " + pools +
        "\nGeocodingPool geo.pool\n" + extra);
  }
  int Int(const char* key) {
    PARAMETER_POOL pool(File("stack.pool").c_str());
    int v;
    pool.Read_INT_32(key, v);
    return v;
  }
  VolfrinScene scene;
  VolfrinLayout layout;
};

TEST_F(Quostra, OneSceneIsTheWholeImageTrimmedToEvenSizes) {
  Write("master.pool");
  ExpectNormalEnd(Run());
  EXPECT_EQ(Int("stack_boundary_early_azimuth"), 0);
  EXPECT_EQ(Int("stack_boundary_late_azimuth"), 179);  // 181 lines trimmed to 180
  EXPECT_EQ(Int("stack_boundary_near_range"), 0);
  EXPECT_EQ(Int("stack_boundary_far_range"), 199);
  EXPECT_EQ(Int("n_samples"), 200);
  // Calibration ranges: c tau / 2 of their samples, 20 equal steps of 199 / 10.
  PARAMETER_POOL pool(File("stack.pool").c_str());
  ARRAY<double> ranges;
  pool.Read_FLT_15_V("master_early_az_range_distance", ranges);
  ASSERT_EQ(ranges.GetSize(), 11);
  for (int j = 0; j < 11; ++j) {
    const double sample = 199.0 * j / 10;
    const double tau = layout.first_rg_time[0] + sample / scene.range_sampling_frequency;
    EXPECT_NEAR(ranges.data[j], kC * tau / 2, 1e-6) << j;  // the geolocation holds 1e-9 m
  }
  PARAMETER_POOL geo(File("geo.pool").c_str());
  STRING format;
  geo.Read_STR("grid_format", format);
  EXPECT_STREQ(format.data, "GEO");
}

TEST_F(Quostra, AnOffsetSceneCutsTheRegion) {
  Write("master.pool,slave.pool", "ForceEvenDimensions 0\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("PARAM", "|             100 |             280 |             -20 |             180 |")) << Log();
  EXPECT_EQ(Int("stack_boundary_early_azimuth"), 100);
  EXPECT_EQ(Int("stack_boundary_late_azimuth"), 180);
  EXPECT_EQ(Int("stack_boundary_near_range"), 0);
  EXPECT_EQ(Int("stack_boundary_far_range"), 180);
  // Coverages (201 - 20) / 201 in range and (181 - 100) / 181 in azimuth.
  EXPECT_TRUE(Logged("PARAM", "|            90.0 |            44.8 |            40.3 |               1 |")) << Log();
}

TEST_F(Quostra, AutoFallsBackOnTheLargestCoverage) {
  Write("master.pool,slave.pool,slave.pool",
        "SceneSelectMode auto\nMasterCoverageThreshold 1.7\nMasterCoverageThresholdRange 1\n"
        "MasterCoverageThresholdAzimuth 1\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "No slave scenes have sufficient master coverage so use slave scene with greatest "
                             "spatial coverage"))
      << Log();
  // Two equal coverages: the lower index.
  EXPECT_TRUE(Logged("INFO", "Slave scene with greatest spatial coverage found at index 1 with master coverage 40.3%"));
  EXPECT_TRUE(Logged("INFO", "Common region calculated from 2 of the 3 scenes"));
}

TEST_F(Quostra, ListsAndRefusals) {
  // Commas and blanks cut the list, runs of them once (given on the command
  // line: a PCF value ends at its first blank).
  Write("master.pool", "WriteGeolocationInfo 0\nWriteCalibrationInfo 0\n");
  ExpectNormalEnd(Run({"-ScenePools", "master.pool,  slave.pool,, master.pool"}));
  EXPECT_TRUE(Logged("INFO", "number of scenes : 3"));
  EXPECT_FALSE(testsupport::fileExists(File("geo.pool")));
  // Missing stacking pool: refused before it is opened, none created.
  Pcf("log_pp log.pool\nMode QOV\nStackingPool none.pool\nGeocodingPool geo.pool\n");
  ExpectErrorEnd(Run(), "Quostra");
  EXPECT_TRUE(Logged("ALARM", "Cannot open stacking pool : none.pool")) << Log();
  EXPECT_FALSE(testsupport::fileExists(File("none.pool")));
  // A scene beside the reference without common region: no key written.
  scene.slave_az_offset = 1000 / scene.prf;
  Write("master.pool,slave.pool", "SceneSelectMode all\n");
  ExpectErrorEnd(Run(), "Quostra");
  EXPECT_TRUE(Logged("ALARM", "Stack has no common region"));
  EXPECT_FALSE(Contains(testsupport::readFile(File("stack.pool")), "stack_boundary"));
  // A prf the reader does not take.
  Write("master.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master.pool").c_str());
    pool.Change_INT_32("prf", 1000);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Quostra");
  EXPECT_TRUE(Logged("ALARM", "prf type not recognised"));
  EXPECT_TRUE(Logged("ALARM", "Error: prf of pool master.pool is -1, it must be above 0")) << Log();
}

}  // namespace
