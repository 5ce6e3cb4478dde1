// taspell on generated scenes: the 23 keys against a geolocation made here
// from the closed-form orbit, on the ellipsoid and on a flat DEM, and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "earth_fixed_orbit.h"
#include "geometry_pair.h"
#include "radar_program_test.h"

namespace {

using scenegen::Contains;

// Checks the taspell program end to end: each test writes a small generated scene, writes a
// control file, runs the program and then reads its log and the scene pool it updated. The
// expected values are recomputed here from the scene's own orbit instead of being stored, so scene
// settings can change freely. The written layout is shared between the writing step and that
// computation, so a scene must be written before its keys are checked. The last test covers inputs
// that must end the run with an error.
const double kC = 299792458.0;

// Angles are in degrees, speed in m/s, b_param in m^2/s^2 and fm_rate in 1/s^2.
struct Expected {
  double lon, lat, incidence, speed, b_param, fm_rate;
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The point of sample s, line l at the height, from the Kepler orbit.
Expected Reference(const VolfrinScene& scene, const VolfrinLayout& layout, int s, int l, double height) {
  // tau is the two-way travel time, hence the halved kC * tau wherever a range is needed.
  const double tau = layout.first_rg_time[0] + s / scene.range_sampling_frequency;
  const double t = layout.first_az_time[0] + l / scene.prf;
  const int look = scene.look_direction == "left" ? -1 : +1;
  // Both half axes grow by the height, so at 250 m the equatorial one is 6378387 m; latitude and
  // normal below refer to this raised ellipsoid.
  const double a = kWgs84A + height, b = kWgs84B + height;
  double points[2][3];
  KeplerState states[2];
  for (int k = 0; k < 2; ++k) {
    // k = 0 is the state 0.01 s later and k = 1 the state at t itself, which everything but the
    // speed uses.
    states[k] = layout.master.At(t + 0.01 * (1 - k));
    EXPECT_TRUE(ZeroDopplerPoint(states[k], kC * tau / 2, height, look, kWgs84A, kWgs84B, points[k]));
  }
  const KeplerState& st = states[1];
  const double* T = points[1];
  Expected e;
  GeodeticOfPoint(T, a, b, e.lon, e.lat);
  const double phi = e.lat * M_PI / 180, lambda = e.lon * M_PI / 180;
  const double n[3] = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
  const double los[3] = {T[0] - st.position[0], T[1] - st.position[1], T[2] - st.position[2]};
  // los runs from the satellite down to the point while n points up; without the minus the result
  // would be 180 degrees less the incidence.
  e.incidence = std::acos(-Dot(n, los) / std::sqrt(Dot(los, los))) * 180 / M_PI;
  const double d[3] = {points[0][0] - T[0], points[0][1] - T[1], points[0][2] - T[2]};
  // This is the speed of the zero-Doppler point along the ground, not of the satellite: about 75 m
  // in 0.01 s gives 7500 m/s.
  e.speed = std::sqrt(Dot(d, d)) / 0.01;
  const double pt[3] = {-los[0], -los[1], -los[2]};
  // Half the second time derivative of the squared range to a fixed point: V.V + (P - T).A.
  e.b_param = Dot(pt, st.acceleration) + Dot(st.velocity, st.velocity);
  // The rate 2 B / (wavelength x range), with wavelength kC / frequency and range kC tau / 2 put
  // in, which gives the factor 4 and the squared kC.
  e.fm_rate = e.b_param * 4 * scene.radar_frequency / (tau * kC * kC);
  return e;
}

class Taspell : public scenegen::RadarProgramTest {
protected:
  Taspell() : RadarProgramTest("taspell") {
    scene.samples = 120;
    scene.lines = 60;
  }
  // Keeps the layout for Reference, and gives a test a fresh pool when it calls this again.
  VolfrinLayout Write(double dem_height = 100.0) {
    layout = WriteGeometryPair(scene, dir.path(), dem_height);
    return layout;
  }
  // The DEM is named even when USE_DEM is false, so the switch alone decides whether it is used.
  void PcfOf(const std::string& use_dem, const std::string& log_pp = "log.pool") {
    Pcf("log_pp " + log_pp + "\nSCENE_POOL master.pool\nUSE_DEM " + use_dem + "\nDEM_FILE dem_doc.pool\n");
  }
  // The keys against the reference at the height: FLT_6 keys to 1e-6
  // relative (the pool's 7 digits and the float), FLT_15 to 1e-6 relative
  // (the orbit interpolation errs below 1e-6 m; the speed is a difference
  // of two points 75 m apart); a DEM search leaves up to 1 m of height,
  // which moves the point by 2 m on the ground (2e-5 degrees).
  void ExpectKeys(double height, double dem_slack = 0) {
    PARAMETER_POOL pool(File("master.pool").c_str());
    const int n = scene.samples, l = scene.lines;
    struct Point {
      const char* lon;
      const char* lat;
      int s, line;
    };
    const Point corners[] = {{"center_longitude", "center_latitude", n / 2, l / 2},
                             {"first_near_lon", "first_near_lat", 0, 0},
                             {"first_far_lon", "first_far_lat", n - 1, 0},
                             {"last_near_lon", "last_near_lat", 0, l - 1},
                             {"last_far_lon", "last_far_lat", n - 1, l - 1}};
    for (const Point& p : corners) {
      const Expected e = Reference(scene, layout, p.s, p.line, height);
      float lon, lat;
      pool.Read_FLT_6(p.lon, lon);
      pool.Read_FLT_6(p.lat, lat);
      EXPECT_NEAR(lon, e.lon, 1e-6 * std::fabs(e.lon) + 2e-5 * dem_slack) << p.lon;
      EXPECT_NEAR(lat, e.lat, 1e-6 * std::fabs(e.lat) + 2e-5 * dem_slack) << p.lat;
    }
    const char* suffix[3] = {"near", "mid", "far"};
    const int samples[3] = {0, n / 2, n - 1};
    for (int k = 0; k < 3; ++k) {
      const Expected e = Reference(scene, layout, samples[k], l / 2, height);
      float inc;
      double speed, b, fm;
      pool.Read_FLT_6((std::string("inc_angle_") + suffix[k]).c_str(), inc);
      pool.Read_FLT_15((std::string("zero_doppler_velocity_") + suffix[k]).c_str(), speed);
      pool.Read_FLT_15((std::string("b_param_") + suffix[k]).c_str(), b);
      pool.Read_FLT_15((std::string("fm_rate_") + suffix[k]).c_str(), fm);
      EXPECT_NEAR(inc, e.incidence, 1e-6 * e.incidence + 1e-4 * dem_slack) << suffix[k];
      EXPECT_NEAR(speed, e.speed, 1e-6 * e.speed + 1e-3 * dem_slack) << suffix[k];
      EXPECT_NEAR(b, e.b_param, 1e-6 * std::fabs(e.b_param) + 1e-4 * std::fabs(e.b_param) * dem_slack) << suffix[k];
      EXPECT_NEAR(fm, e.fm_rate, 1e-6 * std::fabs(e.fm_rate) + 1e-4 * std::fabs(e.fm_rate) * dem_slack) << suffix[k];
    }
    float center, mid;
    pool.Read_FLT_6("inc_angle_center", center);
    pool.Read_FLT_6("inc_angle_mid", mid);
    // Both keys describe the same sample and line, so they must agree exactly, with no tolerance.
    EXPECT_EQ(center, mid);
  }
  VolfrinScene scene;
  VolfrinLayout layout;
};

TEST_F(Taspell, OnTheEllipsoid) {
  Write();
  PcfOf("false");
  const testsupport::RunResult r = Run();
  ExpectNormalEnd(r);
  ExpectKeys(0.0);
  // Units as single Latin-1 bytes.
  EXPECT_TRUE(Contains(Log(), " [\xb0]\n")) << Log();
  EXPECT_TRUE(Contains(Log(), " [m\xb2/s\xb2]\n"));
  EXPECT_TRUE(Contains(Log(), " [1/s\xb2]\n"));
  EXPECT_FALSE(Contains(Log(), "Mapping file"));
}

TEST_F(Taspell, LocalHeightRaisesTheEllipsoid) {
  Write();
  {
    // The inner scope closes this pool before the program opens the same file.
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master.pool").c_str());
    pool.Change_FLT_15("local_height", 250.0);
    pool.Commit();
  }
  PcfOf("false");
  ExpectNormalEnd(Run());
  ExpectKeys(250.0);
}

TEST_F(Taspell, AnyOtherTextThanFalseSwitchesTheDemOn) {
  Write(100.0);
  PcfOf("False");
  ExpectNormalEnd(Run());
  // The mapping line proves that the DEM was opened; matching keys alone would not show where the
  // height came from.
  EXPECT_TRUE(Logged("INFO", "DEM_DOCUMENT::SetDescriptor: Mapping file " + File("dem_doc.pool").substr(0, File("dem_doc.pool").rfind('/') + 1) + "dem_0.ras")) << Log();
  ExpectKeys(100.0, 1.0);
}

TEST_F(Taspell, LongitudesBeyond180AreWrittenNegative) {
  // A point at 180.5 degrees east has to be written as -179.5.
  scene.nadir_longitude = -174.0;  // the scene lies west of it, beyond 180 east
  Write();
  PcfOf("false");
  ExpectNormalEnd(Run());
  PARAMETER_POOL pool(File("master.pool").c_str());
  float lon;
  pool.Read_FLT_6("center_longitude", lon);
  EXPECT_LT(lon, -179.0f);
  EXPECT_GT(lon, -180.0f);
  ExpectKeys(0.0);
}

TEST_F(Taspell, ScenePoolAsLogPoolKeepsBothEntries) {
  // Both spellings name one file, so comparing the two parameters as text would miss the second.
  for (const char* log_pp : {"master.pool", "./master.pool"}) {
    // Written anew on each pass, so that entries from the first spelling cannot satisfy the checks
    // of the second.
    Write();
    PcfOf("false", log_pp);
    ExpectNormalEnd(Run());
    const std::string pool = testsupport::readFile(File("master.pool"));
    EXPECT_TRUE(Contains(pool, "center_longitude")) << log_pp;
    EXPECT_TRUE(Contains(pool, "software_names")) << log_pp << pool;  // the processing history
  }
}

TEST_F(Taspell, Refusals) {
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master.pool").c_str());
    pool.Change_STR("antenna_look_direction", "Right");
    pool.Commit();
  }
  PcfOf("false");
  testsupport::RunResult r = Run();
  ExpectErrorEnd(r, "Taspell");
  EXPECT_TRUE(Logged("ALARM", "Error: Unkown antenna look direction Right")) << Log();
  // A refused run must leave no result keys in the scene pool.
  EXPECT_FALSE(Contains(testsupport::readFile(File("master.pool")), "center_longitude"));

  // Restores a valid look direction, so that the zero prf is the only fault left.
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master.pool").c_str());
    pool.Change_FLT_15("prf", 0.0);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Taspell");
  EXPECT_TRUE(Logged("ALARM", "Error: prf of pool master.pool is 0, it must be above 0")) << Log();

  // The scene pool is an input.
  Pcf("log_pp log.pool\nSCENE_POOL missing.pool\nUSE_DEM false\n");
  ExpectErrorEnd(Run(), "Taspell");
  // Opening the scene pool must not create it as an empty file.
  EXPECT_FALSE(testsupport::fileExists(File("missing.pool")));
  EXPECT_TRUE(Logged("ALARM", "pool error - can not open parameter pool")) << Log();

  // A DEM of 9500 m under the scene: the search has no start.
  Write(9500.0);
  // The DEM has to be switched on here, since its heights play no part with USE_DEM false.
  PcfOf("true");
  ExpectErrorEnd(Run(), "Taspell");
  EXPECT_TRUE(Logged("ALARM", "geolocation_fast: Initializing error. DEM possibly too small or contains values "
                              "outside [-500,9000]."))
      << Log();
}

}  // namespace
