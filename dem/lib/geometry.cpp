/*
 * Computes areas, intersections and point tests for figures in the plane, and how much of each
 * unit square of a grid a polygon covers. For the overlap of two quadrangles, crossings of their
 * edge lines and corners lying inside the other one are collected, sorted by angle around an inner
 * point and summed up as triangles. The grid coverage takes another way and cuts the polygon into
 * columns and then squares. The point test depends on a fixed order of the four corners, and the
 * overlap inherits this. The coverage keeps scratch buffers per thread between calls.
 */
#include "dem/lib/geometry.h"

#include "dem/lib/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

double calcx(double v, double a1, double b1, double a2, double b2) {
  // Gives the first coordinate at which the line through both points reaches v in the second one:
  // v = 5 between (0, 0) and (20, 10) gives 10. It also extends beyond the points. Nearly equal b
  // values would divide by almost zero, so a1 is returned.
  if (std::fabs(b2 - b1) <= 1e-6) return a1;
  return a1 + (v - b1) * (a2 - a1) / (b2 - b1);
}

int pointIsInLine(double v, double a, double b) {
  return ((v >= a && v <= b) || (v >= b && v <= a)) ? 1 : 0;
}

// Expects exactly four corners: side 0-1 bounds y from below, 1-2 bounds x from above, 2-3 bounds
// y from above and 3-0 bounds x from below. Points less than 1e-6 outside a side still count as
// inside. The count is ignored.
int pointIsInPolygon(double x, double y, double* xs, double* ys, long) {
  if (y <= calcx(x, ys[0], xs[0], ys[1], xs[1]) - 1e-6) return 0;
  if (x >= calcx(y, xs[1], ys[1], xs[2], ys[2]) + 1e-6) return 0;
  if (y >= calcx(x, ys[2], xs[2], ys[3], xs[3]) + 1e-6) return 0;
  if (x <= calcx(y, xs[3], ys[3], xs[0], ys[0]) - 1e-6) return 0;
  return 1;
}

// Testing the corners is enough if the outer polygon is convex.
int polygonIsInPolygon(double* xa, double* ya, double* xb, double* yb, long na, long nb) {
  for (long i = 0; i < na; ++i)
    if (!pointIsInPolygon(xa[i], ya[i], xb, yb, nb)) return 0;
  return 1;
}

double calcAreaTriangle(double* xs, double* ys) {
  double l[3];
  for (int i = 0; i < 3; ++i) l[i] = std::hypot(xs[(i + 1) % 3] - xs[i], ys[(i + 1) % 3] - ys[i]);
  const double s = (l[0] + l[1] + l[2]) / 2;
  // Heron's formula: sides 3, 4 and 5 give s = 6 and q = 36, so the area is 6.
  const double q = s * (s - l[0]) * (s - l[1]) * (s - l[2]);
  // Rounding can leave a degenerate triangle slightly below zero.
  return q > 0 ? std::sqrt(q) : 0;
}

double calcAreaTriangle2(double* xs, double* ys) {
  const double base = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
  const double mx = (xs[0] + xs[1]) / 2, my = (ys[0] + ys[1]) / 2;
  return base * std::hypot(xs[2] - mx, ys[2] - my) / 2;
}

double calcAreaQuadrangle(double* xs, double* ys) {
  // Splits along the diagonal from corner 0 to corner 2, so the corners must follow each other
  // around the figure.
  double tx[3] = {xs[0], xs[1], xs[2]}, ty[3] = {ys[0], ys[1], ys[2]};
  double ux[3] = {xs[2], xs[3], xs[0]}, uy[3] = {ys[2], ys[3], ys[0]};
  return calcAreaTriangle(tx, ty) + calcAreaTriangle(ux, uy);
}

double calcAreaQuadrangle2(double* xs, double* ys) {
  // Splits along the line from corner 0 to corner 3, which must therefore be opposite: the corners
  // come row by row, such as upper left, upper right, lower left, lower right.
  double tx[3] = {xs[0], xs[1], xs[3]}, ty[3] = {ys[0], ys[1], ys[3]};
  double ux[3] = {xs[2], xs[3], xs[0]}, uy[3] = {ys[2], ys[3], ys[0]};
  return calcAreaTriangle(tx, ty) + calcAreaTriangle(ux, uy);
}

