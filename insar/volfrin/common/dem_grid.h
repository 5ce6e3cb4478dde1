// The DEM of the radar programs: a 16-bit raster mapped read-only, its grid
// (geographic "GEO" in degrees, or "UTM" in metres) and map projection from
// the DEM pool, and the lookups between grid points, earth-centred
// coordinates and geographic positions.
//
//     UTM_PROJECTION projection;
//     DEM_RASTER dem;
//     read_dem_projection(projection, "dem.pool");
//     read_dem_grid(dem, "dem.pool");
//     map_dem(dem, "dem.ras");               // only the pages looked at are read
//     double x, y, z, column, row;
//     float h;
//     Get_XYZ_From_Local_DEM(dem, projection, 10, 20, &x, &y, &z, &h);
//     Get_Local_DEM_From_GEO(dem, &column, &row, longitude, latitude);
//
// Sample (column, row) of the raster lies at easting left + column x_res and
// northing upper - row y_res, the resolutions being the extents divided by
// the sample counts. Once mapped, the record and the projection are only
// read: any number of threads may look up at once.
#pragma once

#include "base/frame/mem_mgr.h"
#include "base/time/utm_projection.h"
#include "base/types/text.h"

// The grid kinds the lookups know; any other format is refused by them.
enum DEM_GRID_KIND { DEM_GRID_OTHER = 0, DEM_GRID_GEO = 1, DEM_GRID_UTM = 2 };

struct DEM_RASTER {
  MEM_MGR image;            // the mapped raster, pixel type 2 (int_16)
  void** rows = nullptr;    // image rows: rows[line] is column 0 of the line
  double dem_correction = 0;  // metres added to every height
  double resolution_x = 0;    // map units per sample
  double resolution_y = 0;
  double left_easting = 0;    // degrees for GEO, metres for UTM
  double right_easting = 0;   // GEO: past +180 when the grid crosses the meridian
  double upper_northing = 0;
  double lower_northing = 0;
  int height = 0;  // lines
  int width = 0;   // samples
  STRING grid_format;
  DEM_GRID_KIND kind = DEM_GRID_OTHER;  // grid_format without regard to case

  const short* Row(int line) const { return static_cast<const short*>(rows[line]); }
};

// Fills the projection from the DEM pool (axes, Helmert datum shift, UTM
// zone, false origin; every key required). Scale 0.9996, central meridian
// of the zone; with all three angles and the scale exactly 0 only the
// translation is applied. Axes that give no ellipsoid (a <= 0, b <= 0 or
// b > a, or not finite) are refused with ERROR_DATA.
void read_dem_projection(UTM_PROJECTION& projection, const char* dem_pool_file);

// Reads the grid keys of the DEM pool into the record and logs them. For
// "GEO" (exactly) a right easting below the left one is taken 360 degrees
// further.
void read_dem_grid(DEM_RASTER& dem, const char* dem_pool_file);

// Maps the DEM raster read-only and derives the resolutions, with the log
// lines "a." to "c.". A raster whose header gives another pixel type than
// 16-bit integers, and extents that give a resolution of 0 or none at all,
// are refused (ERROR_NOT_SUPPORTED_PIXEL_TYPE, ERROR_DATA).
void map_dem(DEM_RASTER& dem, const char* dem_file);

// Earth-centred coordinates (m, after the datum shift) of grid point
// (column, row); height, when not null, receives the DEM height plus the
// correction. The position is that of the point itself; its height that of
// the nearest raster sample, so the points one beyond the last column or
// line take the border heights. A format other than GEO or UTM: ALARM "DEM
// grid must be UTM or GEO : <format>" and ERROR_DATA.
void Get_XYZ_From_Local_DEM(const DEM_RASTER& dem, const UTM_PROJECTION& projection, int column,
                            int row, double* x, double* y, double* z, float* height);

// Fractional column and row of a geographic position in degrees (longitudes
// of 0 to 360 as the geolocation gives them) on a GEO grid: a difference to
// the left easting above 360 degrees is taken once around, one below -360
// once the other way. A UTM grid: ALARM "Get_Local_DEM_From_GEO not yet
// implemented for UTM" and ERROR_ALGORITHM; another format as above.
void Get_Local_DEM_From_GEO(const DEM_RASTER& dem, double* column, double* row, double longitude,
                            double latitude);
