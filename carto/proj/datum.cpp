/*
 * Applies a datum shift as scale, optional rotation, then translation, and undoes it in the
 * reverse order. The constructors decide once whether the shift can be inverted, and bToA relies
 * on that result before it divides by the scale.
 */
#include "carto/proj/datum.h"

#include <cmath>

DatumTransform4::DatumTransform4(const CartCoo& t, double s) : translation(t), scale_factor(s) {
  valid = std::isfinite(s) && s != 0.0;
}

int DatumTransform4::aToB(const CartCoo& in, CartCoo& out) {
  out = scale_factor * in + translation;
  return 1;
}

int DatumTransform4::bToA(const CartCoo& in, CartCoo& out) {
  if (!valid) return 0;
  // The difference is taken into a local before out is written, so in and out may be the same
  // object.
  const CartCoo d = in - translation;
  out = CartCoo(d.a / scale_factor, d.b / scale_factor, d.c / scale_factor);
  return 1;
}

DatumTransform7::DatumTransform7(const CartCoo& t, double s, const Matrix3x3& mat)
    : translation(t), m(mat), scale_factor(s) {
  // A singular rotation is refused rather than inverted to zeros.
  valid = std::isfinite(s) && s != 0.0 && inverseOf(m, m_invers);
}

int DatumTransform7::aToB(const CartCoo& in, CartCoo& out) {
  out = translation + m * (scale_factor * in);
  return 1;
}

int DatumTransform7::bToA(const CartCoo& in, CartCoo& out) {
  if (!valid) return 0;
  out = (1.0 / scale_factor) * (m_invers * (in - translation));
  return 1;
}

int datumTransform(const CartCoo& translation, double scale, const RotationMatrix& m, const CartCoo& in, CartCoo& out) {
  out = translation + m * (scale * in);
  return 1;
}

int datumTransform(const CartCoo& translation, double scale, const CartCoo& in, CartCoo& out) {
  out = translation + scale * in;
  return 1;
}
