// The common interface: the base class's refusals, GetCoeffs by kind, and
// the reporting Create form building the same interpolator as the quiet one.
#include <gtest/gtest.h>

#include <cmath>

#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "interp_test_support.h"

namespace {

// Equals x(x - 1)^2, so the grid 0, 1, 2, 3 gives 0, 0, 2, 12.
double Cubic(double x) { return x * x * x - 2 * x * x + x; }

}  // namespace

TEST(InterpolationInterface, BaseClassAcceptsSetupAndRefusesEvaluation) {
  LogCapture log;
  INTERPOLATION<double, POINT<double> > base;
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 4), Cubic);
  // The setup calls, including both forms of Create, must pass without throwing and without
  // logging. The later count of exactly four lines proves the silence, since the capture is
  // already active here.
  base.SetOrder(3);
  base.SetSupportPointCount(4);
  base.Create(support);
  base.Create(support, 0, 3);
  EXPECT_THROW(base.GetY(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(base.GetDerivedY(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(base.GetDerived2Y(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(base.GetCoeffs(1.0), ERROR_ALGORITHM);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // Lines come in the order of the calls above and are compared literally, so the wording here and
  // in the base class has to change together.
  EXPECT_EQ(lines[0], "ALARM : types : INTERPOLATION::GetY() shell not be called");
  EXPECT_EQ(lines[1], "ALARM : types : INTERPOLATION::GetDerivedY() shell not be called");
  EXPECT_EQ(lines[2], "ALARM : types : INTERPOLATION::GetDerived2Y() shell not be called");
  EXPECT_EQ(lines[3], "ALARM : types : INTERPOLATION::GetCoeffs() shall not be called");
}

TEST(InterpolationInterface, GetCoeffsByKind) {
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 6), Cubic);
  {
    // Each kind gets its own block and capture, so the comparison sees that kind's line alone.
    LogCapture log;
    EVERETT<double> everett;
    everett.SetOrder(2);
    everett.Create(support);
    // The alarm names INTERPOLATION, not EVERETT: this kind answers with the base class's refusal
    // even after a successful build.
    EXPECT_THROW(everett.GetCoeffs(1.0), ERROR_ALGORITHM);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : INTERPOLATION::GetCoeffs() shall not be called"});
  }
  {
    LogCapture log;
    SPLINE<double> spline;
    spline.Create(support);
    // The spline differs from the other two: it warns and returns a null pointer instead of
    // throwing, so a caller has to test the result.
    EXPECT_EQ(spline.GetCoeffs(1.0), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARN  : types : SPLINE::GetCoeffs() makes no sense"});
  }
  {
    LogCapture log;
    ARRAY<DPOINT<double> > dsupport(RANGE<int>(0, 2));
    dsupport[0] = DPOINT<double>(0, 0, 1);
    dsupport[1] = DPOINT<double>(1, 1, 0);
    HERMITE_POLY<double> hermite;
    hermite.Create(dsupport);
    EXPECT_THROW(hermite.GetCoeffs(0.5), ERROR_ALGORITHM);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ALARM : types : INTERPOLATION::GetCoeffs() shall not be called"});
  }
}

// The index arguments of the reporting form play no part.
template <class I>
void ExpectSameBuild(I& quiet, I& reporting, ARRAY<POINT<double> >& support) {
  // Any order must be set on both objects beforehand, and to the same value; otherwise the
  // comparison would measure the order and not the form of Create.
  quiet.Create(support);
  // The support passed in runs over nine points, so 2 and 5 would select only a part of it if they
  // were honoured, and the curves would then differ.
  reporting.Create(support, 2, 5);
  // Steps of 0.37 give 22 abscissae from 0 to about 7.77. All stay inside the support 0 to 8, and
  // after the first they fall between the integer nodes.
  for (double x = 0.0; x <= 8.0; x += 0.37) {
    // Equality is exact on purpose: the same build must give the same bits, so no tolerance is
    // needed.
    EXPECT_EQ(quiet.GetY(x), reporting.GetY(x)) << x;
    EXPECT_EQ(quiet.GetDerivedY(x), reporting.GetDerivedY(x)) << x;
    EXPECT_EQ(quiet.GetDerived2Y(x), reporting.GetDerived2Y(x)) << x;
  }
}

TEST(InterpolationInterface, ReportingCreateBuildsOverTheWholeArray) {
  LogCapture log;
  ARRAY<POINT<double> > support = Sample<double>(Grid(0, 1, 9), [](double x) { return std::sin(x); });
  {
    POLYNOM<double> a, b;
    ExpectSameBuild(a, b, support);
  }
  {
    SPLINE<double> a, b;
    ExpectSameBuild(a, b, support);
  }
  {
    EVERETT<double> a, b;
    // The order is set before Create runs in the helper, since the build is made for that order.
    a.SetOrder(4);
    b.SetOrder(4);
    ExpectSameBuild(a, b, support);
  }
  {
    POLYNOM_FIT<double> a(3), b(3);
    ExpectSameBuild(a, b, support);
  }
  {
    CHEBY_POLY<double> a, b;
    a.SetOrder(3);
    b.SetOrder(3);
    ExpectSameBuild(a, b, support);
  }
  {
    LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > a, b;
    ExpectSameBuild(a, b, support);
  }
  // Hermite supports carry slopes and so have another element type, which ExpectSameBuild cannot
  // take; the comparison is written out here.
  ARRAY<DPOINT<double> > dsupport = SampleD<double>(Grid(0, 1, 9), [](double x) { return std::sin(x); },
                                                    [](double x) { return std::cos(x); });
  HERMITE_POLY<double> a, b;
  a.Create(dsupport);
  b.Create(dsupport, 1, 2);
  for (double x = 0.0; x <= 8.0; x += 0.37) {
    EXPECT_EQ(a.GetY(x), b.GetY(x));
  }
}

// Evaluating an interpolator that holds no build is refused, not undefined.
TEST(InterpolationInterface, EvaluationBeforeCreateIsRefused) {
  LogCapture log;
  // Temporaries suffice, because each object is used for one call without any Create.
  EXPECT_THROW(EVERETT<double>().GetY(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(POLYNOM<double>().GetY(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(SPLINE<double>().GetDerivedY(1.0), ERROR_ALGORITHM);
  EXPECT_THROW(POLYNOM_FIT<double>().GetDerived2Y(1.0), ERROR_ALGORITHM);
  // The extra parentheses keep the commas of the template argument list from splitting the macro's
  // arguments.
  EXPECT_THROW((LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> >().GetY(1.0)), ERROR_ALGORITHM);
  // The Hermite kind throws a different type: with no points stored, no abscissa lies within its
  // support, so its range check answers with ERROR_ARGUMENT.
  EXPECT_THROW(HERMITE_POLY<double>().GetY(1.0), ERROR_ARGUMENT);
  std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "ALARM : types : POLYNOM: evaluation before a successful Create"));
  EXPECT_TRUE(HasLine(lines, "ALARM : types : interpolation point outside of data constraints"));
  // A never-built Chebyshev series is the empty one.
  CHEBY_POLY<double> cheby;
  // A sum without terms is zero, and so are its derivatives. This kind therefore returns quietly
  // where the others throw, and has no coefficients to point to.
  EXPECT_EQ(cheby.GetY(1.0), 0.0);
  EXPECT_EQ(cheby.GetDerivedY(1.0), 0.0);
  EXPECT_EQ(cheby.GetDerived2Y(1.0), 0.0);
  EXPECT_EQ(cheby.GetCoeffs(1.0), nullptr);
}

// Fewer support points than a kind needs: a clear refusal at Create.
TEST(InterpolationInterface, TooFewSupportPointsAreRefused) {
  ARRAY<POINT<double> > empty;
  // A single point is enough for the other kinds but not for the spline, which needs an interval;
  // the spline is therefore tried with one point and with none.
  ARRAY<POINT<double> > one = Sample<double>({2.0}, Cubic);
  ARRAY<DPOINT<double> > dempty;
  // Pairs the exact alarm expected with the call that should raise it. The calls are stored rather
  // than made, so that each can run later under its own capture.
  struct Case {
    const char* line;
    std::function<void()> create;
  };
  // The lambdas below hold these objects by reference, so they must be declared first and outlive
  // the table.
  POLYNOM<double> polynom;
  SPLINE<double> spline;
  POLYNOM_FIT<double> fit;
  CHEBY_POLY<double> cheby;
  HERMITE_POLY<double> hermite;
  LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > local;
  const Case cases[] = {
      {"ALARM : types : POLYNOM::Create: at least 1 support point needed.", [&] { polynom.Create(empty); }},
      {"ALARM : types : SPLINE::Create: at least 2 support points needed.", [&] { spline.Create(one); }},
      {"ALARM : types : SPLINE::Create: at least 2 support points needed.", [&] { spline.Create(empty); }},
      {"ALARM : types : POLYFIT: at least 1 support point needed.", [&] { fit.Create(empty); }},
      {"ALARM : types : CHEBY_POLY::Create: at least 1 support point needed.", [&] { cheby.Create(empty); }},
      {"ALARM : types : HERMITE_POLY::Create: at least 1 support point needed.", [&] { hermite.Create(dempty); }},
      {"ALARM : types : LOCAL_INTERPOLATION: at least 1 support point needed.", [&] { local.Create(empty); }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Printing the expected line on failure tells which entry of the table went wrong.
    EXPECT_THROW(c.create(), ERROR_ARGUMENT) << c.line;
    // Whole-vector equality also rules out any additional line, so a refused Create must log its
    // alarm once and nothing else.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
  }
}
