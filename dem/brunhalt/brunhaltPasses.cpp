// brunhalt: aspect, light constants and the pixel passes of the product
// types.
#include "dem/brunhalt/brunhalt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592654;

// Sides of a pixel's 3 x 3 neighbourhood: the edge row or column stands in
// for the missing one.
struct Around {
  const float *up, *mid, *down;
  long left(long i) const { return i > 0 ? i - 1 : i; }
  long right(long i, long cols) const { return i < cols - 1 ? i + 1 : i; }
};

Around around(float* const rows[5]) { return {rows[1] ? rows[1] : rows[2], rows[2], rows[3] ? rows[3] : rows[2]}; }

bool validValue(double v, double inval) { return std::fabs(v - inval) > 1e-6; }

// Every pixel of the 5 x 5 window, cut to the raster, within flat_limit of z
// (invalid ones included).
bool flat(float* const rows[5], long i, long cols, float z, int limit) {
  const long c0 = std::max(0L, i - 2), c1 = std::min(cols - 1, i + 2);
  for (int k = 0; k < 5; ++k) {
    const float* r = rows[k];
    if (!r) continue;
    for (long c = c0; c <= c1; ++c)
      if (!(std::fabs(static_cast<double>(z) - r[c]) <= limit)) return false;
  }
  return true;
}

// cos I of the light and the surface of gradients gx, gy, in single
// precision: its 1e-7 relative error is far below a grey level, and the
// whole-row loop runs four pixels at a time.
inline float cosIncidence(float gx, float gy, float rdx, float rdy, float lx, float ly, float rn) {
  const float sx = gx * rdx, sy = gy * rdy;
  return (sx * lx + 1 + sy * ly) * rn / std::sqrt(sx * sx + sy * sy + 1);
}

}  // namespace

namespace {

// 1 / (2k + 1) with alternating signs: the series of atan in w^2.
constexpr double kAtanSeries[15] = {1.0,       -1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9,
                                    -1.0 / 11, 1.0 / 13,  -1.0 / 15, 1.0 / 17, -1.0 / 19,
                                    1.0 / 21,  -1.0 / 23, 1.0 / 25,  -1.0 / 27, 1.0 / 29};

// atan(s) = pi/2 - atan(1/s) above 1; atan(u) = pi/6 + atan(w) with
// w = (u sqrt 3 - 1) / (u + sqrt 3) above tan(pi/12); then |w| <= 0.268
// and the alternating series to w^29 leaves less than 0.268^31 / 31
// (7e-20). Selects rather than branches, so that loops vectorise.
constexpr double kSqrt3 = 1.7320508075688772935, kTanPi12 = 0.26794919243112270647;
constexpr double kPi6 = 0.52359877559829887308, kPi2 = 1.57079632679489661923;

inline double atanOfSlope(double s) {
  const bool big = s > 1;
  const double u = big ? 1 / s : s;
  const bool mid = u > kTanPi12;
  const double w = mid ? (u * kSqrt3 - 1) / (u + kSqrt3) : u;
  const double w2 = w * w;
  double p = kAtanSeries[14];
  for (int k = 13; k >= 0; --k) p = kAtanSeries[k] + w2 * p;
  const double r = (mid ? kPi6 : 0.0) + w * p;
  return big ? kPi2 - r : r;
}

}  // namespace

double slopeAtan(double s) { return atanOfSlope(s); }

