// The spectral shift filter's parts: windows, scene description, flat-earth
// model, filter design and block geometry, against the values of their
// definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "insar/calbrune/flat_earth.h"
#include "insar/calbrune/scene_ssf.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "insar/calbrune/ssf_windows.h"
#include "spectral_pair_filter.h"
#include "support/global_log_file.h"

namespace {

using namespace SSF_WINDOWS;

// One table row: the arguments of a GenerateWindow call and the weights it must give. The loop
// indexes expected by n, so a new row needs n weights or the read runs past the end.
struct WINDOW_CASE {
  const char* name;
  int type;
  int n;
  double width, coefficient;
  std::vector<float> expected;
};

// The windows' own examples: the weights printed to six decimals, so 1e-6.
TEST(SsfWindows, GeneratedWeights) {
  // The odd Hamming row is scaled by 1 / 0.54 and the even one is not: for N 5 the edge is 0.08 /
  // 0.54 = 0.148148 and the centre 1 / 0.54 = 1.851852, while N 6 keeps 0.08 at its edge. A
  // relative width of 0.5 puts a 4-point window on indices 2 to 5 of 8, with zeros outside. A flat
  // window of width 0 still keeps its centre sample for odd N but has none for even N.
  const std::vector<WINDOW_CASE> cases = {
      {"Hamming N 5", HAMMING, 5, 1, 0.54, {0.148148f, 1.0f, 1.851852f, 1.0f, 0.148148f}},
      {"Hamming N 6", HAMMING, 6, 1, 0.54, {0.08f, 0.397852f, 0.912148f, 0.912148f, 0.397852f, 0.08f}},
      {"Hamming N 8 half", HAMMING, 8, 0.5, 0.54, {0, 0, 0.08f, 0.77f, 0.77f, 0.08f, 0, 0}},
      {"Hamming too narrow", HAMMING, 5, 0.25, 0.54, {0, 0, 0, 0, 0}},
      {"Kaiser N 5", KAISER, 5, 1, 2.5, {0.390117f, 1.0f, 1.283422f, 1.0f, 0.390117f}},
      {"Kaiser N 6", KAISER, 6, 1, 2.5, {0.338708f, 0.772113f, 1.072210f, 1.072210f, 0.772113f, 0.338708f}},
      {"Flat 0 N 5", FLAT, 5, 0, 0, {0, 0, 1, 0, 0}},
      {"Flat 0 N 6", FLAT, 6, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"Flat half N 8", FLAT, 8, 0.5, 0, {0, 0, 1, 1, 1, 1, 0, 0}},
      {"Flat 1.5", FLAT_ESTIMATE, 4, 1.5, 0, {1, 1, 1, 1}},
      {"RangeERS N 8", ERS_RANGE, 8, 0.5, 1, {0, 0, 0, 0.975242f, 0.975242f, 0, 0, 0}},
      {"RangeERS N 9", ERS_RANGE, 9, 0.5, 1, {0, 0, 0, 1.0f, 1.079009f, 1.0f, 0, 0, 0}},
      {"AzimuthERS N 7", ERS_AZIMUTH, 7, 1, 1, {0, 0.386591f, 0.768650f, 1.071503f, 0.768650f, 0.386591f, 0}},
      {"AzimuthERS N 8", ERS_AZIMUTH, 8, 1, 1,
       {0, 0.293490f, 0.548957f, 0.825453f, 0.825453f, 0.548957f, 0.293490f, 0}},
  };
  for (const WINDOW_CASE& c : cases) {
    // The -7 fill shows that the zeros outside a narrow window are written by GenerateWindow and
    // are not left over from the buffer.
    std::vector<float> w(static_cast<size_t>(c.n), -7.0f);
    GenerateWindow(c.type, w.data(), c.n, c.width, c.coefficient);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-6) << c.name << " weight " << i;
  }
  // An unknown type writes nothing, so the caller's buffer keeps what it held before.
  std::vector<float> untouched(3, -7.0f);
  GenerateWindow(9, untouched.data(), 3, 1, 1);
  EXPECT_EQ(untouched, std::vector<float>(3, -7.0f));
}

