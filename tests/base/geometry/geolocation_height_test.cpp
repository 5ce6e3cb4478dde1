// geolocation_new, geolocation_test and their incidence wrappers: the
// CartConvert grid in Doppler and squint mode, the searches' edge cases
// and the failures with their log lines, with the floating-point traps on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/geometry/geolocation.h"
#include "base/geometry/geolocation_height.h"
#include "geometry_test_support.h"

namespace {

// On the x axis, 621863 m above the equatorial radius of 6378137 m. A slant range of 850000 m
// therefore reaches the ellipsoid, while the 500000 m of the failure cases falls short of it.
const VECTOR_3D<double> kEquator = {7000000, 0, 0};
// At right angles to kEquator, so nothing of the velocity is vertical. Flying north makes right,
// look direction 1, point to +y (east), and a Doppler value can be at most the speed of 7500.
const VECTOR_3D<double> kNorthward = {0, 0, 7500};

// What one call of a locator gives back, along with the work record it ran on, because some tests
// read the step count from that record afterwards.
struct LOCATED {
  VECTOR_3D<double> point = {1, 2, 3};
  double latitude = 0, longitude = 0, height = 0;
  double doppler = 0, squint = 0;
  GEOLOCATION_STATE work;
};

// The signature shared by geolocation_new and geolocation_test, which lets the tests loop over
// both. Doppler and squint are both references: the bool before the look direction decides which
// of them is read and which is filled in.
typedef void (*LOCATOR)(GEOLOCATION_STATE&, const EARTH_ELLIPSOID&, HEIGHT_FUNCTION, const VECTOR_3D<double>&,
                        const VECTOR_3D<double>&, bool, double, double, double&, double&, VECTOR_3D<double>&,
                        double&, double&, double&);

// Doppler mode with value, or squint mode with the ratio.
LOCATED Locate(LOCATOR locate, HEIGHT_FUNCTION f, double* context, const VECTOR_3D<double>& P,
               const VECTOR_3D<double>& V, bool doppler_mode, double look, double slant_range, double value,
               const EARTH_ELLIPSOID& earth = Wgs84()) {
  LOCATED r;
  // The height function gets its parameters through this pointer. The array stays the caller's,
  // must outlive the call, and may be changed by it, as Rising does.
  r.work.height_context = context;
  // Has to be set before the search runs; the tests that call the wrappers directly set the same
  // factor themselves.
  r.work.tolerance_factor = 2.0;
  (doppler_mode ? r.doppler : r.squint) = value;
  // One of r.doppler and r.squint holds the input here, the other still 0 and due to be written.
  // When the locator throws, r is lost, so a failure can be judged only by its text and its log
  // lines.
  locate(r.work, earth, f, P, V, doppler_mode, look, slant_range, r.doppler, r.squint, r.point, r.latitude,
         r.longitude, r.height);
  return r;
}

// x / y of the line of sight in the local frame of (P, V).
double SquintOf(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, const VECTOR_3D<double>& X) {
  // Ahead is positive along_track, right is positive cross_track. A target ahead on the right or
  // behind on the left has a positive ratio, the other two quarters a negative one.
  GEOLOCATION_STATE w;
  double heading, latitude, longitude, incidence;
  // The point and angles computed for the fixed range of 850 km are dropped; they have nothing to
  // do with X. The range must still reach the earth from P, or the call throws before the frame
  // can be used.
  VECTOR_3D<double> ignored;
  // The frame of the work record is all that is used here.
  geolocation_fast(w, P, V, ignored, heading, latitude, 1, 0, kB, kA, 2 * 850000 / kLight, 0, longitude, incidence);
  // The length of r cancels in the quotient, so X needs no scaling: equal components along and
  // across the track give 1 at any distance.
  VECTOR_3D<double> r = Minus(X, P);
  return DotOf(r, w.along_track) / DotOf(r, w.cross_track);
}

// The reference target's range, Doppler value and side go in, and the target itself has to come
// out, from both searches and then from both incidence wrappers.
TEST(GeolocationHeight, GridAgainstCartConvertInDopplerMode) {
  FpTraps traps;
  int checked = 0;
  for (const GridCase& c : Grid()) {
    // Raised targets lie on an ellipsoid whose axes were lengthened by the height. That surface
    // departs from the true height surface by up to 13 mm, far more than the 10 um allowed below.
    if (c.raised) continue;
    SCOPED_TRACE(Describe(c));
    // The context pointer is a plain double*, and c is const, so the height is copied to a local
    // variable whose address can be passed.
    double h = c.h;
    // Fast time covers the way out and back, hence the half: about 0.005671 s stand for 850000 m.
    double s = c.fast_time * kLight * 0.5;
    for (LOCATOR locate : {&geolocation_new, &geolocation_test}) {
      LOCATED r = Locate(locate, constant_height, &h, c.P, c.V, true, c.look, s, c.doppler);
      // 10 um: both stop within 3 nm of the surface, and Bowring's
      // latitude errs by up to 1e-11 deg at 9 km of height (measured
      // 1.7 um, 9e-12 deg).
      EXPECT_LE(Distance(r.point, c.X), 10e-6);
      EXPECT_NEAR(r.latitude, c.lat, 1e-9);
      EXPECT_NEAR(AngleDifference(r.longitude, c.lon), 0, 1e-9);
      // The searches return longitudes above -180 and up to 180, unlike the wrappers below with 0
      // to under 360. Comparisons with the reference go through AngleDifference, so that a full
      // turn does not count as an error.
      EXPECT_GT(r.longitude, -180);
      EXPECT_LE(r.longitude, 180);
      // Exact equality is meant: the height reported is the value of the height function, not one
      // recomputed from the point.
      EXPECT_EQ(r.height, h);
      ExpectOnSphereConeAndSide(c.P, c.V, r.point, s, c.doppler, c.look, kHeightTolerance);
      // In Doppler mode the squint is an output; it is compared with the ratio taken from the
      // reference target, not from the point just found.
      EXPECT_NEAR(r.squint, SquintOf(c.P, c.V, c.X), 1e-9);
    }
    // The wrappers take a height and a fast time instead of a height function and a slant range,
    // and add the incidence angle.
    for (auto wrapper : {&geolocation_incidence, &geolocation_test_incidence}) {
      GEOLOCATION_STATE w;
      w.tolerance_factor = 2;
      VECTOR_3D<double> X;
      double latitude, longitude, incidence;
      wrapper(w, Wgs84(), c.P, c.V, X, c.look, c.h, c.fast_time, c.doppler, latitude, longitude, incidence);
      EXPECT_LE(Distance(X, c.X), 10e-6);
      EXPECT_GE(longitude, 0);
      EXPECT_LT(longitude, 360);
      EXPECT_NEAR(AngleDifference(longitude, c.lon), 0, 1e-9);
      double phi = c.lat * M_PI / 180, lambda = c.lon * M_PI / 180;
      // The ellipsoid normal follows from the geodetic latitude and longitude alone, so it holds
      // at any height above the surface.
      VECTOR_3D<double> normal = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
      VECTOR_3D<double> los = Minus(c.X, c.P);
      // The line of sight runs down to the target and the normal up, hence the minus sign: looking
      // straight down would give 0 degrees.
      EXPECT_NEAR(incidence, std::acos(-DotOf(normal, los) / std::sqrt(DotOf(los, los))) * 180 / M_PI, 1e-8);
    }
    ++checked;
  }
  // Guards against a grid or filter change that would let the loop skip cases and still pass.
  EXPECT_EQ(checked, 240);
}

// The reverse of the Doppler test: the squint of the reference target goes in, and its Doppler
// value has to come back along with the point.
TEST(GeolocationHeight, GridAgainstCartConvertInSquintMode) {
  FpTraps traps;
  for (const GridCase& c : Grid()) {
    if (c.raised) continue;
    SCOPED_TRACE(Describe(c));
    double h = c.h;
    double s = c.fast_time * kLight * 0.5;
    double q = SquintOf(c.P, c.V, c.X);
    for (LOCATOR locate : {&geolocation_new, &geolocation_test}) {
      LOCATED r = Locate(locate, constant_height, &h, c.P, c.V, false, c.look, s, q);
      EXPECT_LE(Distance(r.point, c.X), 10e-6);
      EXPECT_NEAR(r.latitude, c.lat, 1e-9);
      EXPECT_NEAR(r.doppler, c.doppler, 1e-9);
    }
  }
}

// At height 0 the raised ellipsoid and the true height surface are the same, so the iterative
// search and geolocation_fast must find one point.
TEST(GeolocationHeight, NewMeetsGeolocationFastAtHeightZero) {
  double zero = 0;
  LOCATED r = Locate(geolocation_new, constant_height, &zero, kEquator, kNorthward, true, 1, 850000, 0);
  GEOLOCATION_STATE w;
  VECTOR_3D<double> fast;
  double heading, latitude, longitude, incidence;
  geolocation_fast(w, kEquator, kNorthward, fast, heading, latitude, 1, 0, kB, kA, 2 * 850000 / kLight, 0, longitude,
                   incidence);
  EXPECT_LE(Distance(r.point, fast), 10e-6);
  // Compared directly, since the target lies about 5 degrees east, where both longitude
  // conventions give the same number.
  EXPECT_NEAR(r.longitude, longitude, 1e-9);
  EXPECT_GT(r.work.range_squared, 1);  // the number of steps
  EXPECT_LT(r.work.range_squared, 20);
}

TEST(GeolocationHeight, SquintOneLooksAsFarAheadAsAside) {
  double zero = 0;
  for (LOCATOR locate : {&geolocation_new, &geolocation_test}) {
    for (double look : {1.0, -1.0}) {
      // The ratio keeps its sign on both sides: with look direction 1 the target is ahead on the
      // right, with -1 it is behind on the left, because z must equal the negative y.
      LOCATED r = Locate(locate, constant_height, &zero, kEquator, kNorthward, false, look, 850000, 1);
      VECTOR_3D<double> los = Minus(r.point, kEquator);
      EXPECT_NEAR(los.z, los.y, 1e-6);  // e_x is north, e_y east
      EXPECT_GT(los.y * look, 0);
      EXPECT_NEAR(std::sqrt(DotOf(los, los)), 850000, 1e-6);
      // The Doppler value is the velocity projected on the line of sight, and the velocity has a z
      // component only.
      EXPECT_NEAR(r.doppler, 7500 * los.z / 850000, 1e-9);
    }
  }
}

TEST(GeolocationHeight, PointsInTheTrackPlaneHaveTheExtremeSquint) {
  FpTraps traps;
  double zero = 0;
  // Look direction 0 keeps y at 0: x <= 0 for zero Doppler, x > 0 ahead.
  EXPECT_EQ(Locate(geolocation_new, constant_height, &zero, kEquator, kNorthward, true, 0, 850000, 0).squint, -1e42);
  // The ratio x / y has no finite value at y = 0, so geolocation_new reports 1e42 with the sign of
  // x. geolocation_test reports 0 for the same input, so callers cannot treat the two alike here.
  EXPECT_EQ(Locate(geolocation_new, constant_height, &zero, kEquator, kNorthward, true, 0, 850000, 100).squint, 1e42);
  EXPECT_EQ(Locate(geolocation_test, constant_height, &zero, kEquator, kNorthward, true, 0, 850000, 100).squint, 0);
}

TEST(GeolocationHeight, WrappersTurnLongitudesIntoTheCircle) {
  GEOLOCATION_STATE w;
  w.tolerance_factor = 2;
  VECTOR_3D<double> X;
  double latitude, longitude, incidence;
  geolocation_incidence(w, Wgs84(), kEquator, kNorthward, X, -1, 0, 2 * 850000 / kLight, 0, latitude, longitude,
                        incidence);
  // 360 - 4.970435442380008: the wrapper shifts the western longitude that geolocation_new itself
  // returns as negative, as the last check shows.
  EXPECT_NEAR(longitude, 355.02956455762, 1e-9);
  EXPECT_NEAR(incidence, 45.52202629777085, 1e-9);
  double zero = 0;
  EXPECT_NEAR(Locate(geolocation_new, constant_height, &zero, kEquator, kNorthward, true, -1, 850000, 0).longitude,
              -4.970435442380008, 1e-9);
}

// Height functions of the search cases. A step of +-ctx[0] at the latitude
// ctx[1] (radians): the surface has a cliff where the zero-height solution
// lies.
double Cliff(double* ctx, double latitude, double, double) { return latitude > ctx[1] ? -ctx[0] : ctx[0]; }
// A surface that rises by ctx[1] at every evaluation never lets a search
// settle.
double Rising(double* ctx, double, double, double) { return ctx[0] += ctx[1]; }
// A pit ctx[0] deep south of the latitude ctx[1] (radians) holds the near
// bracket end far from the surface, so false position creeps.
double Pit(double* ctx, double latitude, double, double) { return latitude < ctx[1] ? -ctx[0] : 0; }
// Spoils the first height a search asks for, which is why the expected call lines show the height
// as nan.
double NotANumber(double*, double, double, double) { return NAN; }

// Latitude of the zero-height solution of the example with squint 0.001.
const double kCliffLatitude = 0.0049976572386932023 * M_PI / 180;

// The surface jumps by 20 m at the cliff, so no point there matches its own height. The search
// closes in on the jump and ends without an exception once its estimate repeats.
TEST(GeolocationHeight, RepeatedEstimateEndsTheSearchAboveTheTolerance) {
  FpTraps traps;
  LogCapture log;
  double cliff[2] = {10, kCliffLatitude};
  LOCATED r = Locate(geolocation_new, Cliff, cliff, kEquator, kNorthward, false, 1, 850000, 0.001);
  int steps = static_cast<int>(r.work.range_squared);
  // More steps than the smooth surface needs (under 20), yet short of the 101st, at which
  // geolocation_new gives up with an exception.
  EXPECT_GT(steps, 20);
  EXPECT_LT(steps, 100);
  EXPECT_EQ(LevelTexts(log.Lines(), "TRACE"),
            std::vector<std::string>{"geolocation_new: " + std::to_string(steps) + " iterations."});
  // Stopped at the cliff, 10 m from either side of the surface.
  EXPECT_NEAR(r.latitude * M_PI / 180, kCliffLatitude, 1e-12);
  EXPECT_EQ(std::fabs(r.height), 10);
}

// On the same cliff geolocation_test swings between two radii. It logs each choice of a middle
// value but finds no matching height and ends with an exception.
TEST(GeolocationHeight, AlternatingRadiiTakeTheMiddle) {
  FpTraps traps;
  LogCapture log;
  double cliff[2] = {10, kCliffLatitude};
  std::string text;
  try {
    Locate(geolocation_test, Cliff, cliff, kEquator, kNorthward, false, 1, 850000, 0.001);
  } catch (const char* t) {
    text = t;
  }
  EXPECT_EQ(text, "geolocation_test: Convergence problem!");
  std::vector<std::string> info = LevelTexts(log.Lines(), "INFO ");
  // The checks below read the first and the last entry, so the test must stop here if the lines
  // are missing.
  ASSERT_GE(info.size(), 2u);
  // Spelled exactly as the log line is; changing the word here alone makes the prefix check fail.
  const std::string head = "geolocation_test: Alternating points detected in interation ";
  // rfind from position 0 tests for a prefix. The step number and radius change between head and
  // tail are left open.
  EXPECT_EQ(info[0].rfind(head, 0), 0u) << info[0];
  EXPECT_NE(info[0].find(" at radius change "), std::string::npos);
  const std::string tail = ". Selecting new value in the middle.";
  EXPECT_EQ(info[0].substr(info[0].size() - tail.size()), tail);
  EXPECT_EQ(info.back().rfind("geolocation_test was called with look_direction 1.000000 height ", 0), 0u);
}

const char* const kState =
    " sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel (0.000000,0.000000,7500.000000)=7500.000000.";

// The cases fill the members by position, so their order matters. The ellipsoid comes last with a
// default, which lets all but the squared-axis case omit it.
struct FAILURE {
  const char* what;
  LOCATOR locate;
  HEIGHT_FUNCTION function;
  // Held per case and writable, because a height function may keep its state here between
  // evaluations.
  std::vector<double> context;
  VECTOR_3D<double> V;
  bool doppler_mode;
  double slant_range, value;
  std::string thrown;
  std::vector<std::string> alarms;
  std::vector<std::string> infos;
  EARTH_ELLIPSOID earth = Wgs84();
};

// Height and range come as text, since they are compared as logged, with six decimals or as nan.
// Look direction and axes are fixed; the squared-axis case alters only the squares, so its line
// fits too.
std::string CallLine(const char* name, const char* height, const char* range, const char* state = kState) {
  return std::string(name) + " was called with look_direction 1.000000 height " + height +
         " rpole 6356752.315000 requator 6378137.000000 slant_range " + range + state;
}

TEST(GeolocationHeight, FailuresLogAndThrowTheirTexts) {
  // The velocity points straight at the earth's centre and leaves no horizontal part from which to
  // build an along-track axis.
  const char* const vertical_state =
      " sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel (-7500.000000,0.000000,0.000000)=7500.000000.";
  // The expected numbers follow from the inputs. Rising adds 0.001 per evaluation, so the residual
  // stays at 0.001 and the height logged after 50 steps is 0.050000. A Doppler value of 8000
  // exceeds the speed of 7500. The 101st step of geolocation_new throws a bare "Error." and logs
  // no call line.
  std::vector<FAILURE> cases = {
      {"range shorter than the height", geolocation_new, constant_height, {0}, kNorthward, true, 500000, 0,
       "geolocation_new: No intersection with earth (initial value).",
       {"geolocation_new: No intersection of earth ellipsoid and sphere around the satellite"},
       {CallLine("geolocation_new", "0.000000", "500000.000000")}},
      {"vertical velocity", geolocation_new, constant_height, {0}, {-7500, 0, 0}, true, 850000, 0,
       "geolocation_new: Vertical velocity not allowed (v_tan=0)!",
       {"geolocation_new: Vertical velocity not allowed (v_tan=0)"},
       {CallLine("geolocation_new", "0.000000", "850000.000000", vertical_state)}},
      {"101st step", geolocation_new, Pit, {1e7, 0.47 * M_PI / 180}, kNorthward, true, 850000, 500, "Error.",
       {"geolocation_new: Convergence problem."}, {}},
      {"vertical velocity", geolocation_test, constant_height, {0}, {-7500, 0, 0}, true, 850000, 0,
       "geolocation_test: Vertical velocity not allowed (v_tan=0)!",
       {"geolocation_test: Vertical velocity not allowed (v_tan=0)", "geolocation_test: during iteration in step: 0"},
       {CallLine("geolocation_test", "0.000000", "850000.000000", vertical_state)}},
      {"range shorter than the height", geolocation_test, constant_height, {0}, kNorthward, true, 500000, 0,
       "geolocation_test: No intersection with earth (negative radiant).",
       {"geolocation_test: No intersection of earth ellipsoid and sphere around the satellite",
        "geolocation_test: during iteration in step: 1"},
       {CallLine("geolocation_test", "0.000000", "500000.000000")}},
      {"50 steps", geolocation_test, Rising, {0, 0.001}, kNorthward, true, 850000, 0,
       "geolocation_test: Convergence problem!",
       {"geolocation_test: convergence problem. Residual error after 50 iterations: 0.001000 (previous: 0.001000)"},
       {CallLine("geolocation_test", "0.050000", "850000.000000")}},
      // Mended: what has no real result is refused by name.
      {"Doppler beyond the velocity", geolocation_new, constant_height, {0}, kNorthward, true, 850000, 8000,
       "geolocation_new: Doppler value exceeds the satellite velocity!",
       {"geolocation_new: Doppler value exceeds the satellite velocity"},
       {CallLine("geolocation_new", "0.000000", "850000.000000")}},
      {"squint mode without along-track axis", geolocation_new, constant_height, {0}, {0, 0, 0}, false, 850000, 0,
       "geolocation_new: Vertical velocity not allowed (v_tan=0)!",
       {"geolocation_new: Vertical velocity not allowed (v_tan=0)"},
       {CallLine("geolocation_new", "0.000000", "850000.000000",
                 " sat_pos (7000000.000000,0.000000,0.000000)=7000000.000000 sat_vel "
                 "(0.000000,0.000000,0.000000)=0.000000.")}},
      {"slant range not a number", geolocation_new, constant_height, {0}, kNorthward, true, NAN, 0,
       "geolocation_new: Input is not a finite number of usable size!",
       {"geolocation_new: slant_range is not a finite number of usable size: nan"},
       {CallLine("geolocation_new", "0.000000", "nan")}},
      {"squint infinite", geolocation_test, constant_height, {0}, kNorthward, false, 850000, INFINITY,
       "geolocation_test: Input is not a finite number of usable size!",
       {"geolocation_test: squint is not a finite number of usable size: inf"},
       {CallLine("geolocation_test", "0.000000", "850000.000000")}},
      {"zero slant range", geolocation_test, constant_height, {0}, kNorthward, false, 0, 0,
       "geolocation_test: Ellipsoid, satellite distance or slant range out of range!",
       {"geolocation_test: ellipsoid, satellite distance or slant range out of range: 6378137.000000 "
        "6356752.315000 7000000.000000 0.000000"},
       {CallLine("geolocation_test", "0.000000", "0.000000")}},
      // A squared axis whose inverse overflows, a range whose start radius
      // loses the 42 m of the previous one: both would trap.
      {"squared axis near 0", geolocation_new, constant_height, {0}, kNorthward, true, 850000, 0,
       "geolocation_new: Ellipsoid, satellite distance or slant range out of range!",
       {"geolocation_new: ellipsoid, satellite distance or slant range out of range: 6378137.000000 "
        "6356752.315000 7000000.000000 850000.000000"},
       {CallLine("geolocation_new", "0.000000", "850000.000000")},
       {kA, kB, 1e-300, kB * kB}},
      {"slant range of 1e18 m", geolocation_test, constant_height, {0}, kNorthward, true, 1e18, 0,
       "geolocation_test: Ellipsoid, satellite distance or slant range out of range!",
       {"geolocation_test: ellipsoid, satellite distance or slant range out of range: 6378137.000000 "
        "6356752.315000 7000000.000000 1000000000000000000.000000"},
       {CallLine("geolocation_test", "0.000000", "1000000000000000000.000000")}},
      {"height not a number", geolocation_new, NotANumber, {0}, kNorthward, true, 850000, 0,
       "geolocation_new: Height function gives no usable height!",
       {"geolocation_new: height function gives no usable height: nan"},
       {CallLine("geolocation_new", "nan", "850000.000000")}},
      {"height not a number", geolocation_test, NotANumber, {0}, kNorthward, true, 850000, 0,
       "geolocation_test: Height function gives no usable height!",
       {"geolocation_test: height function gives no usable height: nan"},
       {CallLine("geolocation_test", "nan", "850000.000000")}},
  };
  // Not const, because the context is handed over as a writable pointer and Rising changes it.
  for (FAILURE& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + (c.locate == geolocation_new ? "new" : "test"));
    FpTraps traps;
    // A new capture for each case keeps the log lines of one out of the comparison of the next.
    LogCapture log;
    std::string thrown;
    try {
      Locate(c.locate, c.function, c.context.data(), kEquator, c.V, c.doppler_mode, 1, c.slant_range, c.value,
             c.earth);
    } catch (const char* t) {
      thrown = t;
    }
    // If nothing is thrown the text stays empty and this check fails.
    EXPECT_EQ(thrown, c.thrown);
    std::vector<std::string> lines = log.Lines();
    // Whole lists are compared, so an extra, missing or reordered line fails as well as a wrong
    // text.
    EXPECT_EQ(LevelTexts(lines, "ALARM"), c.alarms);
    EXPECT_EQ(LevelTexts(lines, "INFO "), c.infos);
  }
}

}  // namespace