// Index k of the arrays selects the line, which runs through (xs0, ys0) and (xs1, ys1). The lines
// are treated as endless, so the crossing may lie outside both segments and the caller has to test
// it.
int calcLineIntersection(double* xs0, double* ys0, double* xs1, double* ys1, double* sx, double* sy,
                         double*, int) {
  double phi[2], a[2], o[2];
  for (int k = 0; k < 2; ++k) {
    const double dx = xs1[k] - xs0[k], dy = ys1[k] - ys0[k];
    // The arc tangent gives the same angle for both directions of a line, so antiparallel edges
    // are recognised as parallel below.
    phi[k] = std::fabs(dx) >= 1e-6 ? std::atan(dy / dx) : 1.570796327;
    a[k] = std::cos(phi[k]);
    o[k] = std::sin(phi[k]);
  }
  if (std::fabs(phi[0] - phi[1]) <= 1e-6) {
    *sx = 0;
    *sy = 0;
    return 0;
  }
  const double t = ((ys0[1] - ys0[0]) * a[1] - (xs0[1] - xs0[0]) * o[1]) / (a[1] * o[0] - o[1] * a[0]);
  *sx = xs0[0] + a[0] * t;
  *sy = ys0[0] + o[0] * t;
  return 1;
}

void calcPolarCoordinates(double x, double y, double* r, double* phi) {
  *r = std::sqrt(x * x + y * y);
  // The origin has no direction and gets angle 0 instead of a division by zero.
  const double c = *r > 0 ? x / *r : 1;
  *phi = y >= 0 ? std::acos(c) : -std::acos(c);
}

// Returns the order of the points by angle around (cx, cy) as an index array that the caller must
// free. The coordinates themselves are not moved.
long* sortCoordinates(long n, double* xs, double* ys, double cx, double cy, int ascending) {
  long* index = static_cast<long*>(malloc(sizeof(long) * static_cast<size_t>(n > 0 ? n : 1)));
  if (!index) return nullptr;
  std::vector<double> phi(static_cast<size_t>(n > 0 ? n : 1));
  for (long i = 0; i < n; ++i) {
    double r;
    calcPolarCoordinates(xs[i] - cx, ys[i] - cy, &r, &phi[static_cast<size_t>(i)]);
    index[i] = i;
  }
  if (n > 1) quickSort(phi.data(), 0, static_cast<int>(n - 1), ascending == 1 ? ltcomp : gtcomp, index);
  return index;
}

double calcAreaPolygon(double* xs, double* ys, long n, int) {
  if (n < 3) return 0;
  const double tol = 9.999999974752427e-7;
  // The mean of three corners lies within a convex polygon, so sorting by angle around it restores
  // the order along the boundary, whatever order the points came in.
  long* order = sortCoordinates(n, xs, ys, (xs[0] + xs[1] + xs[2]) / 3, (ys[0] + ys[1] + ys[2]) / 3, 1);
  if (!order) return 0;
  std::vector<double> px, py;
  for (long i = 0; i < n; ++i) {
    const double x = xs[order[i]], y = ys[order[i]];
    // Equal points have equal angles and are neighbours after sorting, so comparing with the last
    // kept point is enough.
    if (px.empty() || std::fabs(x - px.back()) > tol || std::fabs(y - py.back()) > tol) {
      px.push_back(x);
      py.push_back(y);
    }
  }
  free(order);
  // The first and last points also meet, since the angle jumps from pi to -pi between them.
  if (px.size() > 1 && std::fabs(px.back() - px[0]) <= tol && std::fabs(py.back() - py[0]) <= tol) {
    px.pop_back();
    py.pop_back();
  }
  const size_t m = px.size();
  if (m < 3) return 0;
  // The centre is taken again from the remaining points, and one triangle per side joins it to the
  // boundary. For a convex polygon these triangles fill the area without overlapping.
  const double zx = (px[0] + px[1] + px[2]) / 3, zy = (py[0] + py[1] + py[2]) / 3;
  double area = 0;
  for (size_t j = 0; j < m; ++j) {
    double tx[3] = {px[j], px[(j + 1) % m], zx}, ty[3] = {py[j], py[(j + 1) % m], zy};
    area += calcAreaTriangle(tx, ty);
  }
  return area;
}

