#include <cmath>
#include <cstdio>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/log_utils.h"

namespace {

// The eight boundary points of a box: the left edge (top, middle, bottom),
// the middle of the top and bottom edges, the right edge.
void boundaryPoints(const COORD* c, double* xs, double* ys) {
  const double xl = c->ulea, yt = c->ulno, xr = c->lrea, yb = c->lrno;
  const double xm = (xl + xr) / 2, ym = (yt + yb) / 2;
  const double px[8] = {xl, xl, xl, xm, xm, xr, xr, xr};
  const double py[8] = {yt, ym, yb, yt, yb, yt, ym, yb};
  for (int i = 0; i < 8; ++i) {
    xs[i] = px[i];
    ys[i] = py[i];
  }
}

[[noreturn]] void refused(const char* direction, double x, double y) {
  perrf("transformation of boundary point %f %f %s failed", x, y, direction);
}

// The box of the eight transformed points: northings from all eight,
// eastings from the six of the left and right edges, longitudes in one
// range across the date line.
void writeBox(double* xs, double* ys, char unit, COORD* to) {
  double minY = ys[0], maxY = ys[0];
  for (int i = 1; i < 8; ++i) actualizeCoord(&maxY, &minY, ys[i]);
  const int edge[6] = {0, 1, 2, 5, 6, 7};
  if (unit != 'M') {
    bool crossed = false;
    for (int l = 0; l < 3; ++l)
      for (int r = 5; r < 8; ++r) crossed = crossed || checkDateLineCrossed(xs[l], xs[r]);
    for (int i : edge) {
      if (crossed)
        normLongitude360(&xs[i]);
      else
        normLongitude180(&xs[i]);
    }
  }
  double minX = xs[0], maxX = xs[0];
  for (int i : edge) actualizeCoord(&maxX, &minX, xs[i]);
  to->ulea = minX;
  to->ulno = maxY;
  to->lrea = maxX;
  to->lrno = minY;
}

}  // namespace

void actualizeCoord(double* min_x, double* max_y, double* max_x, double* min_y, double x, double y) {
  if (x < *min_x) *min_x = x;
  if (y > *max_y) *max_y = y;
  if (x > *max_x) *max_x = x;
  if (y < *min_y) *min_y = y;
}

void actualizeCoord(double* max, double* min, double v) {
  if (v > *max) *max = v;
  if (v < *min) *min = v;
}

void checkForward(COORD* src, COORD* dst, int lsl, double* h, KGT* k) {
  if (lsl > 1) printf(" input area %f %f - %f %f\n", src->ulea, src->ulno, src->lrea, src->lrno);
  double xs[8], ys[8];
  boundaryPoints(src, xs, ys);
  for (int i = 0; i < 8; ++i) {
    const double x = xs[i], y = ys[i];
    if (!trafoForward(src->unit[0], dst->unit[0], lsl, x, y, &xs[i], &ys[i], h, k)) refused("forward", x, y);
  }
  writeBox(xs, ys, dst->unit[0], dst);
}

void checkBackward(COORD* src, COORD* dst, int lsl, double* h, int mode, KGT* k) {
  if (lsl > 1) printf(" output area %f %f - %f %f\n", dst->ulea, dst->ulno, dst->lrea, dst->lrno);
  double xs[8], ys[8];
  boundaryPoints(dst, xs, ys);
  for (int i = 0; i < 8; ++i) {
    const double x = xs[i], y = ys[i];
    if (!trafoBackward(src->unit[0], dst->unit[0], lsl, x, y, &xs[i], &ys[i], h, mode, k)) refused("backward", x, y);
  }
  writeBox(xs, ys, src->unit[0], src);
}

namespace {

void plainBox(const double* xs, const double* ys, COORD* to) {
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int i = 1; i < 8; ++i) actualizeCoord(&minX, &maxY, &maxX, &minY, xs[i], ys[i]);
  to->ulea = minX;
  to->ulno = maxY;
  to->lrea = maxX;
  to->lrno = minY;
}

}  // namespace

void checkForwardOrg(COORD* src, COORD* dst, int lsl, double* h, KGT* k) {
  double xs[8], ys[8];
  boundaryPoints(src, xs, ys);
  for (int i = 0; i < 8; ++i) {
    const double x = xs[i], y = ys[i];
    if (!trafoForward(src->unit[0], dst->unit[0], lsl, x, y, &xs[i], &ys[i], h, k)) refused("forward", x, y);
  }
  plainBox(xs, ys, dst);
}

void checkBackwardOrg(COORD* src, COORD* dst, int lsl, double* h, int mode, KGT* k) {
  double xs[8], ys[8];
  boundaryPoints(dst, xs, ys);
  for (int i = 0; i < 8; ++i) {
    const double x = xs[i], y = ys[i];
    if (!trafoBackward(src->unit[0], dst->unit[0], lsl, x, y, &xs[i], &ys[i], h, mode, k)) refused("backward", x, y);
  }
  plainBox(xs, ys, src);
}

