// geolocation_fast and its VECTOR twin: the equatorial example against its
// closed form, the CartConvert grid, the quadrant rule, the failures and
// their log lines with the floating-point traps on.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "base/geometry/geolocation.h"
#include "base/geometry/geolocation_internal.h"
#include "base/types/errors.h"
#include "geometry_test_support.h"

namespace {

struct FAST {
  VECTOR_3D<double> point;
  double heading = 0, latitude = 0, longitude = 0, incidence = 0;
  GEOLOCATION_STATE work;
};

FAST Fast(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, double look, double height, double fast_time,
          double doppler, double rpole = kB, double requator = kA) {
  FAST r;
  geolocation_fast(r.work, P, V, r.point, r.heading, r.latitude, look, height, rpole, requator, fast_time, doppler,
                   r.longitude, r.incidence);
  return r;
}

FAST Twin(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, double look, double height, double fast_time,
          double doppler) {
  VECTOR<double> p(RANGE<int>(0, 3)), v(RANGE<int>(0, 3)), x;
  p[0] = P.x, p[1] = P.y, p[2] = P.z;
  v[0] = V.x, v[1] = V.y, v[2] = V.z;
  FAST r;
  geolocation(p, v, x, r.heading, r.latitude, r.longitude, look, height, kB, kA, fast_time, doppler, r.incidence);
  EXPECT_EQ(x.GetSize(), 3);
  r.point = {x[0], x[1], x[2]};
  return r;
}

const VECTOR_3D<double> kEquator = {7000000, 0, 0};
const VECTOR_3D<double> kNorthward = {0, 0, 7500};
const double k850km = 2 * 850000 / kLight;

// The example's closed form: the circles of radius a around the centre and
// 850 km around P meet at x = (|P|^2 + a^2 - U^2) / (2 |P|), y = sqrt(a^2 -
// x^2) (40-digit decimal arithmetic).
const double kX = 6354152.2564835;
const double kY = 552612.6058955272;
const double kLongitude = 4.970435442380008;   // atan2(y, x)
const double kIncidence = 45.52202629777085;   // acos(-n . (X - P) / U), n = X / a

TEST(GeolocationFast, EquatorExampleMeetsTheClosedForm) {
  for (double look : {1.0, -1.0}) {
    SCOPED_TRACE(look);
    LogCapture log;
    FAST r = Fast(kEquator, kNorthward, look, 0, k850km, 0);
    // 1 um: the iteration stops at 1e-9 m radius steps.
    EXPECT_NEAR(r.point.x, kX, 1e-6);
    EXPECT_NEAR(r.point.y, look * kY, 1e-6);
    EXPECT_NEAR(r.point.z, 0, 1e-6);
    EXPECT_NEAR(r.longitude, look > 0 ? kLongitude : 360 - kLongitude, 1e-9);
    EXPECT_NEAR(r.latitude, 0, 1e-9);
    EXPECT_EQ(r.heading, 0);
    EXPECT_NEAR(r.incidence, kIncidence, 1e-9);
    EXPECT_EQ(LevelTexts(log.Lines(), "TRACE"), std::vector<std::string>{"geolocation_fast: 1 iterations."});
    // The frame: the satellite flies north, so right is east.
    EXPECT_EQ(r.work.cross_track.y, 1);
    EXPECT_EQ(r.work.along_track.z, 1);
    EXPECT_EQ(r.work.nadir.x, -1);
    EXPECT_EQ(r.work.earth_point.y, r.point.y);
  }
}

TEST(GeolocationFast, TwinGivesTheSamePointWithoutTraceLine) {
  LogCapture log;
  FAST r = Twin(kEquator, kNorthward, -1, 0, k850km, 0);
  EXPECT_NEAR(r.point.x, kX, 1e-6);
  EXPECT_NEAR(r.point.y, -kY, 1e-6);
  EXPECT_NEAR(r.longitude, 360 - kLongitude, 1e-9);
  EXPECT_NEAR(r.incidence, kIncidence, 1e-9);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(GeolocationFast, HigherTargetsLieFartherFromTheTrack) {
  // Two points of one range sphere: the raised ellipsoid meets it farther
  // out (the layover of radar images), at a steeper incidence.
  FAST low = Fast(kEquator, kNorthward, 1, -1000, k850km, 0);
  FAST high = Fast(kEquator, kNorthward, 1, 9000, k850km, 0);
  EXPECT_NEAR(Distance(low.point, kEquator), 850000, 1e-6);
  EXPECT_NEAR(Distance(high.point, kEquator), 850000, 1e-6);
  EXPECT_GT(high.longitude, low.longitude);
  EXPECT_GT(high.incidence, low.incidence);
}

// The grid of satellite states against CartConvert (geolocation_reference.inc):
// targets on the raised ellipsoid, and at height 0, are found again.
TEST(GeolocationFast, GridAgainstCartConvert) {
  FpTraps traps;
  int checked = 0;
  for (const GridCase& c : Grid()) {
    if (!c.raised && c.h != 0) continue;
    SCOPED_TRACE(Describe(c));
    FAST r = Fast(c.P, c.V, c.look, c.h, c.fast_time, c.doppler);
    FAST t = Twin(c.P, c.V, c.look, c.h, c.fast_time, c.doppler);
    // 1 um: CartConvert prints 1 nm, the radius steps stop at 1e-9 m
    // (measured 7 nm, 1e-13 deg).
    EXPECT_LE(Distance(r.point, c.X), 1e-6);
    EXPECT_LE(Distance(t.point, c.X), 1e-6);
    // 1e-9 deg is 0.1 mm on the ground; the point is within 1 um.
    EXPECT_NEAR(r.latitude, c.lat, 1e-9);
    EXPECT_NEAR(AngleDifference(r.longitude, c.lon), 0, 1e-9);
    EXPECT_NEAR(t.latitude, r.latitude, 1e-12);
    EXPECT_NEAR(t.incidence, r.incidence, 1e-12);
    EXPECT_GE(r.longitude, 0);
    EXPECT_LT(r.longitude, 360);
    // The raised ellipsoid against the true height surface: its geodetic
    // height on WGS84 stays within 1.5 mm (h = -1000 m) and 13 mm
    // (h = 9000 m) of h, its latitude within 2.3e-7 deg (measured 1.38 mm,
    // 12.4 mm, 2.0e-7 deg); at h = 0 both surfaces are one.
    double height_bound = c.h == 0 ? 1e-6 : (c.h < 0 ? 1.5e-3 : 13e-3);
    EXPECT_NEAR(c.wgs84_height, c.h, height_bound);
    EXPECT_NEAR(r.latitude, c.wgs84_lat, c.h == 0 ? 1e-9 : 2.3e-7);
    EXPECT_NEAR(AngleDifference(r.longitude, c.wgs84_lon), 0, 1e-9);
    ExpectOnSphereConeAndSide(c.P, c.V, r.point, c.fast_time * kLight * 0.5, c.doppler, c.look, kFastTolerance);
    // Incidence from the normal of the target's own surface at its
    // geodetic coordinates.
    double phi = c.lat * M_PI / 180, lambda = c.lon * M_PI / 180;
    VECTOR_3D<double> normal = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
    VECTOR_3D<double> los = Minus(c.X, c.P);
    double incidence = std::acos(-DotOf(normal, los) / std::sqrt(DotOf(los, los))) * 180 / M_PI;
    EXPECT_NEAR(r.incidence, incidence, 1e-8);
    EXPECT_GT(r.incidence, 15);
    EXPECT_LT(r.incidence, 60);
    ++checked;
  }
  EXPECT_EQ(checked, 240);
}

TEST(GeolocationFast, WorkRecordsOfTheirOwnMakeThreadsIndependent) {
  std::vector<FAST> serial;
  for (const GridCase& c : Grid()) serial.push_back(Fast(c.P, c.V, c.look, c.h, c.fast_time, c.doppler));
  std::vector<FAST> parallel(serial.size());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = t; k < Grid().size(); k += 4) {
        const GridCase& c = Grid()[k];
        parallel[k] = Fast(c.P, c.V, c.look, c.h, c.fast_time, c.doppler);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < serial.size(); ++k) {
    EXPECT_EQ(parallel[k].point.x, serial[k].point.x);
    EXPECT_EQ(parallel[k].point.y, serial[k].point.y);
    EXPECT_EQ(parallel[k].point.z, serial[k].point.z);
  }
}

TEST(GeolocationFast, SatellitesOnTheAxesAndOverThePole) {
  FpTraps traps;
  // On the y axes the sub-satellite longitude takes the fixed cosines; the
  // example turns by 90 and 270 degrees.
  FAST east = Fast({0, 7000000, 0}, kNorthward, 1, 0, k850km, 0);
  EXPECT_NEAR(east.point.x, -kY, 1e-6);
  EXPECT_NEAR(east.point.y, kX, 1e-6);
  EXPECT_NEAR(east.longitude, 90 + kLongitude, 1e-9);
  FAST west = Fast({0, -7000000, 0}, kNorthward, 1, 0, k850km, 0);
  EXPECT_NEAR(west.point.x, kY, 1e-6);
  EXPECT_NEAR(west.point.y, -kX, 1e-6);
  EXPECT_NEAR(west.longitude, 270 + kLongitude, 1e-9);
  // Straight over the north pole, flying along +x and looking right (-y).
  VECTOR_3D<double> pole = {0, 0, 7000000};
  VECTOR_3D<double> along_x = {7500, 0, 0};
  FAST polar = Fast(pole, along_x, 1, 0, k850km, 0);
  ExpectOnSphereConeAndSide(pole, along_x, polar.point, 850000, 0, 1, kFastTolerance);
  EXPECT_GT(polar.latitude, 80);
  EXPECT_NEAR(polar.longitude, 270, 1e-9);
}

TEST(GeolocationFast, DueNorthHeadingClampsTheArcCosine) {
  FpTraps traps;
  // Flying due north: the cosine of the heading rounds to 1 + 2.2e-16 here.
  VECTOR_3D<double> P = {5035888.4095061626, 1953235.6002571052, -4452493.5280008847};
  VECTOR_3D<double> V = {4447.6944345954771, 1725.0968254813258, 5787.2320809850598};
  FAST r = Fast(P, V, 1, 0, k850km, 0);
  EXPECT_EQ(r.heading, 0);
  ExpectOnSphereConeAndSide(P, V, r.point, 850000, 0, 1, kFastTolerance);
}

TEST(UnitRatio, ClampsRoundingAndRefusesRealExcess) {
  double r = 0;
  EXPECT_TRUE(geolocation_detail::UnitRatio(1 + 2.2e-16, 1, r));
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(geolocation_detail::UnitRatio(-7000000.000001, 7000000, r));
  EXPECT_EQ(r, -1);
  EXPECT_FALSE(geolocation_detail::UnitRatio(1.001, 1, r));
  EXPECT_FALSE(geolocation_detail::UnitRatio(0, 0, r));
  EXPECT_FALSE(geolocation_detail::UnitRatio(1, -1, r));
}

TEST(QuadrantLongitude, CasesOfTheRule) {
  struct {
    double x, y, angle, cosine, sine;
  } cases[] = {
      {1, 1, M_PI / 4, std::cos(M_PI / 4), std::sin(M_PI / 4)},
      {-1, 1, 3 * M_PI / 4, std::cos(3 * M_PI / 4), std::sin(3 * M_PI / 4)},
      {-1, -1, 5 * M_PI / 4, std::cos(5 * M_PI / 4), std::sin(5 * M_PI / 4)},
      {1, -1, 7 * M_PI / 4, std::cos(7 * M_PI / 4), std::sin(7 * M_PI / 4)},
      {0, 5, 1.5707963267948966, 6.123233995736766e-17, 1},
      {-0.0, 0, 1.5707963267948966, 6.123233995736766e-17, 1},
      {0, -5, 4.71238898038469, -1.8369701987210297e-16, -1},
      {1e-310, 1, 1.5707963267948966, 6.123233995736766e-17, 1},  // y / x would overflow
  };
  FpTraps traps;
  for (auto& c : cases) {
    double angle, cosine, sine;
    ASSERT_TRUE(geolocation_detail::QuadrantLongitude(c.x, c.y, angle, cosine, sine)) << c.x << " " << c.y;
    EXPECT_NEAR(angle, c.angle, 1e-15) << c.x << " " << c.y;
    EXPECT_NEAR(cosine, c.cosine, 1e-15);
    EXPECT_NEAR(sine, c.sine, 1e-15);
  }
  double angle, cosine, sine;
  EXPECT_FALSE(geolocation_detail::QuadrantLongitude(NAN, 1, angle, cosine, sine));
  EXPECT_FALSE(geolocation_detail::QuadrantLongitude(1, NAN, angle, cosine, sine));
}

// A strongly flattened ellipsoid (b = 3500 km) makes the radius converge
// slowly: at 2700 km of range the 20th step converges, at 2750 km only the
// 21st would (its change rounds to 0).
TEST(GeolocationFast, TwentyStepsAreAcceptedTheTwentyFirstIsNot) {
  FpTraps traps;
  const double c45 = std::cos(M_PI / 4);
  VECTOR_3D<double> P = {7000000 * c45, 0, 7000000 * c45};
  VECTOR_3D<double> V = {-7500 * c45, 0, 7500 * c45};
  {
    LogCapture log;
    Fast(P, V, 1, 0, 2 * 2700000 / kLight, 0, 3500000);
    EXPECT_EQ(LevelTexts(log.Lines(), "TRACE"), std::vector<std::string>{"geolocation_fast: 20 iterations."});
  }
  LogCapture log;
  EXPECT_THROW(Fast(P, V, 1, 0, 2 * 2750000 / kLight, 0, 3500000), ERROR_ALGORITHM);
  std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(LevelTexts(lines, "ALARM"), std::vector<std::string>{"geolocation_fast: convergence problem"});
  std::vector<std::string> info = LevelTexts(lines, "INFO ");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0].rfind("geolocation_fast was called with look_direction 1.000000 height 0.000000 rpole "
                          "3500000.000000 requator 6378137.000000 fast_time ",
                          0),
            0u)
      << info[0];
  EXPECT_EQ(info[1], "accuracy after 21 steps: 0.000000 0.000000 0.000000 (0.000000)");
}

