// evaluate_dem_corners: the DEM window of the master scene.
#include <cmath>

#include "base/frame/logging.h"
#include "base/geometry/geolocation.h"
#include "base/types/errors.h"
#include "insar/volfrin/volfrin_steps.h"

namespace {

const double kMargin = 15.0;  // DEM samples

// The unit vector from p to q; none (0, 0) when they coincide, as the two
// corners of a block of one line or one sample at equal height do.
void Unit(const POINT<double>& p, const POINT<double>& q, double& ux, double& uy) {
  ux = q.x - p.x, uy = q.y - p.y;
  const double length = std::hypot(ux, uy);
  if (length > 0) {
    ux /= length, uy /= length;
  } else {
    ux = uy = 0;
  }
}

// Moves p outward from the bisector of its two ring neighbours a and b.
void Widen(POINT<double>& p, const POINT<double>& a, const POINT<double>& b) {
  double ax, ay, bx, by;
  Unit(p, a, ax, ay);
  Unit(p, b, bx, by);
  const double dx = -(ax + bx), dy = -(ay + by);
  const double ld = std::hypot(dx, dy);
  // Neighbours in exactly opposite directions leave no outward direction;
  // four geolocated corners never give it, and the corner then stays.
  if (!(ld > 0)) return;
  p.x += kMargin * dx / ld;
  p.y += kMargin * dy / ld;
}

// A window bound within [0, size].
double Clip(double value, double size) { return value < 0 ? 0 : value > size ? size : value; }

}  // namespace

void evaluate_dem_corners(SIMULATION_STATE& s) {
  const int n_blocks = s.dem_blocks_x * s.dem_blocks_y;
  for (ARRAY<POINT<double> >& corners : s.dem_corner_points)
    if (corners.Resize(RANGE<int>(0, n_blocks)) != 0) throw ERROR_NO_MEMORY();
  const double range_step = (s.rg_stop_time[0] - s.first_rg_time[0]) / s.dem_blocks_x;
  const double azimuth_step = (s.az_stop_time[0] - s.first_az_time[0]) / s.dem_blocks_y;
  const ORBIT_BASE& orbit = *s.master_orbit.orbit;
  GEOLOCATION_STATE work;
  // Corner k of the block: early (0) or late (1) azimuth, near (0) or far
  // (1) range, at -1000 m or 9000 m; computed in the order 1, 4, 2, 3.
  static const int kOrder[4] = {0, 3, 1, 2};
  static const int kLate[4] = {0, 0, 1, 1};
  static const int kFar[4] = {0, 1, 1, 0};
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  for (int n = 0; n < s.dem_blocks_y; ++n) {
    for (int m = 0; m < s.dem_blocks_x; ++m) {
      const int index = m + s.dem_blocks_x * n;
      double lon[4], lat[4];
      POINT<double> p[4];
      for (int k : kOrder) {
        const double t = s.first_az_time[0] + (n + kLate[k]) * azimuth_step;
        const double r = s.first_rg_time[0] + (m + kFar[k]) * range_step;
        const double height = kFar[k] ? 9000.0 : -1000.0;
        VECTOR_3D<double> position, velocity, point;
        orbit.GetPosition(t + s.master_orbit.reference_offset, position);
        orbit.GetVelocity(t + s.master_orbit.reference_offset, velocity);
        double heading, incidence;
        geolocation_fast(work, position, velocity, point, heading, lat[k], s.look_sign, height, s.semi_minor_axis,
                         s.semi_major_axis, r, 0.0, lon[k], incidence);
        Get_Local_DEM_From_GEO(s.dem, &p[k].x, &p[k].y, lon[k], lat[k]);
      }
      global_log.Message(DEBUG, " - Approximate coordinates of master in dem");
      for (int k = 0; k < 4; ++k)
        global_log.Message(DEBUG, "   pt. %d : lon=%.2f, lat=%.2f -> x=%.2f, y=%.2f", k + 1, lon[k], lat[k], p[k].x,
                           p[k].y);
      Widen(p[0], p[3], p[1]);
      Widen(p[1], p[0], p[2]);
      Widen(p[2], p[1], p[3]);
      Widen(p[3], p[2], p[0]);
      global_log.Message(DEBUG, " - Corners in DEM for evaluation");
      for (int k = 0; k < 4; ++k) {
        global_log.Message(DEBUG, "   pt. %d : x=%.2f, y=%.2f", k + 1, p[k].x, p[k].y);
        s.dem_corner_points[k].data[index] = p[k];
        const double fx = std::floor(p[k].x), cx = std::ceil(p[k].x);
        const double fy = std::floor(p[k].y), cy = std::ceil(p[k].y);
        if ((n == 0 && m == 0 && k == 0) || fx < x_min) x_min = fx;
        if ((n == 0 && m == 0 && k == 0) || cx > x_max) x_max = cx;
        if ((n == 0 && m == 0 && k == 0) || fy < y_min) y_min = fy;
        if ((n == 0 && m == 0 && k == 0) || cy > y_max) y_max = cy;
      }
    }
  }
  // Clipped in floating point before the 32-bit cast, so a corner far off
  // the DEM can neither wrap the window nor make it run past the DEM; a
  // window that comes out inverted (the scene off the DEM) is empty.
  const double width = s.dem.width, height = s.dem.height;
  s.dem_x_min = static_cast<int>(Clip(x_min, width));
  s.dem_x_max = static_cast<int>(Clip(x_max, width));
  s.dem_y_min = static_cast<int>(Clip(y_min, height));
  s.dem_y_max = static_cast<int>(Clip(y_max, height));
  if (s.dem_x_max < s.dem_x_min) s.dem_x_max = s.dem_x_min;
  if (s.dem_y_max < s.dem_y_min) s.dem_y_max = s.dem_y_min;
  global_log.Message(DEBUG, " - Corners in DEM for evaluation");
  global_log.Message(DEBUG, "   x: %i -> %i", s.dem_x_min, s.dem_x_max);
  global_log.Message(DEBUG, "   y: %i -> %i", s.dem_y_min, s.dem_y_max);
}
