// The output map grid: from the DEM pool or from the scene corners; the
// passive input DEM's grid.
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/geocode/geocoder.h"

namespace {

const double kPi = 3.14159265358979323846;

// An axis without its own key takes the shared dem_resolution, so a pool that gives one spacing
// serves both axes.
void ReadSpacing(PARAMETER_POOL& pool, const char* key, double& value) {
  pool.Read_FLT_15(pool.KeyExists(key) ? key : "dem_resolution", value);
}

void RequireFormat(const std::string& format) {
  if (strcasecmp(format.c_str(), "UTM") != 0 && strcasecmp(format.c_str(), "GEO") != 0) {
    global_log.Message(ALARM, "grid format must be <UTM> or <GEO> : %s", format.c_str());
    throw ERROR_PARAMETER();
  }
}

void RequireSameFormat(const char* dem_format, const std::string& grid_format) {
  if (strcasecmp(dem_format, grid_format.c_str()) != 0) {
    global_log.Message(ALARM, "In passive mode the grid format from the DEM (%s) must be equal to the output grid (%s)",
                       dem_format, grid_format.c_str());
    throw ERROR_PARAMETER();
  }
}

// The grid divides by both spacings, and a negative one turns its margins
// inside out.
void RequireSpacings(double lat, double lon) {
  // The comparisons are negated so that NaN, which fails any comparison, is refused too. Infinity
  // would pass the test against zero and is caught by isfinite.
  if (!(lat > 0) || !(lon > 0) || !std::isfinite(lat) || !std::isfinite(lon)) {
    global_log.Message(ALARM, "grid spacings must be finite and positive: dem_resolution_lat %f, dem_resolution_lon %f",
                       lat, lon);
    throw ERROR_PARAMETER();
  }
}

// West and east of two longitudes across the date line.
double West(double a, double b) {
  // A difference beyond 180 degrees means the shorter way between the two crosses the date line.
  // For a = -179 and b = 179, d is -358 and b is the western one; for 10 and 14 the smaller value
  // wins.
  const double d = a - b;
  if (d < -180) return b;
  if (d > 180) return a;
  return a < b ? a : b;
}
double East(double a, double b) {
  const double d = b - a;
  if (d < -180) return b;
  if (d > 180) return a;
  return a > b ? a : b;
}

// Lines or columns of an extent, even; a count beyond an int is refused
// before it is converted.
int EvenCount(double extent, double spacing) {
  // Rounds a positive extent to the nearest whole count: 1010 over a spacing of 10 gives 101.5,
  // cut to 101. The negated range test below refuses NaN as well.
  const double n = std::trunc(extent / spacing + 0.5);
  if (!(n >= INT_MIN && n <= INT_MAX)) {
    global_log.Message(ALARM, "Illegal output scene dimensions");
    throw ERROR_ALGORITHM();
  }
  // Clearing the lowest bit lowers an odd count by one, 101 to 100. The result may be zero or
  // negative; ComputeGrid refuses anything below 2.
  return static_cast<int>(n) & ~1;
}

}  // namespace

// One definition of the projection serves both directions: ComputeGrid projects the scene corners
// with it and KmlText converts the grid's corners back, so a changed constant moves both. Only the
// central meridian depends on the zone; the false northing is 0 in either hemisphere.
UTM_PROJECTION GridProjection(int zone) {
  UTM_PROJECTION p;
  p.a = 6378137.0;
  p.b = 6356752.3;
  p.k0 = 0.9996;
  p.false_easting = 500000.0;
  p.false_northing = 0.0;
  p.lon0 = UTM_PROJECTION::ZoneCentralMeridian(zone);
  p.ComputeDerived();
  return p;
}

// A grid from the pool is only read and checked; a computed one is written back under the same
// keys, so that a later run can take it from there. The raster creation and ReadInputDemGrid use
// the grid fields set here.
void SetUpOutputGrid(GEOCODER& g, CONTROLLER_IFC&) {
  if (g.TakeCoordinatesFromPpool) {
    ReadGridFromPool(g);
  } else {
    ComputeGrid(g);
    WriteGridToPool(g);
  }
}

