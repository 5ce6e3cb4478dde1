// The Doppler centroid of a focused burst against its closed forms: the
// polynomial value at the burst centre, the slope kt T along the burst, the
// interpolation between estimates, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/doppler.h"
#include "support/fp_traps.h"

namespace {

const double kRangeStart = 5.3e-3;  // s
const double kWidth = 4e-4;         // s
const double kLength = 3.0;         // s
const double kLambda = 0.0554658;   // m
const double kSteering = 1.59 * M_PI / 180;

template <class T>
void Fill(ARRAY<T>& list, const std::vector<T>& values) {
  list.Free();
  ASSERT_EQ(list.Create(RANGE<int>(0, static_cast<int>(values.size()))), 0);
  for (std::size_t i = 0; i < values.size(); ++i) list[static_cast<int>(i)] = values[i];
}

void Fill(MATRIX<double>& m, const std::vector<std::vector<double>>& rows) {
  m.Free();
  ASSERT_EQ(m.Create(POINT<int>(0, 0), POINT<int>(static_cast<int>(rows[0].size()) - 1,
                                                   static_cast<int>(rows.size()) - 1)),
            0);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    for (std::size_t i = 0; i < rows[j].size(); ++i) m.data[j * rows[j].size() + i] = rows[j][i];
  }
}

double Polynomial(const std::vector<double>& c, double x) { return c[0] + c[1] * x + c[2] * x * x; }

class Doppler : public ::testing::Test {
protected:
  const std::vector<double> times = {99.0, 101.0, 104.0};
  const std::vector<double> tau0 = {5.30e-3, 5.31e-3, 5.32e-3};
  const std::vector<std::vector<double>> data = {{-1.5, 3500, -3.3e6}, {-2.0, 3600, -3.2e6}, {-2.5, 3700, -3.1e6}};
  const std::vector<std::vector<double>> geometry = {{-1.0, -290}, {-1.1, -300}, {-1.2, -310}};
  const std::vector<std::vector<double>> fm = {{-2320, 450000, -7.9e7}, {-2321, 450010, -7.91e7}};

  void SetUp() override {
    global_log.SetScreenLevel(NO_MESSAGE);
    DATA_REGISTRY& r = *CreateDataRegistry(nullptr);
    r.swath = "IW1";
    r.dcMethod_use = "dataDcPolynomial";
    r.burstCount = 2;
    r.focusedBurstLength = kLength;
    r.focusedBurstWidth = kWidth;
    r.slantRangeTime = kRangeStart;
    r.lambda = kLambda;
    r.azimuthSteeringRate_radps = kSteering;
    r.orbit_reference_time_utc = "2021-04-01T04:49:55.637823";
    Fill(r.dcEstimateTime_s, times);
    Fill(r.dcEstimateTau0, tau0);
    Fill(r.dataDcPolynomial_coeffs, data);
    Fill(r.geometryDcPolynomial_coeffs, geometry);
    Fill(r.azimuthFmRate_coeffs, fm);
    Fill(r.azimuthFmRate_tau0, {5.3e-3, 5.3e-3});
    Fill(r.burstAzimuthAnxTime, {100.0, 102.7});
    SetOrbit({7400, 7410, 7420});
  }
  void TearDown() override { DestroyDataRegistry(); }

  // Vectors at 90, 100, 110 s with these speeds.
  void SetOrbit(const std::vector<double>& speeds) {
    DATA_REGISTRY& r = *dataRegistry;
    std::vector<UNIVERSAL_TIME> t;
    std::vector<double> v, zero;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
      t.push_back(r.orbit_reference_time_utc + DURATION(90.0 + 10.0 * i));
      v.push_back(speeds[i]);
      zero.push_back(0);
    }
    r.orbitCount = static_cast<int>(speeds.size());
    Fill(r.orbitTime, t);
    Fill(r.orbitVelocityX, zero);
    Fill(r.orbitVelocityY, v);
    Fill(r.orbitVelocityZ, zero);
  }

  // kt of burst 0 at the range fraction, from its parts.
  double Kt(double near_mid_far, double vs) {
    const double ka = Polynomial(fm[0], kRangeStart + near_mid_far * kWidth - 5.3e-3);
    const double ks = vs * 2 / kLambda * kSteering;
    return -ka * ks / (ks - ka);
  }
};

TEST_F(Doppler, CentreOfTheBurstIsThePolynomialValue) {
  // Burst 0's centre 101.5 s lies between the estimates at 101 and 104 s.
  const double f = 0.5 / 3, x = kRangeStart + kWidth / 2;
  const double expected = (1 - f) * Polynomial(data[1], x - tau0[1]) + f * Polynomial(data[2], x - tau0[2]);
  // Horner against the power form: a few units of 1e-16 of terms near 1 Hz.
  EXPECT_NEAR(calcDcFreq(0, 0.5, 0.5), expected, 1e-12);
  // Speed 7411.5 m/s at 101.5 s, from the speeds at 100 and 110 s.
  EXPECT_NEAR(dataRegistry->ks, 7411.5 * 2 / kLambda * kSteering, 1e-9);

  dataRegistry->dcMethod_use = "geometryDcPolynomial";
  const double g = (1 - f) * (geometry[1][0] + geometry[1][1] * (x - tau0[1])) +
                   f * (geometry[2][0] + geometry[2][1] * (x - tau0[2]));
  EXPECT_NEAR(calcDcFreq(0, 0.5, 0.5), g, 1e-12);
}