namespace {

// The whole-row passes of clean lines: selects rather than branches and no
// calls per pixel, so that they vectorise; each is also made for AVX2,
// taken where the processor has it (without FMA, so the values are those
// of the default build).

// Sobel gradients of pixel i between columns il and ir.
inline void sobel(const float* up, const float* mid, const float* dn, long il, long i, long ir, float* gx,
                  float* gy) {
  *gx = (up[il] + 2 * mid[il] + dn[il]) - (up[ir] + 2 * mid[ir] + dn[ir]);
  *gy = (up[il] + 2 * up[i] + up[ir]) - (dn[il] + 2 * dn[i] + dn[ir]);
}

struct Shade {
  float lx, ly, rn, off, rdx, rdy, lo, hi, bad;
};

__attribute__((target_clones("avx2", "default"))) void shadeRow(const float* up, const float* mid, const float* dn,
                                                                 long cols, const Shade& k, float* out) {
  const Shade c = k;
  auto shade = [&](long il, long i, long ir) {
    float gx, gy;
    sobel(up, mid, dn, il, i, ir, &gx, &gy);
    const float cosI = cosIncidence(gx, gy, c.rdx, c.rdy, c.lx, c.ly, c.rn);
    const float lit = std::min(253.0f, 255 * cosI + c.off);
    const float v = cosI <= -1e-5f ? 1.0f : lit;
    const float z = mid[i];
    return (z >= c.lo) & (z <= c.hi) ? v : c.bad;
  };
  for (long i = 1; i < cols - 1; ++i) out[i] = shade(i - 1, i, i + 1);
  out[0] = shade(0, 0, 1);
  out[cols - 1] = shade(cols - 2, cols - 1, cols - 1);
}

// Slopes in degrees, at least 1, of a row (cols >= 2): the tangents of a
// row first, then their angles, a loop short enough that many of its
// latency-bound series run at once.
__attribute__((target_clones("avx2", "default"))) void slopeRow(const float* up, const float* mid, const float* dn,
                                                                 long cols, double dx, double dy, double* tan,
                                                                 float* deg) {
  auto tangent = [&](long il, long i, long ir) {
    float gx, gy;
    sobel(up, mid, dn, il, i, ir, &gx, &gy);
    const double ax = std::fabs(gx), ay = std::fabs(gy);
    // One division of the selected pair rather than two selected after.
    const bool east = ax > ay;
    return (east ? ax : ay) / (east ? dx : dy);
  };
  for (long i = 1; i < cols - 1; ++i) tan[i] = tangent(i - 1, i, i + 1);
  tan[0] = tangent(0, 0, 1);
  tan[cols - 1] = tangent(cols - 2, cols - 1, cols - 1);
  // Blocks of 16 tangents run the series of atanOfSlope side by side (four
  // vectors of AVX2, whose latencies overlap), each value by the same
  // operations as alone.
  constexpr long kBlock = 16;
  long i = 0;
  for (; i + kBlock <= cols; i += kBlock) {
    double u[kBlock], w[kBlock], w2[kBlock], p[kBlock];
    for (long k = 0; k < kBlock; ++k) {
      const double t = tan[i + k];
      u[k] = t > 1 ? 1 / t : t;
    }
    for (long k = 0; k < kBlock; ++k) {
      w[k] = u[k] > kTanPi12 ? (u[k] * kSqrt3 - 1) / (u[k] + kSqrt3) : u[k];
      w2[k] = w[k] * w[k];
      p[k] = kAtanSeries[14];
    }
    for (int c = 13; c >= 0; --c)
      for (long k = 0; k < kBlock; ++k) p[k] = kAtanSeries[c] + w2[k] * p[k];
    for (long k = 0; k < kBlock; ++k) {
      const double r = (u[k] > kTanPi12 ? kPi6 : 0.0) + w[k] * p[k];
      const double a = tan[i + k] > 1 ? kPi2 - r : r;
      deg[i + k] = static_cast<float>(std::max(1.0, a * 57.29577950560105));
    }
  }
  for (; i < cols; ++i) deg[i] = static_cast<float>(std::max(1.0, atanOfSlope(tan[i]) * 57.29577950560105));
}

// The slope output of a row whose 5 x 5 window extremes are known: invalid
// out of the height range, 0 where flat.
__attribute__((target_clones("avx2", "default"))) void flatSlopeRow(const float* mid, const float* deg,
                                                                     const float* winMax, const float* winMin,
                                                                     long cols, double lo, double hi, double limit,
                                                                     float bad, float* out) {
  for (long i = 0; i < cols; ++i) {
    const float z = mid[i];
    const bool inRange = (z >= lo) & (z <= hi);
    const bool level = (static_cast<double>(winMax[i]) - z <= limit) & (static_cast<double>(z) - winMin[i] <= limit);
    out[i] = !inRange ? bad : level ? 0.0f : deg[i];
  }
}

// Column extremes of the window rows (null ones left out), then of the
// five columns around each pixel; the two at each end are cut.
__attribute__((target_clones("avx2", "default"))) void windowExtremes(float* const rows[5], long n, float* cx,
                                                                       float* cn, float* wx, float* wn) {
  if (rows[0] && rows[1] && rows[3] && rows[4]) {
    // Inside the raster: the five rows in one pass for each extreme (one
    // output each, so that the loops vectorise under few alias checks).
    const float *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (long i = 0; i < n; ++i) {
      float m = r2[i];
      m = r0[i] > m ? r0[i] : m;
      m = r1[i] > m ? r1[i] : m;
      m = r3[i] > m ? r3[i] : m;
      cx[i] = r4[i] > m ? r4[i] : m;
    }
    for (long i = 0; i < n; ++i) {
      float m = r2[i];
      m = r0[i] < m ? r0[i] : m;
      m = r1[i] < m ? r1[i] : m;
      m = r3[i] < m ? r3[i] : m;
      cn[i] = r4[i] < m ? r4[i] : m;
    }
  } else {
    for (long i = 0; i < n; ++i) cx[i] = cn[i] = rows[2][i];
    for (int k = 0; k < 5; ++k) {
      const float* r = rows[k];
      if (!r || k == 2) continue;
      for (long i = 0; i < n; ++i) {
        const float v = r[i];
        cx[i] = v > cx[i] ? v : cx[i];
        cn[i] = v < cn[i] ? v : cn[i];
      }
    }
  }
  for (long i = 2; i < n - 2; ++i) {
    wx[i] = std::max(std::max(std::max(cx[i - 2], cx[i - 1]), std::max(cx[i], cx[i + 1])), cx[i + 2]);
    wn[i] = std::min(std::min(std::min(cn[i - 2], cn[i - 1]), std::min(cn[i], cn[i + 1])), cn[i + 2]);
  }
  for (long i : {0L, 1L, n - 2, n - 1}) {
    if (i < 0 || i >= n || (i >= 2 && i < n - 2)) continue;
    const long c0 = std::max(0L, i - 2), c1 = std::min(n - 1, i + 2);
    float mx = cx[c0], mn = cn[c0];
    for (long c = c0 + 1; c <= c1; ++c) {
      mx = std::max(mx, cx[c]);
      mn = std::min(mn, cn[c]);
    }
    wx[i] = mx;
    wn[i] = mn;
  }
}

// NaN pixels of a row; no early exit, so that the loop vectorises.
__attribute__((target_clones("avx2", "default"))) long countNan(const float* r, long n) {
  long nan = 0;
  for (long i = 0; i < n; ++i) nan += r[i] != r[i] ? 1 : 0;
  return nan;
}

}  // namespace

