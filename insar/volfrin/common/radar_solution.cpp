/*
 * Solves the corners of DEM cells for their radar image positions and interferometric phase, then
 * rasterises each cell as two triangles into grids that several threads share. SolvePoint expects
 * a vertex whose point and master solution are set; it finds the slave solution and leaves
 * positions and phase in the vertex. FillGrid reads the four corners through vertex_pointers, so
 * they must be solved first. It claims the samples the cell covers and gathers them in a batch,
 * and Paint interpolates the corner values at each claimed sample. Threads settle contested
 * samples by atomic operations on the claim words, or on the mask bytes where there are no claim
 * rows.
 */
#include "insar/volfrin/common/radar_solution.h"

#include <sched.h>

#include <cmath>
#include <limits>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

// Metres per second. The range times of a scene are two-way, so a range is doubled before it is
// divided by this.
const double kSpeedOfLight = 299792458.0;
const double kTwoPi = 6.283185307179586;

// Shoelace formula; the absolute value makes the order of the corners irrelevant. Corners (0,0),
// (4,0), (0,3) give 0.5 * 4 * 3 = 6.
double Area(double px, double py, double qx, double qy, double tx, double ty) {
  return std::fabs(0.5 * (px * (qy - ty) + qx * (ty - py) + tx * (py - qy)));
}

// A vertex whose master or slave solve failed carries NaNs.
bool Finite(const DEM_VERTEX& v, bool positions) {
  // The slave position is tested on request because SolvePoint fills it only when position outputs
  // exist. A failed slave solve is caught without it too, since phase depends on both ranges.
  return std::isfinite(v.master_rg_pixel) && std::isfinite(v.master_az_line) && std::isfinite(v.phase) &&
         (!positions || (std::isfinite(v.slave_rg_pixel) && std::isfinite(v.slave_az_line)));
}

void LogNoTriangle() { global_log.Message(WARNING, "RADAR_SOLUTION::IsInside : Not triangle, only line"); }

// The lower 31 bits hold rank + 1. The highest rank, 0x7ffffffe, gives 0x7fffffff and so stays
// clear of this bit.
const std::uint32_t kWriting = 0x80000000u;  // claim word: its holder is writing the values

}  // namespace

// Comparisons with NaN are false, so a NaN in a would be returned and one in the others passed
// over. FillGrid therefore rejects non-finite corners before it calls this.
double MinOfFour(const double* a, const double* b, const double* c, const double* d) {
  double m = *a;
  if (*b < m) m = *b;
  if (*c < m) m = *c;
  if (*d < m) m = *d;
  return m;
}

double MaxOfFour(const double* a, const double* b, const double* c, const double* d) {
  double m = *a;
  if (*b > m) m = *b;
  if (*c > m) m = *c;
  if (*d > m) m = *d;
  return m;
}

void DEM_VERTEX::SetMasterPosition(const RADAR_SCENE& scene, const double* p) {
  // Two-way time since the first sample, times the sampling rate: 2 microseconds at 100 MHz is
  // sample 200.
  master_rg_pixel = (2 * master.range / kSpeedOfLight - scene.first_rg_time[0]) * scene.range_sampling_frequency[0];
  master_az_line = (master.time - scene.first_az_time[0]) * scene.prf[0];
  // p counts cycles, so 0.25 gives -pi/2. The phase stays unwrapped: Paint interpolates it
  // linearly, and a jump of 2 pi between corners would spoil the plane.
  phase = -kTwoPi * *p;
}

void DEM_VERTEX::SetSlavePosition(const RADAR_SCENE& scene, const double* range_time_pair) {
  slave_rg_pixel =
      (2 * range_time_pair[0] / kSpeedOfLight - scene.first_rg_time[1]) * scene.range_sampling_frequency[1];
  slave_az_line = (range_time_pair[1] - scene.first_az_time[1]) * scene.prf[1];
}