TEST(SsfWindows, ReplacedParametersAndDescriptions) {
  GlobalLogFile log("test");
  std::vector<float> a(5), b(5);
  // A coefficient outside its range is replaced and a warning logged. The result must then equal,
  // weight for weight, the window asked for with the default itself.
  GenerateWindow(HAMMING, a.data(), 5, 1, 1.3);
  GenerateWindow(HAMMING, b.data(), 5, 1, 0.54);
  EXPECT_EQ(a, b);
  EXPECT_NE(log.Text().find("WARNING:  Hamming Window generation. Incorrect value of alpha 1.300000 (validity "
                            "range [0.0, 1.0]). Automatically set to 0.54."),
            std::string::npos);
  GenerateWindow(FLAT, a.data(), 5, 1.5, 0);
  EXPECT_NE(log.Text().find("WARNING: Flat Window generation. Incorrect value of relative width 1.500000"),
            std::string::npos);
  std::vector<float> c(7), d(7);
  GenerateWindow(ERS_AZIMUTH, c.data(), 7, 1, 0.5);
  GenerateWindow(ERS_AZIMUTH, d.data(), 7, 1, 1.0);
  EXPECT_EQ(c, d);
  EXPECT_NE(log.Text().find("Incorrect value of parameter oversampling 0.500000 (validity range  [1.0, "
                            "Infinity[).Automatically set to 1.0."),
            std::string::npos);

  // The description gives the coefficient in effect, not the one passed in: 1.3 is reported as
  // 0.54 and -1 for Kaiser as 2.5. The padding and the lone bracket for an unknown type are part
  // of the exact text.
  EXPECT_EQ(WindowDescription(HAMMING, 0.75), "Hamming (coefficient : 0.75)");
  EXPECT_EQ(WindowDescription(HAMMING, 1.3), "Hamming (coefficient : 0.54)");
  EXPECT_EQ(WindowDescription(KAISER, -1), "Kaiser  (coefficient : 2.5)");
  EXPECT_EQ(WindowDescription(FLAT, 3), "Flat    ()");
  EXPECT_EQ(WindowDescription(ERS_AZIMUTH, 1.2), "ERS azimuth (coefficient : 1.2)");
  EXPECT_EQ(WindowDescription(ERS_RANGE, 1), "ERS range   (coefficient : 1)");
  EXPECT_EQ(WindowDescription(FLAT_ESTIMATE, 1), "Unknown -> Flat + Estimate ()");
  EXPECT_EQ(WindowDescription(9, 1), ")");
}

TEST(SsfWindows, NumericRoutines) {
  // scipy.special.i0 (python3-scipy): i0(1) = 1.2660658777520084,
  // i0(5) = 27.239871823604442, i0(10) = 2815.716628466254. The
  // approximations hold 1.6e-7 absolute below 3.75, 1.9e-7 relative above.
  EXPECT_EQ(BesselI0(0.0), 1.0);
  EXPECT_NEAR(BesselI0(1.0), 1.2660658777520084, 2e-7);
  EXPECT_NEAR(BesselI0(5.0) / 27.239871823604442, 1.0, 2e-7);
  // I0 is an even function, so -10 must give the value of 10. The ratio turns the bound into a
  // relative one, as the value itself is near 2816.
  EXPECT_NEAR(BesselI0(-10.0) / 2815.716628466254, 1.0, 2e-7);

  const std::vector<float> v = {1, 2, 3, 4, 5};
  // Shifts a fresh copy on each call, so the cases do not build on one another.
  auto shifted = [&](int k) {
    std::vector<float> w(v);
    CircularShift(w.data(), 5, k);
    return w;
  };
  // A positive k moves the element at i to (i + k) mod 5: with k = 2 the 1 goes from index 0 to
  // index 2. Negative shifts go the other way, and 7 acts as 7 - 5 = 2.
  EXPECT_EQ(shifted(2), (std::vector<float>{4, 5, 1, 2, 3}));
  EXPECT_EQ(shifted(-2), (std::vector<float>{3, 4, 5, 1, 2}));
  EXPECT_EQ(shifted(7), shifted(2));
  EXPECT_EQ(shifted(0), v);

  const float one = 1.0f;
  // A single weight gives 0 whatever the last argument is here, and a negative last argument still
  // gives a positive result.
  EXPECT_EQ(WindowEnergyBandwidth(&one, 1, 100.0), 0.0);
  const float two[2] = {3.0f, 4.0f};
  EXPECT_DOUBLE_EQ(WindowEnergyBandwidth(two, 2, -10.0), 50.0);

  // Phases beyond pi come back by one turn: 4 - 2 pi = -2.283, and -pi - 0.5 becomes pi - 0.5. A
  // phase already inside the interval is returned unchanged, hence the exact compare for 1.0.
  EXPECT_NEAR(WrapPhase(4.0f), 4.0f - 2 * M_PI, 1e-6);
  EXPECT_NEAR(WrapPhase(static_cast<float>(-M_PI) - 0.5f), M_PI - 0.5, 1e-6);
  EXPECT_EQ(WrapPhase(1.0f), 1.0f);
  // Halves round away from zero on both sides, unlike the default rounding of std::nearbyint,
  // which would give 2 and -2.
  EXPECT_EQ(nint(2.5), 3);
  EXPECT_EQ(nint(-2.5), -3);
  EXPECT_EQ(nint(2.49), 2);
}

