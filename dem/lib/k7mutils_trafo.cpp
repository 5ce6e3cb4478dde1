// The geographic box of a metric destination frame.
#include "dem/lib/k7mutils.h"

#include "carto/proj/transformation.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

// Converts a metric point to degrees through trafo when unit is 'M'; other units pass the
// coordinates through unchanged. Returns 0, with lon and lat untouched, when trafo is null or
// mapToGeo fails.
int trafo_mapgeo(int lsl, char unit, Transformation* trafo, double easting, double northing, double* lon,
                 double* lat) {
  double x = easting, y = northing;
  if (unit == 'M') {
    const MapCoo m(easting, northing, 0);
    GeoCoo g;
    if (lsl > 2) std::cout << m;
    if (!trafo || !trafo->mapToGeo(m, g)) return 0;
    if (lsl > 2) std::cout << g;
    // The degrees of the data base's own tile frames.
    x = g.lambda() * 180.0 / 3.141592654;
    y = g.phi() * 180.0 / 3.141592654;
  }
  if (lsl > 2) {
    // The stream forms above leave their precision on the stream.
    std::ostringstream line;
    line << " Geo Values: " << x << " " << y << "\n";
    std::cout << line.str() << std::flush;
  }
  if (lsl == 2) printf(" x,y  %f %f 0  ->  %f %f\n", easting, northing, x, y);
  *lon = x;
  *lat = y;
  return 1;
}

// Converts the four corners and four edge midpoints and takes the extremes, because a straight
// metric edge can bow in geographic coordinates beyond its corners. One failed point returns 0 and
// leaves the outputs unwritten.
int check_dbarea(double ulE, double ulN, double lrE, double lrN, int lsl, double* west, double* north,
                 double* east, double* south, char unit, Transformation* trafo, double, double) {
  const double midE = 0.5 * (ulE + lrE), midN = 0.5 * (ulN + lrN);
  const double points[8][2] = {{ulE, ulN},  {ulE, midN}, {ulE, lrN},  {midE, ulN},
                               {midE, lrN}, {lrE, ulN},  {lrE, midN}, {lrE, lrN}};
  double w = 0, n = 0, e = 0, s = 0;
  for (int i = 0; i < 8; ++i) {
    double lon, lat;
    if (!trafo_mapgeo(lsl, unit, trafo, points[i][0], points[i][1], &lon, &lat)) return 0;
    // The first point seeds all four limits; starting from 0 would stretch a box of 10 to 12
    // degrees down to 0.
    w = i == 0 ? lon : std::min(w, lon);
    e = i == 0 ? lon : std::max(e, lon);
    n = i == 0 ? lat : std::max(n, lat);
    s = i == 0 ? lat : std::min(s, lat);
  }
  *west = w;
  *north = n;
  *east = e;
  *south = s;
  return 1;
}