bool SolveZeroDoppler(const GENERAL_ORBIT<double, VECTOR_3D<double> >& orbit, const double point[3],
                      double t_start, VECTOR_TRIPLE& solution) {
  VECTOR_3D<double> p;
  p.x = point[0], p.y = point[1], p.z = point[2];
  try {
    solution.time = orbit.CalcSlaveTime(p, solution.range, t_start);
    return true;
  } catch (const ERROR_EXCEPTION& error) {
    // Whatever form the orbit model gives a failed solve, it leaves out one
    // point and never ends the run.
    global_log.Message(WARNING, "no zero-Doppler time of the point (%f, %f, %f) from t=%f: %s; the point is left out",
                       point[0], point[1], point[2], t_start, error.GetText());
    // Both fields are overwritten, even if the range was already set. The NaN range spreads into
    // phase in SolvePoint, and FillGrid then drops every cell that has this corner.
    solution.time = solution.range = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
}

// The wavelengths, scene and grid are kept by pointer or reference and must outlive the object.
// The orbits and the correction are taken over here once, so pointers changed in the scene later
// do not reach bistatic_geometry.
RADAR_SOLUTION::RADAR_SOLUTION(const double* wavelengths_, const RADAR_SCENE& scene_, const RADAR_GRID& grid_)
    : wavelengths(wavelengths_), scene(scene_), grid(grid_) {
  // The pointers lead into this very object. A copy would still point at the corners of its
  // source, which the deleted copy operations rule out.
  for (int k = 0; k < 4; ++k) vertex_pointers[k] = &vertices[k];
  bistatic_geometry.master_orbit = scene.master_orbit;
  bistatic_geometry.slave_orbit = scene.slave_orbit;
  bistatic_geometry.coefficients = scene.correction;
  bistatic_geometry.fast_time_reference = scene.correction_fast_time_reference;
}

void RADAR_SOLUTION::SolvePoint(DEM_VERTEX& v, bool bistatic_pair) {
  const double point[3] = {v.x, v.y, v.z};
  const bool found = SolveZeroDoppler(*scene.slave_orbit, point, scene.first_az_time[1], slave);
  // The single-pass solver receives the zero-Doppler result in slave, so it runs only when that
  // solve and the master's gave finite values. Otherwise the NaN is left to mark the vertex.
  if (bistatic_pair && found && std::isfinite(v.master.range)) {
    bistatic_geometry.azimuth_span = azimuth_span;
    bistatic.SolveSinglePass(bistatic_geometry, point, v.master.range, v.master.time, slave, delay_excess);
  }
  const double rm = v.master.range, rs = slave.range;
  // Range difference in cycles, two-way. With both wavelengths 0.05 m and a slave range 10 m
  // longer, p is -400.
  const double p = 2 * (rm / wavelengths[0] - rs / wavelengths[1]);
  v.SetMasterPosition(scene, &p);
  // Without position outputs the slave fields keep whatever they held; FillGrid passes the same
  // condition to Finite, so they are not looked at.
  if (grid.rg_position_rows != nullptr) {
    const double pair[2] = {rs, slave.time};
    v.SetSlavePosition(scene, pair);
  }
}

double RADAR_SOLUTION::TriangleArea(int a, int b, double sample, double line) const {
  const DEM_VERTEX& va = *vertex_pointers[a];
  const DEM_VERTEX& vb = *vertex_pointers[b];
  return Area(sample, line, va.master_rg_pixel, va.master_az_line, vb.master_rg_pixel, vb.master_az_line);
}

bool RADAR_SOLUTION::IsInside(int column, int line, const int triangle[3]) const {
  const DEM_VERTEX& p = *vertex_pointers[triangle[0]];
  const DEM_VERTEX& q = *vertex_pointers[triangle[1]];
  const DEM_VERTEX& t = *vertex_pointers[triangle[2]];
  const double full =
      Area(p.master_rg_pixel, p.master_az_line, q.master_rg_pixel, q.master_az_line, t.master_rg_pixel, t.master_az_line);
  // This also keeps a zero area out of the division below. A NaN corner gets past this test but
  // makes the final comparison false.
  if (full < 1e-5) {
    LogNoTriangle();
    return false;
  }
  const double s = column, l = line;
  // The three triangles that the sample forms with the edges add up to the full area when it is
  // inside and to more when outside. For (0,0), (4,0), (0,4) with area 8, sample (1,1) gives 2 + 4
  // + 2 = 8, while (3,2) gives 4 + 2 + 6 = 12 and is refused.
  const double parts = TriangleArea(triangle[0], triangle[1], s, l) + TriangleArea(triangle[1], triangle[2], s, l) +
                       TriangleArea(triangle[2], triangle[0], s, l);
  return (parts - full) / full <= 0.01;
}

void RADAR_SOLUTION::FillGrid() {
  const DEM_VERTEX* v[4] = {vertex_pointers[0], vertex_pointers[1], vertex_pointers[2], vertex_pointers[3]};
  for (const DEM_VERTEX* vertex : v)
    if (!Finite(*vertex, grid.rg_position_rows != nullptr)) return;
  // The box rounds outwards and is clipped before the cast, so corners far
  // off the grid give an empty or border range.
  double first_column = std::floor(MinOfFour(&v[0]->master_rg_pixel, &v[1]->master_rg_pixel,
                                             &v[2]->master_rg_pixel, &v[3]->master_rg_pixel));
  double last_column = std::ceil(MaxOfFour(&v[0]->master_rg_pixel, &v[1]->master_rg_pixel,
                                           &v[2]->master_rg_pixel, &v[3]->master_rg_pixel));
  double first_row = std::floor(MinOfFour(&v[0]->master_az_line, &v[1]->master_az_line,
                                          &v[2]->master_az_line, &v[3]->master_az_line));
  double last_row = std::ceil(MaxOfFour(&v[0]->master_az_line, &v[1]->master_az_line,
                                        &v[2]->master_az_line, &v[3]->master_az_line));
  if (first_column < 0) first_column = 0;
  if (first_row < 0) first_row = 0;
  if (last_column > grid.width - 1) last_column = grid.width - 1;
  if (last_row > grid.height - 1) last_row = grid.height - 1;
  // These clips bound the values for the cast to int, which is undefined outside int's range, and
  // keep a missed grid empty. Corners at columns 1000.2 to 1003.7 on a width of 500 become first
  // 500 and last 499.
  if (first_column > grid.width) first_column = grid.width;
  if (first_row > grid.height) first_row = grid.height;
  if (last_column < -1) last_column = -1;
  if (last_row < -1) last_row = -1;
  // The box is stored even when it is empty; a cell refused for a non-finite corner leaves the
  // previous one in place.
  bounding_box[0] = static_cast<int>(first_column);
  bounding_box[1] = static_cast<int>(last_column);
  bounding_box[2] = static_cast<int>(first_row);
  bounding_box[3] = static_cast<int>(last_row);
  if (bounding_box[2] > bounding_box[3] || bounding_box[0] > bounding_box[1]) return;

  // The one-per-cent test of IsInside, with its terms that do not change
  // along a row computed once per row; the arithmetic of every term and
  // its order are IsInside's, so the same samples pass.
  struct TEST {
    const int* corners;
    double x[3], y[3];  // the corners, in the triangle's order
    double dy[3];       // y[a] - y[b] of edge k = (a, b) = (k, k + 1 mod 3)
    double full;        // the triangle's area
    double b[3], c[3];  // x[a] (y[b] - line) and x[b] (line - y[a]), per row
  };
  const int* triangles[2] = {triangle_a, triangle_b};
  TEST tests[2];
  for (int t = 0; t < 2; ++t) {
    TEST& test = tests[t];
    test.corners = triangles[t];
    for (int k = 0; k < 3; ++k) {
      test.x[k] = v[triangles[t][k]]->master_rg_pixel;
      test.y[k] = v[triangles[t][k]]->master_az_line;
    }
    for (int k = 0; k < 3; ++k) test.dy[k] = test.y[k] - test.y[(k + 1) % 3];
    test.full = Area(test.x[0], test.y[0], test.x[1], test.y[1], test.x[2], test.y[2]);
  }
  // The claims are painted in batches: a claim is a locked instruction,
  // which waits for every store before it, so the stores of the values
  // are kept apart from the claims.
  CLAIM claims[kClaims];
  int claimed = 0;

  // One is added so that 0 can mean a free sample.
  const std::uint32_t holder = rank + 1;
  for (int row = bounding_box[2]; row <= bounding_box[3]; ++row) {
    unsigned char* mask = static_cast<unsigned char*>(grid.mask_rows[row]);
    std::uint32_t* words = grid.claim_rows ? static_cast<std::uint32_t*>(grid.claim_rows[row]) : nullptr;
    const double sy = row;
    for (TEST& test : tests)
      for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        // With the sample as the first point of Area, only the term with dy depends on the column.
        // For the edge (0,0) to (4,0) on row 1, dy and b are 0 and c is 4, which gives area 2 at
        // every column.
        test.b[k] = test.x[k] * (test.y[n] - sy);
        test.c[k] = test.x[n] * (sy - test.y[k]);
      }
    for (int column = bounding_box[0]; column <= bounding_box[1]; ++column) {
      if (words != nullptr) {
        // A cheap filter before the area tests; Claim decides again on a fresh value. For rank 4
        // the holder is 5: a word of 3 is skipped, while 0 or 9 goes on.
        const std::uint32_t held = __atomic_load_n(&words[column], __ATOMIC_RELAXED) & ~kWriting;
        if (held != 0 && held < holder) continue;
      } else if (__atomic_load_n(&mask[column], __ATOMIC_RELAXED) != 0) {
        continue;
      }
      const double sx = column;
      const int* triangle = nullptr;
      // Triangle A comes first, so a sample on the shared edge takes its values from A.
      for (const TEST& test : tests) {
        if (test.full < 1e-5) {
          LogNoTriangle();
          continue;
        }
        // TriangleArea of the edges (0, 1), (1, 2), (2, 0) with the sample.
        const double parts = (std::fabs(0.5 * ((sx * test.dy[0] + test.b[0]) + test.c[0])) +
                              std::fabs(0.5 * ((sx * test.dy[1] + test.b[1]) + test.c[1]))) +
                             std::fabs(0.5 * ((sx * test.dy[2] + test.b[2]) + test.c[2]));
        if ((parts - test.full) / test.full <= 0.01) {
          triangle = test.corners;
          break;
        }
      }
      if (triangle == nullptr) continue;
      if (words != nullptr) {
        if (!Claim(words[column], claims, claimed)) continue;
      } else {
        unsigned char expected = 0;
        if (!__atomic_compare_exchange_n(&mask[column], &expected, static_cast<unsigned char>(1), false,
                                         __ATOMIC_RELAXED, __ATOMIC_RELAXED))
          continue;
      }
      // Claim may have painted the batch and reset claimed to 0, so the index is taken only after
      // it returns.
      claims[claimed++] = CLAIM{row, column, triangle};
      if (claimed == kClaims) Paint(claims, claimed);
    }
  }
  // The rest of the batch must be painted before returning: with claim rows its words are still
  // locked, and lower ranks would wait on them.
  Paint(claims, claimed);
}

