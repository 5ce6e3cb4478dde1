/*
 * Averages DEM samples into one height, over a whole radar raster or over the part of a geographic
 * grid that lies in a footprint. For the geographic case, GeoMeanHeight asks FOOTPRINT for its
 * bounds, turns them into a range of lines and columns, and passes each position in that range to
 * IsInside. The bounds and the inside test share one tolerance, so the two must be changed
 * together. Both averages update a running mean, which avoids a large sum and needs no division at
 * the end.
 */
#include "insar/altavent/local_height.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/number_text.h"

namespace {

// Half the absolute cross product, so the order of the corners does not matter: (0,0), (2,0),
// (0,2) gives 2.
double Area(double xu, double yu, double xv, double yv, double xw, double yw) {
  return 0.5 * std::fabs(xu * (yv - yw) + xv * (yw - yu) + xw * (yu - yv));
}

const double kLineArea = 1e-5;   // square degrees
const double kTolerance = 0.01;  // relative excess of the three sub-areas

void WarnLine() { global_log.Message(WARNING, "IsInside : Not triangle, only line"); }

}  // namespace

double RadarMeanHeight(const MEM_MGR& dem) {
  const long width = dem.GetWidth();
  const long height = dem.GetHeight();
  std::vector<double> mean(static_cast<size_t>(width), 0.0);
  std::vector<std::int64_t> count(static_cast<size_t>(width), 0);
  const unsigned long first = dem.GetFirst().y;
  const unsigned long column0 = dem.GetFirst().x;
  for (long i = 0; i < height; ++i) {
    // Lines are addressed from the first line of the raster, while the column offset is added to
    // the row pointer; both are needed to reach sample (i, j).
    const float* row = dem.Row<float>(first + static_cast<unsigned long>(i)) + column0;
    for (long j = 0; j < width; ++j) {
      const float v = row[j];
      // A void (NaN) or an overflowed sample would make the mean no number.
      if (!std::isfinite(v)) continue;
      const std::int64_t n = ++count[static_cast<size_t>(j)];
      mean[static_cast<size_t>(j)] += (v - mean[static_cast<size_t>(j)]) / static_cast<double>(n);
    }
  }
  double result = 0;
  std::int64_t total = 0;
  for (long j = 0; j < width; ++j) {
    const std::int64_t n = count[static_cast<size_t>(j)];
    // Skipping empty columns also avoids 0 / 0 while total is still 0.
    if (n == 0) continue;
    total += n;
    // Weighting by count gives the plain mean: a column with mean 10 from 1 sample and one with
    // mean 20 from 3 give 10 + 10 * 3/4 = 17.5, which is 70 / 4.
    result += (mean[static_cast<size_t>(j)] - result) * (static_cast<double>(n) / static_cast<double>(total));
  }
  return result;
}

FOOTPRINT::FOOTPRINT(const double lon[4], const double lat[4]) {
  for (int k = 0; k < 4; ++k) {
    x_[k] = lon[k];
    y_[k] = lat[k];
  }
  area1_ = Area(x_[0], y_[0], x_[1], y_[1], x_[2], y_[2]);
  area2_ = Area(x_[0], y_[0], x_[2], y_[2], x_[3], y_[3]);
}

bool FOOTPRINT::IsInside(double x, double y) const {
  // A degenerate first triangle is not a verdict, as the point may still lie in the second. The
  // test also keeps a zero area out of the division.
  if (area1_ < kLineArea) {
    WarnLine();
  } else {
    const double sum = Area(x_[0], y_[0], x, y, x_[2], y_[2]) + Area(x_[0], y_[0], x_[1], y_[1], x, y) +
                       Area(x, y, x_[1], y_[1], x_[2], y_[2]);
    // For a point inside, the three areas add up to the triangle; outside they exceed it. In
    // (0,0), (1,0), (0,1) with area 0.5, the point (1,1) gives 1.5, an excess of 200 %, and is
    // refused.
    if ((sum - area1_) / area1_ <= kTolerance) return true;
  }
  if (area2_ < kLineArea) {
    WarnLine();
    return false;
  }
  const double sum = Area(x_[0], y_[0], x_[3], y_[3], x, y) + Area(x, y, x_[3], y_[3], x_[2], y_[2]) +
                     Area(x_[0], y_[0], x, y, x_[2], y_[2]);
  return (sum - area2_) / area2_ <= kTolerance;
}