namespace {

bool aspectPasses(const ARGS& a, double A) {
  if (a.azimuth_inner) return a.azimuth_lower < A && A <= a.azimuth_upper;
  return A > a.azimuth_upper || A <= a.azimuth_lower;
}

// Monotony and phase steps of unwrapped phase: 255, 180 where the row turns,
// 10 + the whole number of cycles of a phase step.
void monotonyRow(const ARGS& a, float* const rows[5], long cols, float* out, COUNTS* counts) {
  const Around n = around(rows);
  for (long i = 0; i < cols; ++i) out[i] = static_cast<float>(a.out_inval);
  if (cols < 2) return;
  // The direction is seeded against the row below; the last row, which has
  // none, against the row above, and a single row against itself.
  const float* other = rows[3] ? rows[3] : rows[1] ? rows[1] : rows[2];
  double p = n.mid[cols - 1];
  const double d = p - other[cols - 2];
  for (long i = 0; i < cols - 1; ++i) {
    const double z = n.mid[i];
    double v = 255;
    if ((d > 1e-6 && z > p) || (d <= 1e-6 && z < p)) {
      v = 180;
      counts->nonMonotone += 1;
    } else {
      p = z;
    }
    const long il = n.left(i), ir = n.right(i, cols);
    const double nbs[8] = {n.up[i], n.up[ir], n.mid[ir], n.down[ir], n.down[i], n.down[il], n.mid[il], n.up[il]};
    double u = 0;
    for (double q : nbs)
      if (std::fabs(z - q) > u) u = z - q;
    if (u - 4.7123889750000005 > 1e-6) {
      const int w = static_cast<int>(u / 6.2831853 + 0.25);
      if (w > 0) {
        v = w + 10;
        counts->phaseSteps += 1;
      }
    }
    out[i] = static_cast<float>(v);
  }
}

// Region of a line of a 2160-line global grid (0 to 4), with region x.
void statisticsRow(const ARGS& a, float* const rows[5], long j, long cols, float* out, COUNTS* counts) {
  const float* z = rows[2];
  int region = -1;
  if (j >= 480 && j <= 1679) region = 0;
  else if ((j >= 240 && j <= 479) || (j >= 1680 && j <= 1919)) region = 1;
  else if ((j >= 180 && j <= 239) || (j >= 1920 && j <= 1979)) region = 2;
  else if ((j >= 120 && j <= 179) || (j >= 1980 && j <= 2039)) region = 3;
  else if ((j >= 0 && j <= 119) || (j >= 2040 && j <= 2159)) region = 4;
  const bool x = (j >= 360 && j <= 479) || (j >= 1680 && j <= 1763);
  for (long i = 0; i < cols; ++i) {
    out[i] = static_cast<float>(a.out_inval);
    if (z[i] > 0) {
      counts->land += 1;
      if (region >= 0) counts->region[region] += 1;
      if (x) counts->region[5] += 1;
    } else {
      counts->water += 1;
    }
  }
}

}  // namespace

