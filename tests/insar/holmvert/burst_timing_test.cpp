// The burst computations of holmvert against their closed forms: start and
// end times on the microsecond, the Doppler polynomials reproducing the
// nine values, the azimuth offsets with halves to even, the refusals of the
// divisors, and the burst suffix of a file name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/holmvert/burst_timing.h"
#include "insar/holmvert/holmvert_steps.h"

namespace {

class BurstTiming : public ::testing::Test {
protected:
  void SetUp() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
};

ARRAY<double> Doubles(std::initializer_list<double> values) {
  ARRAY<double> a(RANGE<int>(0, static_cast<int>(values.size())));
  int i = 0;
  for (double v : values) a[i++] = v;
  return a;
}

ARRAY<int> Ints(std::initializer_list<int> values) {
  ARRAY<int> a(RANGE<int>(0, static_cast<int>(values.size())));
  int i = 0;
  for (int v : values) a[i++] = v;
  return a;
}

TEST_F(BurstTiming, StartAndEndTimes) {
  const UNIVERSAL_TIME first("2021-04-01T04:51:35.000000");
  ARRAY<UNIVERSAL_TIME> starts, ends;
  // 1.0000004 s and 1.0000006 s round to 1.000000 and 1.000001 s; a burst
  // before the beam's first line starts before its UTC; one line ends where
  // it starts; 1000 lines at 500 Hz end 2 s later.
  CalcBurstTimes(100.0, first, Doubles({101.0000004, 101.0000006, 99.5, 100.0}), Ints({10, 10, 1, 1001}), 500.0,
                 4, starts, ends);
  ASSERT_EQ(starts.GetSize(), 4);
  ASSERT_EQ(ends.GetFirst(), 0);
  const char* const start_texts[] = {"2021-04-01T04:51:36.000000Z", "2021-04-01T04:51:36.000001Z",
                                     "2021-04-01T04:51:34.500000Z", "2021-04-01T04:51:35.000000Z"};
  const char* const end_texts[] = {"2021-04-01T04:51:36.018000Z", "2021-04-01T04:51:36.018001Z",
                                   "2021-04-01T04:51:34.500000Z", "2021-04-01T04:51:37.000000Z"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_STREQ(starts[k].ToIso(6, true).data, start_texts[k]) << k;
    EXPECT_STREQ(ends[k].ToIso(6, true).data, end_texts[k]) << k;
  }
}

// The closed form of the exact parabola through the three values, scaled to
// seconds, evaluated at dt from the reference.
double Parabola(const double d[3], double hw, double dt) {
  const double c0 = d[1], c1 = (d[2] - d[0]) / 2 / hw, c2 = ((d[2] + d[0]) / 2 - d[1]) / (hw * hw);
  return c0 + c1 * dt + c2 * dt * dt;
}

TEST_F(BurstTiming, DopplerPolynomialsReproduceTheValues) {
  struct CASE {
    const char* what;
    double d[3][3];  // rows near, mid, far; columns start, centre, stop
  } cases[] = {
      {"curved", {{-12.5, 3.0, 40.25}, {-2.0, 7.5, 38.0}, {4.75, 11.0, 30.5}}},
      {"linear in range", {{-10.0, 0.0, 10.0}, {-4.0, 2.0, 16.0}, {2.0, 4.0, 22.0}}},
      {"equal", {{7.25, 7.25, 7.25}, {7.25, 7.25, 7.25}, {7.25, 7.25, 7.25}}},
  };
  const double prf = 486.4863102995529, rsf = 6.434523812571428e+07, t0 = 2188.5, rg0 = 5.343035814454385e-03;
  const int samples = 21632, lines = 1501;
  const double hw = (samples - 1) / (2 * rsf);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    BURST_DOPPLER_VALUES values;
    for (int r = 0; r < 3; ++r)
      for (int a = 0; a < 3; ++a) values.value[r][a] = c.d[r][a];
    BURST_DOPPLER out;
    CalcBurstDopplerPolynomials(4, prf, rsf, samples, t0, rg0, lines, values, out);
    ASSERT_EQ(out.az_time.GetFirst(), 0);
    ASSERT_EQ(out.az_time.GetSize(), 3);
    EXPECT_EQ(out.az_time[0], t0);
    EXPECT_EQ(out.az_time[1], t0 + (lines - 1) / (2 * prf));
    EXPECT_EQ(out.az_time[2], t0 + (lines - 1) / prf);
    ASSERT_EQ(out.coeff.Width(), 3);
    ASSERT_EQ(out.coeff.Height(), 3);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(out.rg_ref_time[a], rg0 + hw);
      const double* row = out.coeff.data + 3 * a;
      const double column[3] = {c.d[0][a], c.d[1][a], c.d[2][a]};
      for (int r = 0; r < 3; ++r) {
        const double dt = (r - 1) * hw;
        // The fit is exact; each of its terms carries a rounding of a few
        // units of 1e-16 of the largest value (40 Hz): 1e-12 Hz.
        EXPECT_NEAR(row[0] + row[1] * dt + row[2] * dt * dt, column[r], 1e-12) << a << " " << r;
        EXPECT_NEAR(Parabola(column, hw, dt), column[r], 1e-12);
      }
      // The terms against the closed form, relative to a value scale of 40 Hz.
      EXPECT_NEAR(row[0], column[1], 1e-12);
      EXPECT_NEAR(row[1] * hw, (column[2] - column[0]) / 2, 1e-12);
      EXPECT_NEAR(row[2] * hw * hw, (column[2] + column[0]) / 2 - column[1], 1e-12);
    }
  }
  // One line: the three azimuth times coincide.
  BURST_DOPPLER one;
  CalcBurstDopplerPolynomials(0, prf, rsf, samples, t0, rg0, 1, BURST_DOPPLER_VALUES(), one);
  EXPECT_EQ(one.az_time[0], one.az_time[2]);
  EXPECT_EQ(one.az_time[1], t0);
}

