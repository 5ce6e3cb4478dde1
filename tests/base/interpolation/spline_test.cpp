/*
 * Tests the natural cubic spline and the linear solver gaussj. SPLINE::Create computes one row of
 * four coefficients per interval, and the getters find the interval of x and evaluate its cubic in
 * the distance from the interval's start. Create has to succeed before a getter is called, and x
 * must lie within the support. gaussj works in place on matrices addressed from index 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/interpolation/spline.h"
#include "interp_test_support.h"

TEST(Spline, NaturalSplineThroughThreePoints) {
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2}, [](double x) { return x == 1 ? 1.0 : 0.0; });
  SPLINE<double> s;
  s.Create(support);
  EXPECT_NEAR(s.rows[1][3], 0.0, 1e-15);
  EXPECT_NEAR(s.rows[1][4], -0.5, 1e-15);  // M_2 / 6 / h_1 with M_2 = -3
  // The inner equation 4 M_2 = 6 (-1 - 1) gives M_2 = -3. Row 1 is then 1.5 d - 0.5 d^3, and d =
  // 0.5 gives 0.75 - 0.0625 = 0.6875, slope 1.5 - 0.375 = 1.125 and second derivative -1.5.
  EXPECT_NEAR(s.GetY(0.5), 0.6875, 1e-15);
  EXPECT_NEAR(s.GetDerivedY(0.5), 1.125, 1e-15);
  EXPECT_NEAR(s.GetDerived2Y(0.5), -1.5, 1e-15);
  EXPECT_NEAR(s.GetY(1.5), 0.6875, 1e-15);
  EXPECT_NEAR(s.GetDerived2Y(0.0), 0.0, 1e-15);
  EXPECT_NEAR(s.GetDerived2Y(2.0), 0.0, 1e-15);
  // The last point belongs to the last interval.
  EXPECT_NEAR(s.GetY(2.0), 0.0, 1e-15);
  // An interior knot is served by the interval that starts there.
  EXPECT_EQ(s.GetY(1.0), s.rows[2][1]);
  EXPECT_EQ(s.GetDerivedY(1.0), s.rows[2][2]);
  EXPECT_EQ(s.GetDerived2Y(1.0), 2 * s.rows[2][3]);
}

// Outside [x_1, x_n] the spline has no value: refused instead of 0.
TEST(Spline, OutsideTheSupportIsRefused) {
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2, 3}, [](double x) { return x * x; }, 5);
  SPLINE<double> s;
  s.Create(support);
  // Just past either end, by an amount a tolerance would swallow: the limits are exact, and the
  // end points themselves stay valid below.
  for (double x : {3.0 + 1e-12, -1e-12}) {
    LogCapture log;
    EXPECT_THROW(s.GetY(x), ERROR_ARGUMENT);
    EXPECT_THROW(s.GetDerivedY(x), ERROR_ARGUMENT);
    EXPECT_THROW(s.GetDerived2Y(x), ERROR_ARGUMENT);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ALARM : types : SPLINE: interpolation point outside of data constraints");
  }
  EXPECT_NEAR(s.GetY(3.0), 9.0, 1e-14);
  EXPECT_EQ(s.GetY(0.0), 0.0);
}

TEST(Spline, StraightLinesAreExact) {
  for (int n : {2, 3, 7}) {
    std::vector<double> xs;
    // Uneven points 0, 1.5, 4, 7.5, ... A straight line has second derivative 0 at both ends, as
    // the natural spline demands, so it is reproduced even with n = 2, where no inner knot exists.
    for (int k = 0; k < n; ++k) xs.push_back(k * k * 0.5 + k);
    ARRAY<POINT<double> > support = Sample<double>(xs, [](double x) { return 4 - 0.25 * x; });
    SPLINE<double> s;
    s.Create(support);
    FpTraps traps;
    for (double x = xs.front(); x <= xs.back(); x += 0.3) {
      EXPECT_NEAR(s.GetY(x), 4 - 0.25 * x, 1e-14) << n << " " << x;
      EXPECT_NEAR(s.GetDerivedY(x), -0.25, 1e-14);
      EXPECT_NEAR(s.GetDerived2Y(x), 0.0, 1e-14);
    }
  }
}

TEST(Spline, RefusesAbscissaeThatDoNotAscend) {
  for (std::vector<double> xs : {std::vector<double>{0, 1, 1, 2}, std::vector<double>{0, 2, 1, 3}}) {
    ARRAY<POINT<double> > support = Sample<double>(xs, [](double x) { return x; });
    SPLINE<double> s;
    LogCapture log;
    FpTraps traps;
    EXPECT_THROW(s.Create(support), ERROR_ARGUMENT);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"ALARM : types : SPLINE::Create: support abscissae must be strictly ascending."});
    // A failed Create leaves no coefficients, so the error is ERROR_ALGORITHM although 0.5 lies
    // inside the support.
    EXPECT_THROW(s.GetY(0.5), ERROR_ALGORITHM);
  }
}

TEST(Spline, SinglePrecisionDerivativesInDouble) {
  ARRAY<POINT<float> > support = Sample<float>({0, 1, 2}, [](double x) { return x == 1 ? 1.0 : 0.0; });
  SPLINE<float> s;
  s.Create(support);
  float d = 0.3f;
  const float* c = s.rows[1];
  // The literals 2.0 and 6.0 are double, so the float coefficients are widened and the sum is
  // rounded to float once, at the end. With all-float arithmetic the exact comparison could fail.
  EXPECT_EQ(s.GetDerived2Y(0.3f), static_cast<float>(2.0 * c[3] + 6.0 * c[4] * d));
  // The square is rounded to float before it enters the double expression; squaring in double
  // could change the last bit.
  float d2 = d * d;
  EXPECT_EQ(s.GetDerivedY(0.3f), static_cast<float>((2.0 * c[3] * d + c[2]) + 3.0 * c[4] * d2));
  EXPECT_NEAR(s.GetY(0.5f), 0.6875f, 1e-7);
}

TEST(Spline, CopiesOwnTheirCoefficients) {
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2, 4}, [](double x) { return std::sqrt(x); });
  ARRAY<SPLINE<double> > splines(RANGE<int>(0, 1));
  splines[0].Create(support);
  double y = splines[0].GetY(2.5);
  const MATRIX<double>* old_matrix = splines[0].coefficients;
  ASSERT_EQ(splines.Resize(RANGE<int>(0, 2)), 0);
  // The resized array holds a copy with its own matrix, so destroying the old element cannot take
  // the coefficients away.
  EXPECT_NE(splines[0].coefficients, old_matrix);
  EXPECT_EQ(splines[0].GetY(2.5), y);
  EXPECT_EQ(splines[1].coefficients, nullptr);
}

TEST(GaussJordan, SolvesAndInverts) {
  MATRIX<double> a(POINT<int>(1, 1), POINT<int>(3, 3));
  // The corners name the column first: two right-hand sides as columns, three rows.
  MATRIX<double> b(POINT<int>(1, 1), POINT<int>(2, 3));
  double** ar = a.GetNumRecMatrix(1, 1);
  double** br = b.GetNumRecMatrix(1, 1);
  const double av[3][3] = {{2, 1, 1}, {1, 3, 2}, {1, 0, 0}};
  const double x[3][2] = {{1, -1}, {2, 0.5}, {3, 4}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) ar[r + 1][c + 1] = av[r][c];
    for (int k = 0; k < 2; ++k) {
      br[r + 1][k + 1] = 0;
      for (int c = 0; c < 3; ++c) br[r + 1][k + 1] += av[r][c] * x[c][k];
    }
  }
  // Overwrites both arguments, b with the solutions and a with the inverse, so the checks use the
  // untouched av and x.
  gaussj(a, b);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(br[r + 1][k + 1], x[r][k], 1e-14);
    // a now holds the inverse.
    for (int c = 0; c < 3; ++c) {
      double product = 0;
      for (int j = 0; j < 3; ++j) product += av[r][j] * ar[j + 1][c + 1];
      EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-14);
    }
  }
}

TEST(GaussJordan, SingularMatrixIsAnError) {
  MATRIX<double> a(POINT<int>(1, 1), POINT<int>(2, 2));
  MATRIX<double> b(POINT<int>(1, 1), POINT<int>(1, 2));
  double** ar = a.GetNumRecMatrix(1, 1);
  double** br = b.GetNumRecMatrix(1, 1);
  ar[1][1] = 1;
  // The second row is twice the first, and elimination leaves exactly 0 (4 - 2 * 2) with these
  // small integers, so the missing pivot is not hidden by rounding.
  ar[1][2] = 2;
  ar[2][1] = 2;
  ar[2][2] = 4;
  br[1][1] = 1;
  br[2][1] = 2;
  LogCapture log;
  FpTraps traps;
  EXPECT_THROW(gaussj(a, b), ERROR_ALGORITHM);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : gaussj: Singular Matrix-2"});
}