double calculateAspect(double a, double b) {
  const double deg = 180.0 / kPi;
  if (a < 0) {
    if (b > 0) return 90 + std::atan(a / b) * deg;
    if (b <= -1e-9) return 270 + std::atan(a / b) * deg;
    return 360;
  }
  if (a < 1e-9) return b >= 0 ? 90 : 270;
  if (b > 0) return 90 + std::atan(a / b) * deg;
  if (b <= -1e-9) return 270 + std::atan(a / b) * deg;
  return 180;
}

LIGHT illumination(const ARGS& a, double spacingEast, double spacingNorth) {
  LIGHT l;
  const double t = std::tan(a.elevation * kPi / 180);
  const double az = a.azimuth * kPi / 180;
  l.lx = std::sin(az) / t;
  l.ly = -std::cos(az) / t;
  l.n = std::sqrt(l.lx * l.lx + 1 + l.ly * l.ly);
  l.offset = 150 - 255 / l.n;
  // The gradients span 1, 2 or (Sobel, weights 1 2 1 on both sides) 8
  // spacings.
  const double span = a.gradient_method == 1 ? 1 : a.gradient_method == 2 ? 2 : 8;
  l.dx = span * spacingEast / a.oversize;
  l.dy = span * spacingNorth / a.oversize;
  return l;
}

BrunhaltPass::BrunhaltPass(const ARGS& a, const LIGHT& l, long cols)
    : a_(a), l_(l), cols_(cols), depth_(a.float_output ? 32 : a.short_output ? 16 : 8),
      gx_(static_cast<size_t>(cols)), gy_(static_cast<size_t>(cols)), colMax_(static_cast<size_t>(cols)),
      colMin_(static_cast<size_t>(cols)), winMax_(static_cast<size_t>(cols)), winMin_(static_cast<size_t>(cols)),
      tan_(static_cast<size_t>(cols)) {}

void BrunhaltPass::rowFlags(float* const rows[5], long j) {
  auto of = [&](const float* r) -> unsigned char {
    if (!r) return 0;
    const long n = cols_;
    const long nan = countNan(r, n);
    const long bad = countInvalid(r, n, a_.in_inval);
    return static_cast<unsigned char>((bad + nan > 0 ? 1 : 0) | (nan > 0 ? 2 : 0));
  };
  if (j == last_ + 1) {
    for (int k = 0; k < 4; ++k) flags_[k] = flags_[k + 1];
    flags_[4] = of(rows[4]);
  } else {
    for (int k = 0; k < 5; ++k) flags_[k] = of(rows[k]);
  }
  last_ = j;
}

// Whether each pixel of the line is flat: max and min of its 5 x 5 window
// (cut to the raster), invalid pixels included, within flat_limit of it.
// Without NaN in the window rows, this is the pixel-by-pixel test.
bool BrunhaltPass::flatWindow(float* const rows[5]) {
  for (int k = 0; k < 5; ++k)
    if (flags_[k] & 2) return false;
  windowExtremes(rows, cols_, colMax_.data(), colMin_.data(), winMax_.data(), winMin_.data());
  return true;
}

