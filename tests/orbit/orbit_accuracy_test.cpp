// Every representation and interpolation, read by the general orbit from a
// generated scene pool (the MDB rows from a generated data base), against
// the closed form of a Kepler orbit at 700 km, circular and eccentric, at its
// samples and between them, at numeric and at text times.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/array.h"
#include "orbit/general_orbit.h"
#include "orbit_pool.h"
#include "orbit_test_support.h"
#include "support/test_support.h"

namespace {

// How one interpolation kind is sampled and how close it must come: bounds
// in m, m/s and m/s^2 over the samples and the points a quarter and a half
// step after each, away from the first and last `margin` samples.
struct Design {
  int count;       // samples
  double step;     // s
  int order;       // poly fit order
  int window;      // support point count
  int margin;      // samples left out at each end
  double position, velocity, acceleration;
};

// Double orbits. The orbit's fourth derivative is r w^4 = 9e-6 m/s^4
// (w = 1.06e-3 rad/s, r = 7.08e6 m); the bounds come from each kind's error
// term at these steps, with the measured errors a factor 3 or more below.
Design DoubleDesign(int kind) {
  switch (kind) {
    // Degree 7 through 8 samples of 10 s: term r w^8 prod|t - ti| / 8! =
    // 1.2e-9 m mid-span; rounding in the Newton form about 1e-8 m.
    case 0: return {8, 10.0, 0, 0, 0, 1e-7, 1e-7, 1e-7};
    // Least-squares quartic over 70 s: truncation r (w 35 s)^5 / 5! / 2^4 =
    // 2.6e-4 m (measured 4.3e-4 m at the ends).
    case 1: return {8, 10.0, 4, 0, 0, 2e-3, 1e-3, 3e-4};
    // Natural spline mid-span: h^4 y'''' / 384 = 2.3e-4 m at 10 s; the
    // ends are checked apart.
    case 2: return {61, 10.0, 0, 0, 10, 1e-3, 5e-4, 5e-4};
    // 7-point local polynomials: r w^7 prod|t - ti| / 7! = 2.6e-10 m.
    case 3: return {61, 10.0, 0, 7, 0, 1e-6, 1e-6, 1e-6};
    // Local cubic fits over 7 samples: r w^4 (30 s)^4 / 4! / 8 = 0.037 m.
    case 4: return {61, 10.0, 3, 7, 0, 0.2, 0.1, 0.02};
    // Chebyshev fit of order 10 over 200 s: truncation below 1e-12 m,
    // rounding about 1e-8 m.
    case 5: return {21, 10.0, 10, 0, 0, 1e-6, 1e-6, 1e-6};
    case 6: return {61, 10.0, 6, 7, 0, 1e-6, 1e-6, 1e-6};
    // Degree 11 through 6 values and slopes: term below 1e-12 m.
    case 7: return {6, 10.0, 0, 0, 0, 1e-6, 1e-6, 1e-6};
    // Windows of 4 values and slopes (degree 7): r w^8 t^8 / 8! ~ 1e-10 m.
    case 8: return {61, 10.0, 0, 4, 0, 1e-6, 1e-6, 1e-6};
    // Order 6 (8 points, degree 7), extrapolating over the clamped end
    // intervals: 1.6e-7 m measured there.
    default: return {61, 10.0, 6, 0, 0, 1e-6, 1e-6, 1e-6};
  }
}

// Float orbits: samples are stored to 0.5 m at 7,000 km and offsets to
// 6e-5 s at 1000 s. The interpolating kinds amplify that by their Lebesgue
// constant (a few metres); derivatives divide it by the window (metres per
// second and below). The fits here are sampled every second at order 2,
// and their derivatives of float data are coarse; the high orders are
// tested apart.
Design FloatDesign(int kind) {
  switch (kind) {
    case 0: return {8, 10.0, 0, 0, 0, 2.0, 1.0, 0.5};
    case 1: return {9, 1.0, 2, 0, 0, 4.0, 2.0, 0.6};
    case 2: return {61, 10.0, 0, 0, 10, 2.0, 0.2, 0.1};
    case 3: return {61, 10.0, 0, 7, 0, 2.0, 1.0, 0.5};
    case 4: return {21, 1.0, 2, 5, 0, 8.0, 4.0, 6.0};
    case 5: return {21, 10.0, 10, 0, 0, 8.0, 3.0, 1.0};
    case 6: return {61, 10.0, 6, 7, 0, 8.0, 3.0, 1.0};
    case 7: return {6, 10.0, 0, 0, 0, 4.0, 2.0, 2.0};
    case 8: return {61, 10.0, 0, 4, 0, 3.0, 1.0, 0.3};
    default: return {61, 10.0, 6, 0, 0, 4.0, 1.0, 0.5};
  }
}

double Distance(const VECTOR_3D<double>& a, const double* b) {
  return std::sqrt((a.x - b[0]) * (a.x - b[0]) + (a.y - b[1]) * (a.y - b[1]) + (a.z - b[2]) * (a.z - b[2]));
}

struct Row {
  int type_id;
  int interpolation_id;
  std::string representation;
  std::string interpolation;
};

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (const ORBIT_FACTORY_ROW* r = ORBIT_FACTORY_TABLE; r->representation != nullptr; ++r) {
    rows.push_back({r->orbit_type_id, r->interpolation_id, r->representation, r->interpolation});
  }
  return rows;
}

