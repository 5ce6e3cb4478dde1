/*
 * Enlarges a raster by whole factors fx and fy with nearest neighbour, bilinear or cubic
 * convolution sampling, leaving out samples that carry the invalid marker. calcReferenceRaster
 * first gives each output column and row a base input pixel and an offset. For each output pixel
 * the bilinear and cubic paths then gather the samples around that base, settle which of them
 * count, and weight them by the offset. interpolRows does this for a band of input rows with
 * tables the caller has filled, while the three whole-raster functions build the tables themselves
 * and pass all rows as one band.
 */
#include "dem/lib/interpol.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The tolerance absorbs the float rounding of small markers: 0.1 stored as float differs from the
// double 0.1 by about 1.5e-9 and still matches.
bool invalid(double v, double inval) { return std::fabs(v - inval) < 1e-6; }

// Cubic convolution kernel with a = -0.5.
double kernel(double s) {
  // The kernel is 1 at 0 and 0 at 1 and 2, so a position on a sample returns that sample. At 0.5
  // it gives 0.5625 and at 1.5 it gives -0.0625; the four weights 2 x 0.5625 - 2 x 0.0625 add up
  // to 1.
  const double a = std::fabs(s);
  if (a < 1) return 1 - 0.5 * (5 * s * s - 3 * a * a * a);
  if (a <= 2) return 0.5 * (5 * s * s - 8 * a + 4 - a * a * a);
  return 0;
}

// ix and iy are sized from dx and dy, so dx and dy must stay declared first: members are
// initialized in the order of their declaration.
struct Tables {
  std::vector<double> dx, dy;
  std::vector<long> ix, iy;
  Tables(int cols, int lines, int fx, int fy)
      : dx(static_cast<size_t>(cols) * fx), dy(static_cast<size_t>(lines) * fy),
        ix(dx.size()), iy(dy.size()) {
    calcReferenceRaster(cols, lines, fx, fy, dx.data(), dy.data(), ix.data(), iy.data());
  }
};

// row is an output row that advances by fy, so a number appears only where a multiple of fy is
// also one of step: fy 3 and step 10 print at 0, 30 and 60. A step of 0 prints nothing and avoids
// the division by zero.
void progress(int verbose, int step, int row, int shown) {
  if (verbose > 0 && step > 0 && row % step == 0) {
    printf("%6d ", shown);
    fflush(stdout);
  }
}

}  // namespace

namespace {

// One axis of n input pixels enlarged by f; output pixels from limit on take
// the position of pixel limit.
void referenceAxis(long n, int f, long limit, double* d, long* idx) {
  // p is the output pixel's centre in input pixels, d its distance from the centre of the input
  // pixel it lies in, and idx the last pixel whose centre is not beyond p. With f = 3, pixel 3 has
  // p = 1.167, d = -0.333 and idx = 0; pixel 5 has p = 1.833, d = 0.333 and idx = 1. A negative d
  // thus goes with the preceding pixel.
  const long out = n * f, h = (f + 1) / 2;
  for (long e = h; e < out; ++e) {
    const long src = e >= limit ? limit : e;
    const double p = (src + 0.5) / f;
    d[e] = p - (static_cast<double>(src / f) + 0.5);
    idx[e] = static_cast<long>(p - 0.5);
  }
  // The first h pixels have no input centre before them; they take offset 0 and the index of pixel
  // h, or 0 when the axis has no pixel h.
  for (long e = 0; e < h && e < out; ++e) {
    d[e] = 0;
    idx[e] = h < out ? idx[h] : 0;
  }
}

}  // namespace

void calcReferenceRaster(int cols, int lines, int fx, int fy, double* dx, double* dy, long* ix,
                         long* iy) {
  referenceAxis(cols, fx, static_cast<long>(cols) * fx, dx, ix);
  // Columns get their full width as limit and are never held, whereas the last rows are: 10 lines
  // with fy = 3 give limit 28, so rows 28 and 29 both take row 28's position, the centre of the
  // last line.
  referenceAxis(lines, fy, static_cast<long>((lines - 0.5) * fy), dy, iy);
}

