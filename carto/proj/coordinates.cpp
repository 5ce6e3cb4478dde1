/*
 * Implements parsing, printing and linear algebra for the coordinate triples and 3x3 matrices,
 * plus a reader that takes triples from a text file. The coordinate types share the fields a, b
 * and c of Vector3, so one dot product serves vectors and matrices alike. Text setters pass their
 * numbers to Coordinates::setValues, with GeoCoo validating its fields first. The reader needs
 * setFile and setReference before getNext can deliver anything.
 */
#include "carto/proj/coordinates.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "carto/proj/texts.h"

// atof reports no errors, so the result is 1 whatever the texts contain.
int MapCoo::setValues(const VKDString& e, const VKDString& n, const VKDString& h) {
  return Coordinates::setValues(std::atof(e), std::atof(n), std::atof(h));
}

int CartCoo::setValues(const VKDString& x, const VKDString& y, const VKDString& z) {
  return Coordinates::setValues(std::atof(x), std::atof(y), std::atof(z));
}

namespace {
double angleOf(const GeoCooChecker& c) {
  // The sign applies to the whole sum, so minutes and seconds count in the same direction as the
  // degrees: sign -1, 10 degrees and 30 minutes give -10.5 degrees, about -0.1833 rad.
  return c.sign * (c.deg + c.min / 60.0 + c.sec / 3600.0) * 3.141592653589793 / 180.0;
}
}  // namespace

int GeoCoo::setValues(const VKDString& lambda, const VKDString& phi, const VKDString& height) {
  if (!checker.isOk(lambda)) {
    std::cerr << "Lambda not ok\n";
    return 0;
  }
  // Must be taken before phi is checked, because the same checker object then holds the parts of
  // the latitude.
  const double lam = angleOf(checker);
  if (!checker.isOk(phi)) {
    std::cerr << "Phi not ok\n";
    return 0;
  }
  const double ph = angleOf(checker);
  if (!dc.isOk(height)) {
    std::cerr << "Height not ok\n";
    return 0;
  }
  // The only store, reached after all three fields have passed, so a refusal leaves the old triple
  // whole.
  return Coordinates::setValues(lam, ph, std::atof(height));
}

// Zero angles give the identity, whereas a default Matrix3x3 is all zeros.
RotationMatrix::RotationMatrix() : RotationMatrix(0.0, 0.0, 0.0) {}

RotationMatrix::RotationMatrix(double a, double b, double g) : alpha(a), beta(b), gamma(g) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cg = std::cos(g), sg = std::sin(g);
  // The rotations turn the axes, not the vector: with only gamma = 90 degrees, row1 is (0, 1, 0)
  // and row2 is (-1, 0, 0), so (1, 0, 0) becomes (0, -1, 0). The rows are not updated if an angle
  // field is changed later.
  row1 = Vector3(cb * cg, ca * sg + sa * sb * cg, sa * sg - ca * sb * cg);
  row2 = Vector3(-cb * sg, ca * cg - sa * sb * sg, sa * cg + ca * sb * sg);
  row3 = Vector3(sb, -sa * cb, ca * cb);
}

CartCoo operator*(double s, const CartCoo& v) { return CartCoo(s * v.a, s * v.b, s * v.c); }
CartCoo operator+(const CartCoo& u, const CartCoo& v) { return CartCoo(u.a + v.a, u.b + v.b, u.c + v.c); }
CartCoo operator-(const CartCoo& u, const CartCoo& v) { return CartCoo(u.a - v.a, u.b - v.b, u.c - v.c); }

namespace {
double dot(const Vector3& r, const Vector3& v) { return r.a * v.a + r.b * v.b + r.c * v.c; }
}  // namespace

CartCoo operator*(const Matrix3x3& m, const CartCoo& v) {
  return CartCoo(dot(m.row1, v), dot(m.row2, v), dot(m.row3, v));
}
CartCoo operator*(const CartCoo& v, const Matrix3x3& m) { return m * v; }

Matrix3x3 operator*(const Matrix3x3& m1, const Matrix3x3& m2) {
  // Columns of m2, gathered once so that each entry of the product is a row of m1 dotted with a
  // column.
  const Vector3 c1(m2.row1.a, m2.row2.a, m2.row3.a);
  const Vector3 c2(m2.row1.b, m2.row2.b, m2.row3.b);
  const Vector3 c3(m2.row1.c, m2.row2.c, m2.row3.c);
  auto row = [&](const Vector3& r) { return Vector3(dot(r, c1), dot(r, c2), dot(r, c3)); };
  return Matrix3x3(row(m1.row1), row(m1.row2), row(m1.row3));
}

