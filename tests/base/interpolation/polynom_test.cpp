/*
 * Tests the one polynomial that passes through all its support points. Create turns the points
 * into Newton coefficients and sets order to the point count minus one; the getters then evaluate
 * value and derivatives from them, without a range check. Before a successful Create the
 * coefficient pointer is null.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/interpolation/polynom.h"
#include "interp_test_support.h"

TEST(Polynom, NewtonFormOfAQuadratic) {
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2}, [](double x) { return x * x + x + 1; });
  POLYNOM<double> p;
  p.Create(support);
  EXPECT_EQ(p.order, 2);
  const double* c = p.GetCoeffs(123.0);
  // Divided differences of the values 1, 3, 7: the slopes are 2 and 4, and (4 - 2) / 2 = 1. So
  // p(x) = 1 + 2x + x(x - 1), which is x^2 + x + 1.
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 2.0);
  EXPECT_EQ(c[2], 1.0);
  // Outside the support: silent extrapolation.
  LogCapture log;
  EXPECT_EQ(p.GetY(3), 13.0);
  EXPECT_EQ(p.GetDerivedY(3), 7.0);
  EXPECT_EQ(p.GetDerived2Y(3), 2.0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Polynom, UnevenNodesReproduceAQuintic) {
  std::vector<double> xs;
  for (int k = 0; k <= 5; ++k) xs.push_back(0.3 * k + 0.1 * k * k);
  ARRAY<POINT<double> > support = Sample<double>(xs, [](double x) { return std::pow(x, 5); }, 7);
  POLYNOM<double> p;
  p.Create(support);
  EXPECT_NEAR(p.GetY(0.77), 0.2706784157, 1e-10);
  EXPECT_NEAR(p.GetDerivedY(0.77), 1.75765205, 1e-8);
  EXPECT_NEAR(p.GetDerived2Y(0.77), 9.13066, 1e-5);
  FpTraps traps;
  for (double x : xs) {
    EXPECT_NEAR(p.GetY(x), std::pow(x, 5), 1e-12) << x;
    EXPECT_NEAR(p.GetDerivedY(x), 5 * std::pow(x, 4), 1e-10) << x;
    EXPECT_NEAR(p.GetDerived2Y(x), 20 * std::pow(x, 3), 1e-8) << x;
  }
}

TEST(Polynom, OnePointIsAConstant) {
  ARRAY<POINT<double> > support = Sample<double>({2.0}, [](double) { return 4.5; });
  POLYNOM<double> p;
  p.Create(support);
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.GetY(-7.0), 4.5);
  EXPECT_EQ(p.GetDerivedY(-7.0), 0.0);
  EXPECT_EQ(p.GetDerived2Y(-7.0), 0.0);
}

TEST(Polynom, EqualAbscissaeAreRefused) {
  // The two equal abscissae are not neighbours, so comparing adjacent points alone would miss
  // them.
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2, 1}, [](double x) { return x; });
  POLYNOM<double> p;
  LogCapture log;
  FpTraps traps;
  EXPECT_THROW(p.Create(support), ERROR_ARGUMENT);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : POLYNOM::Create: support abscissae must be distinct."});
  EXPECT_EQ(p.GetCoeffs(0), nullptr);
}

TEST(Polynom, ArrayResizeCopiesTheCoefficients) {
  ARRAY<POINT<double> > a = Sample<double>({0, 1, 2}, [](double x) { return x * x; });
  ARRAY<POINT<double> > b = Sample<double>({0, 1}, [](double x) { return 3 - x; });
  ARRAY<POLYNOM<double> > polynoms(RANGE<int>(0, 2));
  polynoms[0].Create(a);
  polynoms[1].Create(b);
  const double* old_coeffs = polynoms[0].coeffs;
  EXPECT_EQ(polynoms.Resize(RANGE<int>(0, 2)), 0);
  EXPECT_EQ(polynoms[0].coeffs, old_coeffs);
  // A size of -1 is refused with code 3 and the elements survive, as the checks after the next
  // resize show.
  EXPECT_EQ(polynoms.Resize(RANGE<int>(0, -1)), 3);
  ASSERT_EQ(polynoms.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(polynoms[0].GetY(5), 25.0);
  EXPECT_EQ(polynoms[1].GetY(5), -2.0);
  EXPECT_EQ(polynoms[2].coeffs, nullptr);
  EXPECT_EQ(polynoms[2].order, 0);
}
