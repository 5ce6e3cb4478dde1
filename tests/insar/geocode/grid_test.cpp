// The output grid: read from a grid pool with its checks, and computed from
// the scene corners against PROJ's transverse Mercator (cs2cs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "geocode_scene.h"
#include "insar/geocode/geocoder.h"
#include "radar_program_test.h"
#include "support/test_support.h"

namespace {

// Fixture that calls the geocoder's grid functions directly in the test process, without starting
// the program. It sends the global log to a file in the test's directory, so that a test can check
// the fields of GEOCODER, the exception and the message that goes with it. The pools lie in the
// same directory; grid.pool is the one that Change and Read work on.
class Grid : public ::testing::Test {
public:
  Grid() { global_log.Open(dir.file("log").c_str(), "test", NO_MESSAGE, DEBUG); }
  // global_log outlives the fixture, so it is pointed away from the file here. The destructor body
  // runs before the member dir is destroyed, so the log has left the directory by the time its
  // TempDir goes.
  ~Grid() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
  std::string Log() const { return testsupport::readFile(dir.file("log")); }
  // Matches the end of a line, so whatever the log puts before the message doesn't matter, but the
  // text has to reach to the line's end. It searches the whole log file, including what earlier
  // cases of the same test wrote.
  bool Logged(const std::string& text) const {
    for (const std::string& l : scenegen::Lines(Log()))
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  // Alters one key of an existing grid.pool and leaves the rest, which is how a test makes edges
  // and sizes disagree. WriteGridPool has to come first, and calling it again later discards the
  // change.
  void Change(const char* key, double value) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("grid.pool").c_str());
    pool.Change_FLT_15(key, value);
    pool.Commit();
  }
  void Read(GEOCODER& g) {
    // DEM_Pool is a fixed character array; snprintf limits the copy to its size and ends it with a
    // null.
    std::snprintf(g.DEM_Pool, sizeof g.DEM_Pool, "%s", dir.file("grid.pool").c_str());
    ReadGridFromPool(g);
  }
  // Public, like the helpers, because the case functions below reach it through a Grid reference.
  // Protected access would not allow that from a derived test class.
  testsupport::TempDir dir;
};

TEST_F(Grid, GeographicLongitudesAcrossTheDateLine) {
  GridPoolSpec shape;
  shape.left = 350, shape.upper = 10, shape.step_lon = shape.step_lat = 0.5, shape.n_east = 40, shape.n_north = 20;
  WriteGridPool(dir.file("grid.pool"), shape);
  // From 350 the grid runs 40 x 0.5 = 20 degrees east, to 370, which is stored here as 10. The
  // right edge is then smaller than the left one, as in a pool whose longitudes run from 0 to 360.
  Change("right_easting", 10.0);
  GEOCODER g;
  Read(g);
  // The left edge is moved by 360 degrees, from 350 to -10, and the right edge stays. The width is
  // then 20 degrees, or 40 samples at 0.5, in agreement with n_east.
  EXPECT_EQ(g.left_easting, -10.0);
  EXPECT_EQ(g.right_easting, 10.0);
  EXPECT_TRUE(Logged(" --- left=-10.000000, right=10.000000")) << Log();
  EXPECT_TRUE(Logged("     samples = 40.000000"));
}