TEST_F(Doppler, LinearAlongTheBurstWithSlopeKtT) {
  for (double range : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(range);
    const double start = calcDcFreq(0, 0.0, range);
    const double slope = Kt(range, 7411.5) * kLength;  // about 5300 Hz over the burst
    // Relative 1e-12: the differences of values near 2650 Hz.
    EXPECT_NEAR(calcDcFreq(0, 1.0, range) - start, slope, 1e-12 * std::fabs(slope) * 10);
    EXPECT_NEAR(calcDcFreq(0, 0.25, range) - start, 0.25 * slope, 1e-12 * std::fabs(slope) * 10);
  }
  // The centre of burst 1 (104.2 s) lies after the last estimate: that one alone.
  const double x = kRangeStart + kWidth / 2;
  EXPECT_NEAR(calcDcFreq(1, 0.5, 0.5), Polynomial(data[2], x - tau0[2]), 1e-12);
}

TEST_F(Doppler, InterpolationBetweenEstimates) {
  const DATA_REGISTRY& r = *dataRegistry;
  const double x = 5.35e-3;
  auto at = [&](double t) {
    return interpolateDcPolynomial(r.dcEstimateTime_s, r.dcEstimateTau0, r.dataDcPolynomial_coeffs, t, x);
  };
  EXPECT_NEAR(at(90.0), Polynomial(data[0], x - tau0[0]), 1e-12);
  EXPECT_NEAR(at(104.0), Polynomial(data[2], x - tau0[2]), 1e-12);
  EXPECT_NEAR(at(200.0), Polynomial(data[2], x - tau0[2]), 1e-12);
  // At an inner estimate's time: that estimate with weight 1.
  EXPECT_NEAR(at(101.0), Polynomial(data[1], x - tau0[1]), 1e-12);
  EXPECT_NEAR(at(100.0), 0.5 * Polynomial(data[0], x - tau0[0]) + 0.5 * Polynomial(data[1], x - tau0[1]), 1e-12);
}

TEST_F(Doppler, SingleStateVectorGivesItsSpeed) {
  SetOrbit({7400});
  calcDcFreq(1, 0.0, 0.0);
  EXPECT_NEAR(dataRegistry->ks, 7400 * 2 / kLambda * kSteering, 1e-9);
}

TEST_F(Doppler, Refusals) {
  LogCapture log;
  auto failure = [](int burst) {
    try {
      calcDcFreq(burst, 0.5, 0.5);
    } catch (const char* text) {
      return std::string(text);
    }
    return std::string();
  };
  EXPECT_EQ(failure(-1), "bad burst_idx supplied");
  EXPECT_EQ(failure(2), "bad burst_idx supplied");
  // One azimuth FM rate record for two bursts.
  Fill(dataRegistry->azimuthFmRate_coeffs, {fm[0]});
  Fill(dataRegistry->azimuthFmRate_tau0, {5.3e-3});
  EXPECT_EQ(failure(1), "calcDcFreq: burst 2 (burst_idx 1) has no azimuthFmRate record of its own: the annotation "
                        "has 1 records");
  EXPECT_EQ(failure(0), "");  // burst 0 has its record
  dataRegistry->dcEstimateTime_s.Free();
  EXPECT_EQ(failure(0), "calcDcFreq: burst 1 (burst_idx 0) has no Doppler centroid estimate: the dcEstimateList is "
                        "empty");
  TearDown();
  SetUp();
  // No speed, no FM rate: ks == ka.
  SetOrbit({0, 0, 0});
  Fill(dataRegistry->azimuthFmRate_coeffs, {{0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(failure(0), "ks == ka -> would lead to division by zero");
  // A speed, but no FM rate: the centre shift would divide by ka = 0.
  SetOrbit({7400, 7410, 7420});
  {
    FpTraps traps;
    EXPECT_EQ(failure(0), "ka == 0 -> would lead to division by zero");
  }
  // Values each within its range whose combination overflows: an FM rate
  // next to zero under a large Doppler centroid (found by reasoning, not
  // in a product); refused, not ended by the trap.
  Fill(dataRegistry->azimuthFmRate_coeffs, {{-1e-300, 0, 0}, {-1e-300, 0, 0}});
  Fill(dataRegistry->dataDcPolynomial_coeffs, {{1e10, 1e5, 0}, {1e10, 1e5, 0}, {1e10, 1e5, 0}});
  {
    FpTraps traps;
    EXPECT_EQ(failure(0), "calcDcFreq: burst 1 (burst_idx 0) has no finite Doppler centroid: the annotation's "
                          "polynomials and rates overflow");
  }
  Fill(dataRegistry->azimuthFmRate_coeffs, fm);
  Fill(dataRegistry->dataDcPolynomial_coeffs, data);
  dataRegistry->dcMethod_use = "dcMethod";
  EXPECT_EQ(failure(0), "Bad internal dReg.dcMethod_use");
  EXPECT_EQ(LevelTexts(log.Lines(), "WARN ").back(), "Unexpected dReg.dcMethod_use: dcMethod");
  DestroyDataRegistry();
  EXPECT_EQ(failure(0), "missing dataRegistry object");
  CreateDataRegistry(nullptr);
}

}  // namespace