void FOOTPRINT::Bounds(double& x_min, double& x_max, double& y_min, double& y_max) const {
  x_min = y_min = HUGE_VAL;
  x_max = y_max = -HUGE_VAL;
  const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : triangles) {
    const double gx = (x_[t[0]] + x_[t[1]] + x_[t[2]]) / 3;
    const double gy = (y_[t[0]] + y_[t[1]] + y_[t[2]]) / 3;
    for (int k : t) {
      // A barycentric coordinate of -b adds 2b to the relative area, so 1 % allows b = 0.005.
      // Scaling by s moves an edge to the coordinate (1 - s) / 3, which is -0.005 at s = 1.015. A
      // larger kTolerance needs a larger factor here.
      const double x = gx + 1.015 * (x_[k] - gx);
      const double y = gy + 1.015 * (y_[k] - gy);
      x_min = std::min(x_min, x), x_max = std::max(x_max, x);
      y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
  }
}

double GeoMeanHeight(const MEM_MGR& dem, const GEO_GRID& grid, const FOOTPRINT& footprint, long& count) {
  const long width = dem.GetWidth();
  const long height = dem.GetHeight();
  long i0 = 0, i1 = height - 1, j0 = 0, j1 = width - 1;
  double x_min, x_max, y_min, y_max;
  footprint.Bounds(x_min, x_max, y_min, y_max);
  // Column and line of the bounds, one sample wider for the rounding of
  // the positions; a negative step turns the range round. Without a
  // finite range (a step of 0 or next to it) the whole DEM is scanned.
  double ja = 0, jb = 0, ia = 0, ib = 0;
  WithoutTraps([&] {
    ja = (x_min - grid.left) / grid.step_lon, jb = (x_max - grid.left) / grid.step_lon;
    ia = (grid.upper - y_max) / grid.step_lat, ib = (grid.upper - y_min) / grid.step_lat;
    return 0;
  });
  if (std::isfinite(ja) && std::isfinite(jb) && std::isfinite(ia) && std::isfinite(ib)) {
    const double lo_j = std::floor(std::min(ja, jb)) - 1, hi_j = std::ceil(std::max(ja, jb)) + 1;
    const double lo_i = std::floor(std::min(ia, ib)) - 1, hi_i = std::ceil(std::max(ia, ib)) + 1;
    // Clamped as double before the cast, since a value too large for long must not be converted. A
    // footprint off the DEM leaves an empty range: with 100 columns and lo_j = 150, j0 is 100 and
    // j1 at most 99.
    j0 = lo_j > 0 ? (lo_j < width ? static_cast<long>(lo_j) : width) : 0;
    j1 = hi_j < width - 1 ? (hi_j >= 0 ? static_cast<long>(hi_j) : -1) : width - 1;
    i0 = lo_i > 0 ? (lo_i < height ? static_cast<long>(lo_i) : height) : 0;
    i1 = hi_i < height - 1 ? (hi_i >= 0 ? static_cast<long>(hi_i) : -1) : height - 1;
  }
  double mean = 0;
  count = 0;
  const unsigned long first = dem.GetFirst().y;
  const unsigned long column0 = dem.GetFirst().x;
  for (long i = i0; i <= i1; ++i) {
    const std::int16_t* row = dem.Row<std::int16_t>(first + static_cast<unsigned long>(i)) + column0;
    // Computed from the index rather than by adding steps, so rounding errors do not build up down
    // the DEM.
    const double y = grid.upper - static_cast<double>(i) * grid.step_lat;
    for (long j = j0; j <= j1; ++j) {
      const double x = grid.left + static_cast<double>(j) * grid.step_lon;
      if (!footprint.IsInside(x, y)) continue;
      // count still excludes this sample, hence the + 1; the first sample gets weight 1 and
      // replaces the initial 0.
      mean += (row[j] - mean) * (1.0 / static_cast<double>(count + 1));
      ++count;
    }
  }
  return mean;
}