double detOf(const Matrix3x3& m) {
  const Vector3 &r1 = m.row1, &r2 = m.row2, &r3 = m.row3;
  return r1.a * (r2.b * r3.c - r2.c * r3.b) - r1.b * (r2.a * r3.c - r2.c * r3.a) + r1.c * (r2.a * r3.b - r2.b * r3.a);
}

namespace {
// Transposed cofactors divided by det, which the caller must have found to be nonzero. For the
// diagonal 2, 4, 5, det is 40 and the first entry is 20 / 40 = 0.5.
Matrix3x3 adjugateOver(const Matrix3x3& m, double det) {
  const double a1 = m.row1.a, b1 = m.row1.b, c1 = m.row1.c;
  const double a2 = m.row2.a, b2 = m.row2.b, c2 = m.row2.c;
  const double a3 = m.row3.a, b3 = m.row3.b, c3 = m.row3.c;
  return Matrix3x3(Vector3((b2 * c3 - c2 * b3) / det, -(b1 * c3 - c1 * b3) / det, (b1 * c2 - c1 * b2) / det),
                   Vector3(-(a2 * c3 - c2 * a3) / det, (a1 * c3 - c1 * a3) / det, -(a1 * c2 - c1 * a2) / det),
                   Vector3((a2 * b3 - b2 * a3) / det, -(a1 * b3 - b1 * a3) / det, (a1 * b2 - b1 * a2) / det));
}
}  // namespace

Matrix3x3 inverseOf(const Matrix3x3& m) {
  const double det = detOf(m);
  // An exact test: a nearly singular matrix is still inverted, with correspondingly large entries.
  if (det == 0.0) {
    std::cerr << "WARNING: attempt to invert matrix where det==0\n";
    return Matrix3x3();
  }
  return adjugateOver(m, det);
}

int inverseOf(const Matrix3x3& m, Matrix3x3& inv) {
  const double det = detOf(m);
  if (det == 0.0 || !std::isfinite(det)) return 0;
  // The result is built completely before it is assigned, so inv may be the same object as m.
  inv = adjugateOver(m, det);
  return 1;
}

std::ostream& operator<<(std::ostream& os, const Matrix3x3& m) {
  os.precision(15);
  os.unsetf(std::ios::floatfield);
  os << std::endl << " class:  Matrix3x3\n";
  for (const Vector3* r : {&m.row1, &m.row2, &m.row3})
    os << "      " << r->a << "   " << r->b << "   " << r->c << std::endl;
  os << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const MapCoo& m) {
  os.precision(15);
  os.unsetf(std::ios::floatfield);
  os << " Easting      = " << m.easting() << " [m]\n"
     << " Northing     = " << m.northing() << " [m]\n"
     << " Height       = " << m.height() << " [m]\n"
     << std::endl;
  return os;
}

// Also prints a CartCoo, which has no overload of its own.
std::ostream& operator<<(std::ostream& os, const Coordinates& c) {
  os.precision(15);
  os.unsetf(std::ios::floatfield);
  os << " a            = " << c.a << std::endl
     << " b            = " << c.b << std::endl
     << " c            = " << c.c << std::endl
     << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const GeoCoo& g) {
  os.precision(15);
  os.unsetf(std::ios::floatfield);
  os << " Lambda       = " << g.lambda() << " [rad] <=> " << static_cast<const char*>(radToLambdaString(g.lambda()))
     << std::endl
     << " Phi          = " << g.phi() << " [rad] <=> " << static_cast<const char*>(radToPhiString(g.phi())) << std::endl
     << " Height       = " << g.height() << " [m]\n"
     << std::endl;
  return os;
}

std::istream& operator>>(std::istream& is, Vector3& v) { return is >> v.a >> v.b >> v.c; }

int Vector3Reader::setFile(const VKDString& name) {
  if (is.is_open()) is.close();
  // Drops end-of-file or failure flags left by the previous file.
  is.clear();
  is.open(static_cast<const char*>(name));
  return is.good() ? 1 : 0;
}

int Vector3Reader::hasMore() {
  if (!is.is_open() || !is.good()) return 0;
  is >> std::ws;
  // Skipping blanks hits the end of the file if nothing else follows, which clears good(). Other
  // text counts as more, even if it is not a number.
  return is.good() && is.peek() != std::char_traits<char>::eof();
}

int Vector3Reader::getNext() {
  if (!v || !is.is_open()) return 0;
  // Read into a temporary so that an incomplete triple, such as a file ending after two numbers,
  // leaves the target unchanged.
  Vector3 t;
  if (!(is >> t)) return 0;
  v->copy(t);
  return 1;
}