// The scene that the tests below start from and spoil one property at a time. Both sampling rates
// exceed their bandwidths (20 against 16 MHz, 2000 against 1600 Hz), which the validity check
// requires. 2001 lines at 2000 Hz span exactly 1 s, from 100.0 to 101.0.
SCENE_PARAMETERS ValidScene() {
  SCENE_PARAMETERS r;
  r.first_rg_time = 0.005;
  r.first_az_time = 100.0;
  r.n_samples = 1000;
  r.n_lines = 2001;
  r.range_sampling_frequency = 20e6;
  r.prf = 2000;
  r.range_bandwidth = 16e6;
  r.az_bandwidth = 1600;
  r.input_range_window = r.output_range_window = r.input_azimuth_window = r.output_azimuth_window =
      SPECTRAL_WINDOW{0, 0.75};
  return r;
}

TEST(SceneSsf, ValidityAndUnitFallback) {
  GlobalLogFile log("test");
  const SCENE_SSF valid(ValidScene(), false);
  EXPECT_TRUE(valid.isCorrectlyInitialized());
  // N samples span N - 1 intervals, so 1000 samples last 999 / 20e6 s and not 1000 / 20e6 s.
  EXPECT_DOUBLE_EQ(valid.range_time_length, 999 / 20e6);
  EXPECT_DOUBLE_EQ(valid.late_azimuth_time, 101.0);
  EXPECT_EQ(log.Text().find("SCENE_SSF"), std::string::npos);

  // A named change that makes the valid scene invalid. The lambdas capture nothing, which is what
  // lets them convert to the plain function pointer.
  struct BAD {
    const char* name;
    void (*spoil)(SCENE_PARAMETERS&);
  };
  const BAD bad[] = {
      {"bandwidth 0", [](SCENE_PARAMETERS& r) { r.range_bandwidth = 0; }},
      {"bandwidth negative", [](SCENE_PARAMETERS& r) { r.range_bandwidth = -1; }},
      {"bandwidth NaN", [](SCENE_PARAMETERS& r) { r.range_bandwidth = std::nan(""); }},
      {"prf equal to bandwidth", [](SCENE_PARAMETERS& r) { r.prf = r.az_bandwidth; }},
      {"one line", [](SCENE_PARAMETERS& r) { r.n_lines = 1; }},
      // 8 Hz steps at 2e7: both truncate to 20 000 000.
      {"20000007 against 20000000", [](SCENE_PARAMETERS& r) {
         r.range_sampling_frequency = 20000007;
         r.range_bandwidth = 20000000;
       }},
  };
  for (const BAD& b : bad) {
    SCENE_PARAMETERS r = ValidScene();
    b.spoil(r);
    // Construction from bad parameters does not throw. The object reports itself as not
    // initialized and carries unit values in place of all that was passed in, so callers have to
    // ask isCorrectlyInitialized before using it.
    const SCENE_SSF s(r, false);
    EXPECT_FALSE(s.isCorrectlyInitialized()) << b.name;
    EXPECT_EQ(s.input_range_window.type, FLAT_ESTIMATE) << b.name;
    EXPECT_EQ(s.output_azimuth_window.type, FLAT_ESTIMATE) << b.name;
    EXPECT_EQ(s.range_samples, 2) << b.name;
    EXPECT_EQ(s.range_sampling_frequency, 1.0) << b.name;
  }
  EXPECT_TRUE(log.Has("WARN  : test : WARNING: Initialization of SCENE_SSF is not correct. Initialization values:"));
  EXPECT_TRUE(log.Has("WARN  : test : WARNING: The SCENE_SSF has been set by default to unit value."));

  // With both rates 0 a length such as 999 / range_sampling_frequency has no finite value. The
  // constructor must still return, with the scene marked as not initialized.
  SCENE_PARAMETERS zero = ValidScene();
  zero.range_sampling_frequency = 0;
  zero.prf = 0;
  const SCENE_SSF z(zero, false);
  EXPECT_FALSE(z.isCorrectlyInitialized());
}

