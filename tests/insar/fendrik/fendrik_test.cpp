// fendrik on generated stacks: the strict ERS rules at their date limit,
// the satellite families, equal sets and the index ranges, the common
// footprint across the 180 degree meridian, and the runs that end without a
// set, which leave the main and the log pool as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "beam_pools.h"
#include "insar/drovaki/drovaki_test_support.h"
#include "radar_program_test.h"
#include "support/pool_lock.h"
#include "support/stall_rename.h"

namespace {

using scenegen::StackScene;
using testsupport::readFile;

class Fendrik : public scenegen::RadarProgramTest {
protected:
  Fendrik() : RadarProgramTest("fendrik") { Strict("yes"); }

  void Strict(const std::string& value) {
    Pcf("log_pp log.pool\nMAIN_POOL main.pool\nSCENE_POOL scene.pool\nERS_STRICT_SELECTION " + value + "\n");
  }

  // The scenes under DATA and the main pool listing them from first_index.
  void WriteStack(const std::vector<StackScene>& scenes, int first_index = 0) {
    std::vector<std::string> names;
    for (const StackScene& s : scenes) {
      scenegen::WriteStackScene(File("DATA"), "scene.pool", s);
      names.push_back(s.name);
    }
    scenegen::WriteMainPool(File("main.pool"), names, first_index);
  }

  std::vector<std::string> Compatible() {
    SCENE_POOL pool(File("main.pool"));
    return pool.Texts("compatible_slcs");
  }
};

StackScene Scene(const std::string& name, const std::string& satellite, const std::string& mode = "TS") {
  StackScene s;
  s.name = name;
  s.satellite = satellite;
  s.imaging_mode = mode;
  if (mode == "SM") s.beam_id = "IS2";
  return s;
}

StackScene Ers(const std::string& name, const std::string& satellite, const std::string& orbit_type,
               const std::string& time) {
  StackScene s = Scene(name, satellite, "SM");
  s.orbit_type = orbit_type;
  s.acquisition_time = time;
  return s;
}

TEST_F(Fendrik, StrictErsRules) {
  const std::vector<StackScene> stack = {
      Ers("E2_JAN", "ERS-2", "PRECISE", "31-JAN-2001/23:59:59.999999"),
      Ers("E2_FEB", "ERS-2", "PRECISE", "01-FEB-2001/00:00:00.000000"),
      Ers("E1_2005", "ERS-1", "PRECISE", "2005-06-01T10:00:00.000000"),
      Ers("E1_DORIS", "ERS-1", "DORIS", "1995-06-01T10:00:00.000000"),
      Ers("E2_2005", "ERS-2", "DELFT", "2005-06-01T10:00:00.500000"),
      Ers("ENV", "ENV", "PRECISE", "2005-06-01T10:00:00.000000"),
  };
  WriteStack(stack);
  ExpectNormalEnd(Run());
  EXPECT_EQ(Compatible(), (std::vector<std::string>{"E2_JAN", "E1_2005"}));
  const std::vector<std::string> warnings = {
      "   - Scene E2_FEB eliminated due to ERS-2 2001-02-01T00:00:00 at (after 31-JAN-2001).",
      "   - Scene E1_DORIS eliminated due to ERS orbit type DORIS is not PRECISE.",
      "   - Scene E2_2005 eliminated due to ERS orbit type DELFT is not PRECISE.",
      "   - Scene E2_2005 eliminated due to ERS-2 2005-06-01T10:00:00 at (after 31-JAN-2001).",
  };
  for (const std::string& w : warnings) EXPECT_TRUE(Logged("WARN", w)) << w << "\n" << Log();
  EXPECT_EQ(scenegen::CountLines(Log(), Line("WARN", warnings[3])), 1);
  SCENE_POOL pool(File("main.pool"));
  EXPECT_FALSE(pool.Has("beam_ids"));  // a strip map set
  EXPECT_EQ(pool.Text("beam_id"), "IS2");
  EXPECT_FALSE(pool.Has("satellite_id"));

  // Without the strict rules every ERS scene counts.
  Strict("no");
  WriteStack(stack);
  ExpectNormalEnd(Run());
  EXPECT_EQ(Compatible(), (std::vector<std::string>{"E2_JAN", "E2_FEB", "E1_2005", "E1_DORIS", "E2_2005"}));
  EXPECT_EQ(Log().find("eliminated"), std::string::npos);
}

// Stopped right after the main pool took its new content and signalled
// there, the run ends after the history is in the log pool too.
TEST_F(Fendrik, SignalBetweenThePoolsEndsAfterBoth) {
  WriteStack({Ers("E2_JAN", "ERS-2", "PRECISE", "31-JAN-2001/23:59:59.999999"),
              Ers("E1_2005", "ERS-1", "PRECISE", "2005-06-01T10:00:00.000000")});
  testsupport::RunResult r;
  const bool stalled = testsupport::signalledAtRenameWith(
      [&](const testsupport::RunOptions& options) { return Run({}, options); },
      1, "", File("stalled"), File("current_process.pid"), SIGTERM, r, true);
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_EQ(Compatible(), (std::vector<std::string>{"E2_JAN", "E1_2005"}));
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos);
}

