// barnico on generated pairs: the baseline, the height conversion factor
// and the flat-earth phases against the closed-form geometry of the Kepler
// orbits, single and dual pass, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "earth_fixed_orbit.h"
#include "geometry_pair.h"
#include "radar_program_test.h"

namespace {

using scenegen::Contains;

const double kC = 299792458.0;

// Sets the program's results beside a geometry computed separately. A test changes scene, calls
// Write for the pools and the PCF, runs the program and reads insar.pool back through Number and
// Vector. Geometry and the tests' own formulas use layout, which Write fills, so they hold only
// after Write and for the scene it was called with.
class Barnico : public scenegen::RadarProgramTest {
protected:
  Barnico() : RadarProgramTest("barnico") {
    scene.samples = 200;
    scene.lines = 80;
  }
  // Writes the pair anew on each call, so changes a test made to master.pool or slave.pool do not
  // reach the next run. The degree goes into the PCF as text, which lets a test pass one out of
  // range.
  void Write(const std::string& degree = "2", const std::string& log_pp = "log.pool") {
    layout = WriteGeometryPair(scene, dir.path(), 0.0);
    Pcf("FlatEarthPolyDegree " + degree + "\nMasterPar master.pool\nSlavePar slave.pool\nParameterPool insar.pool\n"
        "log_pp " + log_pp + "\nLocalHeight 0\n");
  }
  double Number(const char* key) {
    PARAMETER_POOL pool(File("insar.pool").c_str());
    double v;
    pool.Read_FLT_15(key, v);
    return v;
  }
  std::vector<double> Vector(const char* key) {
    PARAMETER_POOL pool(File("insar.pool").c_str());
    ARRAY<double> a;
    pool.Read_FLT_15_V(key, a);
    return std::vector<double>(a.data, a.data + a.GetSize());
  }
  // The closed-form geometry of range position j of the first line.
  struct Point {
    // The ranges from master and slave to the ground point in metres, the distance between the two
    // satellites, each at the time it sees that point, and the incidence angle in radians.
    double rm, rs, baseline, incidence;
  };
  // Positions 0 to 10 divide the range time from the first to the last sample into ten equal
  // steps. The master's state at its first line gives the ground point S on the ellipsoid at
  // height 0; the slave's zero-Doppler time for that same S then gives the slave's range and
  // position.
  Point Geometry(int j) {
    const double last_rg = layout.first_rg_time[0] + (scene.samples - 1) / scene.range_sampling_frequency;
    const double tau = layout.first_rg_time[0] + (last_rg - layout.first_rg_time[0]) * j / 10;
    const KeplerState m = layout.master.At(layout.first_az_time[0]);
    double S[3];
    EXPECT_TRUE(ZeroDopplerPoint(m, kC * tau / 2, 0.0, +1, kWgs84A, kWgs84B, S));
    double ts, rs;
    ZeroDopplerTime(layout.slave, S, layout.first_az_time[1] - 1.0, ts, rs);
    const KeplerState s = layout.slave.At(ts);
    Point p;
    p.rm = kC * tau / 2;
    p.rs = rs;
    const double d[3] = {m.position[0] - s.position[0], m.position[1] - s.position[1], m.position[2] - s.position[2]};
    p.baseline = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double lon, lat;
    GeodeticOfPoint(S, kWgs84A, kWgs84B, lon, lat);
    const double phi = lat * M_PI / 180, lambda = lon * M_PI / 180;
    // The outward normal of the ellipsoid at S, which geodetic latitude gives directly. The line
    // of sight l points down to S, hence the minus sign below, and has the length rm.
    const double n[3] = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
    const double l[3] = {S[0] - m.position[0], S[1] - m.position[1], S[2] - m.position[2]};
    p.incidence = std::acos(-(n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / p.rm);
    return p;
  }
  VolfrinScene scene;
  VolfrinLayout layout;
};

TEST_F(Barnico, DualPassAgainstTheClosedForm) {
  Write();
  ExpectNormalEnd(Run());
  const double lambda = kC / scene.radar_frequency;
  const std::vector<double> rm = Vector("master_early_az_range_distance");
  const std::vector<double> rs = Vector("slave_early_az_range_distance");
  const std::vector<double> poly = Vector("flat_phase_poly_early_az");
  ASSERT_EQ(rm.size(), 11u);
  ASSERT_EQ(poly.size(), 3u);
  for (int j = 0; j <= 10; ++j) {
    const Point p = Geometry(j);
    // Ranges: the geolocation holds 1e-9 m, the orbit interpolation 1e-6 m.
    EXPECT_NEAR(rm[static_cast<size_t>(j)], p.rm, 1e-4) << j;
    EXPECT_NEAR(rs[static_cast<size_t>(j)], p.rs, 1e-4) << j;
    // The phase 2 (Rm - Rs) / lambda from the fitted polynomial of degree 2:
    // to 0.001 cycle (the fit's residual over 200 samples is far below).
    const double x = j * (scene.samples - 1) / 10.0;
    // The constant comes first in the pool, and x counts samples: for j = 5 it is 5 * 199 / 10 =
    // 99.5.
    const double fitted = poly[0] + x * (poly[1] + x * poly[2]);
    EXPECT_NEAR(fitted, 2 * (p.rm - p.rs) / lambda, 1e-3) << j;
  }
  // The height conversion factor against lambda R sin(theta) / (2 B_perp)
  // at mid range: within 1 % (the ellipsoid's curvature and the spread
  // over the scene).
  const Point mid = Geometry(5);
  const double dr = mid.rm - mid.rs;
  // The range difference stands for the baseline's part along the line of sight; the rest is
  // perpendicular by Pythagoras. The root drops the sign, so the pool's values are compared by
  // magnitude.
  const double b_perp = std::sqrt(mid.baseline * mid.baseline - dr * dr);
  const double predicted = lambda * mid.rm * std::sin(mid.incidence) / (2 * b_perp);
  EXPECT_NEAR(std::fabs(Number("height_conversion_factor")), predicted, 0.01 * predicted);
  EXPECT_NEAR(std::fabs(Number("eff_baseline")), b_perp, 0.01 * b_perp);
  PARAMETER_POOL pool(File("insar.pool").c_str());
  STRING direction, look;
  pool.Read_STR("equator_crossing_direction", direction);
  pool.Read_STR("sensor_look_direction", look);
  EXPECT_STREQ(direction.data, "descending");
  EXPECT_STREQ(look.data, "right");
  EXPECT_TRUE(Contains(testsupport::readFile(File("insar.pool")), "Look angle [\xb0] (calibration purposes)"));
  EXPECT_TRUE(Logged("INFO", "take look direction from input scenes"));
  EXPECT_TRUE(Logged("INFO", "Sensor look direction is:  right"));
}

// Runs the same scene twice and changes only observation_mode, so the simulated baselines must
// differ by the factor 0.5. Both are taken from the log, the label cut off by its length before
// atof reads the number.
TEST_F(Barnico, SinglePassHalvesTheBaseline) {
  Write();
  ExpectNormalEnd(Run());
  const std::vector<std::string> dual = TextsFrom("INFO", "Deviation in effective baseline with respect to theory", 2);
  ASSERT_EQ(dual.size(), 2u);
  const double dual_simulation = std::atof(dual[1].c_str() + std::string(" - simulation : ").size());
  scene.observation_mode = "single_pass";
  Write();
  ExpectNormalEnd(Run());
  const std::vector<std::string> single = TextsFrom("INFO", "Deviation in effective baseline with respect to theory", 2);
  ASSERT_EQ(single.size(), 2u);
  const double single_simulation = std::atof(single[1].c_str() + std::string(" - simulation : ").size());
  EXPECT_NEAR(single_simulation, 0.5 * dual_simulation, 1e-5 * std::fabs(dual_simulation));
  // The prediction from the factor, halved: -(c tau / 2)(lambda / 2) sin(theta) / factor / 2.
  const double lambda = kC / scene.radar_frequency;
  const double last_rg = layout.first_rg_time[0] + (scene.samples - 1) / scene.range_sampling_frequency;
  const double tau = layout.first_rg_time[0] + 0.5 * (last_rg - layout.first_rg_time[0]);
  PARAMETER_POOL pool(File("insar.pool").c_str());
  float mid;
  pool.Read_FLT_6("incidence_angle_mid_range", mid);
  const double factor = Number("height_conversion_factor");
  // Uses the factor the run itself wrote, so this checks that the pool's values agree with each
  // other, not with the orbits.
  const double bpred = -(kC * tau / 2) * (lambda / 2) * std::sin(mid * M_PI / 180) / factor * 0.5;
  EXPECT_NEAR(Number("eff_baseline"), bpred, 1e-5 * std::fabs(bpred));  // the pool's float angle, 7 digits
}

// Equal orbits and zero offsets leave no perpendicular baseline, so lambda R sin(theta) / (2
// B_perp) has no finite value. The run must still end normally, with 999999999999999 as every
// early phase-to-height entry and 1/22 of it as the factor.
TEST_F(Barnico, IdenticalOrbitsGiveTheMarker) {
  scene.equal_orbits = true;
  scene.slave_az_offset = 0;
  scene.slave_rg_offset = 0;
  Write();
  ExpectNormalEnd(Run());
  EXPECT_DOUBLE_EQ(Number("height_conversion_factor"), 999999999999999.0 / 22);  // 45454545454545.41
  for (double f : Vector("early_az_phase_to_height_conv")) EXPECT_EQ(f, 999999999999999.0);
  EXPECT_NEAR(Number("eff_baseline"), 0.0, 1e-6);
}

// A least-squares constant is the mean of its points, here 2 (Rm - Rs) / lambda over the 11 range
// positions. Reads the late-azimuth keys, where the dual-pass test reads the early ones.
TEST_F(Barnico, DegreeZeroIsTheMeanPhase) {
  Write("0");
  ExpectNormalEnd(Run());
  const double lambda = kC / scene.radar_frequency;
  const std::vector<double> rm = Vector("master_late_az_range_distance");
  const std::vector<double> rs = Vector("slave_late_az_range_distance");
  double mean = 0;
  for (size_t j = 0; j < 11; ++j) mean += 2 * (rm[j] / lambda - rs[j] / lambda) / 11;
  const std::vector<double> poly = Vector("flat_phase_poly_late_az");
  ASSERT_EQ(poly.size(), 1u);
  EXPECT_NEAR(poly[0], mean, 1e-6);  // phases of 1e5 cycles at 1e-16 relative, ranges written with 15 digits
}

// With log_pp naming insar.pool, results and history go to one file, and neither may replace the
// other.
TEST_F(Barnico, LogPoolIsTheInterferometricPool) {
  Write("1", "insar.pool");
  ExpectNormalEnd(Run());
  const std::string pool = testsupport::readFile(File("insar.pool"));
  EXPECT_TRUE(Contains(pool, "eff_baseline"));
  EXPECT_TRUE(Contains(pool, "software_names"));
  EXPECT_FALSE(testsupport::fileExists(File("log.pool")));
}

// Each case begins with Write, which undoes the change of the case before. Degree 11 would need 12
// coefficients from 11 points, so 10 is the highest that can be fitted.
TEST_F(Barnico, Refusals) {
  for (const char* degree : {"11", "-1"}) {
    Write(degree);
    ExpectErrorEnd(Run(), "Barnico");
    EXPECT_TRUE(Logged("ALARM", std::string("Error: FlatEarthPolyDegree ") + degree +
                                    " is outside 0 .. 10 (the fit has 11 points)"))
        << Log();
    EXPECT_FALSE(Contains(testsupport::readFile(File("insar.pool")), "eff_baseline"));
  }
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("master.pool").c_str());
    ARRAY<double> seven(RANGE<int>(0, 7));
    for (int k = 0; k < 7; ++k) seven.data[k] = 0;
    pool.Change_FLT_15_V("ellipsoid_parameters", seven);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Barnico");
  EXPECT_TRUE(Logged("ALARM", "Error: ellipsoid_parameters of pool master.pool hold no elements 7 and 8 (radii)"))
      << Log();
  Write();
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File("slave.pool").c_str());
    pool.Change_FLT_15("range_sampling_frequency", -1.0);
    pool.Commit();
  }
  ExpectErrorEnd(Run(), "Barnico");
  EXPECT_TRUE(Logged("ALARM", "Error: range_sampling_frequency of pool slave.pool is -1, it must be above 0")) << Log();
  // The interferometric pool is an input.
  Write();
  std::remove(File("insar.pool").c_str());
  ExpectErrorEnd(Run(), "Barnico");
  EXPECT_FALSE(testsupport::fileExists(File("insar.pool")));
}