TEST(SceneSsf, TruncatedComparesAndQueries) {
  // Unlike the built-in operator, this compare puts +0.0 above -0.0, and the next line confirms
  // the reverse is false.
  EXPECT_TRUE(IsGreaterTruncated(0.0, -0.0, 31));
  EXPECT_FALSE(IsGreaterTruncated(-0.0, 0.0, 31));
  EXPECT_TRUE(IsGreaterTruncated(-1.0, -2.0, 31));
  // Clearing 31 of the 52 mantissa bits leaves 21. 2e7 lies between 2^24 and 2^25, so the values
  // left are 2^(24 - 21) = 8 apart: 20000007 falls back to 20000000 and compares equal, while
  // 20000008 is the next step up.
  EXPECT_FALSE(IsGreaterTruncated(20000007.0, 20000000.0, 31));
  EXPECT_TRUE(IsEqualTruncated(20000007.0, 20000000.0, 31));
  EXPECT_TRUE(IsGreaterTruncated(20000008.0, 20000000.0, 31));
  EXPECT_TRUE(isCorrectNumber(5));
  EXPECT_FALSE(isCorrectNumber(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(isCorrectNumber(std::nanf("")));

  const SCENE_SSF s(ValidScene(), false);
  // Indices count from zero, so 999 and 2000 are the last sample and line of a 1000 by 2001 scene.
  EXPECT_FALSE(s.IsSampleIn(1000, 0));
  EXPECT_TRUE(s.IsSampleIn(999, 2000));
  EXPECT_FALSE(s.IsSampleIn(-1, 0));
  EXPECT_FALSE(s.IsSampleIn(0, -1));
  // The end of the range interval belongs to the scene: first time plus length is the time of the
  // last sample.
  EXPECT_TRUE(s.IsTimeIn(0.005 + s.range_time_length, 100.5));
  EXPECT_FALSE(s.IsTimeIn(0.0049, 100.5));
  const double centre = 100.5;
  EXPECT_TRUE(s.IsEarlyAzimuthForCrop(centre, 0, 2000));
  EXPECT_TRUE(s.IsLateAzimuthForCrop(centre, 0, 2000));
  EXPECT_FALSE(s.IsLateAzimuthForCrop(100.4, 0, 2000));
  EXPECT_TRUE(s.IsDopplerAnnotationCorrectForCrop(0, 2000));

  // The annotated times are changed directly on a built object, which leaves the constructor's own
  // check out of play. An early time of 99.0 lies a second before the first line and is refused.
  SCENE_SSF outside(s);
  outside.early_azimuth_time = 99.0;
  EXPECT_FALSE(outside.IsDopplerAnnotationCorrectForCrop(0, 2000));
  // With the constructor's second argument true, the annotation passes as it stands but fails once
  // the early and late times coincide.
  SCENE_SSF spot(ValidScene(), true);
  EXPECT_TRUE(spot.IsDopplerAnnotationCorrectForCrop(0, 2000));
  spot.late_azimuth_time = spot.early_azimuth_time;
  EXPECT_FALSE(spot.IsDopplerAnnotationCorrectForCrop(0, 2000));
  // Without a crop the test is on closeness to the ends of the scene: 0.05 s from the first or
  // last line is accepted, 0.2 s from the first is not.
  EXPECT_TRUE(s.IsEarlyAzimuth(100.05));
  EXPECT_FALSE(s.IsEarlyAzimuth(100.2));
  EXPECT_TRUE(s.IsLateAzimuth(100.95));
}

TEST(FlatEarth, ModelsAndReport) {
  GlobalLogFile log("test");
  AFFINE_TRANSFORMATION identity;
  FLAT_EARTH constant;
  // Each side is an azimuth time, a reference range time and phase coefficients in radians. The
  // phase goes from 1 to 3 rad within 10 s, so the azimuth frequency is 2 / (2 pi 10) = 0.0318 Hz.
  // A constant has no slope in range, so the range frequency is 0.
  constant.Initialize(10, 0.005, {1.0}, 20, 0.005, {3.0});
  EXPECT_TRUE(constant.isCorrectlyInitialized());
  EXPECT_EQ(constant.early_range_frequency.coefficients, std::vector<double>{0.0});
  EXPECT_NEAR(constant.azimuth_frequency.coefficients[0], 2.0 / (2 * M_PI * 10), 1e-15);
  EXPECT_EQ(constant.GetRangeFrequency(identity, 0.006, 15), 0.0);

  FLAT_EARTH linear;
  // The range frequency is the derivative of the phase divided by 2 pi. A slope of 2 pi 3e6
  // therefore gives 3 MHz at each range time, and the constant 0.5 drops out.
  linear.Initialize(10, 0.005, {0.5, 2 * M_PI * 3e6}, 20, 0.005, {0.5, 2 * M_PI * 3e6});
  for (double t : {0.005, 0.0055, 0.007}) EXPECT_NEAR(linear.GetRangeFrequency(identity, t, 12), 3e6, 1e-6);

  FLAT_EARTH varying;
  varying.Initialize(10, 0.005, {0, 2 * M_PI * 1e6, 2 * M_PI * 1e9}, 20, 0.005, {0, 2 * M_PI * 2e6, 0});
  // At azimuth 10 the early polynomial counts: 1 ms past the reference its derivative is 1e6 + 2 x
  // 1e9 x 0.001 = 3e6 Hz. At azimuth 20 the late one gives its constant 2e6.
  EXPECT_NEAR(varying.GetRangeFrequency(identity, 0.006, 10), 1e6 + 2 * 1e9 * 0.001, 1e-6);
  EXPECT_NEAR(varying.GetRangeFrequency(identity, 0.006, 20), 2e6, 1e-6);

  EXPECT_EQ(log.Text().find("FLAT_EARTH"), std::string::npos);
  // Equal azimuth times leave no interval to divide the phase change by. The model is marked as
  // invalid and its times fall back to 0 and 1, which are also the values the report prints.
  FLAT_EARTH same_time;
  same_time.Initialize(10, 0.005, {1.0}, 10, 0.005, {1.0});
  EXPECT_FALSE(same_time.isCorrectlyInitialized());
  EXPECT_FALSE(same_time.azimuth_frequency.valid);
  EXPECT_EQ(same_time.GetEarlyAzimuthTime(), 0.0);
  EXPECT_EQ(same_time.GetLateAzimuthTime(), 1.0);
  EXPECT_TRUE(log.Has("WARN  : test : WARNING: Initialization of FLAT_EARTH is not correct. Values introduced:"));
  EXPECT_TRUE(log.Has("INFO  : test : \tTiming :       Early azimuth : 0.000000; Late azimuth : 1.000000"));
  // Two checks are kept apart: a negative interval still gives a usable azimuth frequency, but the
  // early time has to come before the late one for the model to count as initialized.
  FLAT_EARTH backwards;
  backwards.Initialize(20, 0.005, {1.0}, 10, 0.005, {1.0});
  EXPECT_TRUE(backwards.azimuth_frequency.valid);
  EXPECT_FALSE(backwards.isCorrectlyInitialized());

  FLAT_EARTH bad;
  // Mismatched inputs are thrown as a plain int, not marked by the flag: 1 for polynomials of
  // different length, 2 for different reference range times.
  EXPECT_THROW(bad.Initialize(10, 0.005, {1, 2, 3}, 20, 0.005, {1, 2, 3, 4}), int);
  try {
    bad.Initialize(10, 0.005, {1, 2, 3}, 20, 0.005, {1, 2, 3, 4});
  } catch (int code) {
    EXPECT_EQ(code, 1);
  }
  try {
    bad.Initialize(10, 0.005, {1, 2}, 20, 0.006, {1, 2});
  } catch (int code) {
    EXPECT_EQ(code, 2);
  }

  // Terms are printed from the highest power down, with the reference time as the offset of X. The
  // constant stands without a factor, and numbers carry six significant digits, so 123456789
  // becomes 1.23457e+08.
  PHASE_POLYNOM q;
  q.count = 3;
  q.range_time = 100;
  q.coefficients = {1, 0.5, 0.25};
  EXPECT_EQ(PolynomialToText(q), "Pol :  + 0.25 * (X-100)^2  + 0.5 * (X-100)^1  + 1");
  q.count = 1;
  q.coefficients = {1e-07};
  EXPECT_EQ(PolynomialToText(q), "Pol :  + 1e-07");
  q.coefficients = {123456789};
  EXPECT_EQ(PolynomialToText(q), "Pol :  + 1.23457e+08");
}

// A filter object on a small generated pair, for the operations that need
// one.
class SsfDesign : public ::testing::Test {
protected:
  // The size has to be set before Prepare. The tests can still change run.common afterwards,
  // because run.Filter is what builds the filter object from it.
  void SetUp() override {
    run.pair.width = 64;
    run.pair.height = 64;
    run.Prepare(log.dir.path());
  }
  // Declared before run so that its directory exists first and is destroyed last.
  GlobalLogFile log{"test"};
  SSF_PAIR_RUN run;
};

TEST_F(SsfDesign, CommonBandAndFilters) {
  auto filter = run.Filter(log.dir.path());
  ASSERT_TRUE(filter->is_initialized);
  SPECTRAL_SHIFT_FILTER& f = *filter;
  const AFFINE_TRANSFORMATION identity;
  const double br = run.master.range_bandwidth;
  double d, b, w;
  int k;
  // A fringe of 0.4 B_r: the master keeps 0.6 B_r, shifted by +0.2 B_r.
  f.flat_model.Initialize(run.common.flat_early_az_time, SPECTRAL_FIRST_RG_TIME, {0, 2 * M_PI * 0.4 * br},
                          run.common.flat_late_az_time, SPECTRAL_FIRST_RG_TIME, {0, 2 * M_PI * 0.4 * br});
  // The results come back through the references: d is the shift of the band in Hz, k that shift
  // in whole bins and b the bandwidth left in common.
  f.ComputeRangeCommonBand(f.master_params, f.slave_params, identity, f.master_to_slave, 10, 10, 1, d, k, b, w,
                           nullptr);
  // Times of 5 ms carry 1e-18 s rounding: the bands hold to 1e-2 Hz.
  EXPECT_NEAR(b, 0.6 * br, 1e-2);
  EXPECT_NEAR(d, 0.2 * br, 1e-2);
  // The same pair seen from the slave: parameters and transformations swap places and the sign
  // argument turns to -1. The shift must come out opposite.
  f.ComputeRangeCommonBand(f.slave_params, f.master_params, f.slave_to_master, f.slave_to_master, 10, 10, -1, d, k,
                           b, w, nullptr);
  EXPECT_NEAR(d, -0.2 * br, 1e-2);
  // A fringe of B_r: no common band, every range filter zero.
  f.flat_model.Initialize(run.common.flat_early_az_time, SPECTRAL_FIRST_RG_TIME, {0, 2 * M_PI * br},
                          run.common.flat_late_az_time, SPECTRAL_FIRST_RG_TIME, {0, 2 * M_PI * br});
  f.ComputeRangeCommonBand(f.master_params, f.slave_params, identity, f.master_to_slave, 10, 10, 1, d, k, b, w,
                           nullptr);
  EXPECT_EQ(b, 0.0);
  // A window of ones cannot cut a bin itself, so zeros in the filter must come from the empty
  // band. The buffer h takes the longer of the two block lengths because the azimuth filter reuses
  // it below.
  f.range_spectral_window.assign(static_cast<size_t>(f.range_block_length), 1.0f);
  std::vector<COMPLEX<float> > h(static_cast<size_t>(std::max(f.range_block_length, f.azimuth_block_length)));
  f.BuildRangeFilter(f.master_params, f.slave_params, identity, f.master_to_slave, h.data(), 1.0f, 10, 10, 1);
  for (const COMPLEX<float>& v : h) EXPECT_EQ(v.re, 0.0f);

  // D / f_a N_a of exactly 2.5 rounds to 3, -2.5 to -3: Doppler centroids
  // 2.5 x 2 bins apart (a bin is prf / N_a).
  const double bin = SPECTRAL_PRF / f.azimuth_block_length;
  // Both points get the same value, so the centroid is constant over the scene. Five bins between
  // the images give each a shift of half that, 2.5 bins.
  SCENE_PARAMETERS sp = run.slave;
  sp.fdc.coefficient_points[0][0].y = sp.fdc.coefficient_points[0][1].y = 5 * bin;
  sp.fdc = FDC(sp.fdc);
  const SCENE_SSF other(sp, false);
  f.ComputeAzimuthCommonBand(f.master_params, other, f.master_to_slave, identity, 10, 10, 1, d, k, b, w, nullptr);
  EXPECT_NEAR(d, 2.5 * bin, 1e-9);
  EXPECT_EQ(k, 3);
  f.ComputeAzimuthCommonBand(other, f.master_params, f.slave_to_master, f.slave_to_master, 10, 10, -1, d, k, b, w,
                             nullptr);
  EXPECT_EQ(k, -3);

  // Input window values of exactly 0.05 cut their bin, 0.0501 is inverted.
  f.flat_model.Initialize(run.common.flat_early_az_time, SPECTRAL_FIRST_RG_TIME, {0, 0},
                          run.common.flat_late_az_time, SPECTRAL_FIRST_RG_TIME, {0, 0});
  const int na = f.azimuth_block_length;
  // With ones everywhere else and no fringe, the filter is 1 outside the two changed bins, so each
  // effect can be read off alone.
  f.azimuth_spectral_window.assign(static_cast<size_t>(na), 1.0f);
  f.azimuth_spectral_window[static_cast<size_t>(na / 2)] = 0.05f;
  f.azimuth_spectral_window[static_cast<size_t>(na / 2 + 1)] = 0.0501f;
  f.BuildAzimuthFilter(f.master_params, f.slave_params, f.master_to_slave, identity, h.data(), 1.0f, 10, 10, 1);
  // The centred bins N / 2 and N / 2 + 1 are FFT bins 0 and 1.
  EXPECT_EQ(h[0].re, 0.0f);
  // The filter divides by the input window: 1 / 0.0501 is about 19.96, against 0 for the bin just
  // below the limit.
  EXPECT_NEAR(h[1].re, 1 / 0.0501f, 1e-4);
  EXPECT_EQ(h[2].re, 1.0f);
}

TEST_F(SsfDesign, BlockGeometryAndValidArea) {
  run.common.m_first_range = 0;
  run.common.m_last_range = 0;  // fails the input check: the geometry runs on its own below
  auto filter = run.Filter(log.dir.path());
  SPECTRAL_SHIFT_FILTER& f = *filter;
  // Crop widths of master and slave, the block length, filter length and security overlap asked
  // for, then the block length and overlap that must result.
  struct GEOMETRY_CASE {
    const char* name;
    bool range;
    int wm, ws, nr, lr, sr;
    int expected_nr, expected_or;
  };
  // The overlap is filter length - 1 + security overlap: 31 - 1 + 64 = 94 in the first row, 33 - 1
  // + 0 = 32 in the third. 3000 has 5 as its largest prime factor and gives way to 3072 = 2^10 x
  // 3. With filtering off the length is kept and the overlap is 0, whatever the filter and
  // security lengths say.
  const GEOMETRY_CASE cases[] = {
      {"power of two kept", true, 5000, 4800, 4096, 31, 64, 4096, 94},
      {"3000 becomes 3072", true, 5000, 5000, 3000, 1, 0, 3072, 0},
      // 2000 + 2 x 32 = 2064, searched up to 2270: 2187 = 3^7.
      {"whole crop", true, 2000, 1800, 2000, 33, 0, 2187, 32},
      {"no filtering", false, 5000, 4800, 1000, 33, 64, 1000, 0},
  };
  for (const GEOMETRY_CASE& c : cases) {
    // SetBlockGeometry writes its results back into the fields it reads, such as
    // range_block_length, so each row has to set all its inputs again.
    f.range_filtering = c.range;
    f.azimuth_filtering = false;
    f.m_first_range = 0;
    f.m_last_range = c.wm - 1;
    f.s_first_range = 0;
    f.s_last_range = c.ws - 1;
    f.m_first_azimuth = f.s_first_azimuth = 0;
    f.m_last_azimuth = f.s_last_azimuth = 63;
    f.range_block_length = c.nr;
    f.azimuth_block_length = 64;
    f.range_filter_length = c.lr;
    f.range_security_overlap = c.sr;
    f.SetBlockGeometry();
    EXPECT_EQ(f.range_block_length, c.expected_nr) << c.name;
    EXPECT_EQ(f.range_overlap, c.expected_or) << c.name;
    EXPECT_EQ(static_cast<int>(f.block_config.rangeSize), c.expected_nr) << c.name;
  }
  // Filter lengths are made odd so that they have a centre sample: 32 grows to 33, 31 stays and 0
  // becomes 1. Range filtering is still off here from the last row above, so this holds without
  // it.
  for (int length : {32, 31, 0}) {
    f.range_filter_length = length;
    f.range_block_length = 64;
    f.SetBlockGeometry();
    EXPECT_EQ(f.range_filter_length, length == 32 ? 33 : length == 31 ? 31 : 1);
  }
  f.range_filtering = true;
  // Valid pixels are counted from the start of the crop, not of the image. The crop holds 1000
  // samples and a filter of 33 reaches 16 to each side, leaving 0 + 16 to 999 - 16 = 983.
  f.m_first_range = 100;
  f.m_last_range = 1099;
  f.range_filter_length = 33;
  f.range_block_length = 512;
  f.SetBlockGeometry();
  EXPECT_EQ(f.first_range_valid_pixel, 16);
  EXPECT_EQ(f.last_range_valid_pixel, 983);
}

TEST_F(SsfDesign, InputCheckReports) {
  // First and last sample coincide, which breaks the strict order the crop needs.
  run.common.m_first_range = 10;
  run.common.m_last_range = 10;
  auto filter = run.Filter(log.dir.path());
  // Starts at a value that is not expected, so that the 5 below must have been written by the
  // query.
  int code = -1;
  EXPECT_FALSE(filter->IsInitialized(code));
  EXPECT_EQ(code, 5);
  const std::string p = "WARN  : test : ";
  EXPECT_TRUE(log.Has(p + "Error in master crop coordinates__________________________________________________"));
  // Each line shows the value found and, in brackets, the one required. Conditions that hold are
  // listed too, and the label padding belongs to the compared text.
  EXPECT_TRUE(log.Has(p + "\t(m_last_range > m_first_range)                          false (TRUE) "));
  EXPECT_TRUE(log.Has(p + "\tisCorrectNumber(s_first_range)                          true  (TRUE) "));
  EXPECT_TRUE(log.Has(p + "\tisCorrectNumber(m_last_azimuth)                         true  (TRUE) "));
  EXPECT_TRUE(log.Has(p + "\tmaster_params.IsSampleIn(m_first_range, m_first_azimuth)true  (TRUE) "));
  // A failed input check stops the set-up before the block manager is started.
  EXPECT_EQ(log.Text().find("Block Manager Init : Start"), std::string::npos);
  // The query of a failed object returns the code and writes nothing.
  const size_t before = log.Text().size();
  filter->IsInitialized(code);
  EXPECT_EQ(log.Text().size(), before);

  // The crop is now 10 to 63 and passes again, so the next error can come from the sample type
  // alone.
  run.common.m_last_range = run.pair.width - 1;
  run.common.sample_type = 0;
  auto format = run.Filter(log.dir.path());
  EXPECT_EQ(format->initialize_error_enum, 14);
  // Found and required value agree here: the file format passes its own check although the object
  // fails.
  EXPECT_TRUE(log.Has(p + "\t(f_description.file_format  == NOT_SUPPORTED_FILE_FORMAT)   false (FALSE) "));
  // Any type beyond the two the managers know ends as a manager failure.
  run.common.sample_type = 3;
  auto unknown = run.Filter(log.dir.path());
  EXPECT_EQ(unknown->initialize_error_enum, 13);
  EXPECT_FALSE(unknown->is_initialized);
  EXPECT_TRUE(log.Has(p + "\t - BMGs creation: Not supported data type."));
}

}  // namespace