bool RADAR_SOLUTION::Claim(std::uint32_t& word, CLAIM* claims, int& count) {
  const std::uint32_t holder = rank + 1;
  std::uint32_t seen = __atomic_load_n(&word, __ATOMIC_RELAXED);
  // Each pass judges the latest word, since a failed exchange puts the current value into seen.
  // For rank 2, 0x80000008 means waiting, while 0x80000002 belongs to a lower rank and ends the
  // attempt at once, written or not.
  for (int spins = 0;;) {
    const std::uint32_t held = seen & ~kWriting;
    if (held != 0 && held < holder) return false;
    if ((seen & kWriting) != 0) {
      // A higher rank is writing the sample: ours replace its values once
      // it is done. Waiting with claims of our own could keep others
      // waiting on us, so those are written first.
      if (count > 0) Paint(claims, count);
      if (++spins % 64 == 0) sched_yield();
      seen = __atomic_load_n(&word, __ATOMIC_RELAXED);
      continue;
    }
    // Acquire: the values of the previous holder are written before ours.
    if (__atomic_compare_exchange_n(&word, &seen, holder | kWriting, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      return true;
  }
}

void RADAR_SOLUTION::Paint(const CLAIM* claims, int& count) {
  const int fr = grid.shift_sub_rg, fa = grid.shift_sub_az;
  const int fx = grid.earth_sub_x, fy = grid.earth_sub_y;
  const bool earth = grid.x_earth_rows != nullptr || grid.radar_dem_rows != nullptr;
  for (int n = 0; n < count; ++n) {
    const int row = claims[n].row, column = claims[n].column;
    const double sx = column, sy = row;
    const int* triangle = claims[n].triangle;
    const DEM_VERTEX& p = *vertex_pointers[triangle[0]];
    const DEM_VERTEX& q = *vertex_pointers[triangle[1]];
    const DEM_VERTEX& t = *vertex_pointers[triangle[2]];
    const double px = p.master_rg_pixel, py = p.master_az_line;
    // Twice the signed area of the triangle. Flat triangles never get here because FillGrid
    // refuses areas below 1e-5.
    const double d = (q.master_rg_pixel - px) * (t.master_az_line - py) - (t.master_rg_pixel - px) * (q.master_az_line - py);
    // Weights of the corners in the triangle's plane. For (0,0), (4,0), (0,4) and sample (1,1), d
    // is 16, wq and wt are 0.25 and wp is 0.5, so phases 10, 14, 18 give 13. A sample accepted
    // just outside an edge gets a slightly negative weight and continues the plane.
    const double wq = ((t.master_az_line - py) * (sx - px) - (t.master_rg_pixel - px) * (sy - py)) / d;
    const double wt = ((q.master_rg_pixel - px) * (sy - py) - (q.master_az_line - py) * (sx - px)) / d;
    const double wp = 1 - wq - wt;
    auto at = [&](double vp, double vq, double vt) { return (wp * vp + wq * vq) + wt * vt; };

    if (grid.phase_rows != nullptr)
      static_cast<float*>(grid.phase_rows[row])[column] = static_cast<float>(at(p.phase, q.phase, t.phase));
    // Only samples on the subsampled raster are stored. With factor 4 and 100 coreg samples,
    // column 396 goes to element 99 and column 400 is dropped. The azimuth rows are written under
    // the same test, so they must exist whenever the range rows do.
    if (grid.rg_position_rows != nullptr && row % fa == 0 && column % fr == 0 &&
        row <= fa * (grid.coreg_lines - 1) && column <= fr * (grid.coreg_samples - 1)) {
      static_cast<double*>(grid.rg_position_rows[row / fa])[column / fr] =
          static_cast<float>(at(p.slave_rg_pixel, q.slave_rg_pixel, t.slave_rg_pixel));
      static_cast<double*>(grid.az_position_rows[row / fa])[column / fr] =
          static_cast<float>(at(p.slave_az_line, q.slave_az_line, t.slave_az_line));
    }
    if (earth && row % fy == 0 && column % fx == 0 && row <= fy * (grid.earth_lines - 1) &&
        column <= fx * (grid.earth_samples - 1)) {
      const int i = row / fy, j = column / fx;
      // The coordinates stay in double: rounded to float at 6400 km they
      // would be off by up to 0.25 m, more than the outputs' offsets keep.
      if (grid.x_earth_rows != nullptr) {
        static_cast<double*>(grid.x_earth_rows[i])[j] = at(p.x, q.x, t.x);
        static_cast<double*>(grid.y_earth_rows[i])[j] = at(p.y, q.y, t.y);
        static_cast<double*>(grid.z_earth_rows[i])[j] = at(p.z, q.z, t.z);
      }
      if (grid.radar_dem_rows != nullptr)
        static_cast<float*>(grid.radar_dem_rows[i])[j] = static_cast<float>(at(p.height, q.height, t.height));
    }
    // Without claim rows the exchange in FillGrid has already set the mask byte, and there is no
    // word to unlock.
    if (grid.claim_rows != nullptr) {
      __atomic_store_n(&static_cast<unsigned char*>(grid.mask_rows[row])[column], static_cast<unsigned char>(1),
                       __ATOMIC_RELAXED);
      // Release: a lower rank that takes the sample next writes after us.
      __atomic_store_n(&static_cast<std::uint32_t*>(grid.claim_rows[row])[column], rank + 1, __ATOMIC_RELEASE);
    }
  }
  count = 0;
}