// The slave's pool says left while both scene centres lie where a right look puts them; the run
// must warn and settle on right.
TEST_F(Barnico, DifferentLookDirectionsAreDecidedByTheCentre) {
  Write();
  // The master's centre where the right-looking geometry puts it.
  const Point p = Geometry(5);
  (void)p;
  const double last_rg = layout.first_rg_time[0] + (scene.samples - 1) / scene.range_sampling_frequency;
  const double t_mid = layout.first_az_time[0] + 0.5 * (scene.lines - 1) / scene.prf;
  double S[3], lon, lat;
  // The mean of the first and last range times is their sum over 2, and half of that is one-way,
  // hence the 4. With 80 lines, t_mid is 39.5 line intervals after the first line.
  ASSERT_TRUE(ZeroDopplerPoint(layout.master.At(t_mid), kC * (layout.first_rg_time[0] + last_rg) / 4, 0.0, +1,
                               kWgs84A, kWgs84B, S));
  GeodeticOfPoint(S, kWgs84A, kWgs84B, lon, lat);
  for (const char* pool_name : {"master.pool", "slave.pool"}) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(File(pool_name).c_str());
    pool.Change_FLT_6("center_longitude", static_cast<float>(lon));
    pool.Change_FLT_6("center_latitude", static_cast<float>(lat));
    if (std::string(pool_name) == "slave.pool") pool.Change_STR("antenna_look_direction", " left\t");
    pool.Commit();
  }
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("WARN", "input scenes have different look directions")) << Log();
  EXPECT_TRUE(Logged("WARN", "slave:   left"));
  EXPECT_TRUE(Logged("INFO", "Sensor look direction is:  right"));
}

}  // namespace