// Types 0 to 3; the type is a template argument, so that the pixel loop
// does not branch on it. Rows without invalid pixels around the line take
// the Sobel gradients of whole rows, the other lines the pixel-by-pixel
// form with the invalid neighbours replaced.
template <int Type>
void BrunhaltPass::derivatives(float* const rows[5], float* out) {
  const Around n = around(rows);
  const ARGS& a = a_;
  const LIGHT& l = l_;
  const long cols = cols_;
  const float bad = static_cast<float>(a.out_inval);
  const double inval = a.in_inval;
  const bool clean = !(flags_[1] & 1) && !(flags_[2] & 1) && !(flags_[3] & 1);
  const bool flatKnown = (Type == 2 || Type == 3) && flatWindow(rows);
  auto isFlat = [&](long i, float z) {
    if (flatKnown)
      return static_cast<double>(winMax_[static_cast<size_t>(i)]) - z <= a.flat_limit &&
             static_cast<double>(z) - winMin_[static_cast<size_t>(i)] <= a.flat_limit;
    return flat(rows, i, cols, z, a.flat_limit);
  };
  if (clean && a.gradient_method == 3 && !a.azimuth_given && Type != 0 && cols >= 2) {
    float* gx = gx_.data();
    float* gy = gy_.data();
    const float *up = n.up, *mid = n.mid, *dn = n.down;
    const double lo = a.height_min, hi = a.height_max;
    if (Type == 1) {
      // The float bounds that float heights pass exactly when they pass
      // the double ones.
      float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
      if (flo < lo) flo = std::nextafter(flo, INFINITY);
      if (fhi > hi) fhi = std::nextafter(fhi, -INFINITY);
      const Shade k{static_cast<float>(l.lx), static_cast<float>(l.ly), static_cast<float>(1 / l.n),
                    static_cast<float>(l.offset), static_cast<float>(1 / l.dx), static_cast<float>(1 / l.dy),
                    flo, fhi, bad};
      shadeRow(up, mid, dn, cols, k, out);
      return;
    }
    if (Type == 2) {
      slopeRow(up, mid, dn, cols, l.dx, l.dy, tan_.data(), gx);
      if (flatKnown) {
        flatSlopeRow(mid, gx, winMax_.data(), winMin_.data(), cols, lo, hi, a.flat_limit, bad, out);
        return;
      }
      for (long i = 0; i < cols; ++i) {
        const float z = mid[i];
        const bool inRange = (z >= lo) & (z <= hi);
        out[i] = !inRange ? bad : flat(rows, i, cols, z, a.flat_limit) ? 0.0f : gx[i];
      }
      return;
    }
    for (long i = 1; i < cols - 1; ++i) sobel(up, mid, dn, i - 1, i, i + 1, &gx[i], &gy[i]);
    sobel(up, mid, dn, 0, 0, 1, &gx[0], &gy[0]);
    sobel(up, mid, dn, cols - 2, cols - 1, cols - 1, &gx[cols - 1], &gy[cols - 1]);
    for (long i = 0; i < cols; ++i) {
      const float z = mid[i];
      out[i] = bad;
      if (!(z >= lo && z <= hi) || isFlat(i, z)) continue;
      const double A = calculateAspect(gy[i], gx[i]);
      if (aspectPasses(a, A)) out[i] = static_cast<float>(depth_ == 8 ? A * 0.7083333333333334 : A);
    }
    return;
  }
  for (long i = 0; i < cols; ++i) {
    out[i] = bad;
    const float z = n.mid[i];
    if (!validValue(z, inval) || !(z >= a.height_min && z <= a.height_max)) continue;
    const long il = n.left(i), ir = n.right(i, cols);
    auto nb = [&](float v) { return validValue(v, inval) ? v : z; };
    const float UL = nb(n.up[il]), U = nb(n.up[i]), UR = nb(n.up[ir]);
    const float L = nb(n.mid[il]), R = nb(n.mid[ir]);
    const float DL = nb(n.down[il]), D = nb(n.down[i]), DR = nb(n.down[ir]);
    float gx, gy;
    if (a.gradient_method == 1) {
      gx = z - R;
      gy = z - D;
    } else if (a.gradient_method == 2) {
      gx = L - R;
      gy = U - D;
    } else {
      gx = (UL + 2 * L + DL) - (UR + 2 * R + DR);
      gy = (UL + 2 * U + UR) - (DL + 2 * D + DR);
    }
    const double A = a.azimuth_given ? calculateAspect(gy, gx) : 180.0;
    if (Type == 0) {
      if (aspectPasses(a, A)) out[i] = z;
    } else if (Type == 1) {
      const float cosI = cosIncidence(gx, gy, static_cast<float>(1 / l.dx), static_cast<float>(1 / l.dy),
                                      static_cast<float>(l.lx), static_cast<float>(l.ly), static_cast<float>(1 / l.n));
      if (cosI <= -1e-5f)
        out[i] = 1;  // shadow
      else if (aspectPasses(a, A))
        out[i] = std::min(253.0f, 255 * cosI + static_cast<float>(l.offset));
    } else if (Type == 2) {
      if (isFlat(i, z)) {
        out[i] = 0;
      } else if (aspectPasses(a, A)) {
        const double s = std::fabs(gx) > std::fabs(gy) ? std::fabs(gx) / l.dx : std::fabs(gy) / l.dy;
        out[i] = static_cast<float>(std::max(1.0, atanOfSlope(s) * 57.29577950560105));
      }
    } else {
      if (isFlat(i, z)) continue;
      const double aspect = calculateAspect(gy, gx);
      if (aspectPasses(a, aspect))
        out[i] = static_cast<float>(depth_ == 8 ? aspect * 0.7083333333333334 : aspect);
    }
  }
}