// Loads first, logs second and checks last, so that the log shows the values a check refuses. A
// failed check throws after the fields of g have been overwritten.
void ReadGridFromPool(GEOCODER& g) {
  global_log.Message(INFO, "Reading DEM coordinates from parameter pool");
  PARAMETER_POOL pool(g.DEM_Pool);
  pool.Read_FLT_15("upper_northing", g.upper_northing);
  pool.Read_FLT_15("lower_northing", g.lower_northing);
  pool.Read_FLT_15("right_easting", g.right_easting);
  pool.Read_FLT_15("left_easting", g.left_easting);
  pool.Read_INT_32("utm_zone", g.utm_zone);
  ReadSpacing(pool, "dem_resolution_lon", g.dem_resolution_lon);
  ReadSpacing(pool, "dem_resolution_lat", g.dem_resolution_lat);
  STRING format;
  pool.Read_STR("grid_format", format);
  g.grid_format = format.data;
  pool.Read_INT_32("n_north", g.n_north);
  pool.Read_INT_32("n_east", g.n_east);
  global_log.Message(INFO, "   Output upper_northing       : %.2f  ", g.upper_northing);
  global_log.Message(INFO, "   Output lower_northing       : %.2f  ", g.lower_northing);
  global_log.Message(INFO, "   Output right_easting        : %.2f  ", g.right_easting);
  global_log.Message(INFO, "   Output left_easting         : %.2f  ", g.left_easting);
  global_log.Message(INFO, "   Output dem_resolution (lat) : %.6f  ", g.dem_resolution_lat);
  global_log.Message(INFO, "   Output dem_resolution (lon) : %.6f  ", g.dem_resolution_lon);
  global_log.Message(INFO, "   Output size northing        : %d    ", g.n_north);
  global_log.Message(INFO, "   Output size easting         : %d    ", g.n_east);
  global_log.Message(INFO, "   Output utm_zone             : %d    ", g.utm_zone);
  global_log.Message(INFO, "   Output grid_format          : %s", g.grid_format.c_str());
  RequireFormat(g.grid_format);
  RequireSpacings(g.dem_resolution_lat, g.dem_resolution_lon);
  if (strcasecmp(g.grid_format.c_str(), "GEO") == 0) {
    // Longitudes given as 0 to 360 are brought to 180 or below, then the right edge is lifted
    // again if that put it west of the left. Edges 170 and 190 become 170 and -170 and end as 170
    // and 190, so the width stays 20 degrees.
    if (g.left_easting > 180) g.left_easting -= 360;
    if (g.right_easting > 180) g.right_easting -= 360;
    if (g.left_easting > g.right_easting) g.right_easting += 360;
  }
  global_log.Message(INFO, " --- left=%f, right=%f", g.left_easting, g.right_easting);
  global_log.Message(INFO, "     samples = %f", (g.right_easting - g.left_easting) / g.dem_resolution_lon);
  // The gap, in pixels, between the stated lower edge and the one that follows from upper edge,
  // count and spacing. With upper 1000, 100 lines of 10 and lower 1 it is 0.1, and the grid is
  // refused.
  const double north_residual =
      (g.lower_northing - (g.upper_northing - g.n_north * g.dem_resolution_lat)) / g.dem_resolution_lat;
  if (std::fabs(north_residual) > 0.01) {
    global_log.Message(INFO, "Mismatch between northing coordinates and northing size. Residual %f", north_residual);
    throw ERROR_PARAMETER();
  }
  // The same test for the columns. It needs the longitudes already unwrapped: a right edge of -170
  // beside a left edge of 170 would look 360 degrees off.
  const double east_residual =
      (g.right_easting - (g.n_east * g.dem_resolution_lon + g.left_easting)) / g.dem_resolution_lon;
  if (std::fabs(east_residual) > 0.01) {
    global_log.Message(INFO, "Mismatch between easting coordinates and easting size. Residual %f", east_residual);
    throw ERROR_PARAMETER();
  }
  // Computed grids get even sizes from EvenCount, and pool grids are held to the same rule.
  // Together the two tests mean at least 2.
  if (g.n_north % 2 != 0 || g.n_north < 1) {
    global_log.Message(INFO, "Invalid northing size %d", g.n_north);
    throw ERROR_PARAMETER();
  }
  if (g.n_east % 2 != 0 || g.n_east < 1) {
    global_log.Message(INFO, "Invalid easting size %d", g.n_east);
    throw ERROR_PARAMETER();
  }
}

