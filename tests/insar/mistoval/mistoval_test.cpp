// mistoval on generated pairs: a slave on the master's orbit whose first
// raw azimuth time is delayed by a known time gives that shift back, in
// seconds and lines; the pools and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "geometry_pair.h"
#include "radar_program_test.h"

namespace {

using scenegen::Contains;

class Mistoval : public scenegen::RadarProgramTest {
protected:
  Mistoval() : RadarProgramTest("mistoval") {
    scene.samples = 200;
    scene.lines = 80;
    scene.equal_orbits = true;
  }
  // The slave's raw azimuth start is delay seconds after the master's.
  void Write(double delay, const std::string& log_pp = "log.pool", const std::string& mode = "dual_pass") {
    scene.observation_mode = mode;
    layout = WriteGeometryPair(scene, dir.path(), 0.0);
    for (int k = 0; k < 2; ++k) {
      PARAMETER_POOL_READ_WRITE_CHANGE pool(File(k == 0 ? "master.pool" : "slave.pool").c_str());
      pool.Change_FLT_15("first_raw_az_time", layout.first_az_time[0] + (k == 1 ? delay : 0.0));
      pool.Commit();
    }
    Pcf("MasterPar master.pool\nSlavePar slave.pool\nParameterPool insar.pool\nlog_pp " + log_pp + "\n");
  }
  float Key(const char* key) {
    PARAMETER_POOL pool(File("insar.pool").c_str());
    float v;
    pool.Read_FLT_6(key, v);
    return v;
  }
  VolfrinScene scene;
  VolfrinLayout layout;
};

TEST_F(Mistoval, AKnownDelayComesBack) {
  Write(-0.0125);
  ExpectNormalEnd(Run());
  // The same orbit: the slave's zero-Doppler time is the master's to 1e-9 s;
  // the key holds a float (7 digits).
  EXPECT_NEAR(Key("mistoval_az_shift_seconds"), 0.0125, 1e-7);
  EXPECT_NEAR(Key("mistoval_az_shift_lines"), 0.0125 * scene.prf, 1e-4);
  EXPECT_TRUE(Logged("INFO", "observation mode = dual_pass (monostatic)")) << Log();
  EXPECT_TRUE(Contains(Log(), "rg shift (slave - master): "));
}

TEST_F(Mistoval, OtherModesLogNoRangeTimes) {
  Write(0.02, "log.pool", "single_pass");
  ExpectNormalEnd(Run());
  EXPECT_NEAR(Key("mistoval_az_shift_seconds"), -0.02, 1e-7);
  EXPECT_FALSE(Contains(Log(), "rg shift"));
  EXPECT_FALSE(Contains(Log(), "{rg,az}"));
}

TEST_F(Mistoval, LogPoolAsInterferometricPoolKeepsBoth) {
  for (const char* log_pp : {"insar.pool", "./insar.pool"}) {
    Write(0.01, log_pp);
    ExpectNormalEnd(Run());
    const std::string pool = testsupport::readFile(File("insar.pool"));
    EXPECT_TRUE(Contains(pool, "mistoval_az_shift_lines")) << log_pp;
    EXPECT_TRUE(Contains(pool, "software_names")) << log_pp;
  }
}

TEST_F(Mistoval, Refusals) {
  Write(0.01);
  std::remove(File("insar.pool").c_str());
  testsupport::RunResult r = Run();
  ExpectErrorEnd(r, "Coarse Registration");
  EXPECT_FALSE(testsupport::fileExists(File("insar.pool")));
  Write(0.01);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("slave.pool").c_str());
    pool.Change_FLT_15("prf", 0.0);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Coarse Registration");
  EXPECT_TRUE(Logged("ALARM", "Error: prf of pool slave.pool is 0, it must be above 0")) << Log();
  EXPECT_FALSE(Contains(testsupport::readFile(File("insar.pool")), "mistoval_az_shift"));
}

}  // namespace
