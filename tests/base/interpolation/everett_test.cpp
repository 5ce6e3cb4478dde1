#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/interpolation/everett.h"
#include "interp_test_support.h"

namespace {

double Cubic(double x) { return x * x * x - 2 * x * x + x; }

EVERETT<double> Built(ARRAY<POINT<double> >& support, int order) {
  EVERETT<double> e;
  e.SetOrder(order);
  e.Create(support);
  return e;
}

const char kLeft[] = "WARN  : types : EVERETT::GetXi: Forced interpolation left hand side.";
const char kRight[] = "WARN  : types : EVERETT::GetXi: Forced interpolation right hand side.";

}  // namespace

TEST(Everett, ReproducesPolynomialsOfDegreeOrderPlusOne) {
  ARRAY<POINT<double> > cubic = Sample<double>(Grid(0, 0.5, 11), Cubic);
  EVERETT<double> e2 = Built(cubic, 2);
  EXPECT_NEAR(e2.GetY(2.3), 3.887, 1e-12);
  EXPECT_NEAR(e2.GetDerivedY(2.3), 7.67, 1e-12);
  EXPECT_NEAR(e2.GetDerived2Y(2.3), 9.8, 1e-11);

  ARRAY<POINT<double> > quintic = Sample<double>(Grid(0, 0.5, 11), [](double x) { return std::pow(x, 5); });
  EVERETT<double> e4 = Built(quintic, 4);
  EXPECT_NEAR(e4.GetY(2.3), 64.36343, 1e-11);
  EXPECT_NEAR(e4.GetDerivedY(2.3), 139.9205, 1e-10);
  EXPECT_NEAR(e4.GetDerived2Y(2.3), 243.34, 1e-9);

  EVERETT<float> f2;
  ARRAY<POINT<float> > cubic_f = Sample<float>(Grid(0, 0.5, 11), Cubic);
  f2.SetOrder(2);
  f2.Create(cubic_f);
  EXPECT_NEAR(f2.GetY(2.3f), 3.887f, 2e-5);
  EXPECT_NEAR(f2.GetDerivedY(2.3f), 7.67f, 2e-4);
  EXPECT_NEAR(f2.GetDerived2Y(2.3f), 9.8f, 2e-3);
}

// At the sample times p or q is 0 or 1: the derivatives must come out
// finite and right with the floating-point traps on.
TEST(Everett, DerivativesAtSampleTimesWithTrapsOn) {
  ARRAY<POINT<double> > quintic = Sample<double>(Grid(-1, 0.25, 17), [](double x) { return std::pow(x, 5); });
  EVERETT<double> e = Built(quintic, 4);
  LogCapture log;
  FpTraps traps;
  // Every node below x[last - 2]: there the table serves the full order.
  for (int j = 0; j <= 13; ++j) {
    double x = -1 + 0.25 * j;
    EXPECT_NEAR(e.GetY(x), std::pow(x, 5), 1e-13) << x;
    EXPECT_NEAR(e.GetDerivedY(x), 5 * std::pow(x, 4), 1e-12) << x;
    EXPECT_NEAR(e.GetDerived2Y(x), 20 * std::pow(x, 3), 1e-10) << x;
  }
  // The last nodes are served by the last admitted interval, whose right
  // column lacks the highest difference: the node values at its ends stay
  // exact, the derivatives finite.
  for (int j = 14; j <= 16; ++j) {
    double x = -1 + 0.25 * j;
    if (j <= 15) {
      EXPECT_NEAR(e.GetY(x), std::pow(x, 5), 1e-12) << x;
    }
    EXPECT_TRUE(std::isfinite(e.GetY(x)));
    EXPECT_TRUE(std::isfinite(e.GetDerivedY(x)));
    EXPECT_TRUE(std::isfinite(e.GetDerived2Y(x)));
  }
}

TEST(Everett, GetXiPlacesAndClamps) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 5), [](double x) { return x * x * x * x; });
  EVERETT<double> e = Built(support, 2);
  {
    LogCapture log;
    double p, q;
    EXPECT_EQ(e.GetXi(&p, &q, 2.0), 2);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    // The right end of the last admitted interval: clamp, no extrapolation.
    LogCapture log;
    double p, q;
    EXPECT_EQ(e.GetXi(&p, &q, 4.0), 3);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(q, 0.0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{kRight});
  }
  {
    LogCapture log;
    double p, q;
    EXPECT_EQ(e.GetXi(&p, &q, 0.5), 1);
    EXPECT_EQ(p, -0.5);
    EXPECT_EQ(q, 1.5);
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kLeft);
    EXPECT_EQ(lines[1], "DEBUG : types : EVERETT::GetXi: Extrapolation needed (r=-0.500000, s=1.500000, i=1, "
                        "ax=0.500000).");
  }
  {
    // The cubic through the points 0..3 of x^4, at 0.5.
    LogCapture log;
    EXPECT_NEAR(e.GetY(0.5), 1.0, 1e-13);
  }
}

TEST(Everett, TwoPointsGiveTheStraightLine) {
  ARRAY<POINT<double> > support = Sample<double>({1.0, 3.0}, [](double x) { return 2 * x + 1; });
  EVERETT<double> e = Built(support, 2);
  {
    LogCapture log;
    EXPECT_NEAR(e.GetY(2.0), 5.0, 1e-14);
    EXPECT_NEAR(e.GetDerivedY(2.0), 2.0, 1e-14);
    EXPECT_EQ(e.GetDerived2Y(2.0), 0.0);
    std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kLeft);
    EXPECT_EQ(lines[1], kRight);
  }
  {
    LogCapture log;
    EXPECT_NEAR(e.GetY(3.5), 8.0, 1e-14);
    std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], kRight);
  }
}

