// Least-squares fits. Expected coefficients are the exact least-squares
// solutions of the (double-valued) data, computed once in rational
// arithmetic from the normal equations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/svdfit.h"
#include "interp_test_support.h"

namespace {

// 25 points of e^x (1 + 0.01 sin(3.7 i)) on [-1, 2]; cubic power basis.
template <class T>
ARRAY<POINT<T> > DataA() {
  ARRAY<POINT<T> > a(RANGE<int>(0, 25));
  for (int i = 0; i < 25; ++i) {
    double x = -1 + 0.125 * i;
    a[i] = POINT<T>(static_cast<T>(x), static_cast<T>(std::exp(x) * (1 + 0.01 * std::sin(3.7 * i))));
  }
  return a;
}
const double kA[] = {1.003412488931978, 0.88036860679440521, 0.50107181136251133, 0.32021306970437208};
const double kChi2A = 0.047056102628784138;

// 31 points of sin(x / 5) + 0.001 cos(11 i) on [10, 40]; Chebyshev order 5.
ARRAY<POINT<double> > DataB() {
  ARRAY<POINT<double> > a(RANGE<int>(1, 31));
  for (int i = 0; i < 31; ++i) {
    double x = 10 + i;
    a[1 + i] = POINT<double>(x, std::sin(x / 5) + 0.001 * std::cos(11 * i));
  }
  return a;
}
const double kB[] = {0.24918524273307019, 0.19206838035246449,  0.93089163076235248,
                     -0.17554090444705014, -0.25850291236091988, 0.024504677959600461};

// 40 points of cos(x) + x^3 / 2 + 0.02 sin(5.3 i) on [0, 3]; power basis order 6.
ARRAY<POINT<double> > DataD() {
  ARRAY<POINT<double> > a(RANGE<int>(0, 40));
  for (int i = 0; i < 40; ++i) {
    double x = i * 3.0 / 39;
    a[i] = POINT<double>(x, std::cos(x) + 0.5 * x * x * x + 0.02 * std::sin(5.3 * i));
  }
  return a;
}
const double kD[] = {0.98857057397460191, 0.084070359703060843, -0.71268972594257629, 0.74653627392883415,
                     -0.0992860809149127, 0.037901600365039319, -0.0049963223690518699};

// Relative to the size of the solution vector: small coefficients of an
// ill-conditioned fit carry the rounding of the large ones.
template <class T>
void ExpectRelative(const T* got, const double* want, int n, double tolerance) {
  double size = 0;
  for (int k = 0; k < n; ++k) size = std::max(size, std::fabs(want[k]));
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(static_cast<double>(got[k]), want[k], tolerance * size) << "coefficient " << k;
  }
}

}  // namespace

TEST(PolynomFit, AgreesWithTheExactLeastSquaresSolution) {
  {
    ARRAY<POINT<double> > data = DataA<double>();
    POLYNOM_FIT<double> fit(3);
    fit.Create(data);
    ExpectRelative(fit.GetCoeffs(0), kA, 4, 1e-12);
  }
  {
    ARRAY<POINT<long double> > data = DataA<long double>();
    POLYNOM_FIT<long double> fit(3);
    fit.Create(data);
    ExpectRelative(fit.GetCoeffs(0), kA, 4, 1e-12);
  }
  {
    ARRAY<POINT<float> > data = DataA<float>();
    POLYNOM_FIT<float> fit(3);
    fit.Create(data);
    ExpectRelative(fit.GetCoeffs(0), kA, 4, 1e-4);
  }
  {
    ARRAY<POINT<double> > data = DataD();
    POLYNOM_FIT<double> fit(6);
    FpTraps traps;
    fit.Create(data);
    ExpectRelative(fit.GetCoeffs(0), kD, 7, 1e-12);
  }
}