// Starts from a consistent grid of 100 by 100 m at 1 m, with edges 500000 to 500100 and 900 to
// 1000, and breaks one property per case. A residual is the gap between an edge and the place
// where size and spacing put it: 500100.5 against 500100 gives 0.5.
TEST_F(Grid, ResidualsSizesAndFormat) {
  GridPoolSpec shape;
  shape.format = "UTM", shape.left = 500000, shape.upper = 1000, shape.step_lon = shape.step_lat = 1;
  shape.n_east = 100, shape.n_north = 100;
  struct CASE {
    const char* name;
    void (*change)(Grid&, GridPoolSpec&);
    const char* message;  // empty: the grid passes
  };
  // 900.01 - 900 is 0.00999999999999 in doubles, 900.0102 - 900 above 0.01.
  const CASE cases[] = {
      {"a residual of 0.01 lines", [](Grid& t, GridPoolSpec&) { t.Change("lower_northing", 900.01); }, ""},
      {"a residual above 0.01", [](Grid& t, GridPoolSpec&) { t.Change("lower_northing", 900.0102); },
       "Mismatch between northing coordinates and northing size. Residual 0.010200"},
      {"an easting residual", [](Grid& t, GridPoolSpec&) { t.Change("right_easting", 500100.5); },
       "Mismatch between easting coordinates and easting size. Residual 0.500000"},
      {"odd n_north", [](Grid& t, GridPoolSpec& s) {
         // The pool is written anew from the changed shape, so the edges fit 101 lines and there
         // is no residual. What is left to refuse is the odd size.
         s.n_north = 101;
         WriteGridPool(t.dir.file("grid.pool"), s);
       }, "Invalid northing size 101"},
      {"odd n_east", [](Grid& t, GridPoolSpec& s) {
         s.n_east = 99;
         WriteGridPool(t.dir.file("grid.pool"), s);
       }, "Invalid easting size 99"},
      {"grid format LL", [](Grid& t, GridPoolSpec& s) {
         s.format = "LL";
         WriteGridPool(t.dir.file("grid.pool"), s);
       }, "grid format must be <UTM> or <GEO> : LL"},
      {"a zero spacing", [](Grid& t, GridPoolSpec& s) {
         s.step_lat = 0;
         WriteGridPool(t.dir.file("grid.pool"), s);
       }, "grid spacings must be finite and positive: dem_resolution_lat 0.000000, dem_resolution_lon 1.000000"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy per case, because the change functions modify it. The pool is written before the
    // change, so that cases which alter a single key start from a grid that passes.
    GridPoolSpec s = shape;
    WriteGridPool(dir.file("grid.pool"), s);
    c.change(*this, s);
    GEOCODER g;
    if (c.message[0] == '\0') {
      EXPECT_NO_THROW(Read(g));
    } else {
      EXPECT_ANY_THROW(Read(g));
      EXPECT_TRUE(Logged(c.message)) << Log();
    }
  }
}

TEST_F(Grid, OneResolutionKeyGivesEqualSpacings) {
  GridPoolSpec shape;
  shape.left = 10, shape.upper = 48, shape.step_lon = shape.step_lat = 0.001, shape.n_east = 20, shape.n_north = 10;
  // The pool then holds one resolution for both directions, and Read has to fill both spacing
  // fields from it. Exact equality also requires 0.001 to survive being written as text and read
  // back.
  shape.single_step = true;
  WriteGridPool(dir.file("grid.pool"), shape);
  GEOCODER g;
  Read(g);
  EXPECT_EQ(g.dem_resolution_lat, 0.001);
  EXPECT_EQ(g.dem_resolution_lon, 0.001);
}

// Easting and northing of longitude, latitude on the grid's ellipsoid by
// PROJ.
std::vector<std::pair<double, double> > Cs2csForward(int zone, const std::vector<std::pair<double, double> >& geo) {
  std::ostringstream in;
  // Ten significant digits leave at least seven decimals of a degree, about a centimetre on the
  // ground. That is enough since the expected grid drops the fractions of a metre and snaps to
  // multiples of the spacing.
  in.precision(10);
  for (const auto& p : geo) in << p.first << " " << p.second << "\n";
  testsupport::RunOptions o;
  o.input = in.str();
  // The definition names the projected side, and -I turns the direction round, so longitude and
  // latitude go in and easting and northing come out. There is no +south, so northings south of
  // the equator are negative, without a false northing.
  testsupport::RunResult r = testsupport::shell(
      "cs2cs -I -f %.6f +proj=utm +zone=" + std::to_string(zone) + " +a=6378137 +b=6356752.3", o);
  std::vector<std::pair<double, double> > out;
  std::istringstream lines(r.out);
  double e, n, h;
  while (lines >> e >> n >> h) out.push_back({e, n});
  return out;
}

struct EXPECTED_GRID {
  double left, right, lower, upper;
  int n_east, n_north;
};

// Snapping to twice the integer spacing (toward zero, the remainder with
// the sign of the dividend), 200 spacings of margin, even sizes, exact
// lower and right edges.
EXPECTED_GRID Expect(const std::vector<std::pair<double, double> >& utm, double spacing) {
  // The start values lie far outside any UTM coordinate, so the first point replaces all four. The
  // list must hold at least one point, or they would run on into the integer conversions below.
  double left = 1e18, right = -1e18, lower = 1e18, upper = -1e18;
  for (const auto& p : utm) {
    left = std::fmin(left, p.first), right = std::fmax(right, p.first);
    lower = std::fmin(lower, p.second), upper = std::fmax(upper, p.second);
  }
  const long long s = 2 * static_cast<long long>(spacing);
  // With a spacing of 20, s is 40 and 1234567 goes down to 1234560. For negative northings the
  // remainder is negative too: with s = 50, -3750020 becomes -3750000, which is toward zero and
  // not the floor.
  auto down = [&](double v) { const long long t = static_cast<long long>(v); return static_cast<double>(t - t % s); };
  // Goes one step beyond the value of down, even for a value already on a multiple: with s = 40,
  // 1234567 gives 1234600 and 1000 gives 1040.
  auto up = [&](double v) { const long long t = static_cast<long long>(v); return static_cast<double>(t + s - t % s); };
  EXPECTED_GRID g;
  g.left = down(left) - 200 * spacing, g.lower = down(lower) - 200 * spacing;
  g.right = up(right) + 200 * spacing, g.upper = up(upper) + 200 * spacing;
  // Adding 0.5 rounds to the nearest count, and & ~1 clears the lowest bit to make it even. For
  // whole-metre spacings the edges are multiples of two spacings plus the margins, so the count is
  // even already and the mask changes nothing.
  g.n_east = static_cast<int>((g.right - g.left) / spacing + 0.5) & ~1;
  g.n_north = static_cast<int>((g.upper - g.lower) / spacing + 0.5) & ~1;
  g.lower = g.upper - g.n_north * spacing, g.right = g.left + g.n_east * spacing;
  return g;
}

// Computes the grid from four scene corners, writes it to a pool and compares what is read back
// with the independent result of Cs2csForward and Expect. The edges are whole metres after
// snapping, so small differences between the two projections vanish and exact equality can be
// asked for.
TEST_F(Grid, ComputedUtmGridsMatchProj) {
  if (!testsupport::haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  struct CASE {
    const char* name;
    double nadir_lat, nadir_lon, spacing;
    const char* spacing_text;
    int zone;
    const char* system;
  };
  // The zone belongs to the scene, which lies to the side of the nadir point. Longitude 16 itself
  // is in zone 33 (12 to 18 degrees) and 24.5 in zone 35, yet zones 32 and 34 are expected.
  const CASE cases[] = {{"zone 32 north, 20 m", 46.8, 16.0, 20, "20", 32, "utm32N"},
                        {"zone 32 north, auto over 3.9 and 2.3 m", 46.8, 16.0, 3, "auto", 32, "utm32N"},
                        {"zone 34 south, 25 m", -33.9, 24.5, 25, "25", 34, "utm34S"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    GeocodeScene scene;
    scene.pair.nadir_latitude = c.nadir_lat, scene.pair.nadir_longitude = c.nadir_lon;
    const GeocodeLayout l = LayOutGeocodeScene(scene);
    GEOCODER g;
    g.grid_format = "UTM";
    g.dem_resolution_text = c.spacing_text;
    g.ssc_pixel_spacing_azimuth = scene.ssc_spacing_azimuth;
    g.ssc_pixel_spacing_ground_range = scene.ssc_spacing_ground_range;
    // Corner order of the layout: 0 early near, 1 early far, 2 late near, 3 late far. The loop
    // that fills geo doesn't depend on it, since Expect takes just the extremes.
    g.early_az_near_rg_longitude = l.corner_lon[0], g.early_az_near_rg_latitude = l.corner_lat[0];
    g.early_az_far_rg_longitude = l.corner_lon[1], g.early_az_far_rg_latitude = l.corner_lat[1];
    g.late_az_near_rg_longitude = l.corner_lon[2], g.late_az_near_rg_latitude = l.corner_lat[2];
    g.late_az_far_rg_longitude = l.corner_lon[3], g.late_az_far_rg_latitude = l.corner_lat[3];
    ComputeGrid(g);
    EXPECT_EQ(g.utm_zone, c.zone);
    EXPECT_EQ(g.dem_resolution_lat, c.spacing);
    std::vector<std::pair<double, double> > geo;
    for (int k = 0; k < 4; ++k) geo.push_back({l.corner_lon[k], l.corner_lat[k]});
    const EXPECTED_GRID e = Expect(Cs2csForward(c.zone, geo), c.spacing);
    std::snprintf(g.DEM_Pool, sizeof g.DEM_Pool, "%s", dir.file("out.pool").c_str());
    // The output pool starts out as an empty file, so the keys read back below can come from
    // nowhere but WriteGridToPool.
    testsupport::writeFile(g.DEM_Pool, "");
    WriteGridToPool(g);
    PARAMETER_POOL pool(g.DEM_Pool);
    double v;
    int n;
    const std::pair<const char*, double> edges[] = {
        {"left_easting", e.left}, {"right_easting", e.right}, {"lower_northing", e.lower}, {"upper_northing", e.upper}};
    for (const auto& edge : edges) {
      pool.Read_FLT_15(edge.first, v);
      EXPECT_EQ(v, edge.second) << edge.first;
    }
    pool.Read_INT_32("n_east", n);
    EXPECT_EQ(n, e.n_east);
    pool.Read_INT_32("n_north", n);
    EXPECT_EQ(n, e.n_north);
    pool.Read_INT_32("utm_zone", n);
    EXPECT_EQ(n, c.zone);
    ARRAY<STRING> ties;
    pool.Read_STR_V("tie_points", ties);
    // An assertion and not an expectation, because the loop below reads four elements and must not
    // run on a shorter array.
    ASSERT_EQ(ties.range.size, 4);
    // The corners go from upper left down to lower left, then to lower right and upper right.
    // Column and line are n_east and n_north, not one less, so the ties refer to the outer edges
    // of the grid.
    const struct {
      int c, l;
      double x, y;
    } expected[4] = {{0, 0, e.left, e.upper}, {0, e.n_north, e.left, e.lower},
                     {e.n_east, e.n_north, e.right, e.lower}, {e.n_east, 0, e.right, e.upper}};
    for (int k = 0; k < 4; ++k) {
      char text[200];
      std::snprintf(text, sizeof text, "img{%d,%d}\t%s{%f,%f}", expected[k].c, expected[k].l, c.system, expected[k].x,
                    expected[k].y);
      EXPECT_EQ(std::string(ties.data[k].data), text);
    }
  }
}

TEST_F(Grid, ComputedSpacingRefusals) {
  struct CASE {
    const char* format;
    const char* text;
    const char* message;
  };
  // A UTM spacing below 1 m would make twice its integer part 0, and the snapping rule of Expect
  // would divide by that. In the last case even 0.1 degree at 1e-12 is 1e11 samples, more than a
  // 32-bit size can hold.
  const CASE cases[] = {
      {"GEO", "auto", "DEM_resolution auto gives metres and needs a UTM grid, not GEO"},
      {"GEO", "0", "grid spacings must be finite and positive: dem_resolution_lat 0.000000, dem_resolution_lon 0.000000"},
      {"UTM", "0.5", "a UTM grid needs a spacing of at least 1 m: DEM_resolution 0.5 gives 0.500000"},
      {"UTM", "0.5e-3", "a UTM grid needs a spacing of at least 1 m: DEM_resolution 0.5e-3 gives 0.000500"},
      // A negative spacing would widen the grid inwards and invert it.
      {"GEO", "-0.001", "grid spacings must be finite and positive: dem_resolution_lat -0.001000, dem_resolution_lon -0.001000"},
      {"GEO", "1e-12", "Illegal output scene dimensions"},
  };
  const GeocodeLayout l = LayOutGeocodeScene(GeocodeScene());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    GEOCODER g;
    g.grid_format = c.format;
    g.dem_resolution_text = c.text;
    // Two opposite corners of the layout are enough here: early takes the longitude of corner 0
    // and late that of corner 3, near and far do the same for latitude. The result is an upright
    // rectangle with some extent in both directions.
    g.early_az_near_rg_longitude = g.early_az_far_rg_longitude = l.corner_lon[0];
    g.late_az_near_rg_longitude = g.late_az_far_rg_longitude = l.corner_lon[3];
    g.early_az_near_rg_latitude = g.late_az_near_rg_latitude = l.corner_lat[0];
    g.early_az_far_rg_latitude = g.late_az_far_rg_latitude = l.corner_lat[3];
    EXPECT_ANY_THROW(ComputeGrid(g));
    EXPECT_TRUE(Logged(c.message)) << Log();
  }
}

TEST_F(Grid, PassiveDemGridMustAgreeWithTheOutputGrid) {
  // The input DEM's own grid against an output grid in UTM zone 32.
  struct CASE {
    const char* dem_format;
    int dem_zone;
    const char* output_format;
    const char* message;  // nullptr: accepted
  };
  // The accepted pairs differ in upper and lower case, so the formats have to be compared without
  // regard to it. The zone counts when both grids are UTM, and different formats are refused even
  // with equal zones.
  const CASE cases[] = {
      {"utm", 32, "UTM", nullptr},
      {"GEO", 31, "geo", nullptr},  // the zone of a geographic grid is not compared
      {"UTM", 33, "UTM", "Input DEM UTM zone (33) must match output DEM UTM zone (32)"},
      {"GEO", 32, "UTM", "In passive mode the grid format from the DEM (GEO) must be equal to the output grid (UTM)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.dem_format) + " " + std::to_string(c.dem_zone) + " " + c.output_format);
    GridPoolSpec shape;
    shape.format = c.dem_format, shape.zone = c.dem_zone, shape.left = 500000, shape.upper = 5200000;
    // Spacings and sizes differ between the two directions, so a mix-up of easting and northing
    // shows: the lower edge must be 5200000 - 160 = 5199840 and the right one 500000 + 250 =
    // 500250.
    shape.step_lon = 25, shape.step_lat = 20, shape.n_east = 10, shape.n_north = 8;
    WriteGridPool(dir.file("dem.pool"), shape);
    GEOCODER g;
    g.grid_format = c.output_format, g.utm_zone = 32;
    std::snprintf(g.Passive_DEM_Pool, sizeof g.Passive_DEM_Pool, "%s", dir.file("dem.pool").c_str());
    if (c.message == nullptr) {
      ReadInputDemGrid(g);
      EXPECT_EQ(g.dem_upper_northing, 5200000.0);
      EXPECT_EQ(g.dem_lower_northing, 5200000.0 - 8 * 20);
      EXPECT_EQ(g.dem_left_easting, 500000.0);
      EXPECT_EQ(g.dem_right_easting, 500000.0 + 10 * 25);
      EXPECT_EQ(g.dem_easting_spacing, 25.0);
      EXPECT_EQ(g.dem_northing_spacing, 20.0);
    } else {
      EXPECT_THROW(ReadInputDemGrid(g), ERROR_PARAMETER);
      EXPECT_TRUE(Logged(c.message)) << Log();
    }
  }

  // A computed grid of passive mode takes the DEM's zone, not the scene
  // centre's, and refuses a DEM of the other format.
  const GeocodeLayout l = LayOutGeocodeScene(GeocodeScene());
  for (const char* dem_format : {"UTM", "GEO"}) {
    SCOPED_TRACE(dem_format);
    GridPoolSpec shape;
    shape.format = dem_format, shape.zone = 33, shape.left = 500000, shape.upper = 5200000;
    shape.step_lon = shape.step_lat = 20, shape.n_east = 10, shape.n_north = 8;
    WriteGridPool(dir.file("dem.pool"), shape);
    GEOCODER g;
    g.grid_format = "UTM", g.dem_resolution_text = "20";
    // Passive mode without the ellipsoid is the combination in which heights come from a DEM, so
    // ComputeGrid has to look at the DEM's own grid.
    g.PassiveOnly = 1, g.UseEllipsoid = 0;
    std::snprintf(g.Passive_DEM_Pool, sizeof g.Passive_DEM_Pool, "%s", dir.file("dem.pool").c_str());
    g.early_az_near_rg_longitude = l.corner_lon[0], g.early_az_near_rg_latitude = l.corner_lat[0];
    g.early_az_far_rg_longitude = l.corner_lon[1], g.early_az_far_rg_latitude = l.corner_lat[1];
    g.late_az_near_rg_longitude = l.corner_lon[2], g.late_az_near_rg_latitude = l.corner_lat[2];
    g.late_az_far_rg_longitude = l.corner_lon[3], g.late_az_far_rg_latitude = l.corner_lat[3];
    if (std::string(dem_format) == "UTM") {
      ComputeGrid(g);
      // Makes sure that the scene's own zone isn't 33. If it were, the next check would pass
      // without the zone having come from the DEM.
      EXPECT_NE(l.zone, 33);
      EXPECT_EQ(g.utm_zone, 33);
      EXPECT_TRUE(Logged("Using UTM zone of passive DEM: 33")) << Log();
    } else {
      EXPECT_THROW(ComputeGrid(g), ERROR_PARAMETER);
      EXPECT_TRUE(Logged("In passive mode the grid format from the DEM (GEO) must be equal to the output grid (UTM)"))
          << Log();
    }
  }
}

}  // namespace