// The failures: ALARM lines, the INFO call line (doubles as the file log
// writes them, "%lf"), the error class; nothing is written.
struct FAILURE {
  const char* what;
  VECTOR_3D<double> P, V;
  double height, rpole, fast_time;
  std::vector<std::string> alarms;
  std::vector<std::string> infos;
  int kind;  // 0 ARGUMENT, 1 UNHANDLED_CASE, 2 DATA
  double requator = kA;
};

TEST(GeolocationFast, FailuresLogAndThrowWithTrapsOn) {
  const double inf = INFINITY;
  const double k500km = 2 * 500000 / kLight;
  std::vector<FAILURE> cases = {
      {"satellite inside the earth", {6000000, 0, 0}, kNorthward, 0, kB, k850km,
       {"geolocation_fast: satellite position lies within the earth!",
        "geolocation_fast: length of satellite position is: 6000000.000000"},
       {}, 0},
      {"satellite x not a number", {NAN, 0, 0}, kNorthward, 0, kB, k850km,
       {"geolocation_fast: determination of angle theta failed!"}, {}, 1},
      {"range shorter than the satellite's height", kEquator, kNorthward, 0, kB, k500km,
       {"geolocation_fast: No intersection of earth ellipsoid and sphere around the satellite",
        "geolocation_fast: during iteration in step: 1"},
       {"geolocation_fast was called with look_direction 1.000000 height 0.000000 rpole 6356752.315000 requator "
        "6378137.000000 fast_time 0.003336 sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel "
        "(0.000000,0.000000,7500.000000)=7500.000000."},
       2},
      // Mended: what has no real result is refused by name.
      {"infinite velocity", kEquator, {0, inf, 7500}, 0, kB, k850km,
       {"geolocation_fast: sat_vel.y is not a finite number of usable size: inf"}, {}, 0},
      {"height not a number", kEquator, kNorthward, NAN, kB, k850km,
       {"geolocation_fast: height is not a finite number of usable size: nan"}, {}, 0},
      {"satellite z infinite", {7000000, 0, -inf}, kNorthward, 0, kB, k850km,
       {"geolocation_fast: sat_pos.z is not a finite number of usable size: -inf"}, {}, 0},
      {"zero velocity", kEquator, {0, 0, 0}, 0, kB, k850km, {"geolocation_fast: velocity is zero or parallel to the nadir"},
       {"geolocation_fast was called with look_direction 1.000000 height 0.000000 rpole 6356752.315000 requator "
        "6378137.000000 fast_time 0.005671 sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel "
        "(0.000000,0.000000,0.000000)=0.000000."},
       0},
      {"velocity along the nadir", kEquator, {-7500, 0, 0}, 0, kB, k850km,
       {"geolocation_fast: velocity is zero or parallel to the nadir"},
       {"geolocation_fast was called with look_direction 1.000000 height 0.000000 rpole 6356752.315000 requator "
        "6378137.000000 fast_time 0.005671 sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel "
        "(-7500.000000,0.000000,0.000000)=7500.000000."},
       0},
      {"height below the centre", kEquator, kNorthward, -7000000, kB, k850km,
       {"geolocation_fast: the ellipsoid raised by the height has no real shape: rpole -643247.685000 requator "
        "-621863.000000"},
       {}, 0},
      {"axis below a metre", {7000000, 0, 0}, kNorthward, 0, 0.5, k850km,
       {"geolocation_fast: the ellipsoid raised by the height has no real shape: rpole 0.500000 requator "
        "6378137.000000"},
       {}, 0},
      // Its square would be 0 and divide the polar one.
      {"equatorial axis of 1e-200 m", {7000000, 0, 0}, kNorthward, 0, kB, k850km,
       {"geolocation_fast: the ellipsoid raised by the height has no real shape: rpole 6356752.315000 requator "
        "0.000000"},
       {}, 0, 1e-200},
  };
  for (const FAILURE& c : cases) {
    SCOPED_TRACE(c.what);
    FpTraps traps;
    LogCapture log;
    FAST r;
    r.point = {1, 2, 3};
    int kind = -1;
    try {
      geolocation_fast(r.work, c.P, c.V, r.point, r.heading, r.latitude, 1, c.height, c.rpole, c.requator, c.fast_time, 0,
                       r.longitude, r.incidence);
    } catch (const ERROR_UNHANDLED_CASE&) {
      kind = 1;
    } catch (const ERROR_ARGUMENT&) {
      kind = 0;
    } catch (const ERROR_DATA&) {
      kind = 2;
    }
    EXPECT_EQ(kind, c.kind);
    std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(LevelTexts(lines, "ALARM"), c.alarms);
    EXPECT_EQ(LevelTexts(lines, "INFO "), c.infos);
    EXPECT_EQ(r.point.x, 1);  // nothing written
  }
}