TEST(PolynomFit, EvaluatesThePolynomialAndItsDerivatives) {
  ARRAY<POINT<double> > data = Sample<double>(Grid(-2, 0.5, 9), [](double x) { return 1 + 2 * x + 3 * x * x - x * x * x; });
  POLYNOM_FIT<double> fit(3);
  fit.Create(data);
  const double* c = fit.GetCoeffs(0);
  EXPECT_NEAR(c[0], 1, 1e-13);
  EXPECT_NEAR(c[1], 2, 1e-13);
  EXPECT_NEAR(c[2], 3, 1e-13);
  EXPECT_NEAR(c[3], -1, 1e-13);
  for (double x : {-3.0, 0.3, 7.0}) {
    EXPECT_NEAR(fit.GetY(x), 1 + 2 * x + 3 * x * x - x * x * x, 1e-11);
    EXPECT_NEAR(fit.GetDerivedY(x), 2 + 6 * x - 3 * x * x, 1e-11);
    EXPECT_NEAR(fit.GetDerived2Y(x), 6 - 6 * x, 1e-11);
  }
  POLYNOM_FIT<double> line(1);
  line.Create(data);
  EXPECT_EQ(line.GetDerived2Y(1.0), 0.0);
  EXPECT_EQ(line.GetDerivedY(1.0), line.GetCoeffs(0)[1]);
}

// High orders over abscissae far from 0: in the powers of the raw x the
// design matrix of order 8 over [900, 1100] has singular values 1e-25 of the
// largest and the fit loses every digit. The data are a polynomial of that
// order, so the least-squares fit is that polynomial: value and scaled
// derivatives to 1e-9 of its scale 45 (double, measured 5e-13; the raw
// basis was 950 off) and to 1e-3 (float order 4, measured 1.3e-5; the raw
// basis 32 off).
TEST(PolynomFit, HighOrdersFarFromZero) {
  auto p = [](double x, int n, int derivative) {
    const double u = (x - 1000.0) / 100.0;
    double sum = 0;
    for (int k = derivative; k <= n; ++k) {
      double term = k + 1.0;
      for (int j = 0; j < derivative; ++j) term *= (k - j) / 100.0;
      sum += term * std::pow(u, k - derivative);
    }
    return sum;
  };
  const std::vector<double> xs = Grid(900, 10, 21);
  {
    ARRAY<POINT<double> > data = Sample<double>(xs, [&](double x) { return p(x, 8, 0); });
    POLYNOM_FIT<double> fit(8);
    fit.Create(data);
    for (double x : {900.0, 937.5, 1000.0, 1061.0, 1100.0}) {
      EXPECT_NEAR(fit.GetY(x), p(x, 8, 0), 45 * 1e-9) << x;
      EXPECT_NEAR(fit.GetDerivedY(x), p(x, 8, 1), 45 * 1e-9 / 100) << x;
      EXPECT_NEAR(fit.GetDerived2Y(x), p(x, 8, 2), 45 * 1e-9 / 1e4) << x;
    }
  }
  {
    ARRAY<POINT<float> > data = Sample<float>(xs, [&](double x) { return p(x, 4, 0); });
    POLYNOM_FIT<float> fit(4);
    fit.Create(data);
    for (double x : {900.0, 1000.0, 1061.0}) {
      EXPECT_NEAR(fit.GetY(static_cast<float>(x)), p(x, 4, 0), 15 * 1e-3) << x;
      EXPECT_NEAR(fit.GetDerivedY(static_cast<float>(x)), p(x, 4, 1), 15 * 1e-3 / 100) << x;
    }
  }
}

// The coefficients callers read are those of the raw powers, also where the
// fit ran in the centred, scaled abscissa: a cubic over [900, 1100] whose
// terms cancel to a few units (relative 3e-13 measured, as the raw-basis
// fit's 1.5e-12), and the long double parabola of a travel-time window of
// +-20 ms.
TEST(PolynomFit, RawPowerCoefficientsFarFromZero) {
  {
    const double a[] = {-4000.0, 9.0, -6.0e-3, 1.0e-6};
    ARRAY<POINT<double> > data = Sample<double>(Grid(900, 10, 21), [&](double x) {
      return a[0] + x * (a[1] + x * (a[2] + x * a[3]));
    });
    POLYNOM_FIT<double> fit(3);
    fit.Create(data);
    const double* c = fit.GetCoeffs(0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], a[k], 1e-10 * std::fabs(a[k])) << k;
  }
  {
    const long double a[] = {2.5e-5L, -3.0e-7L, 4.0e-6L};
    ARRAY<POINT<long double> > data(RANGE<int>(0, 3));
    for (int i = 0; i < 3; ++i) {
      const long double x = -0.02L + 0.02L * i;
      data[i] = POINT<long double>(x, a[0] + x * (a[1] + x * a[2]));
    }
    POLYNOM_FIT<long double> fit(2);
    fit.Create(data);
    const long double* c = fit.GetCoeffs(0);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(static_cast<double>(c[k]), static_cast<double>(a[k]), 1e-15 * std::fabs(static_cast<double>(a[k])))
          << k;
  }
}

