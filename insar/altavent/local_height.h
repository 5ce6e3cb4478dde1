// The mean terrain height of a scene, from a DEM in the scene's radar
// geometry (the mean of its samples) or from a DEM on a geographic grid (the
// mean of the samples inside the scene's footprint).
//
//     double h = RadarMeanHeight(radar_dem);                // 32-bit float samples
//     FOOTPRINT footprint(corners_lon, corners_lat);
//     GEO_GRID grid{left, upper, step_lon, step_lat};
//     long count;
//     double g = GeoMeanHeight(geo_dem, grid, footprint, count);  // signed 16-bit
//
// Means are running means in double precision; with nothing to average the
// height is 0. One call reads the mapped DEM once, line by line.
#pragma once

#include "base/frame/mem_mgr.h"

// The mean of the finite samples of the DEM, each column's mean weighted by
// its count of finite samples (so, the plain mean of all finite samples).
double RadarMeanHeight(const MEM_MGR& dem);

// The quadrilateral P1 (first near), P2 (first far), P3 (last far), P4 (last
// near), split along P1-P3 into T1 = (P1, P2, P3) and T2 = (P1, P3, P4).
// A point counts as inside a triangle when its three sub-triangles exceed
// the triangle's area by at most 1 %, which takes in points slightly
// outside; a triangle of less than 1e-5 square degrees is a line, tested
// with a WARNING line each time.
class FOOTPRINT {
public:
  FOOTPRINT(const double lon[4], const double lat[4]);
  bool IsInside(double x, double y) const;
  // A box (in degrees) that holds every point IsInside accepts: each
  // triangle's tolerance region lies inside the triangle scaled by 1.015
  // about its centroid (no barycentric coordinate below -0.005).
  void Bounds(double& x_min, double& x_max, double& y_min, double& y_max) const;

private:
  double x_[4], y_[4];
  double area1_, area2_;
};

struct GEO_GRID {
  double left;      // longitude of column 0
  double upper;     // latitude of line 0
  double step_lon;  // degrees per column
  double step_lat;  // degrees per line, southwards
};

// Samples at (left + j step_lon, upper - i step_lat) inside the footprint;
// count receives their number. Only the lines and columns of the
// footprint's bounds (widened by one sample) are visited: the result is that
// of a scan of the whole DEM.
double GeoMeanHeight(const MEM_MGR& dem, const GEO_GRID& grid, const FOOTPRINT& footprint, long& count);
