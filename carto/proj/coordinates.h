// Value types of the projection library: three-component vectors, the map,
// geographic and cartesian coordinates built on them, 3x3 matrices with the
// exact rotation matrix, and the reference ellipsoid. Angles are radians,
// lengths metres.
#pragma once

#include <fstream>
#include <istream>
#include <ostream>

#include "carto/dbase/checkers.h"
#include "carto/dbase/vkdstring.h"

class Vector3 {
 public:
  Vector3() : a(0.0), b(0.0), c(0.0) {}
  Vector3(double a_, double b_, double c_) : a(a_), b(b_), c(c_) {}
  void copy(const Vector3& v) {
    a = v.a;
    b = v.b;
    c = v.c;
  }
  double a, b, c;
};

class Coordinates : public Vector3 {
 public:
  Coordinates() = default;
  Coordinates(double a_, double b_, double c_) : Vector3(a_, b_, c_) {}
  int setValues(double a_, double b_, double c_) {
    a = a_;
    b = b_;
    c = c_;
    return 1;
  }
};

class MapCoo : public Coordinates {
 public:
  MapCoo() = default;
  MapCoo(double easting, double northing, double height) : Coordinates(easting, northing, height) {}
  double easting() const { return a; }
  double northing() const { return b; }
  double height() const { return c; }
  using Coordinates::setValues;
  // Each text is read as a leading number (0 when it has none).
  int setValues(const VKDString& e, const VKDString& n, const VKDString& h);
};

class GeoCoo : public Coordinates {
 public:
  GeoCoo() = default;
  GeoCoo(double lambda, double phi, double height) : Coordinates(lambda, phi, height) {}
  // The checkers belong to each object: copies take the triple only.
  GeoCoo(const GeoCoo& g) : Coordinates(g) {}
  GeoCoo& operator=(const GeoCoo& g) {
    Vector3::copy(g);
    return *this;
  }
  double lambda() const { return a; }
  double phi() const { return b; }
  double height() const { return c; }
  using Coordinates::setValues;
  // Longitude and latitude as angle texts, height as a number; a refused
  // field is named on the error stream and nothing is changed.
  int setValues(const VKDString& lambda, const VKDString& phi, const VKDString& height);

  GeoCooChecker checker;
  DoubleValueChecker dc;
};

class CartCoo : public Coordinates {
 public:
  CartCoo() = default;
  CartCoo(double x_, double y_, double z_) : Coordinates(x_, y_, z_) {}
  double x() const { return a; }
  double y() const { return b; }
  double z() const { return c; }
  using Coordinates::setValues;
  int setValues(const VKDString& x, const VKDString& y, const VKDString& z);
};

class Matrix3x3 {
 public:
  Matrix3x3() = default;
  Matrix3x3(const Vector3& r1, const Vector3& r2, const Vector3& r3) : row1(r1), row2(r2), row3(r3) {}
  virtual ~Matrix3x3() = default;
  Matrix3x3(const Matrix3x3&) = default;
  Matrix3x3& operator=(const Matrix3x3&) = default;
  void copy(const Matrix3x3& m) { *this = m; }
  Vector3 row1, row2, row3;
};

// R = R3(gamma) * R2(beta) * R1(alpha), exact.
class RotationMatrix : public Matrix3x3 {
 public:
  RotationMatrix();
  RotationMatrix(double alpha, double beta, double gamma);
  RotationMatrix(const RotationMatrix&) = default;
  RotationMatrix& operator=(const RotationMatrix&) = default;
  void copy(const RotationMatrix& m) { *this = m; }
  double alpha, beta, gamma;
};

class Ellipsoid {
 public:
  Ellipsoid() : a(0.0), b(0.0) {}
  Ellipsoid(double axis1, double axis2) { setAxis(axis1, axis2); }
  // The larger value becomes the semi-major axis.
  void setAxis(double axis1, double axis2) {
    a = axis1 >= axis2 ? axis1 : axis2;
    b = axis1 >= axis2 ? axis2 : axis1;
  }
  double A() const { return a; }
  double B() const { return b; }
  double a, b;
};

CartCoo operator*(double s, const CartCoo& v);
CartCoo operator+(const CartCoo& u, const CartCoo& v);
CartCoo operator-(const CartCoo& u, const CartCoo& v);
CartCoo operator*(const Matrix3x3& m, const CartCoo& v);
// Also M*v: the operand order does not change the product.
CartCoo operator*(const CartCoo& v, const Matrix3x3& m);
Matrix3x3 operator*(const Matrix3x3& m1, const Matrix3x3& m2);
double detOf(const Matrix3x3& m);
// The inverse; a matrix with determinant 0 gives a warning on the error
// stream and the zero matrix.
Matrix3x3 inverseOf(const Matrix3x3& m);
// The inverse into inv and 1; 0 and inv untouched when the matrix is
// singular or not finite.
int inverseOf(const Matrix3x3& m, Matrix3x3& inv);

std::ostream& operator<<(std::ostream& os, const Matrix3x3& m);
std::ostream& operator<<(std::ostream& os, const MapCoo& m);
std::ostream& operator<<(std::ostream& os, const Coordinates& c);
std::ostream& operator<<(std::ostream& os, const GeoCoo& g);
std::istream& operator>>(std::istream& is, Vector3& v);

// Reads vectors (three numbers each) from a text file.
class Vector3Reader {
 public:
  Vector3Reader() : v(nullptr) {}
  int setFile(const VKDString& name);
  void setReference(Vector3* target) { v = target; }
  // 1 when another number follows in the file.
  int hasMore();
  // Reads the next three numbers into the referenced vector; 0 when there is
  // no reference or no complete vector.
  int getNext();

 private:
  Vector3* v;
  std::ifstream is;
};
