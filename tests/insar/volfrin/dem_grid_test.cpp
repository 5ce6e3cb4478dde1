// The DEM routines of insar/volfrin/common: the projection and grid from the
// DEM pool, the mapped raster, and the two lookups, against PROJ.
#include "insar/volfrin/common/dem_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "sun_raster_file.h"
#include "support/fp_traps.h"
#include "support/test_support.h"
#include "volfrin_test_support.h"

namespace {

// The global log into a file of the directory, for the lines of a test.
class LOG_FILE {
public:
  explicit LOG_FILE(const testsupport::TempDir& dir) : path_(dir.file("log")) {
    global_log.Open(path_.c_str(), "volfrin", NO_MESSAGE, TRACE);
  }
  // The tests declare the TempDir before the LOG_FILE, and locals are destroyed in reverse order,
  // so QuietLog runs while the directory with the open log still exists. Keep that order in new
  // tests.
  ~LOG_FILE() { QuietLog(); }
  // The file is read anew on each call, so lines written since the last check are seen. A line has
  // to equal LogLine(level, text) in full: a trailing blank or a different indent in the expected
  // text makes the search fail.
  bool Logged(const std::string& level, const std::string& text) const {
    const std::vector<std::string> lines = LinesOf(testsupport::readFile(path_));
    return std::find(lines.begin(), lines.end(), LogLine(level, text)) != lines.end();
  }

private:
  std::string path_;
};

// A 40 x 30 DEM in memory, heights 100 + 7 column - 3 row, correction 12.5.
void FillDem(DEM_RASTER& dem, DEM_GRID_KIND kind, double left, double upper, double resolution) {
  dem.image.Allocate(0, 0, 39, 29, MEM_MGR::INT_16);
  dem.rows = dem.image.GetRows();
  // Sample (3, 4) holds 100 + 21 - 12 = 109, which the correction lifts to 121.5; the last one,
  // (39, 29), holds 100 + 273 - 87 = 286, giving 298.5; the first gives 112.5. The values run from
  // 13 to 373, so the cast to short loses nothing. The rows pointer has to be fetched after
  // Allocate, since these writes go through it.
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) static_cast<short*>(dem.rows[r])[c] = static_cast<short>(100 + 7 * c - 3 * r);
  dem.width = 40;
  dem.height = 30;
  dem.kind = kind;
  dem.grid_format = kind == DEM_GRID_GEO ? "GEO" : "UTM";
  dem.left_easting = left;
  dem.upper_northing = upper;
  dem.resolution_x = dem.resolution_y = resolution;
  dem.dem_correction = 12.5;
}

UTM_PROJECTION Wgs84Zone32() {
  UTM_PROJECTION p;
  p.a = 6378137.0;
  p.b = 6356752.314245179;
  p.k0 = 0.9996;
  p.lon0 = UTM_PROJECTION::ZoneCentralMeridian(32);
  p.false_easting = 500000;
  // Comes last because it works from the fields set above. The false northing and the Helmert
  // members are not set here and keep what the constructor gives them; the UTM references in the
  // test below were computed without any datum shift.
  p.ComputeDerived();
  return p;
}

struct XYZ_CASE {
  int column, row;
  float height;
  double x, y, z;
};