// Derives the grid in a fixed order: spacing, geographic bounds, zone, projection, snapping,
// margin, sizes, and last the edges that follow from the sizes. It needs grid_format,
// dem_resolution_text and the corner coordinates already set in g.
void ComputeGrid(GEOCODER& g) {
  const bool utm = strcasecmp(g.grid_format.c_str(), "UTM") == 0;
  double spacing = 0;
  if (g.dem_resolution_text == "auto") {
    // SLC spacings are metres: as degrees their margins would pass the poles.
    if (!utm) {
      global_log.Message(ALARM, "DEM_resolution auto gives metres and needs a UTM grid, not %s",
                         g.grid_format.c_str());
      throw ERROR_PARAMETER();
    }
    // The finer of the two radar spacings, rounded up to whole metres: 2.3 and 3.1 give 3.
    const float smaller = g.ssc_pixel_spacing_azimuth < g.ssc_pixel_spacing_ground_range
                              ? g.ssc_pixel_spacing_azimuth
                              : g.ssc_pixel_spacing_ground_range;
    spacing = std::ceil(smaller);
  } else {
    spacing = QuietStrtod(g.dem_resolution_text.c_str(), nullptr);
  }
  RequireSpacings(spacing, spacing);
  // The snapping divides by the integer part of the spacing.
  if (utm && spacing < 1.0) {
    global_log.Message(ALARM, "a UTM grid needs a spacing of at least 1 m: DEM_resolution %s gives %f",
                       g.dem_resolution_text.c_str(), spacing);
    throw ERROR_PARAMETER();
  }
  g.dem_resolution_lat = g.dem_resolution_lon = spacing;
  global_log.Message(INFO, "Calculating DEM coordinates from scene cordinates:");

  double lon[4] = {g.early_az_near_rg_longitude, g.early_az_far_rg_longitude, g.late_az_near_rg_longitude,
                   g.late_az_far_rg_longitude};
  const double lat[4] = {g.early_az_near_rg_latitude, g.early_az_far_rg_latitude, g.late_az_near_rg_latitude,
                         g.late_az_far_rg_latitude};
  // The corners are folded in pair by pair, which holds for a scene that spans less than 180
  // degrees. After the two shifts below, west is greater than east when the scene crosses the date
  // line.
  double west = West(West(West(lon[0], lon[1]), lon[2]), lon[3]);
  double east = East(East(East(lon[0], lon[1]), lon[2]), lon[3]);
  if (west > 180) west -= 360;
  if (east > 180) east -= 360;
  double north = lat[0], south = lat[0];
  for (int k = 1; k < 4; ++k) {
    if (lat[k] > north) north = lat[k];
    if (lat[k] < south) south = lat[k];
  }
  global_log.Message(INFO, "Upper left latitude  : %lf, longitude : %lf", north, west);
  global_log.Message(INFO, "Lower right latitude : %lf, longitude : %lf", south, east);
  const double centre = std::fabs(west - east) <= 180 ? (west + east) / 2 : (east + west - 360) / 2;
  global_log.Message(DEBUG, "center longitude is %f degrees", centre);
  // Zones are 6 degrees wide and counted from 1 at -180: a centre of 12 gives 192 / 6 = 32 and so
  // zone 33.
  g.utm_zone = static_cast<int>((centre + 180) / 6) + 1;

  if (g.PassiveOnly && !g.UseEllipsoid) {
    // Only read: a read-only DEM pool serves as well.
    PARAMETER_POOL pool(g.Passive_DEM_Pool);
    STRING format;
    pool.Read_STR("grid_format", format);
    // The zone derived from the scene gives way to the input DEM's, so that the output is
    // projected in that zone and ReadInputDemGrid later finds the two equal.
    pool.Read_INT_32("utm_zone", g.utm_zone);
    RequireSameFormat(format.data, g.grid_format);
    global_log.Message(DEBUG, "Using UTM zone of passive DEM: %i", g.utm_zone);
    global_log.Message(DEBUG, "Using grid format            : %s", g.grid_format.c_str());
  }

  const UTM_PROJECTION projection = GridProjection(g.utm_zone);
  double easting[4], northing[4];
  for (int k = 0; k < 4; ++k) {
    if (lon[k] > 180) lon[k] -= 360;
    if (utm) {
      projection.GeoToGrid(easting[k], northing[k], lon[k] * kPi / 180, lat[k] * kPi / 180);
      global_log.Message(DEBUG, k == 0 ? "lon %lf / lat %lf --> UTM north %lf / east %lf"
                                       : "lon %lf / lat %lf --> UTM nor %lf / east %lf",
                         lon[k], lat[k], northing[k], easting[k]);
    } else {
      easting[k] = lon[k];
      northing[k] = lat[k];
    }
  }
  // All four corners take part, because a scene may lie rotated against the map and any of them
  // may be the outermost.
  g.left_easting = g.right_easting = easting[0];
  g.lower_northing = g.upper_northing = northing[0];
  for (int k = 1; k < 4; ++k) {
    if (easting[k] < g.left_easting) g.left_easting = easting[k];
    if (easting[k] > g.right_easting) g.right_easting = easting[k];
    if (northing[k] < g.lower_northing) g.lower_northing = northing[k];
    if (northing[k] > g.upper_northing) g.upper_northing = northing[k];
  }
  if (utm) {
    // Edges on multiples of twice the integer spacing; % keeps the sign of
    // the dividend.
    const long long se = 2 * static_cast<long long>(g.dem_resolution_lon);
    const long long sn = 2 * static_cast<long long>(g.dem_resolution_lat);
    const long long left = static_cast<long long>(g.left_easting), lower = static_cast<long long>(g.lower_northing);
    const long long right = static_cast<long long>(g.right_easting), upper = static_cast<long long>(g.upper_northing);
    // With a spacing of 25 the step is 50: a left edge of 431234 drops by 34 to 431200. A negative
    // edge moves inward instead, -1234 to -1200; that shift stays under two spacings, and the
    // margin of 200 added below outweighs it.
    g.left_easting = static_cast<double>(left - left % se);
    g.lower_northing = static_cast<double>(lower - lower % sn);
    // A positive right or upper edge goes to the next multiple beyond it: 512345 becomes 512350,
    // and an edge already on a multiple moves a whole step, 512350 to 512400.
    g.right_easting = static_cast<double>(right + se - right % se);
    g.upper_northing = static_cast<double>(upper + sn - upper % sn);
  }
  // The margin is 200 pixels on each side. For a whole-number spacing the edges stay on the
  // snapped multiples: 200 times 25 is 100 steps of 50.
  g.lower_northing -= 200 * g.dem_resolution_lat;
  g.upper_northing += 200 * g.dem_resolution_lat;
  g.left_easting -= 200 * g.dem_resolution_lon;
  g.right_easting += 200 * g.dem_resolution_lon;
  g.n_north = EvenCount(g.upper_northing - g.lower_northing, g.dem_resolution_lat);
  g.n_east = EvenCount(g.right_easting - g.left_easting, g.dem_resolution_lon);
  global_log.Message(INFO, "Calculated DEM dimensions easting x northing = %d x %d pixels ", g.n_east, g.n_north);
  if (g.n_east < 2 || g.n_north < 2) {
    global_log.Message(ALARM, "Illegal output scene dimensions");
    throw ERROR_ALGORITHM();
  }
  // Rounding and evening the counts can leave the extent a little off count times spacing. The
  // upper and left edges stay and the opposite ones move to fit, which keeps the grid within the
  // residual test of ReadGridFromPool.
  g.lower_northing = g.upper_northing - g.n_north * g.dem_resolution_lat;
  g.right_easting = g.left_easting + g.n_east * g.dem_resolution_lon;
  global_log.Message(INFO, "   -> Output upper_northing       : %.2f  ", g.upper_northing);
  global_log.Message(INFO, "   -> Output lower_northing       : %.2f  ", g.lower_northing);
  global_log.Message(INFO, "   -> Output right_easting        : %.2f  ", g.right_easting);
  global_log.Message(INFO, "   -> Output left_easting         : %.2f  ", g.left_easting);
  global_log.Message(INFO, "   -> Output dem_resolution (lon) : %.6f  ", g.dem_resolution_lon);
  global_log.Message(INFO, "   -> Output dem_resolution (lat) : %.6f  ", g.dem_resolution_lat);
  global_log.Message(INFO, "   -> Output size northing        : %d    ", g.n_north);
  global_log.Message(INFO, "   -> Output size easting         : %d    ", g.n_east);
  global_log.Message(INFO, "   -> Output utm_zone             : %d    ", g.utm_zone);
}