TEST(GeolocationFast, RpoleEqualToTheDistanceIsNoArgumentError) {
  FpTraps traps;
  VECTOR_3D<double> P = {kB, 0, 0};
  try {
    Fast(P, kNorthward, 1, 0, 2 * 100000 / kLight, 0);
  } catch (const ERROR_ARGUMENT&) {
    ADD_FAILURE() << "refused as inside the earth";
  } catch (const ERROR_EXCEPTION&) {
  }
}

TEST(Geolocation, TwinRefusalsFollowItsVectorArithmetic) {
  FpTraps traps;
  VECTOR<double> p3(RANGE<int>(0, 3)), v3(RANGE<int>(0, 3)), p2(RANGE<int>(0, 2)), v2(RANGE<int>(0, 2)), x;
  p3[0] = 7000000, p3[1] = 0, p3[2] = 0;
  v3[0] = 0, v3[1] = 0, v3[2] = 7500;
  double heading, latitude, longitude, incidence;
  auto text = [&](const VECTOR<double>& p, const VECTOR<double>& v) -> std::string {
    try {
      geolocation(p, v, x, heading, latitude, longitude, 1, 0, kB, kA, k850km, 0, incidence);
    } catch (const char* t) {
      return t;
    }
    return "";
  };
  LogCapture log;
  EXPECT_EQ(text(p3, v2), "CrossProduct: vector b has not dimension of 3");
  EXPECT_EQ(text(p2, v3), "CrossProduct: vector a has not dimension of 3");
  VECTOR<double> down(v3);
  down[0] = -7500, down[2] = 0;
  EXPECT_EQ(text(p3, down), "VECTOR operator /= : division by 0.0");
  EXPECT_TRUE(log.Lines().empty());

  LogCapture alarms;
  VECTOR<double> inside(p3);
  inside[0] = 6000000;
  EXPECT_THROW(geolocation(inside, v3, x, heading, latitude, longitude, 1, 0, kB, kA, k850km, 0, incidence),
               ERROR_ARGUMENT);
  EXPECT_EQ(LevelTexts(alarms.Lines(), "ALARM"),
            (std::vector<std::string>{"geolocation: satellite position lies within the earth!",
                                      "geolocation: length of satellite position is: 6000000.000000"}));
}

}  // namespace