TEST(PolynomFit, OrderReductionAndReports) {
  ARRAY<POINT<double> > three = Sample<double>({0, 1, 3}, [](double x) { return x * x - 1; });
  POLYNOM_FIT<double> fit;
  EXPECT_EQ(fit.order, 4);
  {
    LogCapture log;
    fit.Create(three, 0, 0);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WARN  : types : POLYFIT: reduce polynomial fit order 4 -> 2");
    EXPECT_EQ(lines[1], "PARAM : types : POLYFIT: polynomial fit order = 2");
    EXPECT_EQ(lines[2], "PARAM : types : POLYFIT: chi^2 = 0.000000");
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(fit.GetY(three[k].x), three[k].y, 1e-13);
  // The reduced order stays; the quiet form logs no parameter lines.
  ARRAY<POINT<double> > ten = Sample<double>(Grid(0, 1, 10), [](double x) { return x * x * x; });
  {
    LogCapture log;
    fit.Create(ten);
    EXPECT_TRUE(log.Lines().empty());
  }
  EXPECT_EQ(fit.order, 2);
  {
    // An order equal to the point count is reduced too.
    POLYNOM_FIT<double> equal(3);
    LogCapture log;
    equal.Create(three);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARN  : types : POLYFIT: reduce polynomial fit order 3 -> 2"});
  }
  {
    // Another order after a build does not reach past its coefficients.
    double y = fit.GetY(0.5);
    fit.SetOrder(9);
    EXPECT_EQ(fit.GetY(0.5), y);
  }
}

TEST(PolynomFit, OnePointAndRepeatedAbscissae) {
  ARRAY<POINT<double> > one = Sample<double>({2.5}, [](double) { return -4.0; });
  POLYNOM_FIT<double> fit;
  {
    LogCapture log;
    fit.Create(one);
  }
  EXPECT_EQ(fit.order, 0);
  EXPECT_NEAR(fit.GetY(100), -4.0, 1e-15);
  EXPECT_EQ(fit.GetDerivedY(100), 0.0);
  EXPECT_EQ(fit.GetDerived2Y(100), 0.0);

  // Two distinct abscissae for a cubic: the smallest-norm solution, exactly
  // (74, 68, 56, 32) / 115.
  ARRAY<POINT<double> > two(RANGE<int>(0, 6));
  const double ys[] = {1, 2, 3, 5, 6, 7};
  for (int i = 0; i < 6; ++i) two[i] = POINT<double>(i < 3 ? 1 : 2, ys[i]);
  POLYNOM_FIT<double> cubic(3);
  FpTraps traps;
  cubic.Create(two);
  const double kC[] = {74.0 / 115, 68.0 / 115, 56.0 / 115, 32.0 / 115};
  ExpectRelative(cubic.GetCoeffs(0), kC, 4, 1e-12);
}

TEST(PolynomFit, NegativeOrderIsRefused) {
  ARRAY<POINT<double> > data = Sample<double>(Grid(0, 1, 4), [](double x) { return x; });
  POLYNOM_FIT<double> fit(-2);
  LogCapture log;
  EXPECT_THROW(fit.Create(data), ERROR_ARGUMENT);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"ALARM : types : POLYFIT: polynomial fit order must not be negative, not -2"});
}

TEST(ChebyPoly, AgreesWithTheExactLeastSquaresSolution) {
  ARRAY<POINT<double> > data = DataB();
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(5);
  FpTraps traps;
  cheby.Create(data);
  ExpectRelative(cheby.GetCoeffs(0), kB, 6, 1e-12);
  EXPECT_EQ(cheby.x_min, 10.0);
  EXPECT_EQ(cheby.x_max, 40.0);
  EXPECT_EQ(cheby.half_width, 15.0);
}