// Order 0 is linear interpolation; the last node starts no interval and
// nothing outside the table is read.
TEST(Everett, OrderZeroStaysInsideItsTable) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 5), [](double x) { return 3 * x - 1; });
  EVERETT<double> e = Built(support, 0);
  LogCapture log;
  FpTraps traps;
  EXPECT_EQ(e.GetY(4.0), 11.0);
  EXPECT_EQ(e.GetDerivedY(4.0), 3.0);
  EXPECT_EQ(e.GetY(2.5), 6.5);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_NEAR(e.GetY(4.5), 12.5, 1e-14);
  EXPECT_NEAR(e.GetY(6.0), 17.0, 1e-14);
  EXPECT_NEAR(e.GetY(-1.0), -4.0, 1e-14);
}

TEST(Everett, RefusalsAtCreate) {
  struct Case {
    std::vector<double> xs;
    int order;
    const char* line;
  };
  const Case cases[] = {
      {{2.0}, 2, "ALARM : types : EVERETT::Create: more than 1 value needed."},
      {{}, 2, "ALARM : types : EVERETT::Create: more than 1 value needed."},
      {{0, 1, 2, 3}, 3,
       "ALARM : types : EVERETT::Create: Everett interpolation only possible with even order, not for given order 3."},
      {{0, 1, 2, 3}, -1,
       "ALARM : types : EVERETT::Create: Everett interpolation only possible with even order, not for given order -1."},
      {{0, 1, 2.5}, 2, "ALARM : types : EVERETT::Create: Everett interpolation only possible on equidistant grid."},
      {{0, 1, 2 + 1e-7, 3}, 2,
       "ALARM : types : EVERETT::Create: Everett interpolation only possible on equidistant grid."},
      {{1, 1, 1}, 2, "ALARM : types : EVERETT::Create: Everett interpolation only possible on equidistant grid."},
      {{0, 1, 2, 3}, 8, "ALARM : types : EVERETT::Create: at least 5 values needed for order 8."},
  };
  for (const Case& c : cases) {
    ARRAY<POINT<double> > support = Sample<double>(c.xs, Cubic);
    EVERETT<double> e;
    e.SetOrder(c.order);
    LogCapture log;
    EXPECT_THROW(e.Create(support), INVALID_PARAMETER_VALUE) << c.line;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
    // A failed build is not evaluated.
    EXPECT_THROW(e.GetY(1.0), ERROR_ALGORITHM);
  }
}

TEST(Everett, EquidistanceTolerance) {
  ARRAY<POINT<double> > support = Sample<double>({0, 1, 2 + 1e-9, 3}, Cubic);
  EVERETT<double> e;
  e.SetOrder(2);
  EXPECT_NO_THROW(e.Create(support));
  EXPECT_TRUE(e.IsEquidistant(support));
}

TEST(Everett, SetOrderMinusOneKeepsTheOrder) {
  EVERETT<double> e;
  EXPECT_EQ(e.order, -1);
  e.SetOrder(4);
  e.SetOrder(-1);
  EXPECT_EQ(e.order, 4);
  // A later SetOrder does not reach past the table of the last build.
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 9), Cubic);
  e.Create(support);
  e.SetOrder(8);
  EXPECT_NEAR(e.GetY(3.5), Cubic(3.5), 1e-12);
}

TEST(Everett, ReportingCreateDumpsTheTable) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 4), [](double x) { return x * x; }, 1);
  EVERETT<double> e;
  e.SetOrder(2);
  LogCapture log;
  e.Create(support, 0, 0);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "TRACE : types : 1 0.000000 0.000000");
  EXPECT_EQ(lines[1], "TRACE : types : 2 1.000000 2.000000");
  EXPECT_EQ(lines[2], "TRACE : types : 3 4.000000 2.000000");
  EXPECT_EQ(lines[3], "TRACE : types : 4 9.000000 0.000000");
}

// Arrays of interpolators copy them on resize; the copies own their tables.
TEST(Everett, ArrayResizeKeepsIndependentCopies) {
  ARRAY<POINT<double> > a = Sample<double>(Grid(0, 1, 8), [](double x) { return std::sin(x); });
  ARRAY<POINT<double> > b = Sample<double>(Grid(0, 1, 8), [](double x) { return std::cos(x); });
  ARRAY<EVERETT<double> > interpolators(RANGE<int>(0, 2));
  interpolators[0].SetOrder(4);
  interpolators[0].Create(a);
  interpolators[1].SetOrder(2);
  interpolators[1].Create(b);
  double ya = interpolators[0].GetY(3.3);
  double yb = interpolators[1].GetDerivedY(3.3);
  ASSERT_EQ(interpolators.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(interpolators[0].GetY(3.3), ya);
  EXPECT_EQ(interpolators[1].GetDerivedY(3.3), yb);
  EXPECT_EQ(interpolators[2].order, -1);
  EXPECT_NE(interpolators[0].rows, nullptr);
}

// A NaN abscissa lies in no interval: the left clamp, a NaN result, and no
// index taken from the NaN. (With the invalid trap on, a program ends at the
// first comparison with the NaN.)
TEST(Everett, NanAbscissaTakesTheLeftClamp) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 5), Cubic, 2);
  EVERETT<double> e = Built(support, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  LogCapture log;
  double p, q;
  ASSERT_EQ(e.GetXi(&p, &q, nan), 3);
  EXPECT_TRUE(std::isnan(p));
  EXPECT_TRUE(std::isnan(q));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{kLeft});
  EXPECT_TRUE(std::isnan(e.GetY(nan)));
  EXPECT_TRUE(std::isnan(e.GetDerivedY(nan)));
  EXPECT_TRUE(std::isnan(e.GetDerived2Y(nan)));
}
