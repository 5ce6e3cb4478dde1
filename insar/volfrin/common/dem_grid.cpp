/*
 * Loads a DEM's projection, grid and raster, and converts between grid positions and coordinates.
 * read_dem_grid must run before map_dem, which divides the stored extents by the raster size to
 * get the resolutions. The lookups depend on those resolutions and on the grid kind, and work in
 * map units until the projection takes over. An unknown grid format is stored without complaint
 * when read and refused only by a lookup.
 */
#include "insar/volfrin/common/dem_grid.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"

namespace {

const double kPi = 3.141592653589793;

// A text of the record for a "%s": an empty one ends the run as the bounds
// test of the text does.
const char* Text(const STRING& text) {
  (void)text[0];
  return text.data;
}

// Compares without regard to case; anything else becomes DEM_GRID_OTHER, which the lookups pass to
// UnknownGrid.
DEM_GRID_KIND KindOf(const char* format) {
  if (strcasecmp(format, "GEO") == 0) return DEM_GRID_GEO;
  if (strcasecmp(format, "UTM") == 0) return DEM_GRID_UTM;
  return DEM_GRID_OTHER;
}

// Being noreturn, it lets a caller leave its coordinates unassigned on the branch that ends here.
[[noreturn]] void UnknownGrid(const DEM_RASTER& dem) {
  global_log.Message(ALARM, "DEM grid must be UTM or GEO : %s", dem.grid_format.data);
  throw ERROR_DATA();
}

// With last = 99, -3 becomes 0 and 100 becomes 99.
int Clamp(int value, int last) { return value < 0 ? 0 : value > last ? last : value; }

}  // namespace

// Works on a local projection and assigns it at the very end, so a refused ellipsoid leaves the
// caller's projection as it was.
void read_dem_projection(UTM_PROJECTION& projection, const char* dem_pool_file) {
  PARAMETER_POOL pool(dem_pool_file);
  UTM_PROJECTION p;
  int zone = 0;
  pool.Read_FLT_15("semi_major_axis", p.a);
  pool.Read_FLT_15("semi_minor_axis", p.b);
  pool.Read_FLT_15("helmert_alpha", p.helmert_alpha);
  pool.Read_FLT_15("helmert_betha", p.helmert_betha);
  pool.Read_FLT_15("helmert_gamma", p.helmert_gamma);
  pool.Read_FLT_15("helmert_scale", p.helmert_scale);
  pool.Read_FLT_15("helmert_dx", p.helmert_dx);
  pool.Read_FLT_15("helmert_dy", p.helmert_dy);
  pool.Read_FLT_15("helmert_dz", p.helmert_dz);
  pool.Read_INT_32("zone", zone);
  pool.Read_FLT_15("false_easting", p.false_easting);
  pool.Read_FLT_15("false_northing", p.false_northing);
  // Every term below divides by a or takes the root of 1 - e^2.
  if (!(std::isfinite(p.a) && std::isfinite(p.b) && p.a > 0 && p.b > 0 && p.b <= p.a)) {
    global_log.Message(ALARM, "DEM pool %s: semi_major_axis %f and semi_minor_axis %f give no ellipsoid",
                       dem_pool_file, p.a, p.b);
    throw ERROR_DATA();
  }
  p.k0 = 0.9996;
  // Central meridian in radians: zone 32 gives 6 * 32 - 183 = 9 degrees, about 0.157.
  p.lon0 = (6.0 * zone - 183.0) * kPi / 180.0;
  // Must follow the axes, scale and meridian set above, which are its input.
  p.ComputeDerived();
  projection = p;
}

void read_dem_grid(DEM_RASTER& dem, const char* dem_pool_file) {
  global_log.Message(INFO, " - Open dem parameter pool: .. %s", dem_pool_file);
  PARAMETER_POOL pool(dem_pool_file);
  pool.Read_FLT_15("dem_correction", dem.dem_correction);
  global_log.Message(INFO, "        Dem Correction: %f ", dem.dem_correction);
  pool.Read_STR("grid_format", dem.grid_format);
  global_log.Message(INFO, "        Grid Format: %s ", Text(dem.grid_format));
  dem.kind = KindOf(dem.grid_format.data);
  pool.Read_FLT_15("upper_northing", dem.upper_northing);
  global_log.Message(INFO, "        Upper Northing: %f ", dem.upper_northing);
  pool.Read_FLT_15("lower_northing", dem.lower_northing);
  global_log.Message(INFO, "        Lower Northing: %f ", dem.lower_northing);
  double left = 0, right = 0;
  pool.Read_FLT_15("left_easting", left);
  pool.Read_FLT_15("right_easting", right);
  dem.left_easting = left;
  dem.right_easting = right;
  if (std::strcmp(dem.grid_format.data, "GEO") == 0) {
    global_log.Message(INFO, "        Left Easting: %f ", left);
    // A grid crossing the 180 degree meridian has its left edge numerically above its right: 170
    // to -170 becomes 170 to 190, which keeps the width positive at 20 degrees.
    if (left > right) {
      dem.right_easting = right + 360.0;
      global_log.Message(INFO, "        Right Easting: %f; unwrapped to: %f ", right, dem.right_easting);
    } else {
      global_log.Message(INFO, "        Right Easting: %f ", right);
    }
  } else {
    global_log.Message(INFO, "            Left Easting: %f ", left);
    global_log.Message(INFO, "            Right Easting: %f ", right);
  }
}

