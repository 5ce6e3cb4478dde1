/*
 * Plain double-precision entry points over the templates in svd.h, each call using temporary work
 * space of its own.
 */
#include "base/interpolation/svd.h"

#include <vector>

void dsvdcmp(double** u, int m, int n, double* w, double** v) {
  SVD_WORK<double> work;
  SvdDecompose(u, m, n, w, v, work, "no convergence in 30 dsvdcmp iterations");
}

void dsvdsolve(double** u, const double* w, double** v, int m, int n, const double* b, double* x) {
  // One extra element, as t is addressed from 1.
  std::vector<double> t(static_cast<size_t>(n > 0 ? n : 0) + 1);
  SvdBackSubstitute(u, w, v, m, n, b, x, t.data());
}

double dhypot(double a, double b) { return Hypotenuse(a, b); }