TEST_F(BurstTiming, OffsetsRoundHalvesToEven) {
  struct {
    double lines;
    int whole;
    double rest;
  } cases[] = {{2.5, 2, 0.5}, {3.5, 4, -0.5}, {-1.5, -2, 0.5}, {36.0, 36, 0.0}};
  for (const auto& c : cases) {
    const BURST_OFFSET o = CalcBurstOffset(100.0 + c.lines / 512, 100.0, 512.0);
    EXPECT_EQ(o.offset, c.lines);
    EXPECT_EQ(o.whole, c.whole) << c.lines;
    EXPECT_EQ(o.jitter, c.rest) << c.lines;
    EXPECT_EQ(o.jitter_seconds, c.rest / 512) << c.lines;
  }
}

TEST_F(BurstTiming, RefusesDivisorsOfNoUse) {
  ARRAY<UNIVERSAL_TIME> s, e;
  const UNIVERSAL_TIME first("2021-04-01T04:51:35.000000");
  EXPECT_THROW(CalcBurstTimes(0, first, Doubles({0}), Ints({3}), 0.0, 1, s, e), ERROR_INVALID_VALUE);
  BURST_DOPPLER d;
  EXPECT_THROW(CalcBurstDopplerPolynomials(0, 486.0, std::nan(""), 100, 0, 0, 10, BURST_DOPPLER_VALUES(), d),
               ERROR_INVALID_VALUE);
  EXPECT_THROW(CalcBurstDopplerPolynomials(0, 486.0, 6e7, 1, 0, 0, 10, BURST_DOPPLER_VALUES(), d),
               ERROR_INVALID_VALUE);
  EXPECT_THROW(CalcBurstDopplerPolynomials(0, INFINITY, 6e7, 100, 0, 0, 10, BURST_DOPPLER_VALUES(), d),
               ERROR_INVALID_VALUE);
  EXPECT_THROW(CalcBurstOffset(1e300, 0, 486.0), ERROR_INVALID_VALUE);
}

TEST(BurstSuffix, FromTheLastPathComponent) {
  struct {
    const char* file;
    const char* suffix;
  } cases[] = {{"abc_001_x", "001_x"},
               {"/data/run_7/cplx/abc_001_x", "001_x"},
               {"/data/run_7/cplx/plain", "plain"},
               {"b_", ""},
               {"_lead", "lead"}};
  for (const auto& c : cases) EXPECT_STREQ(BurstSuffix(STRING(c.file)).data, c.suffix) << c.file;
}

}  // namespace
