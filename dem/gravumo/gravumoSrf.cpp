/*
 * Resamples the pixels of one height file into a new frame and writes the result. gravumoSrf reads
 * header and footer, settles the mode, derives the output frame and an input window, and only then
 * loads pixels. RowBands splits the output rows among threads, each with its own cloned KGT. An
 * output pixel is mapped back into the window and either interpolated or, where the source pixels
 * are finer, averaged by area. A frame's upper left corner is the centre of its first pixel, and
 * its lower right lies one spacing beyond the last centre.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/geometry.h"
#include "dem/lib/interpol.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

namespace {

// The tolerance bridges float pixels and a double marker: 0.1 stored as float is off by about
// 1.5e-9 and still matches. A pixel that is not a number does not count as invalid.
bool isInvalid(double v, double inval) { return std::fabs(v - inval) <= 1e-6; }

// What every worker reads; nothing here changes while they run.
struct Resampling {
  // The frames are copies, but window and result are borrowed row pointers that must live until
  // the workers are joined.
  const ARGS* args;
  COORD win, out;
  float** window;
  long wcols, wlines;
  float** result;
  long cols, lines;
  double srcInval, outInval;
  bool aggregate;
};

// Workers on all online cores ($PARALLEL chooses another count).
int workerCount(long lines) {
  // A failing sysconf returns -1, which the lower limit below turns into one worker.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (const char* p = std::getenv("PARALLEL")) {
    // Text that is no number gives 0 and is ignored, like a negative count. A count above the
    // number of lines is cut: 8 for 5 lines means 5 workers.
    const long v = std::atol(p);
    if (v > 0) n = v;
  }
  if (n < 1) n = 1;
  return static_cast<int>(std::max(1L, std::min(n, lines)));
}

// The height corrections: the offset, then the step from the source to the
// destination ellipsoid at the pixel's own position.
float corrected(const Resampling& job, double value, double oh) {
  // The invalid marker has to pass unchanged; with an offset of 10, -32767 would otherwise become
  // -32757 and look like a height.
  if (isInvalid(value, job.outInval)) return static_cast<float>(value);
  value += job.args->height_offset;
  if (job.args->apply_ellipsoid) value += oh;
  return static_cast<float>(value);
}

float interpolated(const Resampling& job, KGT* k, double x, double y) {
  const ARGS* a = job.args;
  double px, py, oh = 0;
  // Modes 0 to 2 stay on one ellipsoid: their correction is 0.
  double* height = a->apply_ellipsoid && a->trafo_mode == 3 ? &oh : nullptr;
  if (!sourcePixel(job.win, job.out, x, y, &px, &py, a->trafo_mode, k, height))
    return static_cast<float>(job.outInval);
  // The negated form also refuses coordinates that are not numbers. It has to come before the
  // casts and the window access below.
  if (!(px >= 0 && px < job.wcols && py >= 0 && py < job.wlines)) return static_cast<float>(job.outInval);
  // Pixel i covers i to i + 1 and has its centre at i + 0.5, so ix is the pixel whose centre lies
  // at or left of px. For px 3.7, ix is 3 and dx 0.2; for px 3.2, ix is 2 and dx 0.7.
  long ix = static_cast<long>(px - 0.5), iy = static_cast<long>(py - 0.5);
  double dx = px - (ix + 0.5), dy = py - (iy + 0.5);
  // Left of the first centre there is no left neighbour: px 0.3 gives ix 0 and dx -0.2, and a dx
  // of 0 takes the first column as it is instead of extrapolating.
  if (px < 0.5) {
    ix = 0;
    dx = 0;
  }
  if (py < 0.5) {
    iy = 0;
    dy = 0;
  }
  if (py > job.wlines - 0.5) {
    dy = 0;
    iy = job.wlines - 1;
  }
  // The pixel that contains the point decides on validity, whatever its neighbours hold. For
  // method NN its value is already the one to correct.
  const double containing = job.window[static_cast<long>(py)][static_cast<long>(px)];
  if (isInvalid(containing, job.srcInval)) return static_cast<float>(job.outInval);
  double value = containing;
  const int cols = static_cast<int>(job.wcols), lines = static_cast<int>(job.wlines);
  if (a->method[0] == 'B') {
    double v[4], w[4];
    calcValuesBi(job.window, nullptr, cols, lines, 0, 0, v, 0, job.srcInval, &ix, &iy);
    calcWeightsBi(dx, dy, w);
    // The cast rounds the sum to float before the height corrections are added in double.
    value = static_cast<float>(v[0] * w[0] + v[1] * w[1] + v[2] * w[2] + v[3] * w[3]);
  } else if (a->method[0] == 'C') {
    double v[16];
    int flags[16];
    calcValuesCc(job.window, nullptr, cols, lines, 0, 0, v, 0, job.srcInval, &ix, &iy, flags);
    value = calcCc(dx, dy, v, flags);
  }
  return corrected(job, value, oh);
}

// The source pixel coordinates of the corners of one boundary row of output
// pixels (cols + 1 corners); ok 0 where the projections refused a corner.
struct CornerRow {
  std::vector<double> px, py;
  std::vector<char> ok;
};

// Fills the boundary above the given output row; a row equal to lines is the lower edge of the
// last one. For 100 columns it makes 101 corners, and pixel j lies between corners j and j + 1.
void cornerRow(const Resampling& job, KGT* k, long row, CornerRow* c) {
  const size_t n = static_cast<size_t>(job.cols) + 1;
  c->px.resize(n);
  c->py.resize(n);
  c->ok.resize(n);
  const double w = job.out.rea, u = job.out.rno;
  // The corners of pixel (r, k) lie half a spacing from its centre, as the
  // output frame's upper-left values are the first pixel's centre.
  const double y = job.out.ulno - row * u + u / 2;
  for (size_t j = 0; j < n; ++j) {
    const double x = job.out.ulea + static_cast<double>(j) * w - w / 2;
    // No height is asked for here, because aggregated works it out once, at the pixel's centre.
    c->ok[j] = static_cast<char>(sourcePixel(job.win, job.out, x, y, &c->px[j], &c->py[j], job.args->trafo_mode, k));
  }
}

// The output pixel between two corner rows: the mean of the source pixels
// it covers, each weighted by the area they share.
float aggregated(const Resampling& job, KGT* k, const CornerRow& top, const CornerRow& bottom, long col, double x,
                 double y, std::vector<double>& areas) {
  const ARGS* a = job.args;
  const size_t j = static_cast<size_t>(col);
  if (!top.ok[j] || !top.ok[j + 1] || !bottom.ok[j + 1] || !bottom.ok[j]) return static_cast<float>(job.outInval);
  // The corners run clockwise from the upper left. The clamps below count on this order: 0 and 3
  // are the left corners, 0 and 1 the upper ones.
  double c[4] = {top.px[j], top.px[j + 1], bottom.px[j + 1], bottom.px[j]};
  double d[4] = {top.py[j], top.py[j + 1], bottom.py[j + 1], bottom.py[j]};
  const double maxC = static_cast<double>(job.wcols - 1), maxD = static_cast<double>(job.wlines - 1);
  // Each corner is pulled in from its own side only. A left corner at -0.4 moves to 0, but a right
  // corner at -2 stays there and fails the range test, so a pixel wholly beside the window becomes
  // invalid. Corners that are not numbers fail it too.
  c[0] = std::max(c[0], 0.0);
  c[3] = std::max(c[3], 0.0);
  d[0] = std::max(d[0], 0.0);
  d[1] = std::max(d[1], 0.0);
  c[1] = std::min(c[1], maxC);
  c[2] = std::min(c[2], maxC);
  d[2] = std::min(d[2], maxD);
  d[3] = std::min(d[3], maxD);
  for (int i = 0; i < 4; ++i)
    if (!(c[i] >= 0 && c[i] <= maxC && d[i] >= 0 && d[i] <= maxD)) return static_cast<float>(job.outInval);
  int j0, j1, i0, i1;
  // The ranges are inclusive, j for columns and i for rows.
  calcCoveredPixels(c, d, 0, 0, &j0, &j1, &i0, &i1);
  if (i1 < i0) return static_cast<float>(job.outInval);
  // Rows and columns beyond the window hold no pixels.
  i1 = std::min<int>(i1, static_cast<int>(job.wlines - 1));
  j1 = std::min<int>(j1, static_cast<int>(job.wcols - 1));
  if (i1 < i0 || j1 < j0) return static_cast<float>(job.outInval);
  const int ncols = j1 - j0 + 1;
  // One cell per covered source pixel, row after row. The vector belongs to the worker and keeps
  // its memory from one output pixel to the next.
  areas.resize(static_cast<size_t>(ncols) * static_cast<size_t>(i1 - i0 + 1));
  calcSquareCoverage(c, d, 4, j0, j1, i0, i1, areas.data());
  double sumW = 0, sumV = 0;
  for (int i = i0; i <= i1; ++i) {
    const float* src = job.window[i];
    const double* area = areas.data() + static_cast<size_t>(i - i0) * ncols;
    for (int jj = j0; jj <= j1; ++jj) {
      const double v = src[jj];
      // An invalid pixel stays out of both sums, so the mean is taken over the valid area alone:
      // 10 with area 1 and 20 with area 0.5 give 20 / 1.5, about 13.33.
      if (isInvalid(v, job.srcInval)) continue;
      // Each source pixel counts with the area it shares with the output
      // pixel: a whole one with its own area, 1.
      double wgt = area[jj - j0];
      if (wgt > 1 - 1e-9) wgt = 1.0;
      sumW += wgt;
      sumV += wgt * v;
    }
  }
  // No valid pixel shares any area with this one; the test also guards the division below.
  if (!(sumW > 0)) return static_cast<float>(job.outInval);
  double oh = 0, gx, gy;
  // The chain runs for the height alone, gx and gy are dropped, and the fixed level 1 keeps it
  // from tracing. Placed after the sums, it is spared for pixels without data.
  if (a->apply_ellipsoid && a->trafo_mode == 3 &&
      !trafoBackward(job.win.unit[0], job.out.unit[0], 1, x, y, &gx, &gy, &oh, a->trafo_mode, k))
    return static_cast<float>(job.outInval);
  return corrected(job, sumV / sumW, oh);
}

// Rows are handed out in bands; each worker has its own context and writes
// only its rows, so the result does not depend on the split.
class RowBands {
 public:
  // Keeps a reference to job, which must outlive run. The master context is read only while the
  // clones are made, before a thread starts.
  RowBands(const Resampling& job, KGT* master, int lsl) : job(job), master(master), lsl(lsl) {}

  void run() {
    const int n = workerCount(job.lines);
    std::vector<std::unique_ptr<KGT>> contexts;
    for (int i = 0; i < n; ++i) {
      contexts.push_back(std::make_unique<KGT>());
      initKgt(contexts.back().get());
      cloneKgt(contexts.back().get(), master);
    }
    // The contexts are complete at this point, so the vector the threads read through their
    // captured reference no longer changes.
    std::vector<std::thread> workers;
    for (int i = 0; i < n; ++i) workers.emplace_back([this, &contexts, i] { work(contexts[i].get()); });
    // Runs in the calling thread and returns when all rows are counted. A worker may still be on
    // its way out of its loop then, so the join has to come before the contexts are freed.
    report();
    for (std::thread& t : workers) t.join();
    for (auto& c : contexts) freeKgt(c.get());
  }

 private:
  // Rows per band: 20 lines are handed out as 0 to 7, 8 to 15 and 16 to 19.
  static constexpr long kBand = 8;

  void work(KGT* k) {
    CornerRow top, bottom;
    std::vector<double> areas;
    for (;;) {
      // The atomic add gives a band to exactly one worker, which is why the rows of the result are
      // written without a lock. A start beyond the last line tells the worker to stop.
      const long r0 = next.fetch_add(kBand);
      if (r0 >= job.lines) return;
      const long r1 = std::min(job.lines, r0 + kBand);
      // Neighbouring output pixels share their corners: each boundary row is
      // mapped once.
      if (job.aggregate) cornerRow(job, k, r0, &bottom);
      for (long r = r0; r < r1; ++r) {
        // Computed from the row number rather than summed up, so a row gets the same coordinates
        // whichever thread takes it.
        const double y = job.out.ulno - r * job.out.rno;
        float* row = job.result[r];
        if (job.aggregate) {
          // The lower boundary of the row before becomes the upper one of this row, and the old
          // upper vectors are filled again. In a band's first row, the boundary swapped in is the
          // one mapped before the loop.
          std::swap(top, bottom);
          cornerRow(job, k, r + 1, &bottom);
        }
        for (long col = 0; col < job.cols; ++col) {
          const double x = job.out.ulea + col * job.out.rea;
          row[col] = job.aggregate ? aggregated(job, k, top, bottom, col, x, y, areas) : interpolated(job, k, x, y);
        }
      }
      {
        // done changes under the mutex that report waits with, so a band that ends between
        // report's test and its sleep is not missed.
        std::lock_guard<std::mutex> g(m);
        done += r1 - r0;
      }
      cv.notify_one();
    }
  }

  // The progress counter of the rows done, printed as a one-thread run
  // prints it: the 1-based number of every step-th row.
  void report() {
    int step = 1;
    setstep(job.lines, &step);
    long printed = 0;  // rows whose number is out
    for (;;) {
      long d;
      {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return done > printed || done >= job.lines; });
        // done tells how many rows are finished, not which, so the numbers rise in order even when
        // bands end out of order.
        d = done;
      }
      // With a step of 10 the numbers are 1, 11, 21 and so on. Printing happens outside the lock
      // and does not hold up the workers.
      for (; printed < d; ++printed)
        if (lsl > 0 && printed % step == 0) {
          printf(" %ld", printed + 1);
          fflush(stdout);
        }
      if (d >= job.lines) return;
    }
  }

  const Resampling& job;
  KGT* master;
  int lsl;
  std::atomic<long> next{0};
  std::mutex m;
  std::condition_variable cv;
  long done = 0;
};

void resample(const Resampling& job, KGT* k, int lsl) { RowBands(job, k, lsl).run(); }

// A box of case A, with the source spacings.
void printFrame(const char* name, const COORD& c, const COORD& source) {
  printf("%s.ulea: %f .ulno: %f .lrea: %f .lrno: %f .rea: %f .rno: %f\n", name, c.ulea, c.ulno, c.lrea, c.lrno,
         source.rea, source.rno);
}

}  // namespace

// args is written to as well as read: the transformation mode, the output's invalid value and
// subset_owned are set on the way.
void gravumoSrf(char* in, char* out, ARGS* args, KGT* k) {
  static RFHEADER h, hout;
  static RFFOOTER foot, fout;
  static FINFO finfo, iout;
  // Static, so that they stay reachable when a failure ends the run.
  static float** window = nullptr;
  static float** result = nullptr;
  STAT in_stat, win_stat, out_stat;
  COORD in_frame, win_frame, out_frame, tmp_frame;
  initStat(&in_stat);
  initStat(&win_stat);
  initStat(&out_stat);
  for (COORD* c : {&in_frame, &win_frame, &out_frame, &tmp_frame}) {
    std::memset(c, 0, sizeof *c);
    initCoord(c);
  }
  const int lsl = args->lsl;

  // Header and footer first: only the window of the pixels is read later.
  readSrfHeaderFooter(in, &h, &foot, &finfo);
  header2stat(&h, &in_stat);
  // The remainder drops the thousands of the type: 1199 counts as 199 and passes this part of the
  // test, 1099 counts as 99 and is refused.
  if (h.type % 1000 < 100 || finfo.footerlength < 210) perr("transformation cannot be applied - as image has no footer");
  checkFooterFrame(&foot, in);
  footer2info(&foot, &in_frame, &in_stat);
  // The family's lower-case units ("de", "me") are the upper-case ones, as
  // -d takes them: the modes and the point transformations know only those.
  for (int i = 0; i < 2; ++i)
    in_frame.unit[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(in_frame.unit[i])));
  // Taken before norm2deg handles the frame, so that normResolAsRead gets the letter the footer
  // named, whatever happens to the unit in between.
  const char footerUnit = in_frame.unit[0];
  norm2deg(&in_frame.rea, &in_frame.rno, in_frame.unit);
  normResolAsRead(footerUnit, h.xmax, h.ymax, &in_frame);
  // A spacing of 0 (or none at all) would map every output pixel beside the
  // input: an all-invalid product.
  if (!(in_frame.rea > 0) || !(in_frame.rno > 0) || !std::isfinite(in_frame.rea) || !std::isfinite(in_frame.rno) ||
      !std::isfinite(in_frame.ulea) || !std::isfinite(in_frame.ulno))
    perr("transformation cannot be applied - as the footer holds no valid frame");
  const long incols = h.xmax, inlines = h.ymax;
  if (lsl > 0) {
    printf("    Footer values: source geocode %s units %s\n", in_frame.geocode, in_frame.unit);
    printf("                      spacings x,y  %f  %f\n", in_frame.rea, in_frame.rno);
    printf("                   u.l. corner x,y  %f  %f\n", in_frame.ulea, in_frame.ulno);
    printf("                   l.r. corner x,y  %f  %f\n", in_frame.lrea, in_frame.lrno);
    printf("    Max %f  Min %f  Mean %f  Std %f\n", in_stat.max, in_stat.min, in_stat.mean, in_stat.std);
  }

  // Without -d the output keeps the system, unit and spacings of the input, and the destination
  // values in args are not used here.
  copyCoord(&in_frame, &out_frame);
  if (args->dest_given) {
    std::snprintf(out_frame.geocode, sizeof out_frame.geocode, "%.16s", args->dest_geocode);
    std::snprintf(out_frame.geocode2, sizeof out_frame.geocode2, "%.16s", args->dest_geocode);
    std::snprintf(out_frame.unit, sizeof out_frame.unit, "%.2s", args->dest_units);
    out_frame.rea = args->dest_res_x;
    out_frame.rno = args->dest_res_y;
    norm2deg(&out_frame.rea, &out_frame.rno, out_frame.unit);
  }
  // The destination has to come first: gravumoSetupTrafo uses the database mode set here and
  // compares the name cut here. Both calls change geocode2 in place, while geocode keeps the name
  // for the reports.
  gravumoPrepareDbAccess(lsl, out_frame.geocode2, k);
  gravumoSetupTrafo(args, 0, k, in_frame.geocode2, out_frame.geocode2, in_frame.unit, out_frame.unit);
  const int mode = args->trafo_mode;

  // The footer's invalid value marks the invalid input pixels unless -i
  // names another.
  const double srcInval = args->in_inval_given ? args->in_inval : in_stat.inval;
  // Without -o the input's marker carries over: with -i 0 alone, invalid output pixels are written
  // as 0.
  if (!args->out_inval_given) args->out_inval = srcInval;
  out_stat.inval = args->out_inval;
  if (lsl > 0)
    printf("                invalid values in input: %8.1f,  in output: %8.1f\n", in_stat.inval, args->out_inval);
  const int bits = args->force_float ? 32 : h.bpp;

  const double rea = in_frame.rea, rno = in_frame.rno;
  const double w = out_frame.rea, u = out_frame.rno;
  const bool outDeg = out_frame.unit[0] != 'M';
  const char du = out_frame.unit[0];
  long x_off = 0, y_off = 0, wcols = incols, wlines = inlines;
  long cols = 0, lines = 0;
  double hdummy = 0;
  // With wrapDegrees a frame across the date line gets its true width: from 179 to -179 is -358 +
  // 360, so 2 degrees. Adding 0.5 before the cast rounds a positive size to the nearest whole
  // pixel.
  auto sizeOf = [&](bool wrapDegrees) {
    const double width = wrapDegrees && outDeg ? std::fmod(out_frame.lrea - out_frame.ulea + 360.0, 360.0)
                                               : out_frame.lrea - out_frame.ulea;
    cols = static_cast<long>(width / w + 0.5);
    lines = static_cast<long>((out_frame.ulno - out_frame.lrno) / u + 0.5);
  };
  // The window in pixels and its corners, as case A reports it.
  auto windowReport = [&](const char* window, const char* nw, const char* se) {
    printf("%s in pixels (c/r): %ld %ld - %ld %ld\n", window, x_off, y_off, x_off + wcols - 1, y_off + wlines - 1);
    printf("%s: %f  %f\n", nw, in_frame.ulno - y_off * rno, in_frame.ulea + x_off * rea);
    printf("                          ");
    printf(se, in_frame.ulno - (y_off + wlines) * rno, in_frame.ulea + (x_off + wcols) * rea);
  };
  auto clip = [&] {
    x_off = std::max(x_off, 0L);
    y_off = std::max(y_off, 0L);
    // An offset at or beyond the input's end leaves a size of 0 or less, which is why both users
    // of clip test the sizes afterwards.
    if (x_off + wcols > incols) wcols = incols - x_off;
    if (y_off + wlines > inlines) wlines = inlines - y_off;
  };

  if (args->window_given) {
    if (lsl > 2) puts("winflag = TRUE");
    const double* v = args->corners;
    double xl, yt, xr, yb;
    if (args->map_coords) {
      xl = v[0];
      yt = v[1];
      xr = v[2];
      yb = v[3];
      // With ulea 10 and a spacing of 0.5, a window from 12 to 15 gives 6 columns at offset 4.
      // Sizes are rounded, offsets truncated.
      wcols = static_cast<long>((xr - xl) / rea + 0.5);
      wlines = static_cast<long>((yt - yb) / rno + 0.5);
      x_off = static_cast<long>((xl - in_frame.ulea) / rea);
      y_off = static_cast<long>((in_frame.ulno - yt) / rno);
    } else {
      x_off = static_cast<long>(v[0]);
      y_off = static_cast<long>(v[1]);
      // Pixel corners are inclusive: 10 to 19 is 9 + 1.5, which the cast makes 10 columns.
      wcols = static_cast<long>(v[2] - v[0] + 1.5);
      wlines = static_cast<long>(v[3] - v[1] + 1.5);
      // Half a source spacing back from a pixel's centre is its left edge, and half an output
      // spacing on from there is the centre of the first output pixel. With ulea 100, rea 1, w 0.5
      // and offset 10 this gives 109.5 + 0.25 = 109.75.
      xl = (x_off - 0.5) * rea + in_frame.ulea + 0.5 * w;
      xr = xl + wcols * rea;
      yt = in_frame.ulno - (y_off - 0.5) * rno - 0.5 * u;
      yb = yt - wlines * rno;
    }
    if (lsl > 1) {
      printf(" input window coordinates x,y %f %f - %f %f\n", xl, yt, xr, yb);
      printf(" initial   source offsets x,y %ld %ld  size %ld %ld\n", x_off, y_off, wcols, wlines);
    }
    // An offset equal to the input size still passes here and is caught after clip.
    if (x_off + wcols < 0 || x_off > incols || y_off + wlines < 0 || y_off > inlines)
      perr("ERROR: defined area is completely outside input file");
    if (mode == 0) {
      if (lsl > 1) puts(" defined input window area == output area");
      out_frame.ulea = xl;
      out_frame.ulno = yt;
      out_frame.lrea = xr;
      out_frame.lrno = yb;
    } else {
      if (lsl > 1)
        printf(" find necessary output file size  %s %s -> %s %s\n", in_frame.geocode, in_frame.unit,
               out_frame.geocode, out_frame.unit);
      // The window's corners go into a copy, because in_frame is still needed unchanged for the
      // window's own frame further down.
      copyCoord(&in_frame, &tmp_frame);
      tmp_frame.ulea = xl;
      tmp_frame.ulno = yt;
      tmp_frame.lrea = xr;
      tmp_frame.lrno = yb;
      checkForward(&tmp_frame, &out_frame, lsl, &hdummy, k);
    }
    sizeOf(false);
    if (mode != 0) {
      if (lsl > 1) printf(" initial   size %ld %ld\n", cols, lines);
      // normArea works on the frame itself, so the size is taken again afterwards; the first size
      // serves the report alone.
      normArea(du, &out_frame);
      sizeOf(false);
      if (lsl > 1) printf(" corrected size %ld %ld\n", cols, lines);
    }
    // The lower right corner follows from the whole pixels: a width of 10.3 at spacing 1 gives 10
    // columns, and lrea moves to ulea + 10.
    out_frame.lrea = out_frame.ulea + cols * w;
    out_frame.lrno = out_frame.ulno - lines * u;
    clip();
    if (wcols <= 0 || wlines <= 0) perr("ERROR: defined area is completely outside input file");
    if (lsl > 1) printf(" corrected source offsets x,y %ld %ld  size %ld %ld\n", x_off, y_off, wcols, wlines);
  } else if (args->area_given) {
    if (lsl > 2) puts("area = TRUE");
    int gr = 0, dl = 0;
    out_frame.ulea = args->corners[0];
    out_frame.ulno = args->corners[1];
    out_frame.lrea = args->corners[2];
    out_frame.lrno = args->corners[3];
    if (outDeg) normLonGreDat(&out_frame.ulea, &out_frame.lrea, &gr, &dl);
    cols = static_cast<long>(std::fabs(out_frame.lrea - out_frame.ulea) / w + 0.5);
    out_frame.lrea = out_frame.ulea + cols * w;
    lines = static_cast<long>((out_frame.ulno - out_frame.lrno) / u + 0.5);
    out_frame.lrno = out_frame.ulno - lines * u;
    // lrea has just been computed anew from the column count, so the longitudes are normalised a
    // second time.
    if (outDeg) normLonGreDat(&out_frame.ulea, &out_frame.lrea, &gr, &dl);
    // The copy gives win_frame the source system and spacings; its corners are replaced below by
    // those of the area in source coordinates.
    copyCoord(&in_frame, &win_frame);
    if (mode == 0) {
      if (lsl > 2) puts("area=TRUE, mode==0");
      if (lsl > 1) puts(" necessary input window area == defined output area");
      win_frame.ulea = out_frame.ulea;
      win_frame.ulno = out_frame.ulno;
      win_frame.lrea = out_frame.lrea;
      win_frame.lrno = out_frame.lrno;
    } else {
      if (lsl > 2) puts("area=TRUE, mode !=0");
      if (lsl > 1)
        printf(" find necessary input window size  %s %s -> %s %s\n", out_frame.geocode, out_frame.unit,
               in_frame.geocode, in_frame.unit);
      checkBackward(&win_frame, &out_frame, 1, &hdummy, mode, k);
      if (outDeg) normLonGreDat(&out_frame.ulea, &out_frame.lrea, &gr, &dl);
    }
    // Ten source pixels of margin on each side keep the neighbours that interpolation fetches at
    // the area's edge inside the window, as far as the input has them.
    win_frame.ulea -= 10 * rea;
    win_frame.lrea += 10 * rea;
    win_frame.ulno += 10 * rno;
    win_frame.lrno -= 10 * rno;
    if (lsl > 2) {
      puts("Before normalization:");
      printFrame("ci", in_frame, in_frame);
      printFrame("cs", win_frame, in_frame);
      printFrame("co", out_frame, in_frame);
    }
    if (outDeg) gravumoSrfCheckCoordinates(&in_frame, &win_frame, &out_frame);
    if (lsl > 2) {
      puts("After normalization:");
      printFrame("ci", in_frame, in_frame);
      printFrame("cs", win_frame, in_frame);
      printFrame("co", out_frame, in_frame);
    }
    x_off = static_cast<long>((win_frame.ulea - in_frame.ulea) / rea);
    y_off = static_cast<long>((in_frame.ulno - win_frame.ulno) / rno);
    wcols = static_cast<long>(std::fabs(win_frame.lrea - win_frame.ulea) / rea + 0.5);
    wlines = static_cast<long>((win_frame.ulno - win_frame.lrno) / rno + 0.5);
    if (lsl > 1) printf(" initial   offsets x,y %ld %ld  size %ld %ld\n", x_off, y_off, wcols, wlines);
    // One row more above and below per thousand columns.
    y_off -= (wcols + 500) / 1000;
    // The integer divisions round to whole thousands: 3000 columns move the start up by 3 rows and
    // add 6 in all, while 400 columns leave the start alone and add 1 row below.
    wlines += (2 * wcols + 500) / 1000;
    if (lsl > 1) printf(" interim   offsets x,y %ld %ld  size %ld %ld\n", x_off, y_off, wcols, wlines);
    if (lsl > 0) windowReport("\n    Required input file window", "    Required input area   NW lat,lon",
                              "SE lat,lon: %f  %f\n");
    // Tested before the offsets are clipped to the input: an area wholly
    // beside the input is refused on every side.
    if (x_off + wcols < 0 || y_off + wlines < 0 || x_off > incols || y_off > inlines)
      perr("sorry - desired output area is completely outside input image");
    clip();
    if (wcols <= 0 || wlines <= 0) perr("sorry - desired output area is completely outside input image");
    if (lsl > 1) printf(" corrected offsets x,y %ld %ld  size %ld %ld\n", x_off, y_off, wcols, wlines);
    if (lsl > 0)
      windowReport("    Corrected input file window", "    Available input area  NW lat, lon", "SE lat, lon: %f  %f\n\n");
  } else {
    if (lsl > 2) puts("winflag = FALSE\narea = FALSE");
    if (mode == 0) {
      if (lsl > 1) puts("input area == output area");
      // Goes from the centre of the first input pixel to its edge and on to the centre of the
      // first output pixel, so both rasters begin at the same edge: ulea 100, rea 1 and w 0.5 give
      // 99.75. Both ends of an axis shift alike, so the extent is kept.
      out_frame.ulea = in_frame.ulea - 0.5 * rea + 0.5 * w;
      out_frame.lrea = in_frame.lrea - 0.5 * rea + 0.5 * w;
      out_frame.ulno = in_frame.ulno + 0.5 * rno - 0.5 * u;
      out_frame.lrno = in_frame.lrno + 0.5 * rno - 0.5 * u;
    } else {
      if (lsl > 1)
        printf(" find necessary output file size  %s %s -> %s %s\n", in_frame.geocode, in_frame.unit,
               out_frame.geocode, out_frame.unit);
      copyCoord(&in_frame, &tmp_frame);
      // The same shift as in mode 0, but split around checkForward: half a source spacing can be
      // applied only in source coordinates, half an output spacing only in those of the
      // destination.
      tmp_frame.ulea -= 0.5 * rea;
      tmp_frame.lrea -= 0.5 * rea;
      tmp_frame.ulno += 0.5 * rno;
      tmp_frame.lrno += 0.5 * rno;
      checkForward(&tmp_frame, &out_frame, lsl, &hdummy, k);
      out_frame.ulea += 0.5 * w;
      out_frame.lrea += 0.5 * w;
      out_frame.ulno -= 0.5 * u;
      out_frame.lrno -= 0.5 * u;
    }
    sizeOf(true);
    if (mode != 0) {
      if (lsl > 1) printf(" initial   size %ld %ld\n", cols, lines);
      normArea(du, &out_frame);
      sizeOf(true);
      if (lsl > 1) printf(" corrected size %ld %ld\n", cols, lines);
    }
  }

  std::snprintf(win_frame.geocode, sizeof win_frame.geocode, "%s", in_frame.geocode);
  std::snprintf(win_frame.geocode2, sizeof win_frame.geocode2, "%s", in_frame.geocode2);
  std::snprintf(win_frame.unit, sizeof win_frame.unit, "%s", in_frame.unit);
  // Rebuilt from the clipped offsets and sizes, so that the frame describes exactly the pixels
  // that are read. The mapping works from this frame, and a mismatch would displace the whole
  // output.
  win_frame.ulea = x_off * rea + in_frame.ulea;
  win_frame.lrea = win_frame.ulea + wcols * rea;
  win_frame.ulno = in_frame.ulno - y_off * rno;
  win_frame.lrno = win_frame.ulno - wlines * rno;
  win_frame.rea = rea;
  win_frame.rno = rno;
  win_stat.columns = wcols;
  win_stat.rows = wlines;
  win_stat.bits = in_stat.bits;
  out_stat.columns = cols;
  out_stat.rows = lines;
  out_stat.bits = bits;
  if (lsl > 1)
    printf(" in  ulea %f   ulno %f   xoff %ld   yoff %ld\n => iulea %f  iulno %f  ncols %ld  iline %ld\n",
           in_frame.ulea, in_frame.ulno, x_off, y_off, win_frame.ulea, win_frame.ulno, wcols, wlines);
  if (lsl > 2) {
    printf("si.ncols: %ld, si.nrows %ld\n", incols, inlines);
    printf("so.ncols: %ld, so.nrows %ld\n", cols, lines);
    printf("co.ulea: %8.3f, co.ulno: %8.3f, co.lrea: %8.3f, co.lrno: %8.3f, co.rea: %8.6f, co.rno: %8.6f\n",
           out_frame.ulea, out_frame.ulno, out_frame.lrea, out_frame.lrno, out_frame.rea, out_frame.rno);
  }
  if (lsl > 0) {
    printf("    Output file size will be: %ld * %ld * %d\n", cols, lines, bits);
    printf("    Covered area  NW lat,lon: %f  %f\n", out_frame.ulno, out_frame.ulea);
    printf("                  SE lat,lon: %f  %f\n", out_frame.lrno, out_frame.lrea);
  }
  if (cols < 1 || lines < 1) perr("meaningless file size - please check input values");
  // The product is formed in double so that it cannot wrap around. 30000 * 20000 pixels of 32 bits
  // are 2.4e9 bytes and refused; with 16 bits they are 1.2e9 and pass.
  if (cols > INT32_MAX || lines > INT32_MAX || static_cast<double>(cols) * lines * bits / 8 > INT32_MAX)
    perr("meaningless file size - please check input values");
  // Leaves once the frames and the size have been checked, before pixels are read or output is
  // written.
  if (args->fast_exit) {
    fflush(stdout);
    exit(0);
  }

  if (finfo.footerlength > 0 && h.type % 1000 > 99) {
    // The frame that goes out at the end, refused now if the footer cannot
    // hold it.
    COORD frame = out_frame;
    // Converts a copy, because out_frame has to keep its computing units until the resampling is
    // over.
    renormResolNew(frame.unit, &frame.rea, &frame.rno);
    checkFrameSpacing(&frame, cols, lines, out);
  }
  window = readSrfWindow(in, &h, &finfo, static_cast<int>(x_off), static_cast<int>(y_off), static_cast<int>(wcols),
                         static_cast<int>(wlines));
  args->subset_owned = 1;
  // The result is held as floats of 4 bytes, whatever depth the file will have; writeSrf learns
  // that depth from hout.
  result = matrix(cols, lines, 4);
  if (!result) perr("cannot allocate memory for the output");

  if (lsl > 0) printf("   ");
  double fx = 0, fy = 0, lx = 0, ly = 0;
  const double xs0 = out_frame.ulea, ys0 = out_frame.ulno;
  // The centres of the first and last output pixels; how far apart they fall in the source tells
  // how much finer the source is.
  const double xs1 = out_frame.ulea + (cols - 1) * w, ys1 = out_frame.ulno - (lines - 1) * u;
  const bool first = calcSourcePixelCoordinateInput(win_frame, out_frame, lsl, xs0, ys0, &fx, &fy, mode, k);
  const bool last = calcSourcePixelCoordinateInput(win_frame, out_frame, lsl, xs1, ys1, &lx, &ly, mode, k);
  // Roughly the source pixels per output pixel: 100 columns at equal spacing span 99 source pixels
  // and give 0.99, so they are interpolated; at double spacing they span 198, give 1.98 and are
  // aggregated, whatever -m says.
  const double rx = std::fabs(lx - fx) / cols, ry = std::fabs(ly - fy) / lines;
  if (lsl == 3)
    printf("difference of the rasters: xc1(%f) - xc0(%f) = x(%f), yc1(%f) - yc0(%f) = y(%f)\n", lx, fx, rx, ly, fy,
           ry);
  // At most one source pixel per output pixel in both directions:
  // interpolate; otherwise (also when the ratio is not a number) aggregate.
  const bool interpolate = first && last && rx <= 1 && ry <= 1;
  if (lsl > 0)
    printf(interpolate ? "    gravumo resamples ... interpolates %ld * %ld values\n"
                       : "    gravumo resamples ... calculates %ld * %ld values\n",
           cols, lines);
  fflush(stdout);
  // The job can live on this stack frame, because the workers are joined before resample returns.
  Resampling job{args, win_frame, out_frame, window, wcols, wlines, result, cols, lines, srcInval, args->out_inval,
                 !interpolate};
  resample(job, k, lsl);
  if (lsl > 0) {
    printf(" %ld\n", lines);
    fflush(stdout);
  }

  // Gets its size and invalid marker through out_stat alone, so columns, rows and inval have to be
  // set before this call.
  calcOutputStatistics(result, &out_stat, 0);
  if (lsl > 0) puts(args->apply_ellipsoid ? "    Applied ellipsoid height differences" : "    Ignored ellipsoid height differences");

  int type = h.type % 1000;
  if (args->force_float) type = type == 100 ? 200 : 199;
  // The byte count fits an int because larger products were refused above.
  initSrfHeader(&hout, SRF_MAGIC, static_cast<int>(cols), static_cast<int>(lines), bits,
                static_cast<int>(bits / 8 * lines * cols), type, h.maptype, h.maplen);
  initFinfo(&iout, h.maplen);
  if (h.maplen > 0 && finfo.colortab) std::memcpy(iout.colortab, finfo.colortab, static_cast<size_t>(h.maplen));
  iout.footerlength = finfo.footerlength;
  // The spacings go back to the unit's own scale only now that the mapping is done, and before
  // info2footer stores them.
  if (finfo.footerlength > 0 && h.type % 1000 > 99) renormResolNew(out_frame.unit, &out_frame.rea, &out_frame.rno);
  if (outDeg) normLongitudes(&out_frame.ulea, &out_frame.lrea);
  std::memset(&fout, 0, sizeof fout);
  // Starting from the input's footer carries over the entries that info2footer does not set.
  std::memcpy(&fout, &foot, sizeof foot);
  if (iout.footerlength > 0) info2footer(&out_frame, &out_stat, &fout);
  // Swaps when the wanted byte order is not the machine's own: on a little-endian machine -big
  // gives 1, while the default from initArgs gives 0.
  iout.swap_on_write = args->write_big_endian != isBigEndian() ? 1 : 0;
  writeSrf(out, &hout, result, &fout, &iout);
  freeMatrix(window);
  freeMatrix(result);
  // The pointers are static, so they are cleared to keep a later call from finding freed memory.
  window = result = nullptr;
}
