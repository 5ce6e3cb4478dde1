// garrovel on generated burst-mode scenes: three beams whose rates, first
// times and sizes differ (range offsets of exactly 2.5 and 3.5 samples,
// the highest prf in the second beam, no last time in the second pool),
// one beam, a strip map scene, and the refusals, each of which leaves the
// scene pool as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "beam_pools.h"
#include "insar/drovaki/drovaki_test_support.h"
#include "radar_program_test.h"

namespace {

using scenegen::BeamPoolSpec;
using testsupport::readFile;

// Exact in binary: every offset and span below is a whole or half number
// of samples and lines.
const double kRsf = 67108864.0;        // 2^26 Hz
// A power of two like the sampling frequency, so first time times frequency is the whole number
// 2^18 = 262144 samples. Half-sample offsets added to it stay exact in a double, which lets the
// tests compare with EXPECT_EQ instead of a tolerance.
const double kFirstRg = 0.00390625;    // 2^-8 s

// Fixture for runs of the program in the test's own directory. A test writes a scene with
// WriteScene, may alter the pools, calls Run and then compares the scene pool and the log. The
// pool names in the PCF are relative and have to match the paths that WriteScene fills.
class Garrovel : public scenegen::RadarProgramTest {
protected:
  Garrovel() : RadarProgramTest("garrovel") {
    Pcf("log_pp log.pool\nSCENE_POOL scene.pool\nBEAMS_PATH beams\nBEAMS_POOL_NAME beam.pool\n");
  }

  // IW1 at 512 Hz from 100 s; IW2 at 1024 Hz, 4/1024 s later and 2.5
  // samples farther, without last_az_time_utc; IW3 2/512 s earlier and
  // 3.5 samples farther, 4 samples shorter.
  std::vector<BeamPoolSpec> ThreeBeams() const {
    BeamPoolSpec iw1;
    iw1.prf = 512;
    iw1.range_sampling_frequency = kRsf;
    iw1.first_rg_time = kFirstRg;
    iw1.first_az_time = 100.0;
    // The copies are taken after the shared fields of iw1 are set, so IW2 and IW3 differ from it
    // just in what is assigned below. A field set on iw1 after this line would not reach them.
    BeamPoolSpec iw2 = iw1, iw3 = iw1;
    iw2.beam_id = "IW2";
    iw2.prf = 1024;
    iw2.first_az_time = 100.0 + 4 / 1024.0;
    iw2.first_rg_time = kFirstRg + 2.5 / kRsf;
    iw2.with_last_time = false;
    iw3.beam_id = "IW3";
    iw3.first_az_time = 100.0 - 2 / 512.0;
    iw3.first_rg_time = kFirstRg + 3.5 / kRsf;
    // With 60 samples IW3 ends at 3.5 + 59 = 62.5 samples, before IW2's 65.5, although it starts
    // farthest out. The merged width therefore can't be taken from the beam with the largest
    // offset.
    iw3.n_samples = 60;
    return {iw1, iw2, iw3};
  }

  // Writes one pool per beam under beams/<beam_id>/ and a scene pool that lists the ids in the
  // order given. The refusal test calls it again in the same directory and relies on it to restore
  // pools that the previous case altered or removed.
  void WriteScene(const std::vector<BeamPoolSpec>& beams, const std::string& mode = "TS") {
    std::vector<std::string> ids;
    for (const BeamPoolSpec& b : beams) {
      scenegen::WriteBeamPool(File("beams/" + b.beam_id + "/beam.pool"), b);
      ids.push_back(b.beam_id);
    }
    scenegen::WriteBurstScenePool(File("scene.pool"), mode, ids);
  }