TEST(GetXyzFromLocalDem, GeographicAndUtmGridsAgainstCs2cs) {
  // Grid points at the corner sample (3, 4), one beyond the last sample (40,
  // 30) and one before the first (-1, -1): these keep their own position
  // and take the border heights 298.5 and 112.5. References, WGS 84:
  //   echo "<lon> <lat> <h>" | cs2cs -f %.4f +proj=longlat +ellps=WGS84 +to +proj=geocent +ellps=WGS84
  //   echo "<E> <N> <h>" | cs2cs -f %.4f +proj=utm +zone=32 +ellps=WGS84 +to +proj=geocent +ellps=WGS84
  // with lon, lat = 10.5 + column / 1200, 47.25 - row / 1200 and E, N =
  // 480000 + 25 column, 5240000 - 25 row.
  const XYZ_CASE geo[] = {{3, 4, 121.5f, 4265005.0225, 790664.4475, 4660513.0346},
                          {40, 30, 298.5f, 4266435.7585, 793304.7795, 4659007.3927},
                          {-1, -1, 112.5f, 4264710.5412, 790353.2204, 4660820.8812}};
  const XYZ_CASE utm[] = {{3, 4, 121.5f, 4282050.9191, 658028.4799, 4665461.1037},
                          {40, 30, 298.5f, 4282498.7517, 659035.7906, 4665152.3636},
                          {-1, -1, 112.5f, 4281969.5382, 657914.3310, 4665539.0420}};
  const UTM_PROJECTION projection = Wgs84Zone32();
  FpTraps traps;
  for (int kind = 0; kind < 2; ++kind) {
    DEM_RASTER dem;
    if (kind == 0) {
      FillDem(dem, DEM_GRID_GEO, 10.5, 47.25, 1.0 / 1200);
    } else {
      // Column 3, row 4 lies at E = 480000 + 75 = 480075 and N = 5240000 - 100 = 5239900: rows
      // count southwards from the upper edge, in both kinds of grid.
      FillDem(dem, DEM_GRID_UTM, 480000, 5240000, 25);
    }
    for (const XYZ_CASE& c : kind == 0 ? geo : utm) {
      SCOPED_TRACE(std::string(kind == 0 ? "GEO " : "UTM ") + std::to_string(c.column) + ", " +
                   std::to_string(c.row));
      double x, y, z;
      float h = 0;
      Get_XYZ_From_Local_DEM(dem, projection, c.column, c.row, &x, &y, &z, &h);
      // cs2cs prints 0.1 mm; the transverse Mercator series holds to 0.5 mm
      // within 1.5 degrees of the central meridian (these lie 0.3 degrees
      // off it).
      EXPECT_NEAR(x, c.x, 1e-3);
      EXPECT_NEAR(y, c.y, 1e-3);
      EXPECT_NEAR(z, c.z, 1e-3);
      // An exact comparison is right for the height: a whole number plus 12.5 has no rounding
      // error in a float. The coordinates pass through trigonometric functions and need the
      // tolerance above.
      EXPECT_EQ(h, c.height);
      double x2, y2, z2;
      // The height pointer is optional. Passing null must leave the position untouched, so the
      // same input has to give the same x to the last bit.
      Get_XYZ_From_Local_DEM(dem, projection, c.column, c.row, &x2, &y2, &z2, nullptr);
      EXPECT_EQ(x2, x);
    }
  }
}

// The rotation angles are stored in radians and the scale as a plain fraction: 1e-3 here is the
// 206.2648 arc seconds of the cct command in the test below, and 2.5e-6 is its s=2.5. The shifts
// are in metres and the same for each caller. The scale factor k0 is not stored.
void WriteDemPool(const std::string& path, double alpha, double betha, double gamma, double scale) {
  PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
  pool.Change_FLT_15("semi_major_axis", 6378137.0);
  pool.Change_FLT_15("semi_minor_axis", 6356752.314245179);
  pool.Change_FLT_15("helmert_alpha", alpha);
  pool.Change_FLT_15("helmert_betha", betha);
  pool.Change_FLT_15("helmert_gamma", gamma);
  pool.Change_FLT_15("helmert_scale", scale);
  pool.Change_FLT_15("helmert_dx", 12.5);
  pool.Change_FLT_15("helmert_dy", -7.25);
  pool.Change_FLT_15("helmert_dz", 3.125);
  pool.Change_INT_32("zone", 32);
  pool.Change_FLT_15("false_easting", 500000.0);
  pool.Change_FLT_15("false_northing", 0.0);
  pool.Commit();
}

TEST(ReadDemProjection, HelmertRotationAgainstCct) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  WriteDemPool(dir.file("dem.pool"), 1e-3, -2e-3, 3e-3, 2.5e-6);
  UTM_PROJECTION p;
  read_dem_projection(p, dir.file("dem.pool").c_str());
  EXPECT_FALSE(p.translation_only);
  // Zone 32 has its central meridian at 9 degrees east, which is 9 * pi / 180 = 0.15707963
  // radians. The pool holds the zone number, not the meridian.
  EXPECT_DOUBLE_EQ(p.lon0, 0.15707963267948966);
  EXPECT_EQ(p.k0, 0.9996);
  EXPECT_EQ(p.false_easting, 500000.0);
  // The matrix is PROJ's coordinate frame rotation, taken exactly (the
  // small-angle form differs by 35 m here); angles in arc seconds, the scale
  // in parts per million:
  //   echo "4265005.0225 790664.4475 4660513.0346" | cct -d 4 +proj=helmert +exact
  //     +convention=coordinate_frame +x=12.5 +y=-7.25 +z=3.125 +rx=206.26480624709636
  //     +ry=-412.52961249419272 +rz=618.79441874128908 +s=2.5
  double x, y, z;
  p.HelmertTransform(&x, &y, &z, 4265005.0225, 790664.4475, 4660513.0346);
  // cct prints 0.1 mm.
  EXPECT_NEAR(x, 4276705.8538, 1e-3);
  EXPECT_NEAR(y, 782492.7632, 1e-3);
  EXPECT_NEAR(z, 4651195.4692, 1e-3);

  WriteDemPool(dir.file("plain.pool"), 0, 0, 0, 0);
  // The same object is read again on purpose. It still holds the rotation of the first pool, so
  // the reader has to replace the old matrix and set the flag back. What remains is the shift: 1 +
  // 12.5, 2 - 7.25 and 3 + 3.125, exact in binary and so compared without tolerance.
  read_dem_projection(p, dir.file("plain.pool").c_str());
  EXPECT_TRUE(p.translation_only);
  p.HelmertTransform(&x, &y, &z, 1, 2, 3);
  EXPECT_EQ(x, 13.5);
  EXPECT_EQ(y, -5.25);
  EXPECT_EQ(z, 6.125);
}

