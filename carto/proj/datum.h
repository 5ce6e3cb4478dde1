// Datum shifts between the local datum of a map system (A) and the global
// datum that every shift of the map data base points to (B), on earth-centred
// cartesian coordinates.
#pragma once

#include "carto/proj/coordinates.h"

class DatumTransform {
 public:
  virtual ~DatumTransform() = default;
  // Local to global. Input and output may be the same object. 0 when the
  // shift cannot be applied (see isValid), the output then untouched.
  virtual int aToB(const CartCoo& in, CartCoo& out) = 0;
  // Global to local.
  virtual int bToA(const CartCoo& in, CartCoo& out) = 0;
  // 0 for a shift that cannot be inverted (scale 0 or singular rotation).
  int isValid() const { return valid; }

 protected:
  int valid = 1;
};

class DatumTransform4 : public DatumTransform {
 public:
  DatumTransform4(const CartCoo& translation, double scale_factor);
  int aToB(const CartCoo& in, CartCoo& out) override;
  int bToA(const CartCoo& in, CartCoo& out) override;

  CartCoo translation;
  double scale_factor;
};

class DatumTransform7 : public DatumTransform {
 public:
  DatumTransform7(const CartCoo& translation, double scale_factor, const Matrix3x3& m);
  int aToB(const CartCoo& in, CartCoo& out) override;
  int bToA(const CartCoo& in, CartCoo& out) override;

  CartCoo translation;
  Matrix3x3 m;
  double scale_factor;
  Matrix3x3 m_invers;
};

// output = translation + matrix * (scale * input); returns 1.
int datumTransform(const CartCoo& translation, double scale, const RotationMatrix& m, const CartCoo& in, CartCoo& out);
// output = translation + scale * input; returns 1.
int datumTransform(const CartCoo& translation, double scale, const CartCoo& in, CartCoo& out);
