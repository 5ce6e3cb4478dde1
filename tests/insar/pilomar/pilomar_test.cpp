// pilomar on generated pairs: a slave on the master's orbit whose grid is
// offset by known times gives those offsets back as shifts and points,
// dual and single pass; the reference range, the overlap check and the
// refusals.
#include <gtest/gtest.h>

#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "geometry_pair.h"
#include "radar_program_test.h"

namespace {

using scenegen::Contains;

class Pilomar : public scenegen::RadarProgramTest {
protected:
  Pilomar() : RadarProgramTest("pilomar") {
    scene.samples = 1000;
    scene.lines = 200;
    scene.equal_orbits = true;
    scene.slave_az_offset = -0.004;  // 4 lines at 1000 Hz
    scene.slave_rg_offset = -3.0e-7;  // 6 samples at 20 MHz
  }
  void Write(const std::string& extra = "") {
    WriteGeometryPair(scene, dir.path(), 0.0);
    Pcf("MasterPar master.pool\nSlavePar slave.pool\nParameterPool insar.pool\nlog_pp log.pool\nLocalHeight 0\n" +
        extra);
  }
  void Change(const char* pool_name, void (*change)(PARAMETER_POOL_READ_WRITE_CHANGE&)) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File(pool_name).c_str());
    change(pool);
    pool.Commit();
  }
  float Float(const char* key) {
    PARAMETER_POOL pool(File("insar.pool").c_str());
    float v;
    pool.Read_FLT_6(key, v);
    return v;
  }
  POINT<int> Point(const char* key) {
    PARAMETER_POOL pool(File("insar.pool").c_str());
    POINT<int> p;
    pool.Read_INT_32_INT_32(key, p);
    return p;
  }
  VolfrinScene scene;
};

TEST_F(Pilomar, KnownOffsetsComeBack) {
  for (const char* mode : {"dual_pass", "single_pass"}) {
    scene.observation_mode = mode;
    Write();
    ExpectNormalEnd(Run());
    // One orbit: the slave sees the point at the master's time and range;
    // the shifts are the grid offsets (1e-9 s of zero-Doppler time is 1e-6
    // lines; the bistatic delay of one orbit is the monostatic one).
    EXPECT_NEAR(Float("pilomar_shift_az_pix"), 4.0, 0.01) << mode;
    EXPECT_NEAR(Float("pilomar_shift_rg_pix"), 6.0, 0.01) << mode;
    const POINT<int> m = Point("point_master_1"), s = Point("point_slave_1");
    EXPECT_EQ(s.x - m.x, 6) << mode;
    EXPECT_EQ(s.y - m.y, 4) << mode;
    EXPECT_NEAR(m.x, 499.5, 0.5) << mode;  // the middle of 1000 samples
    EXPECT_EQ(Point("area_range_x").y, 1100);
    EXPECT_EQ(Point("area_range_y").y, 300);
  }
  EXPECT_TRUE(Logged("INFO", "observation mode = single_pass (bistatic)")) << Log();
}

TEST_F(Pilomar, SearchAreaAndShiftedBeams) {
  Write();
  Change("slave.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_INT_32("n_samples", 1200); });
  ExpectNormalEnd(Run());
  EXPECT_EQ(Point("area_range_x").x, 0);
  EXPECT_EQ(Point("area_range_x").y, 1300);
  EXPECT_FALSE(Contains(Log(), "Shifted beam Mode"));
  // A slave starting 0.4 of the master's range extent farther is a shifted
  // beam; 0.3 is not (the test is more than a third).
  for (double share : {0.3, 0.4}) {
    scene.slave_rg_offset = share * (scene.samples - 1) / scene.range_sampling_frequency;
    Write();
    ExpectNormalEnd(Run());
    EXPECT_EQ(Contains(Log(), "Shifted beam Mode (Slave is shifted towards far range)"), share > 0.35) << share;
  }
}

TEST_F(Pilomar, OverlapCheck) {
  // "FALSE" is not "false": the check is on.
  Write("check_overlap FALSE\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "check overlap: .......... true"));
  EXPECT_TRUE(Contains(testsupport::readFile(File("insar.pool")), "TRUE"));
  // A slave grid 10 s later: the slave point lies before its first line.
  scene.slave_az_offset = 10.0;
  Write("check_overlap yes\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("WARN", "Reference point(s) is(are) outside of the images")) << Log();
  PARAMETER_POOL pool(File("insar.pool").c_str());
  bool overlap = true;
  pool.Read_BOL("mb_overlap", overlap);
  EXPECT_FALSE(overlap);
  EXPECT_TRUE(pool.KeyExists("pilomar_shift_az_pix"));
}

TEST_F(Pilomar, Refusals) {
  Write();
  Change("insar.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR("observation_mode", "triple_pass"); });
  ExpectErrorEnd(Run(), "Coarse Registration");
  EXPECT_TRUE(Logged("ALARM", "no valid observation mode")) << Log();
  EXPECT_FALSE(Contains(testsupport::readFile(File("insar.pool")), "pilomar_shift"));
  Write();
  Change("master.pool", [](PARAMETER_POOL_READ_WRITE_CHANGE& p) {
    ARRAY<double> short_vector(RANGE<int>(0, 3));
    for (int k = 0; k < 3; ++k) short_vector.data[k] = 0;
    p.Change_FLT_15_V("ellipsoid_parameters", short_vector);
  });
  ExpectErrorEnd(Run(), "Coarse Registration");
  EXPECT_TRUE(Logged("ALARM", "Error: ellipsoid_parameters of pool master.pool hold no elements 7 and 8 (radii)"));
  Write();
  std::remove(File("insar.pool").c_str());
  ExpectErrorEnd(Run(), "Coarse Registration");
  EXPECT_FALSE(testsupport::fileExists(File("insar.pool")));
}

}  // namespace