TEST_F(Fendrik, FamiliesSizesAndIndexRanges) {
  // Three SEN-1A scenes come first, but the four CSK satellites form the
  // larger set.
  WriteStack({Scene("S1", "SEN-1A"), Scene("C1", "CSK-1"), Scene("S2", "SEN-1A"), Scene("C2", "CSK-2"),
              Scene("S3", "SEN-1B"), Scene("C3", "CSK-3"), Scene("C4", "CSK-4")});
  ExpectNormalEnd(Run());
  EXPECT_EQ(Compatible(), (std::vector<std::string>{"C1", "C2", "C3", "C4"}));

  // Two beams of three scenes each: the set holding the lowest index (3)
  // wins; compatible_slcs counts from 0, the log shows the indices of
  // imported_slcs (from 3). The main pool's keys stay, replaced in place.
  std::vector<StackScene> stack;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    stack.push_back(Scene(name, "SEN-1A"));
    stack.back().beam_id = stack.size() % 2 == 1 ? "IW2" : "IW1";
  }
  WriteStack(stack, 3);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("main.pool").c_str());
    p.Change_STR("polarisation", "HH");
    p.Change_STR("other_key", "kept");
    p.Commit();
  }
  ExpectNormalEnd(Run());
  SCENE_POOL pool(File("main.pool"));
  EXPECT_EQ(pool.Texts("compatible_slcs"), (std::vector<std::string>{"A", "C", "E"}));
  for (const char* line : {" * Imported SLCs (6):", "   - 3 : A", "   - 8 : F", " * Compatible SLCs (3):",
                           "   - 3 : A", "   - 5 : C", "   - 7 : E"})
    EXPECT_TRUE(Logged("INFO", line)) << line;
  EXPECT_EQ(scenegen::PoolKeys(readFile(File("main.pool"))),
            (std::vector<std::string>{"imported_slcs", "polarisation", "other_key", "imaging_mode",
                                      "orbit_direction", "beam_id", "beam_ids", "center_latitude",
                                      "center_longitude", "upper_northing", "lower_northing", "right_easting",
                                      "left_easting", "compatible_slcs"}));
  EXPECT_EQ(pool.Text("polarisation"), "VV");
  EXPECT_EQ(pool.Text("other_key"), "kept");
  EXPECT_EQ(pool.Text("beam_id"), "IW2");
  EXPECT_EQ(pool.Texts("beam_ids"), (std::vector<std::string>{"IW1", "IW2", "IW3"}));
  EXPECT_NE(readFile(File("log.pool")).find("\"fendrik\""), std::string::npos);
}

TEST_F(Fendrik, FootprintAcrossTheMeridian) {
  std::vector<StackScene> stack;
  const double centers[3][2] = {{179.9, 10.0}, {-179.8, 10.2}, {-179.7, 9.9}};  // lon, lat
  for (int k = 0; k < 3; ++k) {
    StackScene s = Scene("M" + std::to_string(k), "SEN-1A");
    s.center_lon = centers[k][0];
    s.center_lat = centers[k][1];
    stack.push_back(s);
  }
  // Corners (first near, first far, last far, last near) of the first
  // scene straddle the meridian.
  stack[0].corner_lon = {179.5, -179.6, -179.7, 179.4};
  stack[0].corner_lat = {10.5, 10.6, 9.4, 9.5};
  stack.push_back(Scene("OTHER", "ENV"));
  WriteStack(stack);
  ExpectNormalEnd(Run());
  SCENE_POOL pool(File("main.pool"));
  EXPECT_EQ(pool.Texts("compatible_slcs"), (std::vector<std::string>{"M0", "M1", "M2"}));
  // The centre longitudes unwrapped around 179.9: 179.9, 180.2, 180.3; the
  // mean stays beyond 180. Sums of the FLT_6 values in double, the mean
  // rounded to float: compared to 4 units in the last place.
  const float lon[3] = {179.9f, -179.8f, -179.7f}, lat[3] = {10.0f, 10.2f, 9.9f};
  EXPECT_FLOAT_EQ(pool.Float("center_longitude"),
                  static_cast<float>((double(lon[0]) + (lon[1] + 360.0f) + (lon[2] + 360.0f)) / 3));
  EXPECT_FLOAT_EQ(pool.Float("center_latitude"), static_cast<float>((double(lat[0]) + lat[1] + lat[2]) / 3));
  EXPECT_GT(pool.Float("center_longitude"), 180.0f);
  // The corners of M2 (centre -179.7 +- 0.5) reach 180.8 unwrapped, so the
  // right bound wraps to -179.2; the left is M0's 179.4.
  const float m2_far = static_cast<float>(-179.7 + 0.5);
  EXPECT_FLOAT_EQ(pool.Float("right_easting"), (m2_far + 360.0f) - 360.0f);
  EXPECT_FLOAT_EQ(pool.Float("left_easting"), 179.4f);
  EXPECT_FLOAT_EQ(pool.Float("upper_northing"), 10.7f);
  EXPECT_FLOAT_EQ(pool.Float("lower_northing"), 9.4f);
}

