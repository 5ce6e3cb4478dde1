/*
 * Tests piecewise interpolation: a window of support_point_count neighbouring points moves over
 * the support one point at a time, and each window gets its own interpolant and the interval it
 * serves. N points and a window of s points give N - s + 1 windows. Window size and order are set
 * first, Create then builds the windows, and Select, GetY, the derivative getters and GetCoeffs
 * answer from the window chosen for the abscissa. Borders are compared exactly with values
 * computed here, interpolated values mostly within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "interp_test_support.h"

namespace {

typedef LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > LocalPolynom;

// Uneven abscissae, so that midpoints and points differ.
std::vector<double> Abscissae(int n) {
  std::vector<double> xs;
  // Gives 0, 1.1, 2.4, 3.9, ...: the gaps grow by 0.2 from 1.1, so the abscissae ascend strictly.
  for (int i = 0; i < n; ++i) xs.push_back(i + 0.1 * i * i);
  return xs;
}

// The tests compare this result exactly with the stored borders, so the order of operations
// matters: (x[m] + x[m + 1]) * 0.5 may round to another last bit. m + 1 must still be an index of
// x.
double Mid(const std::vector<double>& x, int m) { return x[m] + (x[m + 1] - x[m]) * 0.5; }

const char kNeverCall[] = "ALARM : types : never call: SUB_ARRAY<T>::operator=( const SUB_ARRAY< T >& )";

}  // namespace

TEST(LocalInterpolation, OddWindowBorders) {
  std::vector<double> x = Abscissae(10);
  ARRAY<POINT<double> > support = Sample<double>(x, [](double t) { return std::sin(t); });
  LocalPolynom local;
  EXPECT_EQ(local.support_point_count, 5);
  local.Create(support);
  ASSERT_EQ(local.polynoms.GetSize(), 6);
  EXPECT_EQ(local.polynoms[0].t_start, x[0]);
  // The centre of window k is x[k + 2], and neighbouring windows meet halfway between their
  // centres: window 0 ends between 2.4 and 3.9, at 3.15. Its start is the first point itself.
  EXPECT_EQ(local.polynoms[0].t_stop, Mid(x, 2));
  for (int k = 1; k < 6; ++k) {
    EXPECT_EQ(local.polynoms[k].t_start, Mid(x, k + 1));
    EXPECT_EQ(local.polynoms[k].t_stop, Mid(x, k + 2));
    EXPECT_EQ(local.polynoms[k].support_points[0].x, x[k]);
    EXPECT_EQ(local.polynoms[k].support_points.GetSize(), 5);
  }
  // Between the last border and beyond the data: the last window.
  EXPECT_EQ(&local.Select(0.5 * (Mid(x, 7) + x[9])), &local.polynoms[5]);
  EXPECT_EQ(&local.Select(x[9] + 10), &local.polynoms[5]);
  // NaN compares false with any border, so no interval can claim it and the last window answers.
  EXPECT_EQ(&local.Select(std::numeric_limits<double>::quiet_NaN()), &local.polynoms[5]);
  EXPECT_EQ(&local.Select(x[0] - 3), &local.polynoms[0]);
  // A shared border goes to the lower window.
  EXPECT_EQ(&local.Select(Mid(x, 3)), &local.polynoms[1]);
  EXPECT_EQ(&local.Select(std::nextafter(Mid(x, 3), 100.0)), &local.polynoms[2]);
  // Each window interpolates its own points.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(local.GetY(x[i]), std::sin(x[i]), 1e-14);
}

TEST(LocalInterpolation, EvenWindowBorders) {
  std::vector<double> x = Abscissae(10);
  ARRAY<POINT<double> > support = Sample<double>(x, [](double t) { return t; }, -4);
  LocalPolynom local;
  local.SetSupportPointCount(4);
  local.Create(support);
  ASSERT_EQ(local.polynoms.GetSize(), 7);
  EXPECT_EQ(local.polynoms[0].t_start, x[0]);
  // With an even size the middle of a window is a gap, not a point, so the borders fall on points:
  // window 1 holds points 1 to 4 and serves x[2] to x[3]. Window 0 also takes the gap before its
  // middle one.
  EXPECT_EQ(local.polynoms[0].t_stop, x[2]);
  for (int k = 1; k < 7; ++k) {
    EXPECT_EQ(local.polynoms[k].t_start, x[k + 1]);
    EXPECT_EQ(local.polynoms[k].t_stop, x[k + 2]);
  }
  // A first index other than 0 gives the same windows.
  EXPECT_EQ(local.polynoms[6].support_points[0].x, x[6]);
}

TEST(LocalInterpolation, FewerPointsThanTheWindow) {
  std::vector<double> x = Abscissae(5);
  ARRAY<POINT<double> > support = Sample<double>(x, [](double t) { return t * t; });
  LocalPolynom local;
  local.SetSupportPointCount(7);
  LogCapture log;
  local.Create(support);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"WARN  : types : LOCAL_INTERPOLATION: change support_point_count from 7 to 5"});
  // The reduced size stays in the object, so the second Create below has nothing to reduce.
  EXPECT_EQ(local.support_point_count, 5);
  ASSERT_EQ(local.polynoms.GetSize(), 1);
  EXPECT_EQ(local.polynoms[0].t_start, x[0]);
  EXPECT_EQ(local.polynoms[0].t_stop, x[4]);
  // s = N again: no warning.
  LogCapture quiet;
  local.Create(support);
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(LocalInterpolation, TracingBuild) {
  std::vector<double> x = Grid(0, 1, 6);
  ARRAY<POINT<double> > support = Sample<double>(x, [](double t) { return t; });
  LocalPolynom local;
  local.SetSupportPointCount(4);
  LogCapture log;
  // The two extra arguments make Create report the window count and then one line per window.
  local.Create(support, 0, 0);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "PARAM : types : LOCAL_INTERPOLATION: polynom count; 3");
  // Indices are inclusive: window 0 uses points 0 to 3 and serves 0 up to x[2] = 2.
  EXPECT_EQ(lines[1], "PARAM : types : idx_start=0 idx_stop=3 t_start=0.000000 t_stop=2.000000");
  EXPECT_EQ(lines[2], "PARAM : types : idx_start=1 idx_stop=4 t_start=2.000000 t_stop=3.000000");
  EXPECT_EQ(lines[3], "PARAM : types : idx_start=2 idx_stop=5 t_start=3.000000 t_stop=4.000000");
}

TEST(LocalInterpolation, RebuildKeepsTheWindowsOrFails) {
  std::vector<double> x = Abscissae(9);
  ARRAY<POINT<double> > a = Sample<double>(x, [](double t) { return std::cos(t); });
  ARRAY<POINT<double> > b = Sample<double>(x, [](double t) { return 2 * std::cos(t); });
  LocalPolynom local;
  local.Create(a);
  // Kept to show that a rebuild with the same number of windows refills the existing polynomials.
  POLYNOM<double>* first_window = local.polynoms[0].polynom;
  local.Create(b);
  EXPECT_EQ(local.polynoms[0].polynom, first_window);
  EXPECT_NEAR(local.GetY(x[4]), 2 * std::cos(x[4]), 1e-14);

  ARRAY<POINT<double> > longer = Sample<double>(Abscissae(10), [](double t) { return t; });
  LogCapture log;
  // 10 points need 6 windows where 5 exist, and an array that holds windows cannot change its
  // size.
  EXPECT_THROW(local.Create(longer), ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{kNeverCall});
  // The old windows stay as they were.
  ASSERT_EQ(local.polynoms.GetSize(), 5);
  EXPECT_EQ(local.polynoms[0].polynom, first_window);
}

TEST(LocalInterpolation, CopyOnlyWithoutWindows) {
  LocalPolynom empty, target;
  empty.SetSupportPointCount(3);
  // Assignment works here because the source has no windows; the window size is copied.
  target = empty;
  EXPECT_EQ(target.support_point_count, 3);

  ARRAY<POINT<double> > support = Sample<double>(Abscissae(8), [](double t) { return t; });
  LocalPolynom built;
  built.Create(support);
  {
    LogCapture log;
    EXPECT_THROW(target = built, ERROR_NOT_IMPLEMENTED);
    EXPECT_TRUE(HasLine(log.Lines(), kNeverCall));
  }
  // An array of local interpolations resizes only while they hold no windows.
  ARRAY<LocalPolynom> orbit(RANGE<int>(0, 2));
  EXPECT_EQ(orbit.Resize(RANGE<int>(0, 3)), 0);
  orbit[0].Create(support);
  LogCapture log;
  // Growing the array has to copy orbit[0], which now has windows, so the resize throws and orbit
  // keeps its three elements.
  EXPECT_THROW(orbit.Resize(RANGE<int>(0, 4)), ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(orbit.GetSize(), 3);
  EXPECT_NEAR(orbit[0].GetY(3.0), 3.0, 1e-13);
}

TEST(LocalInterpolation, CoefficientsOfTheServingWindow) {
  std::vector<double> x = Grid(0, 1, 7);
  ARRAY<POINT<double> > support = Sample<double>(x, [](double t) { return t * t * t; });
  LocalPolynom local;
  local.SetSupportPointCount(3);
  local.Create(support);
  // Compares pointers: window 3 is centred on x = 4 and serves 3.5 to 4.5, so 4.2 gets that
  // polynomial's own coefficient array.
  EXPECT_EQ(local.GetCoeffs(4.2), local.polynoms[3].polynom->coeffs);

  ARRAY<DPOINT<double> > dsupport = SampleD<double>(x, [](double t) { return t * t; }, [](double t) { return 2 * t; });
  LOCAL_INTERPOLATION<double, HERMITE_POLY<double>, DPOINT<double> > hermite;
  hermite.SetSupportPointCount(3);
  hermite.Create(dsupport);
  EXPECT_NEAR(hermite.GetY(2.5), 6.25, 1e-13);
  EXPECT_NEAR(hermite.GetDerivedY(2.5), 5.0, 1e-13);
  LogCapture log;
  EXPECT_THROW(hermite.GetCoeffs(2.5), ERROR_ALGORITHM);
}

// The order reaches every window: a cubic is then fitted exactly, where the
// default order 0 would give window means.
TEST(LocalInterpolation, FitWindowsTakeTheOrder) {
  auto cubic = [](double t) { return 1 - t + 0.5 * t * t * t; };
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 0.5, 12), cubic);
  LOCAL_INTERPOLATION<double, POLYNOM_FIT<double>, POINT<double> > fits;
  fits.SetSupportPointCount(6);
  // Both settings come before Create, which passes the order on to each window. Six points
  // overdetermine the four coefficients of a cubic, yet a cubic still fits them without residue.
  fits.SetOrder(3);
  fits.Create(support);
  for (int k = 0; k < fits.polynoms.GetSize(); ++k) EXPECT_EQ(fits.polynoms[k].polynom->order, 3);
  LOCAL_INTERPOLATION<double, CHEBY_POLY<double>, POINT<double> > cheby;
  cheby.SetSupportPointCount(6);
  cheby.SetOrder(3);
  cheby.Create(support);
  for (double t : {0.1, 2.2, 5.4}) {
    EXPECT_NEAR(fits.GetY(t), cubic(t), 1e-12);
    EXPECT_NEAR(cheby.GetY(t), cubic(t), 1e-12);
    EXPECT_NEAR(cheby.GetDerived2Y(t), 3 * t, 1e-11);
  }
}

TEST(LocalInterpolation, WindowSizeRefusalsAndOnePointWindows) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 4), [](double t) { return 2 * t; });
  LocalPolynom local;
  local.SetSupportPointCount(0);
  {
    LogCapture log;
    EXPECT_THROW(local.Create(support), ERROR_ARGUMENT);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "ALARM : types : LOCAL_INTERPOLATION: support_point_count must be positive, not 0"});
  }
  // One point per window: steps, and no point read past the last.
  local.SetSupportPointCount(1);
  local.Create(support);
  ASSERT_EQ(local.polynoms.GetSize(), 4);
  // The halfway rule would need a fifth point here, so the last window ends at its own point.
  EXPECT_EQ(local.polynoms[3].t_stop, 3.0);
  // The borders lie at 0.5, 1.5 and 2.5: 1.2 takes the value at 1 and 1.7 the value at 2.
  EXPECT_EQ(local.GetY(1.2), 2.0);
  EXPECT_EQ(local.GetY(1.7), 4.0);
}