TEST(ChebyPoly, LineOverAnInterval) {
  ARRAY<POINT<double> > data = Sample<double>({10, 15, 20}, [](double x) { return 3 + 2 * x; });
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(1);
  cheby.Create(data);
  EXPECT_NEAR(cheby.coeffs[0], 33, 1e-12);
  EXPECT_NEAR(cheby.coeffs[1], 10, 1e-12);
  LogCapture log;
  EXPECT_NEAR(cheby.GetDerivedY(12), 2, 1e-13);
  EXPECT_EQ(cheby.GetDerived2Y(12), 0.0);
  EXPECT_NEAR(cheby.GetY(25), 53, 1e-12);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ChebyPoly, DerivativeSeries) {
  // Abscissae in any order: the interval is their minimum and maximum.
  ARRAY<POINT<double> > data = Sample<double>({0.5, -1, 1, 0, -0.5}, [](double x) { return x * x; });
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(2);
  cheby.Create(data);
  EXPECT_EQ(cheby.half_width, 1.0);
  const double c[] = {0.5, 0, 0.5}, d[] = {0, 2, 0}, e[] = {2, 0, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(cheby.coeffs[k], c[k], 1e-14);
    EXPECT_NEAR(cheby.deriv_coeffs[k], d[k], 1e-14);
    EXPECT_NEAR(cheby.deriv2_coeffs[k], e[k], 1e-14);
  }
  for (double x : {-2.0, 0.25, 3.0}) {
    EXPECT_NEAR(cheby.GetY(x), x * x, 1e-13);
    EXPECT_NEAR(cheby.GetDerivedY(x), 2 * x, 1e-13);
    EXPECT_NEAR(cheby.GetDerived2Y(x), 2, 1e-13);
  }
}

TEST(ChebyPoly, OrderReductionAndReports) {
  ARRAY<POINT<double> > three = Sample<double>({1, 2, 4}, [](double x) { return 1 / x; });
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(5);
  {
    LogCapture log;
    cheby.Create(three);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARN  : types : CHEBY_POLY::Create: reduce polynomial fit order 5->2"});
  }
  EXPECT_EQ(cheby.order, 2);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(cheby.GetY(three[k].x), three[k].y, 1e-14);

  ARRAY<POINT<double> > ten = Sample<double>(Grid(0, 1, 10), [](double x) { return std::sin(x); });
  CHEBY_POLY<double> logged;
  logged.SetOrder(3);
  LogCapture log;
  logged.Create(ten, 0, 0);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("PARAM : types : CHEBY_POLY::Create: chi^2 = ", 0), 0u);
}

TEST(ChebyPoly, SingleAbscissaAndEmptySeries) {
  ARRAY<POINT<double> > same = Sample<double>({2, 2, 2}, [](double) { return 0.0; });
  same[1].y = 3;
  same[2].y = 6;
  CHEBY_POLY<double> cheby;
  cheby.SetOrder(0);
  cheby.Create(same);
  EXPECT_EQ(cheby.half_width, 1.0);
  EXPECT_EQ(cheby.GetU(2.0), -1.0);
  EXPECT_NEAR(cheby.GetY(2.0), 3.0, 1e-14);
  EXPECT_EQ(cheby.GetDerivedY(2.0), 0.0);

  // No SetOrder: the empty series, whose chi^2 is the sum of y^2.
  ARRAY<POINT<double> > data = Sample<double>({0, 1, 2}, [](double x) { return x; });
  CHEBY_POLY<double> empty;
  LogCapture log;
  empty.Create(data, 0, 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"PARAM : types : CHEBY_POLY::Create: chi^2 = 5.000000"});
  EXPECT_EQ(empty.GetY(1.0), 0.0);
  EXPECT_EQ(empty.GetDerivedY(1.0), 0.0);
  EXPECT_EQ(empty.GetDerived2Y(1.0), 0.0);
}