Design DesignOf(const Row& row) {
  return row.type_id <= 3 ? FloatDesign(row.interpolation_id) : DoubleDesign(row.interpolation_id);
}

// The general orbit of the row read from a pool of the samples (and, for the
// MDB rows, a data base) in dir.
void ReadOrbit(GENERAL_ORBIT<double, VECTOR_3D<double> >& orbit, const testsupport::TempDir& dir, const Row& row,
               const Design& d, const SampleTable& table) {
  OrbitPoolSetup setup;
  setup.representation = row.representation;
  setup.interpolation = row.interpolation + "_" + std::to_string(d.order) + "_" + std::to_string(d.window);
  setup.place.root = dir.file("mdb");
  const std::string path = dir.file("scene.pool");
  WriteOrbitPool(path, setup, table);
  PARAMETER_POOL pool(path.c_str());
  orbit.ReadFromParameterPool(pool);
}

// The largest errors of position, velocity and acceleration over samples
// margin .. count - 1 - margin and the points a quarter and a half step
// after them; for the UTC and MET kinds also at their time texts.
void MaxErrors(const GENERAL_ORBIT<double, VECTOR_3D<double> >& general, const KeplerOrbit& kepler, double t0,
               const Design& d, SampleTimeKind kind, double error[3]) {
  const ORBIT_BASE& orbit = *general.orbit;
  error[0] = error[1] = error[2] = 0;
  for (int i = d.margin; i < d.count - d.margin; ++i) {
    for (double f : {0.0, 0.25, 0.5}) {
      if (i == d.count - 1 - d.margin && f > 0) continue;
      const double t = d.step * (i + f);
      const KeplerState s = kepler.At(t0 + t);
      for (int form = 0; form < (kind == kSampleSeconds ? 1 : 2); ++form) {
        VECTOR_3D<double> p, v, a;
        if (form == 0) {
          const double tau = t + general.reference_offset;
          orbit.GetPosition(tau, p);
          orbit.GetVelocity(tau, v);
          orbit.GetAcceleration(tau, a);
        } else if (kind == kSampleUtc) {
          const UNIVERSAL_TIME utc(SampleTimeText(kind, t0 + t).c_str());
          orbit.GetPosition(utc, p);
          orbit.GetVelocity(utc, v);
          orbit.GetAcceleration(utc, a);
        } else {
          const MISSION_ELAPSED_TIME met(SampleTimeText(kind, t0 + t).c_str());
          orbit.GetPosition(met, p);
          orbit.GetVelocity(met, v);
          orbit.GetAcceleration(met, a);
        }
        error[0] = std::fmax(error[0], Distance(p, s.position));
        error[1] = std::fmax(error[1], Distance(v, s.velocity));
        error[2] = std::fmax(error[2], Distance(a, s.acceleration));
      }
    }
  }
}

class OrbitAccuracy : public ::testing::TestWithParam<Row> {};