// Builds one text per grid corner that ties a column and line to a map position, such as img{0,0},
// a tab, then utm33N{431200.000000,5400000.000000}. WriteGridToPool relies on there being four.
std::vector<std::string> TiePoints(const GEOCODER& g) {
  char system[16];
  if (strcasecmp(g.grid_format.c_str(), "GEO") == 0) {
    std::snprintf(system, sizeof system, "geo");
  } else {
    // The upper edge decides the hemisphere letter, so a grid that straddles the equator counts as
    // north.
    std::snprintf(system, sizeof system, g.upper_northing > 0 ? "utm%dN" : "utm%dS", g.utm_zone);
  }
  // The sizes are used as they are, not less one, because the edges are outer borders:
  // right_easting is left_easting plus n_east spacings.
  const struct {
    int column, line;
    double x, y;
  } points[4] = {{0, 0, g.left_easting, g.upper_northing},
                 {0, g.n_north, g.left_easting, g.lower_northing},
                 {g.n_east, g.n_north, g.right_easting, g.lower_northing},
                 {g.n_east, 0, g.right_easting, g.upper_northing}};
  std::vector<std::string> texts;
  for (const auto& p : points) {
    char text[160];
    std::snprintf(text, sizeof text, "img{%d,%d}\t%s{%f,%f}", p.column, p.line, system, p.x, p.y);
    texts.push_back(text);
  }
  return texts;
}