void calcValuesBi(float** in, float** classes, int cols, int lines, int xi, int yi, double* v,
                  int mode, double inval, long* ix, long* iy) {
  const long row = iy[yi], col = ix[xi];
  const bool lastCol = col >= cols - 1, lastRow = row >= lines - 1;
  // Order is base, right, below, diagonal. Neighbours past the border repeat a sample inside it,
  // so nothing beyond the raster is read.
  auto gather = [&](float** r, double* q) {
    q[0] = r[row][col];
    q[1] = lastCol ? q[0] : r[row][col + 1];
    q[2] = lastRow ? q[0] : r[row + 1][col];
    q[3] = (lastCol || lastRow) ? q[2] : r[row + 1][col + 1];
  };
  gather(in, v);
  // With classes, a neighbour of another class or without a value counts as the base sample, so
  // values do not blend across class borders. classes is read only in this mode.
  if (mode == 1) {
    double k[4];
    gather(classes, k);
    for (int i = 1; i < 4; ++i)
      if (k[i] != k[0] || invalid(v[i], inval)) v[i] = v[0];
    return;
  }
  // An invalid base takes the diagonal, then the right, then the lower sample. With marker -9999,
  // the samples -9999, 12, -9999, 14 become 14, 12, 14, 14. This must precede the loop below,
  // which copies v[0] into the other gaps.
  if (invalid(v[0], inval)) {
    if (!lastCol && !lastRow && !invalid(v[3], inval))
      v[0] = v[3];
    else if (!lastCol && !invalid(v[1], inval))
      v[0] = v[1];
    else if (!lastRow && !invalid(v[2], inval))
      v[0] = v[2];
  }
  for (int i = 1; i < 4; ++i)
    if (invalid(v[i], inval)) v[i] = v[0];
}

// A negative offset is counted from the preceding pixel, hence the added 1: dx = -1/3 and dy = 0
// give tx = 2/3 and the weights 1/3, 2/3, 0, 0. They add up to 1 and follow the sample order of
// calcValuesBi.
void calcWeightsBi(double dx, double dy, double* w) {
  const double tx = dx >= 0 ? dx : 1 + dx;
  const double ty = dy >= 0 ? dy : 1 + dy;
  w[0] = (1 - tx) * (1 - ty);
  w[1] = tx * (1 - ty);
  w[2] = (1 - tx) * ty;
  w[3] = tx * ty;
}

void calcValuesCc(float** in, float** classes, int cols, int lines, int xi, int yi, double* v,
                  int mode, double inval, long* ix, long* iy, int* flags) {
  const long row = iy[yi], col = ix[xi];
  double k[16];
  for (int i = -1; i <= 2; ++i) {
    for (int j = -1; j <= 2; ++j) {
      // The 16 samples run row by row from one before the base to two after it, which puts the
      // base at index 5. Places outside the raster get the marker and are flagged below.
      const int e = 4 * (i + 1) + (j + 1);
      const long r = row + i, c = col + j;
      const bool inside = r >= 0 && r <= lines - 1 && c >= 0 && c <= cols - 1;
      v[e] = inside ? in[r][c] : inval;
      if (mode == 1) k[e] = inside ? classes[r][c] : inval;
    }
  }
  if (mode == 1) {
    for (int e = 0; e < 16; ++e)
      if (e != 5 && (k[e] != k[5] || invalid(v[e], inval))) v[e] = v[5];
  }
  // Flags are set last, because the class step above may have replaced a marker by the base value.
  for (int e = 0; e < 16; ++e) flags[e] = invalid(v[e], inval) ? 1 : 0;
}

double calcCc(double dx, double dy, double* v, int* flags) {
  const double t = dx < 0 ? dx + 1 : dx;
  const double u = dy < 0 ? dy + 1 : dy;
  const double wx[4] = {kernel(t + 1), kernel(t), kernel(1 - t), kernel(2 - t)};
  const double wy[4] = {kernel(u + 1), kernel(u), kernel(1 - u), kernel(2 - u)};
  double w[16], sum = 0;
  for (int i = 0; i < 16; ++i) {
    // A flagged sample has weight 0, and dividing by sum later brings the rest back to a total of
    // 1. With t = 0.5, u = 0 and sample 6 flagged, sum is 1 - 0.5625 = 0.4375, so the bilinear
    // fallback runs and returns sample 5.
    w[i] = flags[i] ? 0 : wy[i / 4] * wx[i % 4];
    sum += w[i];
  }
  // Excluded inner samples can leave weights that nearly cancel; their
  // quotient then runs far from every sample (100 among 110s can give 20).
  // The bilinear value of the valid inner samples stays among them.
  if (sum < 0.5) {
    const int inner[4] = {5, 6, 9, 10};
    const double wb[4] = {(1 - t) * (1 - u), t * (1 - u), (1 - t) * u, t * u};
    double sb = 0, vb = 0, plain = 0;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      if (flags[inner[i]]) continue;
      sb += wb[i];
      vb += wb[i] * v[inner[i]];
      plain += v[inner[i]];
      ++n;
    }
    if (sb > 0) return vb / sb;
    // Reached when the valid inner samples all have bilinear weight 0, as when t and u are 0 and
    // sample 5 is flagged; their plain mean then stands in.
    if (n > 0) return plain / n;
  }
  double r = 0;
  for (int i = 0; i < 16; ++i) r += v[i] * w[i] / sum;
  return r;
}