TEST_P(OrbitAccuracy, ReadOrbitMatchesTheKeplerOrbit) {
  LogCapture log;  // the Everett kinds warn at their clamped ends
  const Row& row = GetParam();
  const Design d = DesignOf(row);
  const double t0 = 1000.0;
  for (const KeplerOrbit& kepler : {KeplerOrbit::Circular(700e3), KeplerOrbit::Eccentric(700e3, 0.05)}) {
    testsupport::TempDir dir;
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    ReadOrbit(orbit, dir, row, d, TableOf(SampleOrbit(kepler, t0, d.step, d.count)));
    ASSERT_EQ(orbit.orbit->GetSampleCount(), d.count);
    EXPECT_EQ(orbit.reference_offset, 0.0);
    const bool mdb_class = row.type_id >= 7 && (row.interpolation_id < 5 || row.interpolation_id == 9);
    EXPECT_EQ(orbit.orbit->IsMdbOrbit(), mdb_class);
    double error[3];
    MaxErrors(orbit, kepler, t0, d, TimeKindOf(row.representation), error);
    EXPECT_LT(error[0], d.position) << "position, e = " << kepler.Eccentricity();
    EXPECT_LT(error[1], d.velocity) << "velocity, e = " << kepler.Eccentricity();
    EXPECT_LT(error[2], d.acceleration) << "acceleration, e = " << kepler.Eccentricity();

    // The VECTOR forms give the same numbers as the VECTOR_3D forms.
    VECTOR<double> p(RANGE<int>(0, 3));
    VECTOR_3D<double> q;
    const double t = d.step * (d.count / 2 + 0.3);
    orbit.orbit->GetVelocity(t, p);
    orbit.orbit->GetVelocity(t, q);
    EXPECT_EQ(p[0], q.x);
    EXPECT_EQ(p[1], q.y);
    EXPECT_EQ(p[2], q.z);
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, OrbitAccuracy, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.representation + "_" + info.param.interpolation;
                         });

// A fit of order 6 and above in the powers of the raw offset (up to 600 s)
// was ill-conditioned. The least-squares polynomial is the Chebyshev fit of
// the same order and samples, whatever basis it is solved in. Double: the
// two agree to rounding (measured 1.4e-8 m, bound 1e-6 m); against the
// Kepler orbit the bounds are a millimetre, 1e-4 m/s and 1e-5 m/s^2 (the
// eccentric orbit's truncation over 600 s at order 8 measured 4.4e-5 m and
// 1.0e-5 m/s in both kinds). Float: samples stored to 0.5 m; the local
// quartics over 7 samples and the local Chebyshev series of the same
// windows differ by float rounding (measured 1.7 m); the Kepler bounds are
// those of the local Chebyshev kind (measured 2.2 m, 0.21 m/s, 0.027 m/s^2).
TEST(OrbitAccuracy, HighOrderPolynomialFitsAreTheLeastSquaresPolynomial) {
  LogCapture log;
  struct Case {
    int type_id;
    std::string representation;
    std::string fit, cheby;
    Design d;
    double to_cheby;
  };
  const std::vector<Case> cases = {
      {5, "orbit_pool_double_utc", "polyfit", "chebyshev", {21, 10.0, 6, 0, 0, 1e-3, 1e-4, 1e-5}, 1e-6},
      {5, "orbit_pool_double_utc", "polyfit", "chebyshev", {21, 10.0, 8, 0, 0, 1e-3, 1e-4, 1e-5}, 1e-6},
      {4, "orbit_pool_double_double", "polyfit", "chebyshev", {61, 10.0, 8, 0, 0, 1e-3, 1e-4, 1e-5}, 1e-6},
      {4, "orbit_pool_double_double", "polyfit", "chebyshev", {21, 10.0, 10, 0, 0, 1e-3, 1e-4, 1e-5}, 1e-6},
      {1, "orbit_pool_float_double", "localpolyfit", "localchebyshev", {61, 10.0, 4, 7, 0, 8.0, 3.0, 1.0}, 4.0},
  };
  const KeplerOrbit kepler = KeplerOrbit::Eccentric(700e3, 0.05);
  const double t0 = 1000.0;
  for (const Case& c : cases) {
    const std::string name = c.representation + " " + c.fit + "_" + std::to_string(c.d.order);
    const SampleTable table = TableOf(SampleOrbit(kepler, t0, c.d.step, c.d.count));
    testsupport::TempDir fit_dir, cheby_dir;
    GENERAL_ORBIT<double, VECTOR_3D<double> > fit, cheby;
    ReadOrbit(fit, fit_dir, {c.type_id, 0, c.representation, c.fit}, c.d, table);
    ReadOrbit(cheby, cheby_dir, {c.type_id, 0, c.representation, c.cheby}, c.d, table);
    double error[3];
    MaxErrors(fit, kepler, t0, c.d, kSampleSeconds, error);
    EXPECT_LT(error[0], c.d.position) << name;
    EXPECT_LT(error[1], c.d.velocity) << name;
    EXPECT_LT(error[2], c.d.acceleration) << name;
    double apart = 0;
    for (int i = 0; i <= 4 * (c.d.count - 1); ++i) {
      VECTOR_3D<double> a, b;
      fit.orbit->GetPosition(0.25 * c.d.step * i, a);
      cheby.orbit->GetPosition(0.25 * c.d.step * i, b);
      const double ab[3] = {b.x, b.y, b.z};
      apart = std::fmax(apart, Distance(a, ab));
    }
    EXPECT_LT(apart, c.to_cheby) << name;
  }
}