void gravumoSrfCheckCoordinates(COORD* in, COORD* win, COORD* out) {
  int greenwich = 0, crossedIn = 0, crossedOut = 0;
  const bool inDeg = in->unit[0] != 'M', outDeg = out->unit[0] != 'M';
  double winWidth = win->lrea - win->ulea;
  if (winWidth < 0) winWidth += 360.0;
  if (inDeg) normLonGreDat(&in->ulea, &in->lrea, &greenwich, &crossedIn);
  if (outDeg) normLonGreDat(&out->ulea, &out->lrea, &greenwich, &crossedOut);
  COORD* frames[3] = {in, win, out};
  const bool degrees[3] = {inDeg, inDeg, outDeg};
  for (int i = 0; i < 3; ++i) {
    if (!degrees[i]) continue;
    if (crossedIn || crossedOut)
      normLongitudes360(&frames[i]->ulea, &frames[i]->lrea);
    else
      normLongitudes180(&frames[i]->ulea, &frames[i]->lrea);
  }
  // The window's margin may reach over the date line where neither the
  // input nor the output does (a cell at 180 W or 179 E), and the ranges
  // above would then part its edges: its west edge goes into the input's
  // range (nearest the input's centre) and it keeps its width.
  if (inDeg) {
    win->ulea = lonIntoFrame(win->ulea, *in);
    win->lrea = win->ulea + winWidth;
  }
}

double lonIntoFrame(double lon, const COORD& frame) {
  double width = frame.lrea - frame.ulea;
  if (width <= 0) width += 360.0;
  const double centre = frame.ulea + 0.5 * width;
  // Nearest the centre: a point on the west edge keeps its longitude
  // instead of moving a full turn east.
  return lon - 360.0 * std::floor((lon - centre + 180.0) / 360.0);
}

int sourcePixel(const COORD& src, const COORD& dst, double x, double y, double* px, double* py, int mode, KGT* k,
                double* height) {
  double gx = x, gy = y, h = 0;
  if (mode != 0 && !trafoBackward(src.unit[0], dst.unit[0], 1, x, y, &gx, &gy, &h, mode, k)) return 0;
  // Within one system the correction is 0; the round trip through the
  // datum would only add rounding noise to heights kept exactly.
  if (height) *height = mode == 0 ? 0.0 : h;
  if (src.unit[0] != 'M') gx = lonIntoFrame(gx, src);
  *px = (gx - src.ulea + 0.5 * src.rea) / src.rea;
  *py = (src.ulno - gy + 0.5 * src.rno) / src.rno;
  return 1;
}

int calcSourcePixelCoordinateInput(COORD src, COORD dst, int, double x, double y, double* px, double* py, int mode,
                                   KGT* k, double* height) {
  return sourcePixel(src, dst, x, y, px, py, mode, k, height);
}

int calcSourcePixelCoordinateInputCorners(COORD src, COORD dst, int lsl, double x, double y, double* px, double* py,
                                          int mode, KGT* k) {
  const double dx = dst.rea / 2, dy = dst.rno / 2;
  const double cx[4] = {x - dx, x + dx, x + dx, x - dx};
  const double cy[4] = {y + dy, y + dy, y - dy, y - dy};
  for (int i = 0; i < 4; ++i)
    if (!calcSourcePixelCoordinateInput(src, dst, lsl, cx[i], cy[i], &px[i], &py[i], mode, k)) return 0;
  return 1;
}

int calcSourcePixelCoordinateOutput(COORD src, COORD dst, int lsl, double x, double y, double* px, double* py, int,
                                    KGT* k) {
  double ox = 0, oy = 0, h = 0;
  if (!trafoForward(src.unit[0], dst.unit[0], lsl, x, y, &ox, &oy, &h, k)) return 0;
  ox = std::min(std::max(ox, dst.ulea), dst.lrea - dst.rea);
  oy = std::min(std::max(oy, dst.lrno + dst.rno), dst.ulno);
  *px = (ox - dst.ulea) / dst.rea;
  *py = (dst.ulno - oy) / dst.rno;
  return 1;
}

void calcCoveredPixels(double* p, double* q, double, double, int* col0, int* col1, int* row0, int* row1) {
  *col0 = static_cast<int>(std::min(p[0], p[3]) + 1e-6);
  *col1 = static_cast<int>(std::max(p[1], p[2]) - 1e-6);
  *row0 = static_cast<int>(std::min(q[0], q[1]) + 1e-6);
  *row1 = static_cast<int>(std::max(q[2], q[3]) - 1e-6);
}