double calcAreaPolygonIntersection(double* xa, double* ya, double* xb, double* yb, long na, long nb,
                                   int trace) {
  std::vector<double> px, py;
  for (long i = 0; i < na; ++i) {
    for (long j = 0; j < nb; ++j) {
      double x0[2] = {xa[i], xb[j]}, y0[2] = {ya[i], yb[j]};
      double x1[2] = {xa[(i + 1) % na], xb[(j + 1) % nb]}, y1[2] = {ya[(i + 1) % na], yb[(j + 1) % nb]};
      double sx, sy;
      // The crossing belongs to endless lines, so it counts just where it lies in both
      // quadrangles. Corners on an edge can be found more than once; calcAreaPolygon drops the
      // repeats.
      if (calcLineIntersection(x0, y0, x1, y1, &sx, &sy, nullptr, trace) &&
          pointIsInPolygon(sx, sy, xa, ya, na) && pointIsInPolygon(sx, sy, xb, yb, nb)) {
        px.push_back(sx);
        py.push_back(sy);
      }
    }
  }
  for (long i = 0; i < na; ++i) {
    if (pointIsInPolygon(xa[i], ya[i], xb, yb, nb)) {
      px.push_back(xa[i]);
      py.push_back(ya[i]);
    }
  }
  for (long i = 0; i < nb; ++i) {
    if (pointIsInPolygon(xb[i], yb[i], xa, ya, na)) {
      px.push_back(xb[i]);
      py.push_back(yb[i]);
    }
  }
  if (px.empty()) return 0;
  return calcAreaPolygon(px.data(), py.data(), static_cast<long>(px.size()), trace);
}

namespace {

// One step of Sutherland-Hodgman, both ways: the parts of the polygon below
// (values <= c) and above (>= c) an axis-parallel line (Axis 0: x, 1: y).
template <int Axis>
void splitPolygon(const double* xs, const double* ys, int n, double c, double* lx, double* ly, int* nl, double* hx,
                  double* hy, int* nh) {
  // a is the coordinate being cut and b the other one, so one body serves both axes. The outputs
  // must not share memory with the input, which is still read while they are filled.
  const double* a = Axis == 0 ? xs : ys;
  const double* b = Axis == 0 ? ys : xs;
  double* la = Axis == 0 ? lx : ly;
  double* lb = Axis == 0 ? ly : lx;
  double* ha = Axis == 0 ? hx : hy;
  double* hb = Axis == 0 ? hy : hx;
  int l = 0, h = 0;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 == n ? 0 : i + 1;
    // A vertex exactly on the line is both low and high and goes into both parts.
    const bool low_i = a[i] <= c, low_j = a[j] <= c;
    const bool high_i = a[i] >= c, high_j = a[j] >= c;
    if (low_i) {
      la[l] = a[i];
      lb[l++] = b[i];
    }
    if (high_i) {
      ha[h] = a[i];
      hb[h++] = b[i];
    }
    // An edge that crosses the line gives both parts the crossing point.
    if ((low_i && !low_j) || (high_i && !high_j)) {
      const double t = (c - a[i]) / (a[j] - a[i]);
      const double cross = b[i] + t * (b[j] - b[i]);
      // If one end lies on the line, that vertex is already in both parts, and adding the crossing
      // would double it.
      if (!(a[i] == c || a[j] == c)) {
        la[l] = c;
        lb[l++] = cross;
        ha[h] = c;
        hb[h++] = cross;
      }
    }
  }
  *nl = l;
  *nh = h;
}

double shoelace(const double* xs, const double* ys, int n) {
  double twice = 0;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 == n ? 0 : i + 1;
    twice += xs[i] * ys[j] - xs[j] * ys[i];
  }
  // The sign depends on the direction of the corners, so it is dropped.
  return std::fabs(twice) / 2;
}

// The overlap of [a, b] with [c, c + 1].
double overlap(double a, double b, double c) { return std::max(0.0, std::min(b, c + 1.0) - std::max(a, c)); }

}  // namespace

