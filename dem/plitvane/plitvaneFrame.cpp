// plitvane: the output frame of a tile, its size, and each input's window
// and place in it.
#include "plitvane.h"

#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// x + 0.5 truncated towards zero, kept inside the int range.
int rnd(double x) {
  const double v = std::trunc(x + 0.5);
  if (!(v > INT_MIN)) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// The eastward extent of a west-east pair in degrees, in (0, 360]; 0 only
// for a pair without extent.
double eastwardExtent(double west, double east) {
  if (west == east) return 0;
  double d = std::fmod(east - west, 360.0);
  if (d <= 0) d += 360.0;
  return d;
}

double onScale(double lon, bool scale360) {
  if (scale360) {
    normLongitude360(&lon);
  } else {
    normLongitude(&lon);
  }
  return lon;
}

}  // namespace

void plitvaneCalcImageBorders(int n, std::vector<InputInfo>* inputs, std::vector<Placement>* place, double* ulea,
                              double* ulno, double* lrea, double* lrno) {
  auto& pl = *place;
  if (n > 0) {
    *ulno = pl[0].mosarea[0];
    *lrno = pl[0].mosarea[2];
  }
  for (int i = 0; i < n; ++i) {
    *ulno = std::max(*ulno, pl[static_cast<size_t>(i)].mosarea[0]);
    *lrno = std::min(*lrno, pl[static_cast<size_t>(i)].mosarea[2]);
  }
  // Each input's west edge is put on the [-180, 180) or the [0, 360) scale,
  // its east edge at its extent east of it; the frame takes the scale on which
  // it is narrower: [0, 360) when it crosses the date line, [-180, 180) when
  // it crosses Greenwich, so that inputs on both sides of either line meet.
  double west[2] = {999999999999999.0, 999999999999999.0}, east[2] = {-999999999999999.0, -999999999999999.0};
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < n; ++i) {
      const double* a = pl[static_cast<size_t>(i)].mosarea;
      const double w = onScale(a[1], s == 1);
      west[s] = std::min(west[s], w);
      east[s] = std::max(east[s], w + eastwardExtent(a[1], a[3]));
    }
  }
  const int s = n > 0 && east[1] - west[1] < east[0] - west[0] - 1e-9 ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    for (double* a : {pl[static_cast<size_t>(i)].mosarea, (*inputs)[static_cast<size_t>(i)].filarea}) {
      const double d = eastwardExtent(a[1], a[3]);
      a[1] = onScale(a[1], s == 1);
      a[3] = a[1] + d;
    }
  }
  *ulea = west[s];
  *lrea = east[s];
}

