/*
 * Cross product, dot product and Euclidean norm on raw element pointers, pairing elements by
 * storage position whatever index ranges the vectors carry. Size mismatches and a failed
 * allocation are thrown as string literals, so a caller catches const char*.
 */
#include "base/types/vector_math.h"

#include <cmath>

void CrossProduct(VECTOR<double>& r, const VECTOR<double>& a, const VECTOR<double>& b) {
  if (a.GetSize() != 3) {
    throw "CrossProduct: vector a has not dimension of 3";
  }
  if (b.GetSize() != 3) {
    throw "CrossProduct: vector b has not dimension of 3";
  }
  const double* pa = a.GetPointer(0);
  const double* pb = b.GetPointer(0);
  // Both inputs are copied before Resize and the writes below: with r = a, the store to pr[0]
  // would otherwise change a0, which pr[1] and pr[2] still need.
  double a0 = pa[0], a1 = pa[1], a2 = pa[2];
  double b0 = pb[0], b1 = pb[1], b2 = pb[2];
  if (r.Resize(a.GetRange()) != 0) {
    throw "CrossProduct: can not allocate vector memory";
  }
  double* pr = r.GetPointer(0);
  pr[0] = a1 * b2 - a2 * b1;
  pr[1] = a2 * b0 - a0 * b2;
  pr[2] = a0 * b1 - b0 * a1;
}

double DotProduct(const VECTOR<double>& a, const VECTOR<double>& b) {
  if (a.GetSize() != b.GetSize()) {
    throw "DotProduct: vectors have different dimensions";
  }
  double sum = 0.0;
  const double* pa = a.GetPointer(0);
  const double* pb = b.GetPointer(0);
  for (int k = a.GetSize() - 1; k >= 0; --k) {
    sum += pa[k] * pb[k];
  }
  return sum;
}

double Norm(const VECTOR<double>& v) {
  double sum = 0.0;
  const double* p = v.GetPointer(0);
  for (int k = v.GetSize() - 1; k >= 0; --k) {
    sum += p[k] * p[k];
  }
  return std::sqrt(sum);
}

double Norm(const VECTOR_3D<double>& v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