void BrunhaltPass::line(float* const rows[5], long j, float* out, COUNTS* counts) {
  switch (a_.product_type) {
    case 0: case 1: case 2: case 3: rowFlags(rows, j); break;
    default: break;
  }
  switch (a_.product_type) {
    case 0: derivatives<0>(rows, out); break;
    case 1: derivatives<1>(rows, out); break;
    case 2: derivatives<2>(rows, out); break;
    case 3: derivatives<3>(rows, out); break;
    case 8: monotonyRow(a_, rows, cols_, out, counts); break;
    case 9: statisticsRow(a_, rows, j, cols_, out, counts); break;
    default: std::fill(out, out + cols_, static_cast<float>(a_.out_inval));
  }
}

void reportStatistics(const COUNTS& c, long cols, long lines) {
  const double P = static_cast<float>(static_cast<float>(cols) * static_cast<float>(lines)) / 100.0;
  const char* names[5] = {"    region 1 lat +50 - -50  %10.1f %6.2f\n", "    region 2 lat +70 - -70  %10.1f %6.2f\n",
                          "    region 3 lat +75 - -75  %10.1f %6.2f\n", "    region 4 lat +80 - -80  %10.1f %6.2f\n",
                          "    region 5 lat +90 - -90  %10.1f %6.2f\n"};
  const double share[5] = {1, 2, 3, 4, 6};  // the weights of the second region table
  printf("    Detected non water area        pixels == percentage\n");
  double sum = 0;
  for (int k = 0; k < 5; ++k) {
    printf(names[k], c.region[k], c.region[k] / P);
    sum += c.region[k];
  }
  printf("    Summen Test:            %10.1f %6.2f\n", sum, sum / P);
  printf("    Gesamtpixel Anzahlen:   %10.1f%10.1f -> %10.1f\n\n", c.land, c.water, c.land + c.water);
  printf("    region x lat +60 - -57  %10.1f %6.2f\n\n", c.region[5], c.region[5] / P);
  double w = 0;
  for (int k = 0; k < 5; ++k) {
    const double v = c.region[k] / share[k];
    printf(names[k], v, v / P);
    w += v;
  }
  printf("    Summen Test:            %10.1f %6.2f\n\n", w, w / P);
  const double x2 = c.region[5] / 2;
  printf("    region x lat +60 - -57  %10.1f %6.2f\n\n", x2, x2 / P);
  printf("    Ueberdeckte Flaeche ist %f + %f = %f\n", c.region[0] / P, x2 / P, (c.region[0] + x2) / P);
  printf("    %f * %f -> %f\n", (c.region[0] + x2) / P, 100 / (w / P), (c.region[0] + x2) / P * (100 / (w / P)));
}