// Square (col, row) spans col to col + 1 and row to row + 1. Its area goes to areas[(row - row0) *
// cols + col - col0], so the caller provides cols * rows values. Both ranges include their last
// index. Other vertex counts than 3 to 8 leave zeros.
void calcSquareCoverage(const double* xs, const double* ys, long n, int col0, int col1, int row0, int row1,
                        double* areas) {
  const int cols = col1 - col0 + 1, rows = row1 - row0 + 1;
  if (cols <= 0 || rows <= 0) return;
  for (int i = 0; i < cols * rows; ++i) areas[i] = 0.0;
  if (n < 3 || n > 8) return;
  // An axis-parallel rectangle: the areas are products of overlaps.
  if (n == 4 && ((xs[0] == xs[3] && xs[1] == xs[2] && ys[0] == ys[1] && ys[2] == ys[3]) ||
                 (xs[0] == xs[1] && xs[2] == xs[3] && ys[0] == ys[3] && ys[1] == ys[2]))) {
    // Corners 0 and 2 are opposite in both accepted orders, so they give the full extent.
    const double xa = std::min(xs[0], xs[2]), xb = std::max(xs[0], xs[2]);
    const double ya = std::min(ys[0], ys[2]), yb = std::max(ys[0], ys[2]);
    for (int r = 0; r < rows; ++r) {
      const double oy = overlap(ya, yb, row0 + r);
      for (int c = 0; c < cols; ++c) areas[r * cols + c] = oy * overlap(xa, xb, col0 + c);
    }
    return;
  }
  // Cut away what lies outside the range, then split off one column after
  // another, and each column row by row. A cut gives each side at most twice
  // the vertices it splits (a convex polygon gains at most one), so the
  // buffers grow before each cut: a self-intersecting quadrangle, as corners
  // mapped across a wrap in longitude give, stays within them.
  thread_local std::vector<double> buffers[8];
  auto reserve = [&](int vertices) {
    // Room for twice the vertices and a little more. The eight buffers have the same size, so
    // checking the first is enough.
    const size_t need = static_cast<size_t>(2 * vertices + 2);
    if (buffers[0].size() < need)
      for (std::vector<double>& b : buffers) b.resize(need);
  };
  reserve(static_cast<int>(n));
  double *px = buffers[0].data(), *py = buffers[1].data(), *qx = buffers[2].data(), *qy = buffers[3].data();
  double *rx = buffers[4].data(), *ry = buffers[5].data(), *sx = buffers[6].data(), *sy = buffers[7].data();
  auto regrow = [&](int vertices) {
    // Growing may move the storage, so the pointers must be fetched again. The contents survive,
    // which the polygons held in q, r and s across a cut rely on.
    reserve(vertices);
    px = buffers[0].data();
    py = buffers[1].data();
    qx = buffers[2].data();
    qy = buffers[3].data();
    rx = buffers[4].data();
    ry = buffers[5].data();
    sx = buffers[6].data();
    sy = buffers[7].data();
  };
  int m = static_cast<int>(n), k;
  std::copy(xs, xs + n, qx);
  std::copy(ys, ys + n, qy);
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (long i = 1; i < n; ++i) {
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  // Only the cuts that remove something are made; each keeps one side.
  auto cut = [&](int axis, double c, bool keepLow) {
    regrow(m);
    if (axis == 0)
      splitPolygon<0>(qx, qy, m, c, px, py, &k, rx, ry, &m);
    else
      splitPolygon<1>(qx, qy, m, c, px, py, &k, rx, ry, &m);
    // The split leaves the low count in k and the high count in m; after the swap m belongs to the
    // kept side.
    if (keepLow) std::swap(k, m);
    const double* kx = keepLow ? px : rx;
    const double* ky = keepLow ? py : ry;
    std::copy(kx, kx + m, qx);
    std::copy(ky, ky + m, qy);
  };
  // If the polygon lies wholly outside, too few vertices remain, the loop below does not run and
  // the areas stay zero.
  if (minX < col0) cut(0, col0, false);
  if (maxX > col1 + 1.0) cut(0, col1 + 1.0, true);
  if (minY < row0) cut(1, row0, false);
  if (maxY > row1 + 1.0) cut(1, row1 + 1.0, true);
  // qx, qy: the polygon within the range.
  for (int c = 0; c < cols && m >= 3; ++c) {
    int ns, nr;
    regrow(m);
    // The last column needs no cut, since the polygon already ends at col1 + 1.
    if (c + 1 < cols) {
      splitPolygon<0>(qx, qy, m, col0 + c + 1.0, sx, sy, &ns, rx, ry, &nr);
    } else {
      std::copy(qx, qx + m, sx);
      std::copy(qy, qy + m, sy);
      ns = m;
      nr = 0;
    }
    // sx, sy: this column's strip; rx, ry: the rest, the next polygon.
    for (int r = 0; r < rows && ns >= 3; ++r) {
      int nl, nh;
      if (r + 1 < rows) {
        regrow(ns);
        // q can serve as scratch here, because the rest of the polygon waits in r and is copied
        // back after the rows. For the diamond (1, 0), (2, 1), (1, 2), (0, 1) the left strip is
        // cut at y = 1 into two triangles of area 0.5.
        splitPolygon<1>(sx, sy, ns, row0 + r + 1.0, px, py, &nl, qx, qy, &nh);
        areas[r * cols + c] = nl >= 3 ? shoelace(px, py, nl) : 0.0;
        std::copy(qx, qx + nh, sx);
        std::copy(qy, qy + nh, sy);
        ns = nh;
      } else {
        areas[r * cols + c] = shoelace(sx, sy, ns);
      }
    }
    std::copy(rx, rx + nr, qx);
    std::copy(ry, ry + nr, qy);
    m = nr;
  }
}
