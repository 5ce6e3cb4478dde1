/*
 * Writes the geo-reference held in a GEO_INFO into an open TIFF. WriteGeoKeys first sets the keys
 * that describe the coordinate system, then fits two linear equations from image to map
 * coordinates through all tie points by singular value decomposition, and stores them as the
 * transformation matrix tag. The keys collect in the GTIF handle and reach the TIFF only with the
 * last call, so a refused set of tie points leaves none of them there. PrintMatrix and VectorText
 * only put the steps of the fit into the log.
 */
#include "insar/lumbrast/geo_keys.h"

#include <xtiffio.h>
#include <geotiffio.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/frame/log_table.h"
#include "base/interpolation/svd.h"
#include "base/types/errors.h"

namespace {

const int kShown = 1000;  // rows and columns of a logged matrix

// Nine characters, three decimals and a blank, so 1.5 becomes "    1.500 ". A value too long for
// the buffer is cut to 63 characters.
std::string Number(double v) {
  char text[64];
  snprintf(text, sizeof text, "%9.3lf ", v);
  return text;
}

// Frees the GTIF on return and on every throw of WriteGeoKeys. It must not be copied, or two
// destructors would free the same structure.
struct GTIF_HANDLE {
  GTIF* gtif;
  ~GTIF_HANDLE() {
    if (gtif) GTIFFree(gtif);
  }
};

// Below this ratio of the smallest to the largest singular value the tie
// points lie on one line: three points spread over the widest image (20000
// pixels) and off their line by one pixel still give 1e-5.
const double kRankRatio = 1e-10;

}  // namespace

// The title gives columns before rows. Columns beyond kShown are marked by ".." at the line end,
// rows beyond it by one closing line of colons.
void PrintMatrix(const char* title, MATRIX<double>& matrix) {
  const int rows = matrix.Height(), columns = matrix.Width();
  global_log.Message(PARAMETER, "%s: Matrix{ %d x %d }", title, columns, rows);
  const int shown_columns = columns < kShown ? columns : kShown;
  const char* end = columns > kShown ? " .. |" : " |";
  double** m = matrix.GetNumRecMatrix(0, 0);
  for (int i = 0; i < rows && i < kShown; ++i) {
    std::string line = " | ";
    for (int j = 0; j < shown_columns; ++j) line += Number(m[i][j]);
    line += end;
    global_log.Message(PARAMETER, "%s", line.c_str());
  }
  if (rows > kShown) {
    std::string line = " | ";
    for (int j = 0; j < shown_columns; ++j) line += "   :    ";
    line += end;
    global_log.Message(PARAMETER, "%s ", line.c_str());
  }
}

// Shows at most six values, counted from element 0; callers with arrays that start at 1 pass the
// address of element 1.
std::string VectorText(const double* values, int count) {
  std::string text = "{ ";
  for (int i = 0; i < count && i < 6; ++i) text += Number(values[i]);
  text += count > 6 ? " .. }" : " }";
  return text;
}