TEST(ChebyPoly, CopiesOwnTheirSeries) {
  ARRAY<POINT<double> > data = DataB();
  auto source = std::make_unique<CHEBY_POLY<double> >();
  source->SetOrder(4);
  source->Create(data);
  double y = source->GetY(17.5), dy = source->GetDerivedY(17.5), d2y = source->GetDerived2Y(17.5);
  CHEBY_POLY<double> copy;
  copy = *source;
  source.reset();
  EXPECT_EQ(copy.GetY(17.5), y);
  EXPECT_EQ(copy.GetDerivedY(17.5), dy);
  EXPECT_EQ(copy.GetDerived2Y(17.5), d2y);

  // The single-precision series follows the double one.
  CHEBY_POLY<float> single;
  ARRAY<POINT<float> > fdata = Sample<float>(Grid(10, 1, 31), [](double x) { return std::sin(x / 5); });
  ARRAY<POINT<double> > ddata = Sample<double>(Grid(10, 1, 31), [](double x) { return std::sin(x / 5); });
  CHEBY_POLY<double> twin;
  single.SetOrder(5);
  single.Create(fdata);
  twin.SetOrder(5);
  twin.Create(ddata);
  for (double x = 10; x <= 40; x += 2.5) {
    EXPECT_NEAR(single.GetY(static_cast<float>(x)), twin.GetY(x), 2e-6);
    EXPECT_NEAR(single.GetDerivedY(static_cast<float>(x)), twin.GetDerivedY(x), 2e-6);
  }
}

TEST(SvdFit, DecompositionReproducesTheDesignMatrix) {
  SVDFIT<double, POLYNOM_FUNCTION<double> > fitter;
  const int n = 5, m = 3;
  fitter.SetDimensions(n, m);
  double a[n][m];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      a[i][j] = std::cos(1.3 * i + 0.7 * j) - (j == 1 ? 2.0 : 0.0);
      fitter.u_rows[i + 1][j + 1] = a[i][j];
    }
  }
  fitter.svdcmp(fitter.u_rows, n, m, fitter.w_base, fitter.v_rows);
  for (int j = 1; j <= m; ++j) EXPECT_GE(fitter.w_base[j], 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      double s = 0;
      for (int k = 1; k <= m; ++k) s += fitter.u_rows[i + 1][k] * fitter.w_base[k] * fitter.v_rows[j + 1][k];
      EXPECT_NEAR(s, a[i][j], 1e-14);
    }
  }
}

TEST(SvdFit, EdgeCases) {
  SVDFIT<double, POLYNOM_FUNCTION<double> > fitter;
  // x, y and sigma from index 1.
  const double x[] = {0, 0, 1, 2, 3}, y[] = {0, 1, 2, 1e160, 3}, sigma[] = {0, 1, 1, 1, 1};
  double coefficients[4] = {0, 0, 0, 0};
  double chi2 = 0;
  // No basis functions: chi^2 = sum (y / sigma)^2; the reporting fit stops
  // at a residual too large to square.
  fitter.SetDimensions(4, 0);
  fitter.Fit(x, y, sigma, 4, coefficients, 0, &chi2);
  EXPECT_EQ(chi2, 5.0);
  fitter.FitWhole(x, y, sigma, 4, coefficients, 0, &chi2);
  EXPECT_TRUE(std::isinf(chi2));

  // Every x equal: only the constant is determined.
  const double same_x[] = {0, 0, 0, 0}, ys[] = {0, 1, 2, 6};
  fitter.SetDimensions(3, 3);
  double** u_rows = fitter.u_rows;
  fitter.Fit(same_x, ys, sigma, 3, coefficients, 3, &chi2);
  EXPECT_NEAR(coefficients[1], 3.0, 1e-14);
  EXPECT_EQ(coefficients[2], 0.0);
  EXPECT_EQ(coefficients[3], 0.0);
  EXPECT_NEAR(chi2, 14.0, 1e-12);
  // Unchanged dimensions keep the matrices; a new column count keeps the
  // leading singular values.
  fitter.SetDimensions(3, 3);
  EXPECT_EQ(fitter.u_rows, u_rows);
  double w1 = fitter.w_base[1];
  fitter.SetDimensions(3, 4);
  EXPECT_EQ(fitter.w_base[1], w1);

  // As many points as coefficients: interpolation, chi^2 of rounding size.
  const double xs[] = {0, -1, 0.5, 2}, yv[] = {0, 4, -1, 7};
  fitter.SetDimensions(3, 3);
  fitter.FitWhole(xs, yv, sigma, 3, coefficients, 3, &chi2);
  EXPECT_LT(chi2, 1e-25);
}