void WriteGridToPool(const GEOCODER& g) {
  PARAMETER_POOL_READ_WRITE_CHANGE pool(g.DEM_Pool);
  pool.Change_FLT_15("upper_northing", g.upper_northing);
  pool.Change_FLT_15("lower_northing", g.lower_northing);
  pool.Change_FLT_15("right_easting", g.right_easting);
  pool.Change_FLT_15("left_easting", g.left_easting);
  pool.Change_INT_32("utm_zone", g.utm_zone);
  pool.Change_FLT_15("dem_resolution_lat", g.dem_resolution_lat);
  pool.Change_FLT_15("dem_resolution_lon", g.dem_resolution_lon);
  pool.Change_INT_32("n_north", g.n_north);
  pool.Change_INT_32("n_east", g.n_east);
  pool.Change_STR("grid_format", g.grid_format.c_str());
  const std::vector<std::string> ties = TiePoints(g);
  ARRAY<STRING> texts(RANGE<int>(0, 4));
  for (int k = 0; k < 4; ++k) texts.data[k] = ties[static_cast<size_t>(k)].c_str();
  pool.Change_STR_V("tie_points", texts);
  // The commit comes after every key is set, so that edges, spacings and sizes that belong
  // together are committed together.
  pool.Commit();
}

// Fills the dem_ fields that describe the passive input DEM. It compares against the output's
// format and zone in g, so SetUpOutputGrid has to run first.
void ReadInputDemGrid(GEOCODER& g) {
  PARAMETER_POOL pool(g.Passive_DEM_Pool);
  pool.Read_FLT_15("upper_northing", g.dem_upper_northing);
  pool.Read_FLT_15("lower_northing", g.dem_lower_northing);
  pool.Read_FLT_15("right_easting", g.dem_right_easting);
  pool.Read_FLT_15("left_easting", g.dem_left_easting);
  int zone = 0;
  pool.Read_INT_32("utm_zone", zone);
  ReadSpacing(pool, "dem_resolution_lon", g.dem_easting_spacing);
  ReadSpacing(pool, "dem_resolution_lat", g.dem_northing_spacing);
  STRING format;
  pool.Read_STR("grid_format", format);
  global_log.Message(INFO, "   Input DEM upper_northing : %.2f  ", g.dem_upper_northing);
  global_log.Message(INFO, "   Input DEM lower_northing : %.2f  ", g.dem_lower_northing);
  global_log.Message(INFO, "   Input DEM right_easting  : %.2f  ", g.dem_right_easting);
  global_log.Message(INFO, "   Input DEM left_easting   : %.2f  ", g.dem_left_easting);
  global_log.Message(INFO, "   Input DEM dem_resolution_lon : %.6f  ", g.dem_easting_spacing);
  global_log.Message(INFO, "   Input DEM dem_resolution_lat : %.6f  ", g.dem_northing_spacing);
  global_log.Message(INFO, "   Input DEM utm_zone       : %d  ", zone);
  global_log.Message(INFO, "   Input DEM grid_format    : %s", format.data);
  // When the output grid came from the pool, ComputeGrid's comparison did not run and this is the
  // first one.
  RequireSameFormat(format.data, g.grid_format);
  // Only UTM coordinates depend on the zone, so a geographic DEM may carry a different one.
  if (strcasecmp(g.grid_format.c_str(), "UTM") == 0 && zone != g.utm_zone) {
    global_log.Message(ALARM, "Input DEM UTM zone (%d) must match output DEM UTM zone (%d)", zone, g.utm_zone);
    throw ERROR_PARAMETER();
  }
  // The worker divides by the DEM's spacings.
  RequireSpacings(g.dem_northing_spacing, g.dem_easting_spacing);
}