// Changes geo in one case: southern northings may be shifted in place, which has to happen before
// the fit reads them.
void WriteGeoKeys(GEO_INFO& geo, TIFF* tif) {
  GTIF_HANDLE handle{GTIFNew(tif)};
  GTIF* gtif = handle.gtif;
  if (gtif == nullptr) {
    global_log.Message(ALARM, "can not allocate GeoTIFF structure");
    throw ERROR_NO_MEMORY();
  }
  const bool utm = geo.projection == PROJECTION_UTM;
  GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, utm ? ModelTypeProjected : ModelTypeGeographic);
  // With pixel-is-point a whole image coordinate means the centre of a pixel, so the fitted matrix
  // needs no shift by half a pixel.
  GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsPoint);
  GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, geo.citation.data);
  GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);

  const int n = geo.GetCount();
  if (utm) {
    int code = 0;
    double false_northing = 0;
    if (geo.hemisphere == 'N') {
      global_log.Message(INFO, "detected northern hemisphere");
      // The EPSG codes of WGS84 / UTM: zone 32 north is 32632, zone 32 south 32732. They hold for
      // zones 1 to 60 only, the range ReadFromPool enforces.
      code = 32600 + geo.zone;
    } else if (geo.hemisphere == 'S') {
      global_log.Message(INFO, "detected southern hemisphere");
      code = 32700 + geo.zone;
      false_northing = 10000000;
      // The geocoding writes a southern grid without false northing, its
      // upper northing 0 or below: one northing below 0 tells it of the
      // whole set, the one on the equator included.
      bool without_false_northing = false;
      for (int i = 0; i < n; ++i) without_false_northing = without_false_northing || geo.projection_y[i] < 0;
      if (without_false_northing) {
        // For example -5000000 becomes 5000000 and the equator's 0 becomes 10000000, so the matrix
        // agrees with the false northing key.
        for (int i = 0; i < n; ++i) geo.projection_y[i] += 10000000;
        global_log.Message(INFO, "northings below 0 taken with the false northing 10000000");
      }
    } else {
      global_log.Message(INFO, "unhandled hemisphere flag: >%c<", geo.hemisphere);
      throw ERROR_PARAMETER();
    }
    // 0 means that no argument was given; 500000 is the usual UTM false easting.
    const double easting = geo.false_easting != 0 ? geo.false_easting : 500000;
    const double northing = geo.false_northing != 0 ? geo.false_northing : false_northing;
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, code);
    GTIFKeySet(gtif, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_TransverseMercator);
    GTIFKeySet(gtif, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
    // Without them a reader that takes the transformation key as a system
    // of its own finds central meridian 0, scale 1 and false easting 0.
    GTIFKeySet(gtif, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, 6.0 * geo.zone - 183.0);
    // The meridian key above is 6 * 32 - 183 = 9 degrees for zone 32 and -177 for zone 1. Equator
    // and scale 0.9996 complete the UTM definition.
    GTIFKeySet(gtif, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, 0.0);
    GTIFKeySet(gtif, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, 0.9996);
    global_log.Message(INFO, "set false easting=%f and false northing=%f", easting, northing);
    GTIFKeySet(gtif, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, easting);
    GTIFKeySet(gtif, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, northing);
  } else {
    GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
    GTIFKeySet(gtif, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
  }

  // Each map coordinate has three unknowns, two factors and an offset, so at least three points
  // are needed.
  if (n < 2) {
    global_log.Message(ALARM, "less then two tiepoints not allowed");
    throw ERROR_PARAMETER();
  }
  if (n == 2) {
    global_log.Message(ALARM, "two tie points do not determine the transformation: three off one line are needed");
    throw ERROR_PARAMETER();
  }
  if (n == 3) {
    global_log.Message(INFO, "detected three tie points: exact evaluation of transformation");
  } else {
    global_log.Message(INFO, "detected %d tie points: LS estimation of transformation", n);
  }

  // The SVD routines count rows and columns from 1, hence the origin (1,1) and, below, the vectors
  // with n + 1 elements whose element 0 stays unused.
  MATRIX<double> design(POINT<int>(1, 1), POINT<int>(3, n));
  MATRIX<double> vm(POINT<int>(1, 1), POINT<int>(3, 3));
  double** u = design.GetNumRecMatrix(1, 1);
  double** v = vm.GetNumRecMatrix(1, 1);
  if (u == nullptr || v == nullptr) throw ERROR_NO_MEMORY();
  std::vector<double> bx(static_cast<size_t>(n) + 1), by(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    u[i][1] = geo.image_x[i - 1];
    u[i][2] = geo.image_y[i - 1];
    u[i][3] = 1;
    bx[static_cast<size_t>(i)] = geo.projection_x[i - 1];
    by[static_cast<size_t>(i)] = geo.projection_y[i - 1];
  }
  // Logged now because dsvdcmp overwrites the design matrix with its factor U.
  PrintMatrix("before SVD(U)", design);
  // Receives the singular values in elements 1 to 3, in no order relied on here: the loop below
  // looks for both extremes.
  double w[4] = {0, 0, 0, 0};
  dsvdcmp(u, n, 3, w, v);
  PrintMatrix("after SVD(U)", vm);
  global_log.Message(PARAMETER, "%s %s ", "eigen values", VectorText(w + 1, 3).c_str());
  double w_max = 0, w_min = HUGE_VAL;
  for (int j = 1; j <= 3; ++j) {
    if (w[j] > w_max) w_max = w[j];
    if (w[j] < w_min) w_min = w[j];
  }
  // Points (0,0), (1,1) and (2,2) have equal x and y columns, so the smallest value is 0 but for
  // rounding and the set is refused. Without the test the solution would divide by it.
  if (!(w_min > kRankRatio * w_max)) {
    global_log.Message(ALARM, "the tie points lie on one line: they do not determine the transformation");
    throw ERROR_PARAMETER();
  }
  double c1[4], c2[4];
  // One decomposition serves both right-hand sides: c1 gives the first map coordinate, c2 the
  // second.
  dsvdsolve(u, w, v, n, 3, bx.data(), c1);
  global_log.Message(PARAMETER, "%s %s ", "coeffs a b d", VectorText(c1 + 1, 3).c_str());
  dsvdsolve(u, w, v, n, 3, by.data(), c2);
  global_log.Message(PARAMETER, "%s %s ", "coeffs e f h", VectorText(c2 + 1, 3).c_str());

  // Four rows of four, for column, line, height and 1; the height row is zero. With c1 = {20, 0,
  // 500000}, column 10 maps to 20 * 10 + 500000 = 500200.
  double matrix[16] = {c1[1], c1[2], 0, c1[3], c2[1], c2[2], 0, c2[3], 0, 0, 0, 0, 0, 0, 0, 1};
  if (!TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, 16, matrix)) {
    global_log.Message(ALARM, "can not set the ModelTransformation tag");
    throw ERROR_CAN_NOT_WRITE_FILE();
  }

  // The error column is the given minus the fitted coordinate, in map units. With three points it
  // is only rounding; with more it shows how well the points agree, and no size of error stops the
  // writing.
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("|in img|in proj|out proj|out error|");
  table.AddSeparator();
  for (int i = 0; i < n; ++i) {
    const double x = geo.image_x[i], y = geo.image_y[i];
    const double fx = c1[1] * x + c1[2] * y + c1[3];
    const double fy = c2[1] * x + c2[2] * y + c2[3];
    table.AddRow("|{%d,%d}|{%f,%f}|{%f,%f}|{%G,%G}|", geo.image_x[i], geo.image_y[i], geo.projection_x[i],
                 geo.projection_y[i], fx, fy, geo.projection_x[i] - fx, geo.projection_y[i] - fy);
  }
  table.AddSeparator();
  table.Print(INFO);

  // Has to follow the last GTIFKeySet, since it hands over the keys set up to this moment, and to
  // come before the handle is freed.
  if (!GTIFWriteKeys(gtif)) {
    global_log.Message(ALARM, "can not write the GeoTIFF keys");
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}
