// Coordinates, 3-D algebra, angle and number texts, datum shifts, the
// ellipsoid's cartesian conversion and the parameter records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "carto/proj/projections.h"
#include "support/test_support.h"

namespace {

// Degrees to radians: the coordinate classes hold angles in radians, while the tests state them in
// degrees.
constexpr double DEG = PI / 180.0;
// Gives a std::string so that EXPECT_EQ compares the characters and not pointers.
std::string str(const VKDString& s) { return static_cast<const char*>(s); }

TEST(Texts, IntegersAndDecimals) {
  EXPECT_EQ("0", str(itos(0)));
  EXPECT_EQ("7", str(itos(7)));
  EXPECT_EQ("100", str(itos(100)));
  EXPECT_EQ("-42", str(itos(-42)));
  // The smallest int has no positive counterpart, so a conversion that negates first would
  // overflow. It is written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ("-2147483648", str(itos(-2147483647 - 1)));
  // Seven decimals are cut, not rounded: the double nearest 5.3 lies just below it and gives
  // 5.2999999, and 1e-9 gives zero.
  const std::pair<double, const char*> cases[] = {
      {0, "0.0000000"},
      {0.5, "0.5000000"},
      {100, "100.0000000"},
      {-2.5, "-2.5000000"},
      {5.3, "5.2999999"},
      {1e-9, "0.0000000"},
      {12345678.9, "12345678.9000000"},
      {1.0, "1.0000000"},
      {10.0, "10.0000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, str(toString(c.first))) << c.first;
}

TEST(Texts, AnglesReadBackThroughTheChecker) {
  // Degrees are padded to three places and minutes to two, but seconds are not padded. The sign
  // appears only as the letter, and zero counts as N or E.
  EXPECT_EQ(" 48:30:0.0000000N", str(radToPhiString(48.5 * DEG)));
  EXPECT_EQ(" 48:30:0.0000000S", str(radToPhiString(-48.5 * DEG)));
  EXPECT_EQ("  7:15:0.0000000E", str(radToLambdaString(7.25 * DEG)));
  EXPECT_EQ("  0:00:0.0000000E", str(radToLambdaString(0)));
  EXPECT_EQ("  0:30:0.0000000W", str(radToLambdaString(-0.5 * DEG)));
  EXPECT_EQ("123:27:24.4404000E", str(radToLambdaString(123.456789 * DEG)));
  EXPECT_EQ("180:00:0.0000000E", str(radToLambdaString(PI)));
  // The angle is 3.6e-6 seconds short of 10 degrees. Cutting the digits keeps the seconds below
  // 60, where rounding to fewer places could print 60.
  EXPECT_EQ("  9:59:59.9999963N", str(radToPhiString(9.999999999 * DEG)));
  for (double deg : {-179.5, -33.25, 0.0, 12.5043, 89.99}) {
    double r = 0;
    ASSERT_EQ(1, string2rad(radToLambdaString(deg * DEG), r)) << deg;
    // The text resolves 1e-7 seconds, about 5e-13 rad, so the limit leaves ample room for the cut
    // digits.
    EXPECT_NEAR(deg * DEG, r, 1e-9);
  }
}

TEST(Coordinates, TextSetters) {
  GeoCoo g(1, 2, 3);
  ASSERT_EQ(1, g.setValues("10:30:00.0E", "45:00:00.0S", "100"));
  EXPECT_DOUBLE_EQ(10.5 * PI / 180, g.lambda());
  EXPECT_DOUBLE_EQ(-PI / 4, g.phi());
  EXPECT_EQ(100.0, g.height());
  testing::internal::CaptureStderr();
  // Latitude 95 is past the pole and is refused although its text is well formed.
  EXPECT_EQ(0, g.setValues("10:30:00.0E", "95:00:00.0N", "100"));
  EXPECT_EQ(0, g.setValues("x", "45:00:00.0S", "100"));
  EXPECT_EQ(0, g.setValues("10:30:00.0E", "45:00:00.0S", "abc"));
  EXPECT_EQ("Phi not ok\nLambda not ok\nHeight not ok\n", testing::internal::GetCapturedStderr());
  EXPECT_DOUBLE_EQ(-PI / 4, g.phi()) << "a refused field changes nothing";

  MapCoo m;
  // Unlike GeoCoo, these setters accept any text: "abc" reads as 0 and "12.5m" as its leading
  // number.
  EXPECT_EQ(1, m.setValues("abc", "12.5m", "-3"));
  EXPECT_EQ(0.0, m.easting());
  EXPECT_EQ(12.5, m.northing());
  EXPECT_EQ(-3.0, m.height());
  CartCoo c;
  EXPECT_EQ(1, c.setValues("1", "2", "x"));
  EXPECT_EQ(2.0, c.y());
}

TEST(Coordinates, Printing) {
  std::ostringstream os;
  os << MapCoo(500000.123456789, 2, 3);
  EXPECT_EQ(" Easting      = 500000.123456789 [m]\n Northing     = 2 [m]\n Height       = 3 [m]\n\n", os.str());
  // Printing sets the stream's precision to 15 and leaves it so, which affects whatever the caller
  // prints next.
  EXPECT_EQ(15, os.precision());
  std::ostringstream gs;
  gs << GeoCoo(7.25 * DEG, -48.5 * DEG, 10);
  // Only the end of the line is compared, so the test does not depend on the digits of the radians
  // before it.
  EXPECT_NE(std::string::npos, gs.str().find(" [rad] <=>   7:15:0.0000000E\n")) << gs.str();
  EXPECT_NE(std::string::npos, gs.str().find(" [rad] <=>  48:30:0.0000000S\n")) << gs.str();
  std::ostringstream cs;
  // The operator is chosen by the static type, so a reference to the base prints the neutral names
  // a, b and c.
  cs << static_cast<const Coordinates&>(CartCoo(1, 2, 3));
  EXPECT_EQ(" a            = 1\n b            = 2\n c            = 3\n\n", cs.str());
  std::ostringstream ms;
  ms << Matrix3x3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  EXPECT_EQ("\n class:  Matrix3x3\n      1   2   3\n      4   5   6\n      7   8   9\n\n", ms.str());
}

// A tolerance of 0 demands equal values, though -0 still passes for 0, as the negated sines of a
// zero rotation may give.
void expectMatrixNear(const Matrix3x3& a, const Matrix3x3& b, double tol) {
  const Vector3* ra[] = {&a.row1, &a.row2, &a.row3};
  const Vector3* rb[] = {&b.row1, &b.row2, &b.row3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(ra[i]->a, rb[i]->a, tol);
    EXPECT_NEAR(ra[i]->b, rb[i]->b, tol);
    EXPECT_NEAR(ra[i]->c, rb[i]->c, tol);
  }
}

TEST(Matrix, RotationInverseAndProducts) {
  const Matrix3x3 identity(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
  expectMatrixNear(RotationMatrix(0, 0, 0), identity, 0);
  const RotationMatrix rz(0, 0, 0.3);
  // The plus sign in row 1 and the minus in row 2 mean that the frame turns and not the vector.
  // The datum shifts below rely on this sign.
  EXPECT_DOUBLE_EQ(std::cos(0.3), rz.row1.a);
  EXPECT_DOUBLE_EQ(std::sin(0.3), rz.row1.b);
  EXPECT_DOUBLE_EQ(-std::sin(0.3), rz.row2.a);
  // The product R3(g) R2(b) R1(a) built from its factors.
  const double a = 0.2, b = -0.4, g = 0.7;
  const Matrix3x3 R1(Vector3(1, 0, 0), Vector3(0, std::cos(a), std::sin(a)), Vector3(0, -std::sin(a), std::cos(a)));
  const Matrix3x3 R2(Vector3(std::cos(b), 0, -std::sin(b)), Vector3(0, 1, 0), Vector3(std::sin(b), 0, std::cos(b)));
  const Matrix3x3 R3(Vector3(std::cos(g), std::sin(g), 0), Vector3(-std::sin(g), std::cos(g), 0), Vector3(0, 0, 1));
  const RotationMatrix R(a, b, g);
  // The rightmost factor acts first, so the turn by a about the first axis comes before those by b
  // and g.
  expectMatrixNear(R, R3 * R2 * R1, 1e-15);
  EXPECT_NEAR(1.0, detOf(R), 1e-15);
  const Matrix3x3 inv = inverseOf(R);
  // A rotation's inverse is its transpose, which gives an expected value that does not depend on
  // inverseOf.
  const Matrix3x3 transposed(Vector3(R.row1.a, R.row2.a, R.row3.a), Vector3(R.row1.b, R.row2.b, R.row3.b),
                             Vector3(R.row1.c, R.row2.c, R.row3.c));
  expectMatrixNear(inv, transposed, 1e-15);
  expectMatrixNear(R * inv, identity, 1e-15);

  const CartCoo v(1, 2, 3);
  // Both orders of the operands mean matrix times column vector, so v * R is not the row-vector
  // product.
  const CartCoo p = R * v, q = v * R;
  EXPECT_EQ(p.x(), q.x());
  EXPECT_EQ(p.y(), q.y());
  EXPECT_EQ(p.z(), q.z());
  EXPECT_DOUBLE_EQ(R.row2.a * 1 + R.row2.b * 2 + R.row2.c * 3, p.y());
  const CartCoo s = 2.0 * v + v - CartCoo(1, 1, 1);
  EXPECT_EQ(2.0, s.x());
  EXPECT_EQ(8.0, s.z());
  // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
  EXPECT_DOUBLE_EQ(-3.0, detOf(Matrix3x3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 10))));

  testing::internal::CaptureStderr();
  // The form with one argument has no result code: it warns on standard error and returns a zero
  // matrix. The form with two arguments returns 0 and leaves its output as it was.
  const Matrix3x3 zero = inverseOf(Matrix3x3());
  EXPECT_EQ("WARNING: attempt to invert matrix where det==0\n", testing::internal::GetCapturedStderr());
  expectMatrixNear(zero, Matrix3x3(), 0);
  Matrix3x3 out = identity;
  EXPECT_EQ(0, inverseOf(Matrix3x3(), out)) << "the checked inverse refuses a singular matrix";
  expectMatrixNear(out, identity, 0);
}

TEST(Ellipsoid, AxesInEitherOrder) {
  Ellipsoid e;
  EXPECT_EQ(0.0, e.A());
  // The smaller axis is passed first; setAxis puts the larger into A.
  e.setAxis(6356752.314, 6378137.0);
  EXPECT_EQ(6378137.0, e.A());
  EXPECT_EQ(6356752.314, e.B());
}

TEST(Vector3Reader, ReadsVectorsFromAFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("v.txt"), "1 2 3\n4.5 -6 7e2\n");
  Vector3Reader r;
  Vector3 v;
  // The reader keeps the address and getNext writes through it, so v must outlive the reads.
  r.setReference(&v);
  // A failed setFile leaves the reader usable for the next file.
  EXPECT_EQ(0, r.setFile(dir.file("missing.txt").c_str()));
  ASSERT_EQ(1, r.setFile(dir.file("v.txt").c_str()));
  ASSERT_EQ(1, r.hasMore());
  ASSERT_EQ(1, r.getNext());
  EXPECT_EQ(3.0, v.c);
  ASSERT_EQ(1, r.getNext());
  EXPECT_EQ(700.0, v.c);
  // The newline after the last vector does not count as more data.
  EXPECT_EQ(0, r.hasMore());
  EXPECT_EQ(0, r.getNext());
}

// Helmert shifts against PROJ (cct +proj=helmert ... +convention=coordinate_frame
// +exact), and the examples of the datum shift's description.
TEST(DatumTransform, FourAndSevenParameters) {
  DatumTransform4 d4(CartCoo(-87, -98, -121), 1.0);
  CartCoo out;
  ASSERT_EQ(1, d4.aToB(CartCoo(4000000, 500000, 4900000), out));
  // With scale 1 these whole numbers are exact in a double, so the shift and its reverse are
  // compared without tolerance.
  EXPECT_EQ(3999913.0, out.x());
  EXPECT_EQ(499902.0, out.y());
  EXPECT_EQ(4899879.0, out.z());
  CartCoo back;
  ASSERT_EQ(1, d4.bToA(out, back));
  EXPECT_EQ(4000000.0, back.x());
  EXPECT_EQ(500000.0, back.y());
  EXPECT_EQ(4900000.0, back.z());

  // One arc second in radians, PI / 180 / 3600.
  const double arcsec = 4.84813681109536e-6;
  // cct: +x=-87 +y=-98 +z=-121 +rx=1.2 +ry=-0.7 +rz=2.5 +s=5.4
  DatumTransform7 d7(CartCoo(-87, -98, -121), 1.0000054, RotationMatrix(1.2 * arcsec, -0.7 * arcsec, 2.5 * arcsec));
  const CartCoo in(4000000, 500000, 4900000);
  ASSERT_EQ(1, d7.aToB(in, out));
  EXPECT_NEAR(3999957.289422, out.x(), 1e-6);
  EXPECT_NEAR(499884.725322, out.y(), 1e-6);
  EXPECT_NEAR(4899888.976135, out.z(), 1e-6);
  ASSERT_EQ(1, d7.bToA(out, back));
  EXPECT_NEAR(in.x(), back.x(), 1e-8);
  EXPECT_NEAR(in.y(), back.y(), 1e-8);
  EXPECT_NEAR(in.z(), back.z(), 1e-8);
  CartCoo same = in;
  // Each output component depends on all three inputs, so they must be read before the first is
  // overwritten.
  d7.aToB(same, same);
  EXPECT_EQ(out.x(), same.x()) << "input and output may be one object";
  EXPECT_EQ(out.z(), same.z());

  // The rotations are of the coordinate frame: PROJ's position-vector
  // convention (as in +towgs84) names the same shift with the opposite signs.
  // cct +convention=position_vector with +rx=1.2 +ry=-0.7 +rz=2.5:
  DatumTransform7 pv(CartCoo(-87, -98, -121), 1.0000054, RotationMatrix(-1.2 * arcsec, 0.7 * arcsec, -2.5 * arcsec));
  // Negating the angles does not reverse the order of the three turns, so this matches the other
  // convention only up to products of two angles. For 1.2 and 2.5 arc seconds that is about 7e-11,
  // some tenths of a millimetre at these distances, hence the wider limit.
  ASSERT_EQ(1, pv.aToB(in, out));
  EXPECT_NEAR(3999911.910280, out.x(), 1e-3);
  EXPECT_NEAR(499924.674307, out.y(), 1e-3);
  EXPECT_NEAR(4899921.943905, out.z(), 1e-3);

  // cct: +rz=1 moves (6378137, 0, 0) to y = -30.922081.
  DatumTransform7 rz(CartCoo(0, 0, 0), 1.0, RotationMatrix(0, 0, arcsec));
  // Row 2 of the rotation holds -sin, so y = -6378137 * 4.848e-6, about -30.92.
  rz.aToB(CartCoo(6378137, 0, 0), out);
  EXPECT_NEAR(-30.922081, out.y(), 1e-6);

  DatumTransform4 scaled(CartCoo(1, 2, 3), 1.000001);
  scaled.aToB(in, out);
  // The reverse must take off the shift before dividing by the scale. The other order would be
  // wrong by about 1e-6 m in x, well over the limit of 1e-8.
  scaled.bToA(out, back);
  EXPECT_NEAR(in.x(), back.x(), 1e-8);

  // With no rotation the seven-parameter shift must reduce to the four-parameter one.
  DatumTransform7 plain(CartCoo(-87, -98, -121), 1.000001, RotationMatrix(0, 0, 0));
  DatumTransform4 plain4(CartCoo(-87, -98, -121), 1.000001);
  CartCoo o7, o4;
  plain.aToB(in, o7);
  plain4.aToB(in, o4);
  EXPECT_DOUBLE_EQ(o4.y(), o7.y());

  CartCoo f1, f2;
  EXPECT_EQ(1, datumTransform(CartCoo(-87, -98, -121), 1.0000054,
                              RotationMatrix(1.2 * arcsec, -0.7 * arcsec, 2.5 * arcsec), in, f1));
  EXPECT_NEAR(3999957.289422, f1.x(), 1e-6);
  EXPECT_EQ(1, datumTransform(CartCoo(-87, -98, -121), 1.0, in, f2));
  EXPECT_EQ(3999913.0, f2.x());
}

TEST(DatumTransform, SingularShiftsAreRefused) {
  // A default Matrix3x3 is all zeros, so its determinant is 0 and the shift has no reverse.
  DatumTransform7 singular(CartCoo(1, 2, 3), 1.0, Matrix3x3());
  EXPECT_EQ(0, singular.isValid());
  CartCoo out(9, 9, 9);
  EXPECT_EQ(0, singular.bToA(CartCoo(1, 1, 1), out));
  EXPECT_EQ(9.0, out.x()) << "not inverted to zeros";
  // A scale of 0 maps every point to the shift itself, which cannot be undone.
  DatumTransform4 zeroScale(CartCoo(1, 2, 3), 0.0);
  EXPECT_EQ(0, zeroScale.isValid());
  EXPECT_EQ(0, zeroScale.bToA(CartCoo(1, 1, 1), out));
}

// Geographic to cartesian against PROJ (cct +proj=cart).
TEST(EllipsoidTransformation, CartesianAgainstProj) {
  // Semi-axes, height and x, y, z are in metres, longitude and latitude in degrees.
  struct Row {
    double a, b, lon, lat, h, x, y, z;
  };
  const Row rows[] = {
      {6378137, 6356752.314245179, 10.5, 45, 100, 4442012.928616, 823278.433763, 4487419.119544},
      {6378137, 6356752.314245179, -120.25, -33.3, -50, -2688258.202317, -4609632.470374, -3481787.984519},
      {6378137, 6356752.314245179, 179, 89.9, 2000, -11171.181143, 194.993692, 6358742.564063},
      {6377397.155, 6356078.962818189, 7.43958333, 46.95240556, 0, 4324315.202798, 564668.645909, 4637685.201528},
      {6377397.155, 6356078.962818189, 8.5, 47.4, 500, 4277367.114597, 639256.798414, 4671874.204380},
  };
  for (const Row& r : rows) {
    EllipsoidTransformation t{Ellipsoid(r.a, r.b)};
    CartCoo c;
    ASSERT_EQ(1, t.geoToLoc(GeoCoo(r.lon * DEG, r.lat * DEG, r.h), c));
    EXPECT_NEAR(r.x, c.x(), 1e-6);
    EXPECT_NEAR(r.y, c.y(), 1e-6);
    EXPECT_NEAR(r.z, c.z(), 1e-6);
    GeoCoo g;
    ASSERT_EQ(1, t.locToGeo(CartCoo(r.x, r.y, r.z), g));
    // The references are given to the micrometre: compare on the ground.
    EXPECT_NEAR(r.lon * DEG, g.lambda(), 1e-5 / std::hypot(r.x, r.y));
    // The limits are 1e-5 m turned into angles. Latitude divides by a, but longitude by the
    // distance from the polar axis, which is only about 11173 m in the row at 89.9 degrees.
    EXPECT_NEAR(r.lat * DEG, g.phi(), 1e-5 / r.a);
    EXPECT_NEAR(r.h, g.height(), 1e-4);
  }
}

TEST(EllipsoidTransformation, FoldingPolesAndInvalidEllipsoids) {
  EllipsoidTransformation t{Ellipsoid(6378137, 6356752.314245179)};
  CartCoo c1, c2;
  // 3.5 rad is more than half a turn and names the same meridian as 3.5 - TWO_PI.
  t.geoToLoc(GeoCoo(3.5, 0.3, 0), c1);
  t.geoToLoc(GeoCoo(3.5 - TWO_PI, 0.3, 0), c2);
  EXPECT_NEAR(c2.y(), c1.y(), 1e-6);
  // Latitude 2.0 lies past the pole. It has the same sine as PI - 2.0, so z must agree; x and y
  // are not compared.
  t.geoToLoc(GeoCoo(0.1, 2.0, 0), c1);
  t.geoToLoc(GeoCoo(0.1, PI - 2.0, 0), c2);
  EXPECT_NEAR(c2.z(), c1.z(), 1e-6);
  GeoCoo g;
  ASSERT_EQ(1, t.locToGeo(CartCoo(6378237, 0, 0), g));
  EXPECT_EQ(0.0, g.phi());
  EXPECT_NEAR(100.0, g.height(), 1e-9);
  // On the axis the longitude is undefined, and the height is measured from the semi-axis b: about
  // 47.7 m.
  ASSERT_EQ(1, t.locToGeo(CartCoo(0, 0, -6356800), g)) << "a point on the polar axis";
  EXPECT_EQ(-HALF_PI, g.phi());
  EXPECT_NEAR(6356800 - 6356752.314245179, g.height(), 1e-9);
  // The centre has no direction, so no latitude can be given and the call is refused.
  EXPECT_EQ(0, t.locToGeo(CartCoo(0, 0, 0), g)) << t.lastError();

  // An invalid ellipsoid is refused with a reason instead of ending the program.
  Ellipsoid wrong;
  // The members are set directly because setAxis would put the axes in order. With a < b the
  // squared eccentricity 1 - b * b / (a * a) is negative.
  wrong.a = 6356752.0;
  wrong.b = 6378137.0;
  EllipsoidTransformation bad(wrong);
  EXPECT_EQ(0, bad.isValid());
  EXPECT_NE(std::string::npos, std::string(bad.lastError()).find("e2<0"));
  CartCoo untouched(1, 2, 3);
  EXPECT_EQ(0, bad.geoToLoc(GeoCoo(0, 0, 0), untouched));
  EXPECT_EQ(1.0, untouched.x());
  // Braces are needed: with parentheses, none(Ellipsoid()) would declare a function.
  EllipsoidTransformation none{Ellipsoid()};
  EXPECT_EQ(0, none.isValid());
  EXPECT_EQ(0, none.mapToGeo(MapCoo(), g));

  MercatorSphere sphere(6371000, MercatorParameters(0.2, 100, 200));
  ASSERT_EQ(1, sphere.geoToLoc(GeoCoo(0.5, 0.25, 10), c1));
  ASSERT_EQ(1, sphere.locToGeo(c1, g));
  EXPECT_NEAR(0.5, g.lambda(), 1e-15);
  EXPECT_NEAR(0.25, g.phi(), 1e-15);
  EXPECT_NEAR(10, g.height(), 1e-8);
  EXPECT_EQ(0, MercatorSphere(-1, MercatorParameters()).isValid());
  MapCoo m;
  ASSERT_EQ(1, sphere.geoToMap(GeoCoo(0.5, 0.25, 10), m));
  // The parameters are the central longitude 0.2, then the false easting and northing, so the
  // easting is 100 + R * (0.5 - 0.2).
  EXPECT_NEAR(100 + 6371000 * 0.3, m.easting(), 1e-8);
  EXPECT_NEAR(200 + 6371000 * std::log(std::tan(PI / 4 + 0.125)), m.northing(), 1e-8);
  ASSERT_EQ(1, sphere.mapToGeo(m, g));
  EXPECT_NEAR(0.5, g.lambda(), 1e-15);
  EXPECT_NEAR(0.25, g.phi(), 1e-15);
  // At the pole the logarithm of the tangent grows without bound, so the call returns 0 instead of
  // a huge northing.
  EXPECT_EQ(0, sphere.geoToMap(GeoCoo(0, HALF_PI, 0), m)) << "no Mercator northing at the pole";
}

TEST(EquationClasses, SphereLimitsAndFreeFunctions) {
  EllipsoidTransformation sphere{Ellipsoid(6371000, 6371000)};
  // On a sphere e2 is 0 and the series lose their correction terms: two return the latitude
  // itself, and the meridian distance becomes radius times angle.
  EXPECT_EQ(0.0, sphere.e2);
  SEQ3_5 s5(&sphere);
  SEQ3_21 s21(&sphere);
  SEQ3_18 s18(&sphere);
  EXPECT_EQ(0.7, s5.EQ3_5(0.7));
  EXPECT_EQ(0.7, s18.EQ3_18(0.7));
  EXPECT_DOUBLE_EQ(6371000 * 0.7, s21.EQ3_21(0.7));
  // Zero counts as negative here, so callers never get a factor of 0.
  EXPECT_EQ(-1.0, signum(0.0));
  EXPECT_EQ(1.0, signum(1e-300));
  // The first argument is the sine of the latitude 0.6. With a last argument of 0 the formula
  // reduces to tan(PI / 4 - 0.6 / 2).
  EXPECT_DOUBLE_EQ(std::tan(PI / 4 - 0.3), EQ15_9A(std::sin(0.6), 0.0));
  EXPECT_DOUBLE_EQ(std::cos(0.6), EQ14_15(std::sin(0.6), std::cos(0.6), 0.0));

  EllipsoidTransformation wgs{Ellipsoid(6378137, 6356752.314245179)};
  // Meridian distance to 45 degrees (GeographicLib: 4984944.378 m) and the
  // quarter meridian 10001965.729 m; the series to e^6 is good to 0.1 mm.
  SEQ3_21 m(&wgs);
  EXPECT_NEAR(4984944.378, m.EQ3_21(PI / 4), 1e-3);
  EXPECT_NEAR(10001965.729, m.EQ3_21(HALF_PI), 1e-3);
  // The second argument is the starting latitude of the iteration, 0.01 rad off, so the steps must
  // really converge to pass.
  EXPECT_NEAR(0.3, m.latitudeOfM(m.EQ3_21(0.3), 0.29), 1e-15);
  EEQ3_12 q(&wgs);
  EXPECT_NEAR(0.8, q.latitudeOfQ(q.EQ3_12(std::sin(0.8)), 0.79), 1e-15);
}

// The series summed from the latitude's sine and cosine alone agree with
// their term-by-term sums, and the small rotations with sincos, to a few
// units of the last place.
TEST(EquationClasses, ClenshawSumsAndTurnsFromSineAndCosine) {
  const double a1 = -2.5e-3, a2 = 2.7e-6, a3 = -3.5e-9, a4 = 4.4e-12;
  for (double ph : {-1.5, -0.9, -0.2, 0.0, 0.3, 0.7853981633974483, 1.2, 1.5706}) {
    const double s = std::sin(ph), c = std::cos(ph);
    const double direct3 = a1 * std::sin(2 * ph) + a2 * std::sin(4 * ph) + a3 * std::sin(6 * ph);
    // The sums are near 2.5e-3 at most, where 1e-18 is about two units of the last place.
    EXPECT_NEAR(direct3, clenshaw::sines3(a1, a2, a3, s, c), 1e-18) << ph;
    EXPECT_NEAR(direct3 + a4 * std::sin(8 * ph), clenshaw::sines4(a1, a2, a3, a4, s, c), 1e-18) << ph;
    EXPECT_NEAR(a1 * std::cos(2 * ph) + a2 * std::cos(4 * ph) + a3 * std::cos(6 * ph),
                clenshaw::cosines3(a1, a2, a3, s, c), 1e-18)
        << ph;
    // Steps below 5e-3 rad are rotations, larger ones new sines and cosines.
    for (double step : {1e-12, -3e-7, 2e-4, -4.9e-3, 0.05}) {
      // turn updates in place: ts and tc go in as the sine and cosine of ph and come out as those
      // of ph + step, while ds receives the change of the sine.
      double ts = s, tc = c, ds = 0;
      clenshaw::turn(step, ph + step, &ts, &tc, &ds);
      EXPECT_NEAR(std::sin(ph + step), ts, 4e-16) << ph << " " << step;
      EXPECT_NEAR(std::cos(ph + step), tc, 4e-16) << ph << " " << step;
      EXPECT_NEAR(std::sin(ph + step) - s, ds, 4e-16) << ph << " " << step;
    }
  }
  for (double x : {0.0, 1e-9, -0.0818, 0.0999, 0.3})
    EXPECT_NEAR(x == 0.0 ? 1.0 : std::atanh(x) / x, clenshaw::atanhRatio(x), 2e-16) << x;
  // The limit scales with x, so even at 1e-12 nearly every digit is checked; a fixed limit would
  // pass a result of 0 there.
  for (double x : {1e-12, -5e-4, 9.9e-4, 0.5})
    EXPECT_NEAR(std::atanh(x), clenshaw::atanhOfSmall(x), 2.3e-16 * std::fabs(x)) << x;

  // The starts of the Newton steps come with their own sine and cosine.
  EllipsoidTransformation wgs{Ellipsoid(6378137, 6356752.314245179)};
  SEQ3_26 foot(&wgs);
  SEQ3_18 auth(&wgs);
  SEQ3_21 m(&wgs);
  for (double mu : {-1.2, 0.1, 0.9}) {
    double s, c;
    const double ph = foot.footpoint(mu, &s, &c);
    // Exact equality: asking for the sine and cosine as well must not change the latitude.
    EXPECT_EQ(foot.EQ3_26(mu), ph);
    EXPECT_NEAR(std::sin(ph), s, 4e-16);
    EXPECT_NEAR(std::cos(ph), c, 4e-16);
    // s and c are both input and output: they enter with the values of the start ph and must leave
    // with those of the returned latitude.
    const double back = m.latitudeOfM(m.EQ3_21(ph + 1e-7), ph, &s, &c);
    EXPECT_NEAR(ph + 1e-7, back, 1e-15);
    EXPECT_NEAR(std::sin(back), s, 4e-16);
    EXPECT_NEAR(std::cos(back), c, 4e-16);
    // Takes the sine of the angle that EQ3_18 takes directly; both must reach the same latitude.
    const double pa = auth.fromAuthalic(std::sin(mu), &s, &c);
    EXPECT_NEAR(auth.EQ3_18(mu), pa, 1e-15);
    EXPECT_NEAR(std::sin(pa), s, 4e-16);
    EXPECT_NEAR(std::cos(pa), c, 4e-16);
  }
}

TEST(ParameterRecords, DefaultsSettersCopiesAndPrinting) {
  CylEqualAreaParametersO o;
  EXPECT_EQ(0, o.Status());
  EXPECT_EQ(0.0, o.h_null);
  // Distinct values show any two members that are swapped. Status goes from 0 to 1 once values are
  // set.
  o.SetValues(1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(1.0, o.lambda_1);
  EXPECT_EQ(2.0, o.phi_1);
  EXPECT_EQ(3.0, o.lambda_2);
  EXPECT_EQ(4.0, o.phi_2);
  EXPECT_EQ(5.0, o.h_null);
  EXPECT_EQ(6.0, o.false_easting);
  EXPECT_EQ(7.0, o.false_northing);
  EXPECT_EQ(1, o.Status());

  HotineParametersA h;
  // The order here is phi_null first, then lambda_1 before phi_1, with k_null sixth.
  h.SetValues(1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(2.0, h.lambda_1);
  EXPECT_EQ(3.0, h.phi_1);
  EXPECT_EQ(6.0, h.k_null);
  HotineParametersA hc(h);
  EXPECT_EQ(8.0, hc.false_northing);
  EXPECT_EQ(1.0, hc.phi_null);

  double v[41];
  // Each value equals its position in the argument list, so a member's number tells which argument
  // reached it.
  for (int i = 0; i < 41; ++i) v[i] = i + 1;
  SwissParameters s(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                    v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25], v[26], v[27], v[28],
                    v[29], v[30], v[31], v[32], v[33], v[34], v[35], v[36], v[37], v[38], v[39], v[40]);
  SwissParameters sc;
  // The constructor takes no c_9: argument 29 is c_8 and argument 30 is d_0. The mark 99 shows
  // that assignment leaves the member alone.
  sc.c_9 = 99;
  sc = s;
  EXPECT_EQ(1.0, sc.a_0);
  EXPECT_EQ(29.0, sc.c_8);
  EXPECT_EQ(30.0, sc.d_0);
  EXPECT_EQ(39.0, sc.d_9);
  EXPECT_EQ(40.0, sc.false_easting);
  EXPECT_EQ(41.0, sc.false_northing);
  EXPECT_EQ(99.0, sc.c_9) << "c_9 is never copied";

  std::ostringstream os;
  // Only lambda_null is printed, to 15 significant digits; the false easting and northing do not
  // appear.
  os << MercatorParameters(0.123456789012345678, 1, 2);
  EXPECT_EQ("\n class:  MercatorParameters\n member: lambda_null      = 0.123456789012346\n\n", os.str());
  std::ostringstream ts;
  // The constructor takes lambda_null before phi_null, while the output lists phi_null first.
  ts << TransverseMercatorParameters(1, 2, 3, 4, 5);
  EXPECT_EQ(
      "\n class:  TransverseMercatorParameters\n member: phi_null         = 2\n"
      "         lambda_null      = 1\n         k_null           = 3\n"
      "         false_easting   = 4\n         false_northing  = 5\n\n",
      ts.str());
}

}  // namespace