void map_dem(DEM_RASTER& dem, const char* dem_file) {
  global_log.Message(INFO, "   a. Map (readonly) dem: .... %s ", dem_file);
  const int pixel_type = dem.image.MapSunRasterFile(dem_file, 0);
  // Row() reads the raster as short, so any other pixel type would be misinterpreted.
  if (pixel_type != MEM_MGR::INT_16) {
    global_log.Message(ALARM, "DEM %s holds pixels of type %s, not 16-bit integers", dem_file,
                       dem.image.GetDataType().name.data);
    dem.image.Clear();
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  // The row pointers refer to the mapped image and are usable only as long as it stays mapped.
  dem.rows = dem.image.GetNumRecMatrix(0, 0);
  dem.height = static_cast<int>(dem.image.GetHeight());
  dem.width = static_cast<int>(dem.image.GetWidth());
  // Dividing by the sample count puts right_easting one step beyond the last column: 10 to 11
  // degrees over 1200 columns gives steps of 1/1200, with the last column at 10 + 1199/1200.
  dem.resolution_x = (dem.right_easting - dem.left_easting) / dem.width;
  dem.resolution_y = (dem.upper_northing - dem.lower_northing) / dem.height;
  global_log.Message(INFO, "   b. Dem resolution in x: ... %f", dem.resolution_x);
  global_log.Message(INFO, "   c. Dem resolution in y: ... %f", dem.resolution_y);
  global_log.Message(INFO, " ");
  // The grid lookups divide by both.
  if (!(std::isfinite(dem.resolution_x) && std::isfinite(dem.resolution_y) && dem.resolution_x != 0 &&
        dem.resolution_y != 0)) {
    global_log.Message(ALARM, "DEM resolution must be a finite number other than 0 in x and y");
    throw ERROR_DATA();
  }
}

void Get_XYZ_From_Local_DEM(const DEM_RASTER& dem, const UTM_PROJECTION& projection, int column,
                            int row, double* x, double* y, double* z, float* height) {
  double longitude, latitude;
  if (dem.kind == DEM_GRID_UTM) {
    // Position uses the column and row as given, even outside the raster. Rows run downwards from
    // the upper northing, hence the subtraction.
    const double easting = column * dem.resolution_x + dem.left_easting;
    const double northing = dem.upper_northing - row * dem.resolution_y;
    projection.GridToGeo(&longitude, &latitude, easting, northing);
  } else if (dem.kind == DEM_GRID_GEO) {
    // The grid is in degrees, while the projection takes radians.
    longitude = (column * dem.resolution_x + dem.left_easting) * kPi / 180.0;
    latitude = (dem.upper_northing - row * dem.resolution_y) * kPi / 180.0;
  } else {
    UnknownGrid(dem);
  }
  // Clamping keeps the read inside the mapping: in a raster 100 wide, column 100 takes the height
  // of column 99.
  const double h =
      dem.Row(Clamp(row, dem.height - 1))[Clamp(column, dem.width - 1)] + dem.dem_correction;
  double X, Y, Z;
  // Cartesian coordinates are formed first, because the datum shift works on X, Y, Z and not on
  // angles.
  projection.GeoToCartesian(&X, &Y, &Z, longitude, latitude, h);
  projection.HelmertTransform(x, y, z, X, Y, Z);
  if (height != nullptr) *height = static_cast<float>(h);
}

// Only whole turns beyond 360 degrees are removed, so column and row may be negative or past the
// raster; a caller must check them before using them as indexes.
void Get_Local_DEM_From_GEO(const DEM_RASTER& dem, double* column, double* row, double longitude,
                            double latitude) {
  if (dem.kind == DEM_GRID_UTM) {
    global_log.Message(ALARM, "Get_Local_DEM_From_GEO not yet implemented for UTM");
    throw ERROR_ALGORITHM();
  }
  if (dem.kind != DEM_GRID_GEO) UnknownGrid(dem);
  double d = longitude - dem.left_easting;
  // Longitude 355 with a left easting of -10 differs by 365, so it is taken as -5 and lies 5
  // degrees into the grid.
  if (d > 360.0) {
    longitude -= 360.0;
    d = longitude - dem.left_easting;
  }
  if (d < -360.0) d = longitude + 360.0 - dem.left_easting;
  *column = d / dem.resolution_x;
  *row = (dem.upper_northing - latitude) / dem.resolution_y;
}