// An MDB orbit and a pool orbit of one table hold the same samples: their
// evaluations agree to the bit.
TEST(OrbitAccuracy, MdbAndPoolOrbitsOfTheSameSamplesAgree) {
  LogCapture log;
  const KeplerOrbit kepler = KeplerOrbit::Eccentric(700e3, 0.05);
  for (int kind = 0; kind < 3; ++kind) {
    for (int interpolation : {0, 1, 2, 3, 4, 9}) {
      const Design d = DoubleDesign(interpolation);
      const SampleTable table = TableOf(SampleOrbit(kepler, 500.0, d.step, d.count));
      testsupport::TempDir pool_dir, mdb_dir;
      const ORBIT_FACTORY_ROW& pool_row = ORBIT_FACTORY_TABLE[10 * (3 + kind) + interpolation];
      const ORBIT_FACTORY_ROW& mdb_row = ORBIT_FACTORY_TABLE[10 * (6 + kind) + interpolation];
      GENERAL_ORBIT<double, VECTOR_3D<double> > pool_orbit, mdb_orbit;
      ReadOrbit(pool_orbit, pool_dir, {4 + kind, interpolation, pool_row.representation, pool_row.interpolation}, d,
                table);
      ReadOrbit(mdb_orbit, mdb_dir, {7 + kind, interpolation, mdb_row.representation, mdb_row.interpolation}, d,
                table);
      ASSERT_TRUE(mdb_orbit.orbit->IsMdbOrbit());
      for (int i = 0; i < 4 * (d.count - 1); ++i) {
        VECTOR_3D<double> a, b;
        pool_orbit.orbit->GetAcceleration(0.25 * d.step * i, a);
        mdb_orbit.orbit->GetAcceleration(0.25 * d.step * i, b);
        ASSERT_EQ(a.x, b.x) << mdb_row.representation << " " << mdb_row.interpolation << " " << i;
        ASSERT_EQ(a.z, b.z);
      }
    }
  }
}

// The natural spline forces a zero second derivative at both ends, where
// the orbit's is |a| = GM / r^2 = 7.96 m/s^2: the error there is about that
// acceleration, and tens of metres in position over the end intervals of
// 10 s.
TEST(OrbitAccuracy, NaturalSplineEnds) {
  const KeplerOrbit kepler = KeplerOrbit::Circular(700e3);
  const Design d = {61, 10.0, 0, 0, 0, 60.0, 40.0, 8.5};
  testsupport::TempDir dir;
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  ReadOrbit(orbit, dir, {4, 2, "orbit_pool_double_double", "spline"}, d,
            TableOf(SampleOrbit(kepler, 1000.0, d.step, d.count)));
  double error[3];
  MaxErrors(orbit, kepler, 1000.0, d, kSampleSeconds, error);
  EXPECT_GT(error[0], 10.0);
  EXPECT_LT(error[0], d.position);
  EXPECT_LT(error[1], d.velocity);
  EXPECT_GT(error[2], 7.0);
  EXPECT_LT(error[2], d.acceleration);
}

}  // namespace