  std::string ScenePool() const { return readFile(File("scene.pool")); }
};

// Follows one full merge: annotation taken over from the first beam, key order, merged timing, log
// tables and the log pool. The beams are chosen so that the extremes come from different ones: the
// start line from IW3, the rate and far range from IW2, the last line from IW1.
TEST_F(Garrovel, MergesTheBeamsIntoTheScenePool) {
  WriteScene(ThreeBeams());
  {
    // A key the scene pool holds already keeps its place.
    PARAMETER_POOL_READ_WRITE_CHANGE scene(File("scene.pool").c_str());
    // The 1.0 must be gone after the run, while the key stays third, behind imaging_mode and
    // beam_ids. The order list and the check for 1024 below test the two halves of this.
    scene.Change_FLT_15("prf", 1.0);
    scene.Commit();
  }
  ExpectNormalEnd(Run());

  const std::string scene = ScenePool(), iw1 = readFile(File("beams/IW1/beam.pool"));
  // The raw entry texts are compared, not parsed values, so a change of formatting or type would
  // fail as well. The check against "" comes first because two empty texts would otherwise count
  // as equal.
  for (const std::string& key : scenegen::kSceneAnnotationKeys) {
    EXPECT_NE(scenegen::PoolEntryText(iw1, key), "") << key;
    EXPECT_EQ(scenegen::PoolEntryText(scene, key), scenegen::PoolEntryText(iw1, key)) << key;
  }
  std::vector<std::string> order = {"imaging_mode", "beam_ids", "prf"};
  // imaging_mode is left out here because the scene pool already has it in first place. The other
  // annotation keys are expected as new entries behind prf, and the merged timing keys behind
  // those. prf is missing from the last group since it kept its place.
  for (const std::string& key : scenegen::kSceneAnnotationKeys)
    if (key != "imaging_mode") order.push_back(key);
  for (const char* key : {"first_rg_time", "first_az_time", "range_sampling_frequency", "n_samples", "n_lines",
                          "first_az_time_utc", "last_az_time_utc", "oversampling", "light_velocity"})
    order.push_back(key);
  EXPECT_EQ(scenegen::PoolKeys(scene), order);

  SCENE_POOL pool(File("scene.pool"));
  // The smallest first times, the highest rates.
  EXPECT_EQ(pool.Double("first_rg_time"), kFirstRg);
  // IW3 starts 2 lines of 1/512 s before IW1, at 99.99609375 s. The value is exact in binary, so
  // equality holds without rounding.
  EXPECT_EQ(pool.Double("first_az_time"), 100.0 - 2 / 512.0);
  EXPECT_EQ(pool.Double("range_sampling_frequency"), kRsf);
  EXPECT_EQ(pool.Double("prf"), 1024.0);
  // Range: IW2 ends 2.5 + 63 samples after the start, lines: IW1 ends 4 +
  // 111 x 2 lines of 1/1024 s after IW3's first line.
  EXPECT_EQ(pool.Int("n_samples"), 67);
  // Both counts are the span plus one. In azimuth the last line is at 4 + 222 = 226, which gives
  // 227; in range 65.5 + 1 = 66.5 comes out as 67, so the half sample at the far end is still
  // covered.
  EXPECT_EQ(pool.Int("n_lines"), 227);
  // IW3's first line and IW1's last, 2021-04-01T04:49:55.637823 plus
  // 99.996094 and 100.216797 s.
  EXPECT_EQ(pool.Text("first_az_time_utc"), "2021-04-01T04:51:35.633917");
  // IW1's last line is at 100 + 111/512 = 100.216796875 s. Added to 55.637823 s this is
  // 155.854619875 s, so two minutes carry over and 35.854620 s remain at six decimals.
  EXPECT_EQ(pool.Text("last_az_time_utc"), "2021-04-01T04:51:35.854620");
  EXPECT_EQ(pool.Double("oversampling"), 1.0);
  EXPECT_EQ(pool.Double("light_velocity"), 299792458.0);
  EXPECT_EQ(pool.Texts("beam_ids"), (std::vector<std::string>{"IW1", "IW2", "IW3"}));

  // In the tables the integer offset rounds halves to the even number: 2.5 gives 2 and 3.5 gives
  // 4. The jitter is the offset minus that integer, hence +0.5 and -0.5 samples, and 0.5 / 2^26 s
  // is 0.007451 microseconds. Azimuth offsets count lines of 1/1024 s from IW3's first line, so
  // IW1 is at 4 and IW2 at 8.
  const std::vector<std::string> lines = {
      "* Read parameters from PCF interface log.pool",
      "  - Input parameter pools  ",
      "    Scene_pool             scene.pool",
      "    beams_path             beams",
      "    beam_pool_name         beam.pool",
      "* Read scene pool, imaging mode and beam ids ",
      "    Image_mode             TopSAR",
      "    The number of beams    3",
      "    beam_ids               IW1",
      "                           IW2",
      "                           IW3",
      "* Process each of the beams (if beam mode)",
      "* Write parameters to scene pool",
      "    prf                    1.02400000000000000e+03",
      "    rsf                    6.71088640000000000e+07",
      "    first_rg_time          3.90625000000000e-03",
      "    first_az_time          9.99960937500000e+01",
      "    n_samples              67",
      "    n_lines                227",
      "Range timing   : " + std::string(98, '-'),
      "Range timing   : Beam ID | Offset[pixels](flt) | Offset[pixels](int) | Jitter [micropixels] | Jitter "
      "[microseconds]",
      "Range timing   : " + std::string(98, '-'),
      "Range timing   :     IW1 |            0.000000 |                   0 |             0.000000 |              0.000000",
      "Range timing   :     IW2 |            2.500000 |                   2 |        500000.000000 |              0.007451",
      "Range timing   :     IW3 |            3.500000 |                   4 |       -500000.000000 |             -0.007451",
      "Azimuth timing : " + std::string(98, '-'),
      "Azimuth timing : Beam ID | Offset[pixels](flt) | Offset[pixels](int) | Jitter [micropixels] | Jitter "
      "[microseconds]",
      "Azimuth timing : " + std::string(98, '-'),
      "Azimuth timing :     IW1 |            4.000000 |                   4 |             0.000000 |              0.000000",
      "Azimuth timing :     IW2 |            8.000000 |                   8 |             0.000000 |              0.000000",
      "Azimuth timing :     IW3 |            0.000000 |                   0 |             0.000000 |              0.000000",
  };
  // Comparing the whole list at once makes the order count too, and a missing or additional INFO
  // line within the sequence fails the test.
  EXPECT_EQ(TextsFrom("INFO", lines[0], lines.size()), lines) << Log();
  // The one beam without a last time, with its computed one.
  EXPECT_EQ(scenegen::CountLines(Log(), Line("WARN", "Last azimuth time not available in pool. It is calculated "
                                                     "using the duration class")),
            1);
  EXPECT_NE(readFile(File("log.pool")).find("\"garrovel\""), std::string::npos);
}

// With a single beam the smallest and largest values are its own, so the merge must hand back its
// timing and sizes unchanged. A span that lost or gained a sample or line in the plus-one step
// would show here.
TEST_F(Garrovel, OneBeamGivesItsOwnTiming) {
  BeamPoolSpec iw1;
  WriteScene({iw1});
  ExpectNormalEnd(Run());
  SCENE_POOL scene(File("scene.pool"));
  SCENE_POOL beam(File("beams/IW1/beam.pool"));
  for (const char* key : {"first_rg_time", "first_az_time", "range_sampling_frequency", "prf"})
    EXPECT_EQ(scene.Double(key), beam.Double(key)) << key;
  EXPECT_EQ(scene.Int("n_samples"), iw1.n_samples);
  EXPECT_EQ(scene.Int("n_lines"), scenegen::BeamLines(iw1));
  // The beam's UTC texts, without their zone letter.
  EXPECT_EQ(scene.Text("first_az_time_utc") + "Z", beam.Text("first_az_time_utc"));
  EXPECT_EQ(scene.Text("last_az_time_utc") + "Z", beam.Text("last_az_time_utc"));
  // The only beam is its own reference in range and azimuth, so the same row of zeros is expected
  // in both tables.
  for (const char* table : {"Range timing   : ", "Azimuth timing : "})
    EXPECT_TRUE(Logged("INFO", std::string(table) +
                                   "    IW1 |            0.000000 |                   0 |             0.000000 |     "
                                   "         0.000000"));
}

// The mode decides, not the beam list: the pool still names three beams, yet the program reports
// one and ends normally before it processes any. The scene pool must stay the same byte for byte.
TEST_F(Garrovel, LeavesAStripMapSceneAlone) {
  WriteScene(ThreeBeams(), "SM");
  const std::string before = ScenePool();
  ExpectNormalEnd(Run());
  EXPECT_EQ(ScenePool(), before);
  EXPECT_TRUE(Logged("INFO", "    Image_mode             StripMap"));
  EXPECT_TRUE(Logged("INFO", "    The number of beams    1"));
  EXPECT_TRUE(Logged("INFO", "* This is no burst mode, thus nothing to do -> Program will finish wihout pool "
                             "generation/modification"));
  // The missing header line shows that the run ended before the beam loop, not merely that it
  // wrote nothing afterwards. The log pool is written all the same, as the next check shows.
  EXPECT_FALSE(Logged("INFO", "* Process each of the beams (if beam mode)"));
  EXPECT_NE(readFile(File("log.pool")).find("software_names"), std::string::npos);
}

// Each refusal ends through the error end with its ALARM line, before or
// after the first beam's annotation was recorded, and the scene pool keeps
// its bytes.
TEST_F(Garrovel, RefusalsLeaveTheScenePoolAsItWas) {
  // One refusal: spoil damages the freshly written scene, args are passed to the run, and alarm is
  // the text expected in the log. spoil is a plain function pointer, so its lambdas can't capture
  // and get the directory as a parameter.
  struct CASE {
    const char* what;
    void (*spoil)(const testsupport::TempDir&);
    std::vector<std::string> args;
    const char* alarm;
  };
  const CASE cases[] = {
      {"no beam",
       [](const testsupport::TempDir& t) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("scene.pool").c_str());
         p.Change_STR_V("beam_ids", ARRAY<STRING>());
         p.Commit();
       },
       {},
       "beam_ids of the scene pool scene.pool names no beam"},
      {"prf 0 in the second beam",
       [](const testsupport::TempDir& t) {
         // IW2 is damaged and IW1 left intact, so the refusal comes when the first beam has
         // already been handled. This checks that nothing of it has reached the scene pool by
         // then.
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("beams/IW2/beam.pool").c_str());
         p.Change_FLT_15("prf", 0.0);
         p.Commit();
       },
       {},
       "prf must be a number other than 0, not 0"},
      {"range sampling frequency no number",
       [](const testsupport::TempDir& t) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("beams/IW3/beam.pool").c_str());
         p.Change_FLT_15("range_sampling_frequency", std::nan(""));
         p.Commit();
       },
       {},
       "range_sampling_frequency must be a number other than 0, not nan"},
      {"four orbit value keys",
       [](const testsupport::TempDir& t) {
         // Four names in braces are one more than the three the program accepts. The alarm repeats
         // the text as it stands in the pool, so both strings must be changed together.
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("beams/IW1/beam.pool").c_str());
         p.Change_STR("orbit_value_key", "{state_vectors_x,state_vectors_y,state_vectors_z,state_vectors_time}");
         p.Commit();
       },
       {},
       "orbit_value_key names more than 3 keys: {state_vectors_x,state_vectors_y,state_vectors_z,state_vectors_time}"},
      {"fewer velocity than value keys",
       [](const testsupport::TempDir& t) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("beams/IW1/beam.pool").c_str());
         p.Change_STR("orbit_velocity_key", "{state_vectors_vx,state_vectors_vy}");
         p.Commit();
       },
       {},
       "orbit_velocity_key names fewer keys than orbit_value_key: {state_vectors_vx,state_vectors_vy}"},
      {"missing beam pool", [](const testsupport::TempDir& t) { std::remove(t.file("beams/IW3/beam.pool").c_str()); }, {},
       "pool error - can not open parameter pool"},
      {"imaging mode no value",
       [](const testsupport::TempDir& t) {
         // This refusal concerns the scene pool itself. The alarm carries the type's name in
         // mangled form, so the expected text depends on the C++ ABI in use and on the name of the
         // enumeration.
         PARAMETER_POOL_READ_WRITE_CHANGE p(t.file("scene.pool").c_str());
         p.Change_STR("imaging_mode", "TOPS");
         p.Commit();
       },
       {},
       "enumeration data type - invalid value of class N3QMA9ImageModeE: TOPS"},
      {"empty beams path", [](const testsupport::TempDir&) {}, {"-BEAMS_PATH", ""}, "Program aborted due to FATAL ERROR"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing the whole scene again keeps the cases independent. Without it the prf of 0 left in
    // IW2 would still be there in the next case, which expects the alarm about IW3.
    WriteScene(ThreeBeams());
    c.spoil(dir);
    // Taken after spoil and before the run, because some cases change scene.pool themselves. An
    // earlier copy would count that change as the program's.
    const std::string before = ScenePool();
    testsupport::RunResult r = Run(c.args);
    ExpectErrorEnd(r, "Garrovel");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    EXPECT_EQ(ScenePool(), before);
  }
}

}  // namespace
