// The GeoTIFF part of an export: the keys of a WGS84 geographic or WGS84
// UTM system, and the affine image-to-map transformation fitted to the tie
// points by least squares (a singular value decomposition of the design
// matrix), written as the ModelTransformation tag:
//
//     X = a x + b y + d,  Y = e x + f y + h   (x column, y line)
//
//     WriteGeoKeys(geo, tif);   // after the last row, before the TIFF closes
//
// UTM keys name the zone's EPSG code and also its transverse Mercator
// parameters (central meridian, latitude 0, scale 0.9996, false easting
// 500000, false northing 0 north or 10000000 south, non-zero format
// arguments replacing the two false values), so that readers that take the
// parameters over the code agree with it. Southern tie points written
// without false northing (any northing below 0) are all fitted with
// 10000000 added. Refused with ERROR_PARAMETER after an ALARM line: fewer than three
// tie points, tie points on one line, a hemisphere other than N or S.
#pragma once

#include <string>

#include <tiffio.h>

#include "base/frame/logging.h"
#include "base/types/matrix.h"
#include "insar/lumbrast/geo_info.h"

void WriteGeoKeys(GEO_INFO& geo, TIFF* tif);

// The matrix at PARAMETER: "%s: Matrix{ %d x %d }" (columns, rows), then
// the first 1000 rows and columns as "%9.3lf ", cut rows and columns marked.
void PrintMatrix(const char* title, MATRIX<double>& matrix);
// "{ " and the first six values as "%9.3lf ", then " .. }" or " }".
std::string VectorText(const double* values, int count);
