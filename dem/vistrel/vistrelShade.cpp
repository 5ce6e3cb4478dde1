// vistrel: sun geometry, spacing scaling and the illumination of a pixel.
#include "dem/vistrel/vistrel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double orea = 25.0, orno = 25.0, ps = 0, qs = 0, psqs = 1, flat = 0;

void sunGeometry(const ARGS& a) {
  const double pi = 3.141592654;
  const double az = pi * a.sazi / 180, e = pi * a.sele;
  ps = std::sin(az) / std::tan(e / 180);
  qs = std::cos(az) / std::tan(e / -180);
  psqs = std::sqrt(ps * ps + 1 + qs * qs);
  flat = 150 - 255 / psqs;
  if (a.lsl > 2) {
    printf(" sele %f  sazi %f\n", a.sele, a.sazi);
    printf(" ps %f  qs %f  psqs %f\n", ps, qs, psqs);
    printf(" vflat %f  flat %f\n", 150.0, flat);
  }
  // The gradients span 1, 2 or (Sobel, weights 1 2 1 on both sides) 8
  // spacings; the exaggeration shortens them.
  const double span = a.grad == 1 ? 1 : a.grad == 2 ? 2 : 8;
  orea = span * orea / a.oversize;
  orno = span * orno / a.oversize;
}

namespace {

// The light of gradients gx, gy (already divided by the spacings): faces
// turned away from the sun take fak2 of the light they would get from the
// opposite side.
inline double light(double gx, double gy, double fak1, double fak2) {
  const double inv = 1 / (std::sqrt(gx * gx + gy * gy + 1) * psqs);
  const double L = (gx * ps + 1 + gy * qs) * inv;
  const double L2 = (1 - gx * ps - gy * qs) * inv;
  const double v = L > -1e-5 ? (L * 255 + flat + 0.5) * fak1 : (L2 * 255 + flat + 0.5) * fak2;
  return std::min(253.0, std::max(1.0, v));
}

inline void gradients(int grad, double z, double t, double tr, double r, double br, double b, double bl, double l,
                      double tl, double* gx, double* gy) {
  if (grad == 1) {
    *gx = z - r;
    *gy = z - b;
  } else if (grad == 2) {
    *gx = l - r;
    *gy = t - b;
  } else {
    *gx = 2 * l + tl + bl - tr - 2 * r - br;
    *gy = 2 * t + tl + tr - bl - 2 * b - br;
  }
}

}  // namespace

void calcillval(int col, int cols, double z, int grad, double inval, double* result, double fak1, double fak2,
                float* window) {
  const int right = col < cols - 1 ? col + 1 : col, left = col > 0 ? col - 1 : 0;
  const float* up = window;
  const float* mid = window + cols;
  const float* down = window + 2 * cols;
  auto nb = [&](float v) { return std::fabs(v - inval) <= 1e-6 ? z : static_cast<double>(v); };
  double gx, gy;
  gradients(grad, z, nb(up[col]), nb(up[right]), nb(mid[right]), nb(down[right]), nb(down[col]), nb(down[left]),
            nb(mid[left]), nb(up[left]), &gx, &gy);
  *result = light(gx * (1 / orea), gy * (1 / orno), fak1, fak2);
}

void illuminationRow(const float* window, int cols, int grad, double inval, double fak1, double fak2, float* out) {
  const bool clean = countInvalid(window, 3L * cols, inval) == 0;
  if (!clean || grad != 3 || cols < 3) {
    for (int i = 0; i < cols; ++i) {
      double v;
      calcillval(i, cols, window[cols + i], grad, inval, &v, fak1, fak2, const_cast<float*>(window));
      out[i] = static_cast<float>(v);
    }
    return;
  }
  // No invalid neighbour: Sobel gradients of whole rows, the same
  // arithmetic without the per-pixel replacement, so that the loop
  // vectorises.
  const float* up = window;
  const float* mid = window + cols;
  const float* down = window + 2 * cols;
  const double rx = 1 / orea, ry = 1 / orno;
  for (int i = 1; i < cols - 1; ++i) {
    const double gx = 2.0 * mid[i - 1] + up[i - 1] + down[i - 1] - up[i + 1] - 2.0 * mid[i + 1] - down[i + 1];
    const double gy = 2.0 * up[i] + up[i - 1] + up[i + 1] - down[i - 1] - 2.0 * down[i] - down[i + 1];
    out[i] = static_cast<float>(light(gx * rx, gy * ry, fak1, fak2));
  }
  for (int i : {0, cols - 1}) {
    double v;
    calcillval(i, cols, mid[i], grad, inval, &v, fak1, fak2, const_cast<float*>(window));
    out[i] = static_cast<float>(v);
  }
}
