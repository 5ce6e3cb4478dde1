// brunhalt's whole-row passes of illumination and slope against the
// pixel-by-pixel form written out here (the 3 x 3 Sobel window with the edge
// row or column standing in, invalid neighbours replaced by the pixel, the
// 5 x 5 flat test cut to the raster): equal to the bit, over raster edges,
// widths below and above a vector's, invalid and NaN heights, height ranges
// and flat limits, for every output depth.
#include "dem/brunhalt/brunhalt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kInval = -32767;

struct Case {
  const char* name;
  int type;
  int depth;             // 8, 16 or 32 bits out
  double lo, hi;         // valid height range
  int flatLimit;
  double sunAzimuth;
  double oversize;
};

std::vector<Case> cases() {
  return {{"illumination", 1, 8, -32767, 32767, 1, 315, 1},
          {"illumination float, eastern sun", 1, 32, -32767, 32767, 1, 45, 2},
          {"illumination in a height range", 1, 8, 805.5, 990.25, 1, 135, 1},
          {"illumination at the range's float bounds", 1, 32, 800.1, 1000.1, 1, 315, 1},
          {"slope", 2, 8, -32767, 32767, 1, 315, 1},
          {"slope float", 2, 32, -32767, 32767, 1, 315, 1},
          {"slope shorts, wide flat test", 2, 16, -32767, 32767, 40, 315, 1},
          {"slope in a height range", 2, 32, 805.5, 990.25, 3, 315, 0.5},
          {"steep slope, tangents above 1", 2, 32, -32767, 32767, 1, 315, 20}};
}

ARGS argsOf(const Case& c) {
  ARGS a;
  initArgs(&a);
  a.product_type = c.type;
  a.short_output = c.depth == 16;
  a.float_output = c.depth == 32;
  a.height_min = c.lo;
  a.height_max = c.hi;
  a.flat_limit = c.flatLimit;
  a.azimuth = c.sunAzimuth;
  a.oversize = c.oversize;
  a.in_inval = kInval;
  a.out_inval = c.type == 2 ? 100 : 0;
  return a;
}

bool valid(double v) { return std::fabs(v - kInval) > 1e-6; }

// The pixel-by-pixel output of pixel (x, y).
float expected(const ARGS& a, const LIGHT& l, const std::vector<std::vector<float>>& dem, long x, long y) {
  const long w = static_cast<long>(dem[0].size()), h = static_cast<long>(dem.size());
  const float bad = static_cast<float>(a.out_inval);
  const float z = dem[static_cast<size_t>(y)][static_cast<size_t>(x)];
  if (!valid(z) || !(z >= a.height_min && z <= a.height_max)) return bad;
  auto at = [&](long dx, long dy) {
    const long cx = std::clamp(x + dx, 0L, w - 1), cy = std::clamp(y + dy, 0L, h - 1);
    const float v = dem[static_cast<size_t>(cy)][static_cast<size_t>(cx)];
    return valid(v) ? v : z;
  };
  const float UL = at(-1, -1), U = at(0, -1), UR = at(1, -1), L = at(-1, 0), R = at(1, 0), DL = at(-1, 1),
              D = at(0, 1), DR = at(1, 1);
  const float gx = (UL + 2 * L + DL) - (UR + 2 * R + DR);
  const float gy = (UL + 2 * U + UR) - (DL + 2 * D + DR);
  if (a.product_type == 1) {
    const float sx = gx * static_cast<float>(1 / l.dx), sy = gy * static_cast<float>(1 / l.dy);
    const float cosI = (sx * static_cast<float>(l.lx) + 1 + sy * static_cast<float>(l.ly)) *
                       static_cast<float>(1 / l.n) / std::sqrt(sx * sx + sy * sy + 1);
    if (cosI <= -1e-5f) return 1;
    return std::min(253.0f, 255 * cosI + static_cast<float>(l.offset));
  }
  bool flat = true;
  for (long dy = -2; dy <= 2; ++dy)
    for (long dx = -2; dx <= 2; ++dx) {
      const long cx = x + dx, cy = y + dy;
      if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
      const float v = dem[static_cast<size_t>(cy)][static_cast<size_t>(cx)];
      if (!(std::fabs(static_cast<double>(z) - v) <= a.flat_limit)) flat = false;
    }
  if (flat) return 0;
  const double s = std::fabs(gx) > std::fabs(gy) ? std::fabs(gx) / l.dx : std::fabs(gy) / l.dy;
  return static_cast<float>(std::max(1.0, slopeAtan(s) * 57.29577950560105));
}

// Hills with a plateau, a few invalid pixels in rows 3 and 4 and a NaN in
// row 7, none from row 8 on.
std::vector<std::vector<float>> dem(long w, long h) {
  std::vector<std::vector<float>> d(static_cast<size_t>(h), std::vector<float>(static_cast<size_t>(w)));
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) {
      const bool plateau = x >= 4 && x < 13 && y >= 10 && y < 17;
      d[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          plateau ? 950.0f
                  : static_cast<float>(900 + 90 * std::sin(x * 0.31) * std::cos(y * 0.23) + 17 * std::sin(x * 1.7 + y));
    }
  auto set = [&](long x, long y, float v) {
    if (x < w && y < h) d[static_cast<size_t>(y)][static_cast<size_t>(x)] = v;
  };
  set(0, 3, kInval);
  set(5, 3, kInval);
  set(w - 1, 4, kInval);
  set(2, 7, NAN);
  // On the plateau, differences of exactly the flat limits of the cases.
  set(6, 12, 951.0f);
  set(10, 14, 947.0f);
  set(8, 11, 990.0f);
  return d;
}

TEST(BrunhaltKernels, RowPassesEqualThePixelByPixelForm) {
  for (const Case& c : cases())
    for (long w : {1L, 2L, 3L, 9L, 37L, 70L})
      for (long h : {1L, 2L, 5L, 24L}) {
        const ARGS a = argsOf(c);
        const LIGHT l = illumination(a, 25, 30);
        const std::vector<std::vector<float>> d = dem(w, h);
        BrunhaltPass pass(a, l, w);
        COUNTS counts;
        std::vector<float> out(static_cast<size_t>(w));
        for (long j = 0; j < h; ++j) {
          float* rows[5];
          for (long k = 0; k < 5; ++k) {
            const long r = j - 2 + k;
            rows[k] = r >= 0 && r < h ? const_cast<float*>(d[static_cast<size_t>(r)].data()) : nullptr;
          }
          pass.line(rows, j, out.data(), &counts);
          for (long i = 0; i < w; ++i) {
            const float e = expected(a, l, d, i, j);
            const float o = out[static_cast<size_t>(i)];
            EXPECT_EQ(std::memcmp(&e, &o, sizeof e), 0)
                << c.name << ", " << w << " x " << h << " at " << i << "," << j << ": " << o << " for " << e;
          }
        }
      }
}

}  // namespace