TEST(SvdFit, Hypotenuse) {
  FpTraps traps;
  EXPECT_DOUBLE_EQ(Hypotenuse(3e200, -4e200), 5e200);
  EXPECT_DOUBLE_EQ(Hypotenuse(3e-200, 4e-200), 5e-200);
  EXPECT_EQ(Hypotenuse(0.0, 0.0), 0.0);
  EXPECT_FLOAT_EQ(Hypotenuse(3e30f, 4e30f), 5e30f);
  EXPECT_EQ(Hypotenuse(-2.0L, 0.0L), 2.0L);
}

// Arrays of fits copy their elements on resize; the copies own their
// coefficients.
TEST(PolynomFit, ArraysOfFitsResize) {
  ARRAY<POINT<double> > data = DataB();
  ARRAY<POLYNOM_FIT<double> > fits(RANGE<int>(0, 2));
  ARRAY<CHEBY_POLY<double> > series(RANGE<int>(0, 2));
  for (int k = 0; k < 2; ++k) {
    fits[k].SetOrder(2 + k);
    fits[k].Create(data);
    series[k].SetOrder(3 + k);
    series[k].Create(data);
  }
  double fy = fits[1].GetY(21.0), cy = series[1].GetDerivedY(21.0);
  ASSERT_EQ(fits.Resize(RANGE<int>(0, 3)), 0);
  ASSERT_EQ(series.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(fits[1].GetY(21.0), fy);
  EXPECT_EQ(series[1].GetDerivedY(21.0), cy);
  EXPECT_EQ(fits[2].order, 4);
  EXPECT_EQ(series[2].order, -1);
  // A kept fit can be built again (its work space is its own).
  fits[1].Create(data);
  EXPECT_EQ(fits[1].GetY(21.0), fy);
}

// A decomposition that cannot be had ends in an error for main's error end,
// not in an exit from the library.
TEST(SvdFit, DecompositionFailureIsAnError) {
  ARRAY<POINT<double> > data = Sample<double>(Grid(0, 1, 5), [](double x) { return x; });
  data[2].x = std::numeric_limits<double>::quiet_NaN();
  POLYNOM_FIT<double> fit(2);
  LogCapture log;
  EXPECT_THROW(fit.Create(data), ERROR_ALGORITHM);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : no convergence in 30 svdcmp iterations"});
  EXPECT_EQ(fit.GetCoeffs(0), nullptr);
}

// The double routines of the tie-point fit: a 4 x 3 design matrix of an
// exact affine map is decomposed and solved back to its coefficients.
TEST(SvdFit, DoubleRoutinesSolveAnExactSystem) {
  MATRIX<double> design(POINT<int>(1, 1), POINT<int>(3, 4));
  MATRIX<double> vm(POINT<int>(1, 1), POINT<int>(3, 3));
  double** u = design.GetNumRecMatrix(1, 1);
  double** v = vm.GetNumRecMatrix(1, 1);
  const double px[] = {0, 0, 100, 0, 100}, py[] = {0, 0, 0, 80, 80};
  double b[5], w[4], x[4];
  for (int i = 1; i <= 4; ++i) {
    u[i][1] = px[i];
    u[i][2] = py[i];
    u[i][3] = 1;
    b[i] = 2.5 * px[i] - 0.75 * py[i] + 500000;
  }
  dsvdcmp(u, 4, 3, w, v);
  for (int j = 1; j <= 3; ++j) EXPECT_GT(w[j], 0.0);
  dsvdsolve(u, w, v, 4, 3, b, x);
  // The rounding of the right-hand side, 500000 x 1.1e-16, times a condition
  // number of about 100, spread over the 100 pixels of the span: 1e-10 per
  // pixel for the slopes (measured 3e-12), 1e-8 m for the offset.
  EXPECT_NEAR(x[1], 2.5, 1e-10);
  EXPECT_NEAR(x[2], -0.75, 1e-10);
  EXPECT_NEAR(x[3], 500000.0, 1e-8);
  EXPECT_DOUBLE_EQ(dhypot(3e200, 4e200), 5e200);
}
