// SCENE_COMPATIBILITY_INFO: the compatibility test over a table of scene
// pairs (satellite families, the attributes that count and those that do
// not), reading and writing pools, and the longitude unwrap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "beam_pools.h"
#include "insar/fendrik/scene_compatibility_info.h"
#include "support/test_support.h"

namespace {

// Scenes are written to a pool on disk and read back, so the checks work on what survives the
// pool's text form. GoogleTest builds a new fixture for each test, so no scene pool carries over
// from one test to another.
class SceneCompatibility : public ::testing::Test {
protected:
  void SetUp() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }

  // The scene's name picks the subdirectory, giving name/scene.pool under dir. Scenes that must
  // stay on disk together therefore need different names. An exception from the read passes to the
  // caller.
  SCENE_COMPATIBILITY_INFO Read(const scenegen::StackScene& s) {
    scenegen::WriteStackScene(dir.path(), "scene.pool", s);
    PARAMETER_POOL pool(dir.file(s.name + "/scene.pool").c_str());
    SCENE_COMPATIBILITY_INFO info;
    info.ReadFromParameterPool(pool);
    return info;
  }

  testsupport::TempDir dir;
};

// Each case starts from two equal default scenes and changes only what it names, so a wrong answer
// points at that one attribute. The relation is checked in both directions and for a scene against
// itself.
TEST_F(SceneCompatibility, PairsOfScenes) {
  struct CASE {
    const char* what;
    std::function<void(scenegen::StackScene&, scenegen::StackScene&)> change;
    bool compatible;
  } cases[] = {
      {"equal", [](auto&, auto&) {}, true},
      {"SEN-1A and SEN-1B", [](auto&, auto& b) { b.satellite = "SEN-1B"; }, true},
      {"SEN-1A and ENV", [](auto&, auto& b) { b.satellite = "ENV"; }, false},
      {"ERS-1 and ERS-2", [](auto& a, auto& b) { a.satellite = "ERS-1"; b.satellite = "ERS-2"; }, true},
      {"ENV and ERS-1", [](auto& a, auto& b) { a.satellite = "ENV"; b.satellite = "ERS-1"; }, false},
      {"QMA-1 and QMB-1", [](auto& a, auto& b) { a.satellite = "QMA-1"; b.satellite = "QMB-1"; }, true},
      {"CSK-1 and CSK-4", [](auto& a, auto& b) { a.satellite = "CSK-1"; b.satellite = "CSK-4"; }, true},
      {"RS-2 and PAL-1", [](auto& a, auto& b) { a.satellite = "RS-2"; b.satellite = "PAL-1"; }, false},
      {"PAL-1 and PAL-1", [](auto& a, auto& b) { a.satellite = b.satellite = "PAL-1"; }, true},
      {"another mode", [](auto&, auto& b) { b.imaging_mode = "SM"; }, false},
      {"another polarisation", [](auto&, auto& b) { b.polarisation = "VH"; }, false},
      {"another direction", [](auto&, auto& b) { b.orbit_direction = "A"; }, false},
      {"beam ids differing in case", [](auto&, auto& b) { b.beam_id = "iw1"; }, false},
      {"what does not count",
       [](auto&, auto& b) {
         // These values all differ from scene a's, yet the pair stays compatible. beam_id is left
         // alone: it counts, while the beam_ids list does not.
         b.orbit_type = "Downlink";
         b.acquisition_time = "2005-06-01T00:00:00.000000";
         b.beam_ids = {"IW3"};
         b.center_lon = -40;
         b.center_lat = -10;
       },
       true},
  };
  for (const CASE& c : cases) {
    scenegen::StackScene a, b;
    a.name = "A";
    b.name = "B";
    c.change(a, b);
    const SCENE_COMPATIBILITY_INFO ia = Read(a), ib = Read(b);
    EXPECT_EQ(ia.IsCompatible(ib), c.compatible) << c.what;
    EXPECT_EQ(ib.IsCompatible(ia), c.compatible) << c.what << " (other way)";
    EXPECT_TRUE(ia.IsCompatible(ia)) << c.what;
  }
}