Frame mosaicFrame(const MosaicParams& p, std::vector<InputInfo>* inputs, int tile) {
  const int n = p.nr_of_input_files;
  Frame f;
  f.place.assign(static_cast<size_t>(n), Placement{});
  logShow(2, textf(" >>> preparation of frames, windows and positions for tile %d\n", tile));
  for (int i = 0; i < n; ++i) {
    const double* a = (*inputs)[static_cast<size_t>(i)].filarea;
    std::copy(a, a + 4, f.place[static_cast<size_t>(i)].mosarea);
    flog(textf("           Frame %9.1f %9.1f  %9.1f %9.1f\n", a[0], a[1], a[2], a[3]).c_str(), 2);
  }
  const double rea = p.mos_rea, rno = p.mos_rno;
  plitvaneCalcImageBorders(n, inputs, &f.place, &f.ulea, &f.ulno, &f.lrea, &f.lrno);
  if (f.lrno > f.ulno - rno || f.ulea > f.lrea - rea) {
    // Less than one pixel: the plain bounding frame, made even.
    f.ulno = f.place[0].mosarea[0];
    f.lrno = f.place[0].mosarea[2];
    f.ulea = f.place[0].mosarea[1];
    f.lrea = f.place[0].mosarea[3];
    for (const Placement& q : f.place) {
      f.ulno = std::max(f.ulno, q.mosarea[0]);
      f.lrno = std::min(f.lrno, q.mosarea[2]);
      f.ulea = std::min(f.ulea, q.mosarea[1]);
      f.lrea = std::max(f.lrea, q.mosarea[3]);
    }
    if (rnd(std::fabs(f.lrea - f.ulea) / rea) % 2 != 0) f.lrea += rea;
    if (rnd((f.ulno - f.lrno) / rno) % 2 != 0) f.lrno -= rno;
  }
  // Corners that are no numbers (a footer field "nan"), northings upside
  // down or a frame of more pixels than a raster file can describe give no
  // output raster.
  const double columns = std::fabs(f.lrea - f.ulea) / rea, lines = (f.ulno - f.lrno) / rno;
  if (!(columns >= 0 && columns < INT_MAX - 2 && lines >= 0 && lines < INT_MAX - 2)) {
    const std::string t = textf(" ERROR: output frame of tile %d gives no raster: %f %f %f %f\n", tile, f.ulea, f.ulno,
                                f.lrea, f.lrno);
    flog(t.c_str(), 0);
    perr(t.c_str());
  }
  f.W = rnd(columns);
  f.H = rnd(lines);
  if (f.W % 2 != 0) ++f.W;
  // The frame written to the footers keeps the inputs' east edge; the
  // column added to make the width even lies beyond it.
  plitvaneCalcImageBorders(n, inputs, &f.place, &f.ulea, &f.ulno, &f.lrea, &f.lrno);

  for (int i = 0; i < n; ++i) {
    Placement& q = f.place[static_cast<size_t>(i)];
    const InputInfo& in = (*inputs)[static_cast<size_t>(i)];
    double* c = q.mosarea;
    c[0] = std::min(c[0], f.ulno);
    c[1] = std::max(c[1], f.ulea);
    c[2] = std::max(c[2], f.lrno);
    c[3] = std::min(c[3], f.lrea);
    flog(textf("           corr. %9.1f %9.1f  %9.1f %9.1f\n", c[0], c[1], c[2], c[3]).c_str(), 2);
    const double* own = in.filarea;
    const LayerInfo& org = in.layer[kHemOrg];
    q.win[0] = rnd(std::fabs(c[1] - own[1]) / rea);
    q.win[1] = rnd((own[0] - c[0]) / rno);
    q.win[2] = org.xmax - rnd(std::fabs(own[3] - c[3]) / rea) - 1;
    q.win[3] = org.ymax - rnd((c[2] - own[2]) / rno) - 1;
    flog(textf("           Window   %5d %5d  %5d %5d    size %dx%dx%d\n", q.win[0], q.win[1], q.win[2], q.win[3],
               org.xmax, org.ymax, in.layer[kDem].bpp * 8)
             .c_str(),
         2);
    q.pos[0] = rnd(std::fabs(c[1] - f.ulea) / rea);
    q.pos[1] = rnd((f.ulno - c[0]) / rno);
    q.pos[2] = rnd(std::fabs(c[3] - f.ulea) / rea) - 1;
    q.pos[3] = rnd((f.ulno - c[2]) / rno) - 1;
    flog(textf("           Position %5d %5d  %5d %5d\n", q.pos[0], q.pos[1], q.pos[2], q.pos[3]).c_str(), 2);

    // The span read: inside every layer of the input and inside the output,
    // whatever rounding did to the window and the position.
    int width = INT_MAX, height = INT_MAX;
    for (const LayerInfo& L : in.layer) {
      if (!L.used) continue;
      width = std::min(width, L.xmax);
      height = std::min(height, L.ymax);
    }
    long colIn = q.win[0], colOut = q.pos[0];
    long cols = std::min<long>(static_cast<long>(q.win[2]) - q.win[0], static_cast<long>(q.pos[2]) - q.pos[0]) + 1;
    const long shift = std::max<long>({0, -colIn, -colOut});
    colIn += shift;
    colOut += shift;
    cols -= shift;
    cols = std::min<long>({cols, static_cast<long>(width) - colIn, static_cast<long>(f.W) - colOut});
    q.colIn = static_cast<int>(colIn);
    q.colOut = static_cast<int>(colOut);
    q.cols = static_cast<int>(std::max<long>(0, cols));
    const long rowShift = static_cast<long>(q.win[1]) - q.pos[1];
    const long first = std::max<long>({static_cast<long>(q.pos[1]), -rowShift, 0});
    const long last = std::min<long>({static_cast<long>(q.pos[3]), static_cast<long>(q.win[3]) - rowShift,
                                      static_cast<long>(height) - 1 - rowShift, static_cast<long>(f.H) - 1});
    q.rowShift = static_cast<int>(rowShift);
    q.rowFirst = static_cast<int>(first);
    q.rowLast = static_cast<int>(std::max<long>(first - 1, last));
  }
  return f;
}