TEST(ReadDemProjection, AxesThatGiveNoEllipsoidAreRefused) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  WriteDemPool(dir.file("dem.pool"), 0, 0, 0, 0);
  {
    // A second writer changes one key of the pool that is already committed, so the major axis is
    // the one thing wrong with it. The braces end the writer's life before the reader opens the
    // file.
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("dem.pool").c_str());
    pool.Change_FLT_15("semi_major_axis", 0.0);
    pool.Commit();
  }
  UTM_PROJECTION p;
  FpTraps traps;
  EXPECT_THROW(read_dem_projection(p, dir.file("dem.pool").c_str()), ERROR_DATA);
}

// The northings are fixed one degree apart, so a raster of 10 lines gives a resolution of 0.1 in
// y. The eastings are left to the test, since the unwrapping and the refusal of a flat extent
// depend on them.
void WriteGridPool(const std::string& path, const char* format, double left, double right) {
  PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
  pool.Change_FLT_15("dem_correction", 1.5);
  pool.Change_STR("grid_format", format);
  pool.Change_FLT_15("upper_northing", 48.0);
  pool.Change_FLT_15("lower_northing", 47.0);
  pool.Change_FLT_15("left_easting", left);
  pool.Change_FLT_15("right_easting", right);
  pool.Commit();
}

TEST(ReadDemGrid, AGeographicGridAcrossTheMeridianIsUnwrapped) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  WriteGridPool(dir.file("dem.pool"), "GEO", 179.5, -179.5);
  std::vector<short> heights(12 * 10, 7);
  WriteSunRaster(dir.file("dem.ras"), 12, 10, SUN_RASTER_BYTE, 2, heights.data());
  DEM_RASTER dem;
  read_dem_grid(dem, dir.file("dem.pool").c_str());
  // The mapping follows the pool because the resolution needs both: the extents come from the pool
  // and the pixel counts from the raster. Here x gives (180.5 - 179.5) / 12 = 0.083333 and y gives
  // (48 - 47) / 10 = 0.1.
  map_dem(dem, dir.file("dem.ras").c_str());
  // The right edge of -179.5 lies west of the left edge of 179.5, so a full turn is added: -179.5
  // + 360 = 180.5. Without it the width in degrees would be -359.
  EXPECT_EQ(dem.right_easting, 180.5);
  EXPECT_EQ(dem.kind, DEM_GRID_GEO);
  EXPECT_DOUBLE_EQ(dem.resolution_x, 1.0 / 12);
  EXPECT_DOUBLE_EQ(dem.resolution_y, 0.1);
  EXPECT_EQ(dem.width, 12);
  EXPECT_EQ(dem.height, 10);
  // Row gives the height as stored in the raster. The dem_correction of 1.5 from the pool is not
  // part of it.
  EXPECT_EQ(dem.Row(9)[11], 7);
  for (const char* line : {" - Open dem parameter pool: .. " , "        Dem Correction: 1.500000 ",
                           "        Grid Format: GEO ", "        Upper Northing: 48.000000 ",
                           "        Lower Northing: 47.000000 ", "        Left Easting: 179.500000 ",
                           "        Right Easting: -179.500000; unwrapped to: 180.500000 ",
                           "   b. Dem resolution in x: ... 0.083333", "   c. Dem resolution in y: ... 0.100000"}) {
    std::string text = line;
    if (text == " - Open dem parameter pool: .. ") text += dir.file("dem.pool");
    EXPECT_TRUE(log.Logged("INFO", text)) << text;
  }
}

TEST(ReadDemGrid, OtherFormatsKeepTheirEastings) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  // The left easting exceeds the right one here too, but in metres a turn of 360 means nothing:
  // the right edge has to stay at 480000.
  WriteGridPool(dir.file("dem.pool"), "UTM", 500000, 480000);
  DEM_RASTER dem;
  read_dem_grid(dem, dir.file("dem.pool").c_str());
  EXPECT_EQ(dem.kind, DEM_GRID_UTM);
  EXPECT_EQ(dem.right_easting, 480000.0);
  EXPECT_TRUE(log.Logged("INFO", "            Left Easting: 500000.000000 "));
  EXPECT_TRUE(log.Logged("INFO", "            Right Easting: 480000.000000 "));
}