namespace {

// The kernel is a template argument, so that the pixel loop holds no branch
// on it.
template <int Kernel>
void enlargeRows(float** in, float** out, float** classes, int cols, int lines, int fx, int fy, int mode,
                 double inval, const double* dx, const double* dy, long* ix, long* iy, int row0, int nrows,
                 int verbose, int step) {
  // out holds only the band's rows, so its row 0 is the first output row of row0, while dx, dy, ix
  // and iy are indexed over the whole raster.
  const long first = static_cast<long>(row0) * fy;
  for (int i = row0; i < row0 + nrows; ++i) {
    progress(verbose, step, i * fy, Kernel == 1 ? i * fy + 1 : i * fy);
    for (int j = 0; j < cols; ++j) {
      // An invalid input pixel marks its whole fx by fy block, so gaps keep their outline and are
      // not filled from neighbours.
      const bool bad = invalid(in[i][j], inval);
      for (int yi = i * fy; yi < i * fy + fy; ++yi) {
        float* o = out[yi - first];
        for (int xi = j * fx; xi < j * fx + fx; ++xi) {
          double v = inval;
          if (bad) {
          } else if (Kernel == 1) {
            v = in[i][j];
          } else if (Kernel == 2) {
            double q[4], w[4];
            calcValuesBi(in, classes, cols, lines, xi, yi, q, mode, inval, ix, iy);
            calcWeightsBi(dx[xi], dy[yi], w);
            v = q[0] * w[0] + q[1] * w[1] + q[2] * w[2] + q[3] * w[3];
          } else {
            double q[16];
            int flags[16];
            calcValuesCc(in, classes, cols, lines, xi, yi, q, mode, inval, ix, iy, flags);
            v = calcCc(dx[xi], dy[yi], q, flags);
          }
          o[xi] = static_cast<float>(v);
        }
      }
    }
  }
}

}  // namespace

// in, classes and the tables must cover the whole raster even for a small band, since neighbours
// outside the band are read; out needs only nrows x fy rows. Any kernel number other than 1 and 2
// selects cubic convolution.
void interpolRows(int kernel, float** in, float** out, float** classes, int cols, int lines, int fx,
                  int fy, int mode, double inval, const double* dx, const double* dy, long* ix, long* iy,
                  int row0, int nrows, int verbose, int step) {
  switch (kernel) {
    case 1:
      enlargeRows<1>(in, out, classes, cols, lines, fx, fy, mode, inval, dx, dy, ix, iy, row0, nrows, verbose, step);
      break;
    case 2:
      enlargeRows<2>(in, out, classes, cols, lines, fx, fy, mode, inval, dx, dy, ix, iy, row0, nrows, verbose, step);
      break;
    default:
      enlargeRows<3>(in, out, classes, cols, lines, fx, fy, mode, inval, dx, dy, ix, iy, row0, nrows, verbose, step);
  }
}

namespace {

void enlarge(int kernel, float** in, float** out, float** classes, int cols, int lines, int fx, int fy,
             int mode, double inval, int verbose, int step) {
  Tables t(cols, lines, fx, fy);
  interpolRows(kernel, in, out, classes, cols, lines, fx, fy, mode, inval, t.dx.data(), t.dy.data(),
               t.ix.data(), t.iy.data(), 0, lines, verbose, step);
}

}  // namespace

void interpolNN(float** in, float** out, int cols, int lines, int fx, int fy, double inval,
                int verbose, int step) {
  // Kernel 1 copies the input pixel and never looks at classes, so null is enough here.
  enlarge(1, in, out, nullptr, cols, lines, fx, fy, 0, inval, verbose, step);
}

void interpolBi(float** in, float** out, float** classes, int cols, int lines, int fx, int fy,
                int mode, double inval, int verbose, int step) {
  enlarge(2, in, out, classes, cols, lines, fx, fy, mode, inval, verbose, step);
}

void interpolCc(float** in, float** out, float** classes, int cols, int lines, int fx, int fy,
                int mode, double inval, int verbose, int step) {
  enlarge(3, in, out, classes, cols, lines, fx, fy, mode, inval, verbose, step);
}