// The name "-" is read without an error and gives id 0; the refusal comes only when such a scene
// is the argument of a comparison.
TEST_F(SceneCompatibility, UndefinedSatelliteIsRefused) {
  scenegen::StackScene a, b;
  a.name = "A";
  b.name = "B";
  b.satellite = "-";
  const SCENE_COMPATIBILITY_INFO ia = Read(a), ib = Read(b);
  EXPECT_EQ(ib.satellite.id, 0);
  // The family is that of the argument's satellite.
  EXPECT_THROW(ia.IsCompatible(ib), ERROR_PARAMETER);
  // Here the family comes from SEN-1A, the argument, and id 0 does not belong to it, so the answer
  // is false instead of an exception.
  EXPECT_FALSE(ib.IsCompatible(ia));
}

TEST_F(SceneCompatibility, ReadsAndWritesPools) {
  scenegen::StackScene strip;
  strip.name = "SM";
  strip.imaging_mode = "SM";
  const SCENE_COMPATIBILITY_INFO s = Read(strip);  // no beam_ids needed
  EXPECT_STREQ(s.satellite.name.data, "SEN-1A");
  EXPECT_STREQ(s.imaging_mode.name.data, "SM");
  EXPECT_STREQ(s.polarisation.name.data, "VV");
  EXPECT_STREQ(s.orbit_direction.name.data, "D");
  EXPECT_STREQ(s.GetOrbitType().data, "PRECISE");
  EXPECT_STREQ(s.GetAcquisitionTime().ToIso(6, false).data, "2021-04-01T05:26:24.209990");
  EXPECT_EQ(s.beam_ids.GetSize(), 0);
  // Exact comparison is fine here: 48, 12 and 47.5 have exact float forms.
  EXPECT_EQ(s.GetCenterLatitude(), 48.0f);
  EXPECT_EQ(s.GetFirstFarLongitude(), 12.0f);
  EXPECT_EQ(s.GetLastNearLatitude(), 47.5f);

  // A burst mode needs its beam ids.
  {
    // Only the mode changes in the strip map pool written above, so the read now fails on the
    // absent beam_ids. The block commits and closes the pool before it is opened for reading.
    PARAMETER_POOL_READ_WRITE_CHANGE p(dir.file("SM/scene.pool").c_str());
    p.Change_STR("imaging_mode", "TS");
    p.Commit();
  }
  {
    PARAMETER_POOL pool(dir.file("SM/scene.pool").c_str());
    SCENE_COMPATIBILITY_INFO info;
    EXPECT_THROW(info.ReadFromParameterPool(pool), PARAMETER_KEY_NOT_FOUND);
  }
  // The scene still has mode SM, so absent beam ids cannot cause this failure; the unknown
  // satellite name does.
  strip.satellite = "Sentinel-1A";
  scenegen::WriteStackScene(dir.path(), "scene.pool", strip);
  {
    PARAMETER_POOL pool(dir.file("SM/scene.pool").c_str());
    SCENE_COMPATIBILITY_INFO info;
    EXPECT_THROW(info.ReadFromParameterPool(pool), BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE);
  }

  scenegen::StackScene ts;
  ts.name = "TS";
  const SCENE_COMPATIBILITY_INFO t = Read(ts);
  // Each pass writes its own file, out0.pool or out1.pool, so keys from the first cannot show up
  // in the second.
  for (bool with_satellite : {false, true}) {
    const std::string path = dir.file(std::string("out") + (with_satellite ? "1" : "0") + ".pool");
    {
      PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
      t.WriteToParameterPool(out, with_satellite);
      out.Commit();
    }
    // The vectors are compared element by element, which fixes the order of the keys as well as
    // their presence; satellite_id must come first when it is written.
    std::vector<std::string> keys = {"imaging_mode", "polarisation", "orbit_direction", "beam_id", "beam_ids"};
    if (with_satellite) keys.insert(keys.begin(), "satellite_id");
    const std::string text = testsupport::readFile(path);
    EXPECT_EQ(scenegen::PoolKeys(text), keys);
    EXPECT_EQ(text.find('#'), std::string::npos);
  }
}

// A longitude more than 180 degrees from the reference moves by 360 towards it: -170 against 11
// differs by 181 and becomes 190. A difference of exactly 180 is left alone, and results may lie
// outside -180 to 180.
TEST(UnwrapLongitude, TowardsTheReference) {
  struct {
    float longitude, reference, result;
  } cases[] = {{179.5f, -179.5f, -180.5f}, {-179.5f, 179.5f, 180.5f}, {10.0f, 0.0f, 10.0f},
               {180.0f, 0.0f, 180.0f},     {-180.0f, 0.0f, -180.0f},   {-170.0f, 11.0f, 190.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(UnwrapLongitude(c.longitude, c.reference), c.result) << c.longitude << " " << c.reference;
}

}  // namespace