TEST(MapDem, RastersOfOtherPixelsAndFlatExtentsAreRefused) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  std::vector<float> heights(12 * 10, 7.0f);
  WriteSunRaster(dir.file("float.ras"), 12, 10, SUN_RASTER_FLOAT, 4, heights.data());
  WriteGridPool(dir.file("dem.pool"), "GEO", 10.0, 11.0);
  DEM_RASTER dem;
  read_dem_grid(dem, dir.file("dem.pool").c_str());
  EXPECT_THROW(map_dem(dem, dir.file("float.ras").c_str()), ERROR_NOT_SUPPORTED_PIXEL_TYPE);
  EXPECT_TRUE(log.Logged("ALARM", "DEM " + dir.file("float.ras") + " holds pixels of type flt_6, not 16-bit integers"));
  // A refused raster must leave no image behind. The same object takes the next grid a few lines
  // further down.
  EXPECT_EQ(dem.image.GetState(), MEM_MGR::NO_IMAGE);

  std::vector<short> shorts(12 * 10, 7);
  WriteSunRaster(dir.file("dem.ras"), 12, 10, SUN_RASTER_BYTE, 2, shorts.data());
  WriteGridPool(dir.file("flat.pool"), "GEO", 10.0, 10.0);
  // Equal eastings pass read_dem_grid, which is called outside any EXPECT_THROW. The refusal is
  // due from map_dem, where the resolution would become 0 / 12 = 0, and it has to arrive as
  // ERROR_DATA.
  read_dem_grid(dem, dir.file("flat.pool").c_str());
  FpTraps traps;
  EXPECT_THROW(map_dem(dem, dir.file("dem.ras").c_str()), ERROR_DATA);
}

TEST(GetLocalDemFromGeo, WrapsOnceBeyondAFullTurn) {
  DEM_RASTER dem;
  dem.kind = DEM_GRID_GEO;
  dem.grid_format = "GEO";
  dem.resolution_x = 1;
  dem.resolution_y = 0.5;
  dem.upper_northing = 50;
  // The expected column is longitude minus left, less 360 when the difference exceeds 360: 355 +
  // 10 = 365 becomes 5, while 10 + 350 = 360 stays 360. The row is (50 - latitude) / 0.5, so
  // latitude 51, north of the grid, gives -2. Positions off the grid are returned as they are,
  // neither clamped nor refused.
  struct CASE {
    double left, longitude, latitude, column, row;
  };
  // Longitudes of 0 to 360 degrees, as the geolocation gives them.
  const CASE cases[] = {{-10, 355, 49, 5, 2},   {-350, 10, 48, 360, 4}, {5, 12.5, 50, 7.5, 0},
                        {170, 185, 51, 15, -2}, {-10, 345, 45, 355, 10}};
  for (const CASE& c : cases) {
    double column, row;
    dem.left_easting = c.left;
    Get_Local_DEM_From_GEO(dem, &column, &row, c.longitude, c.latitude);
    EXPECT_EQ(column, c.column) << c.left << " " << c.longitude;
    EXPECT_EQ(row, c.row);
  }
}

TEST(GetLocalDemFromGeo, UtmAndUnknownGridsAreRefused) {
  testsupport::TempDir dir;
  LOG_FILE log(dir);
  DEM_RASTER dem;
  FillDem(dem, DEM_GRID_UTM, 480000, 5240000, 25);
  double column, row, x, y, z;
  EXPECT_THROW(Get_Local_DEM_From_GEO(dem, &column, &row, 10, 47), ERROR_ALGORITHM);
  EXPECT_TRUE(log.Logged("ALARM", "Get_Local_DEM_From_GEO not yet implemented for UTM"));
  // The kind selects the branch and grid_format only supplies the text of the alarm, so both are
  // changed. An unknown kind ends in ERROR_DATA, whereas the UTM case above ends in
  // ERROR_ALGORITHM.
  dem.kind = DEM_GRID_OTHER;
  dem.grid_format = "LAMBERT";
  EXPECT_THROW(Get_Local_DEM_From_GEO(dem, &column, &row, 10, 47), ERROR_DATA);
  EXPECT_THROW(Get_XYZ_From_Local_DEM(dem, Wgs84Zone32(), 1, 1, &x, &y, &z, nullptr), ERROR_DATA);
  // Both lookups above may write this line, so it shows that one of them did, not which. The two
  // EXPECT_THROW checks tell them apart.
  EXPECT_TRUE(log.Logged("ALARM", "DEM grid must be UTM or GEO : LAMBERT"));
}

}  // namespace