// Runs that end through the error end: exit 1 with the ALARM line, and the
// main and log pools keep their bytes.
TEST_F(Fendrik, ErrorEndsLeaveThePools) {
  struct CASE {
    const char* what;
    std::vector<StackScene> stack;
    std::string strict;
    const char* alarm;
    const char* info = nullptr;
  };
  const CASE cases[] = {
      {"no imported scene", {}, "yes", "Error: no scene left for the compatibility check (0 imported)"},
      {"every scene eliminated",
       {Ers("A", "ERS-2", "PRECISE", "2002-01-01T00:00:00.000000"),
        Ers("B", "ERS-2", "PRECISE", "2003-01-01T00:00:00.000000")},
       "yes",
       "Error: no scene left for the compatibility check (2 imported)"},
      {"strict selection in another case", {Scene("A", "SEN-1A")}, "Yes", "parameter error",
       "Error: value of parameter ERS_STRICT_SELECTION not valid. Value={yes,no}"},
      {"an undefined satellite", {Scene("A", "SEN-1A"), Scene("B", "-")}, "yes",
       "Error: not valid satellite id for compatibility check"},
      {"no satellite name", {Scene("A", "Sentinel-1A")}, "yes",
       "enumeration data type - invalid value of class 15SatelliteIDType: Sentinel-1A"},
      {"an ERS scene without orbit type", {Ers("A", "ERS-1", "", "2002-01-01T00:00:00.000000")}, "yes",
       "program aborted due to FATAL ERROR"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    Strict(c.strict);
    WriteStack(c.stack);
    testsupport::writeFile(File("log.pool"), "earlier                          STR             \"run\"\n\n");
    const std::string main_pool = readFile(File("main.pool"));
    ExpectErrorEnd(Run(), "Fendrik");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    EXPECT_EQ(readFile(File("main.pool")), main_pool);
    EXPECT_EQ(readFile(File("log.pool")), "earlier                          STR             \"run\"\n\n");
    if (c.info != nullptr) {
      EXPECT_TRUE(Logged("INFO", c.info));
    }
  }
}

// Another program commits its history to the log pool while the run waits
// for the pool's lock: the run records its own on top of that one, once the
// lock is free, and both programs stay in the history.
TEST_F(Fendrik, AHistoryCommittedWhileWaitingForTheLockIsKept) {
  WriteStack({Ers("E2_JAN", "ERS-2", "PRECISE", "31-JAN-2001/23:59:59.999999"),
              Ers("E1_2005", "ERS-1", "PRECISE", "2005-06-01T10:00:00.000000")});
  ExpectNormalEnd(Run());
  const std::string earlier = readFile(File("log.pool"));
  testsupport::writeFile(File("log.pool"), "");
  testsupport::LockedRun run =
      testsupport::runWhileLocked([&] { return Run(); }, File("log.pool"), File("current_process.pid"), 0, 0,
                                  testsupport::otherProgramsHistory(File("log.pool"), earlier, "fendrik"));
  ASSERT_TRUE(run.waited) << run.result.out << Log();
  ExpectNormalEnd(run.result);
  const std::string pool = readFile(File("log.pool"));
  for (const char* name : {"\"other\"", "\"fendrik\""}) EXPECT_NE(pool.find(name), std::string::npos) << name << pool;
  EXPECT_EQ(Compatible(), (std::vector<std::string>{"E2_JAN", "E1_2005"}));
}

}  // namespace
