/*
 * Checks HERMITE_POLY against curves whose value, slope and second derivative are known in closed
 * form, and pins down how it refuses bad input. A support of DPOINT entries (abscissa, value,
 * slope) goes to Create, and the evaluation calls then work on what Create stored. Create itself
 * turns down coinciding abscissae, while a point outside the support or a NaN result is refused
 * only at evaluation, by an exception and a log line. A LogCapture stands ahead of the call whose
 * log is compared, and FpTraps comes after Create, so that just the evaluations run under traps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/interpolation/hermite.h"
#include "interp_test_support.h"

namespace {

// Builds a support whose first index is 3, not 0, so code that assumes zero-based arrays fails
// here. RANGE takes the first index and the count: four points occupy 3 to 6.
ARRAY<DPOINT<double> > Points(std::initializer_list<DPOINT<double> > points) {
  ARRAY<DPOINT<double> > a(RANGE<int>(3, static_cast<int>(points.size())));
  int i = 3;
  for (const DPOINT<double>& p : points) a[i++] = p;
  return a;
}

}  // namespace

TEST(Hermite, TwoPointsGiveTheCubic) {
  ARRAY<DPOINT<double> > support = Points({DPOINT<double>(0, 0, 1), DPOINT<double>(1, 1, 0)});
  HERMITE_POLY<double> h;
  h.Create(support);
  // The data fix the cubic -x^3 + x^2 + x: at 0.5 it gives -0.125 + 0.25 + 0.5 = 0.625, its slope
  // -3x^2 + 2x + 1 gives 1.25, and -6x + 2 gives -1.
  EXPECT_NEAR(h.GetY(0.5), 0.625, 1e-15);
  EXPECT_NEAR(h.GetDerivedY(0.5), 1.25, 1e-15);
  EXPECT_NEAR(h.GetDerived2Y(0.5), -1.0, 1e-15);

  HERMITE_POLY<float> f;
  // The float case uses a zero-based support, so both index origins are covered.
  ARRAY<DPOINT<float> > fsupport(RANGE<int>(0, 2));
  fsupport[0] = DPOINT<float>(0, 0, 1);
  fsupport[1] = DPOINT<float>(1, 1, 0);
  f.Create(fsupport);
  EXPECT_NEAR(f.GetY(0.5f), 0.625f, 1e-6);
  EXPECT_NEAR(f.GetDerivedY(0.5f), 1.25f, 1e-6);
  EXPECT_NEAR(f.GetDerived2Y(0.5f), -1.0f, 1e-6);
}

// Degree 2w - 1 is reproduced with both derivatives, at the nodes too.
TEST(Hermite, ReproducesAQuinticOnThreePoints) {
  // Three points with slopes make six conditions, just enough to fix a polynomial of degree 2 * 3
  // - 1 = 5.
  ARRAY<DPOINT<double> > support = SampleD<double>({0, 1, 2}, [](double x) { return std::pow(x, 5); },
                                                   [](double x) { return 5 * std::pow(x, 4); });
  HERMITE_POLY<double> h;
  h.Create(support);
  FpTraps traps;
  // The step 0.125 is exact in binary, so the loop hits the nodes 0, 1 and 2 exactly and includes
  // the upper end. The tolerance widens tenfold with each derivative.
  for (double x = 0; x <= 2.0; x += 0.125) {
    EXPECT_NEAR(h.GetY(x), std::pow(x, 5), 1e-12) << x;
    EXPECT_NEAR(h.GetDerivedY(x), 5 * std::pow(x, 4), 1e-11) << x;
    EXPECT_NEAR(h.GetDerived2Y(x), 20 * std::pow(x, 3), 1e-10) << x;
  }
}

TEST(Hermite, OutsideTheSupportIsRefused) {
  ARRAY<DPOINT<double> > support =
      Points({DPOINT<double>(0, 1, 0), DPOINT<double>(1, 2, 0), DPOINT<double>(2, 0, 1), DPOINT<double>(3, 5, 2)});
  HERMITE_POLY<double> h;
  h.Create(support);
  // Both ends of the support belong to it: 0.0 and 3.0 are accepted.
  EXPECT_NO_THROW(h.GetY(0.0));
  EXPECT_NEAR(h.GetY(3.0), 5.0, 1e-13);
  EXPECT_NEAR(h.GetDerivedY(2.5 + 0.5), 2.0, 1e-12);
  // One point beyond each end. The capture is created anew in each pass, so each comparison sees a
  // single alarm.
  for (double x : {4.0, -0.001}) {
    LogCapture log;
    EXPECT_THROW(h.GetY(x), ERROR_ARGUMENT);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : interpolation point outside of data constraints"});
  }
}

TEST(Hermite, WindowOfTheWholeSupport) {
  ARRAY<DPOINT<double> > support =
      Points({DPOINT<double>(0, 1, 0), DPOINT<double>(1, 2, 0), DPOINT<double>(2, 0, 1), DPOINT<double>(3, 5, 2)});
  HERMITE_POLY<double> h;
  h.Create(support);
  // A window of all four points wherever x lies: the nodes are matched.
  double y, dy, d2y;
  h.GetYAndDerivatives(4, 4, &y, &dy, &d2y, 2.75);
  // Exact equality: when the window spans the whole support, the windowed call and GetY must agree
  // to the last bit.
  EXPECT_EQ(y, h.GetY(2.75));
  // The bounds 3 and 6 follow from the first index that Points sets.
  for (int i = 3; i <= 6; ++i) {
    EXPECT_NEAR(h.GetY(support[i].x), support[i].y, 1e-13);
    EXPECT_NEAR(h.GetDerivedY(support[i].x), support[i].dy, 1e-12);
  }
}

TEST(Hermite, SinglePoint) {
  ARRAY<DPOINT<double> > support = Points({DPOINT<double>(1.5, 4, -2)});
  HERMITE_POLY<double> h;
  h.Create(support);
  EXPECT_EQ(h.GetY(1.5), 4.0);
  EXPECT_EQ(h.GetDerivedY(1.5), -2.0);
  EXPECT_EQ(h.GetDerived2Y(1.5), 0.0);
  LogCapture log;
  EXPECT_THROW(h.GetY(1.6), ERROR_ARGUMENT);
}

TEST(Hermite, NanResultIsRefused) {
  ARRAY<DPOINT<double> > support =
      Points({DPOINT<double>(0, 1, 0), DPOINT<double>(1, std::numeric_limits<double>::quiet_NaN(), 0)});
  HERMITE_POLY<double> h;
  // Create accepts the NaN ordinate without throwing; the refusal comes from the evaluation at
  // 0.5.
  h.Create(support);
  LogCapture log;
  EXPECT_THROW(h.GetY(0.5), ERROR_DATA);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARN  : types : interpolation failure !!!! Result is Nan!!"});
}

// A NaN abscissa is not outside the support: it gives a NaN result, and
// that is the refusal.
TEST(Hermite, NanAbscissaIsANanResult) {
  ARRAY<DPOINT<double> > support = Points({DPOINT<double>(0, 1, 0), DPOINT<double>(1, 2, 0), DPOINT<double>(2, 0, 1)});
  HERMITE_POLY<double> h;
  h.Create(support);
  LogCapture log;
  // Asks for the derivative, so the NaN refusal is shown to hold for more than GetY.
  EXPECT_THROW(h.GetDerivedY(std::numeric_limits<double>::quiet_NaN()), ERROR_DATA);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARN  : types : interpolation failure !!!! Result is Nan!!"});
}

TEST(Hermite, EqualAbscissaeAreRefused) {
  // The equal abscissae are the first and last entries, with 1 between them, so comparing
  // neighbours in the given order would not find them.
  ARRAY<DPOINT<double> > support = Points({DPOINT<double>(0, 1, 0), DPOINT<double>(1, 2, 0), DPOINT<double>(0, 3, 0)});
  HERMITE_POLY<double> h;
  LogCapture log;
  EXPECT_THROW(h.Create(support), ERROR_ARGUMENT);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"ALARM : types : HERMITE_POLY::Create: support abscissae must be distinct."});
}

TEST(Hermite, CopiesOwnTheirPoints) {
  ARRAY<HERMITE_POLY<double> > array(RANGE<int>(0, 1));
  {
    // The support dies with this block, so the later evaluation works only if the interpolator
    // holds its own points.
    ARRAY<DPOINT<double> > support = Points({DPOINT<double>(0, 0, 1), DPOINT<double>(1, 1, 0)});
    array[0].Create(support);
  }
  // Growing the array from one element to two must carry the built interpolator over, and the
  // added element must start with no points.
  ASSERT_EQ(array.Resize(RANGE<int>(0, 2)), 0);
  EXPECT_NEAR(array[0].GetY(0.5), 0.625, 1e-15);
  EXPECT_EQ(array[1].count, 0);
}

// Partial products of the Lagrange basis leave the number range long before
// the basis itself does; on Chebyshev nodes the result stays right.
TEST(Hermite, ManyPointsOnChebyshevNodes) {
  std::vector<double> xs;
  const int n = 400;
  // Counting k down makes the cosines rise, so the abscissae are in ascending order.
  for (int k = n - 1; k >= 0; --k) xs.push_back(std::cos(M_PI * (k + 0.5) / n));
  ARRAY<DPOINT<double> > support = SampleD<double>(xs, [](double x) { return std::sin(3 * x); },
                                                   [](double x) { return 3 * std::cos(3 * x); });
  HERMITE_POLY<double> h;
  h.Create(support);
  FpTraps traps;
  for (double x : {-0.7, 0.0, 0.123, 0.9}) {
    EXPECT_NEAR(h.GetY(x), std::sin(3 * x), 1e-9) << x;
  }
  // Evaluates exactly on a node, where the stored value should come back; hence a tighter bound
  // than between nodes.
  EXPECT_NEAR(h.GetY(xs[17]), std::sin(3 * xs[17]), 1e-12);
}

// On many equidistant points the basis itself exceeds the number range:
// a refusal, not a floating-point trap.
TEST(Hermite, BasisBeyondTheNumberRangeIsRefused) {
  // The samples lie on the line y = x with slope 1, so nothing in the data is large; the overflow
  // comes from the basis of degree 2 * 1200 - 1 = 2399. The evaluation point 0.0001 falls in the
  // first interval, which is about 0.00083 wide.
  ARRAY<DPOINT<double> > support = SampleD<double>(Grid(0, 1.0 / 1199, 1200), [](double x) { return x; },
                                                   [](double) { return 1.0; });
  HERMITE_POLY<double> h;
  h.Create(support);
  LogCapture log;
  FpTraps traps;
  EXPECT_THROW(h.GetY(0.0001), ERROR_DATA);
  EXPECT_TRUE(HasLine(log.Lines(), "WARN  : types : interpolation failure !!!! Result is Nan!!"));
}
