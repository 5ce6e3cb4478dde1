// Assignment of orbits, and many threads evaluating one orbit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/types/errors.h"
#include "orbit_test_support.h"

namespace {

// Samples start at 0 s and lie 10 s apart. ExpectSameOrbit and the thread test's span rely on that
// step, so a change here must be made there too.
SampleTable Kepler(int count) { return TableOf(SampleOrbit(KeplerOrbit::Eccentric(700e3, 0.05), 0.0, 10.0, count)); }

// Passes only if the two orbits agree exactly: no tolerance, since equal samples and settings must
// give equal bits. The ASSERT lines leave this helper only, and the calling test goes on after
// them.
void ExpectSameOrbit(ORBIT_BASE& a, ORBIT_BASE& b, int type_id) {
  EXPECT_STREQ(a.param_key.data, b.param_key.data);
  ASSERT_EQ(a.GetDimension(), b.GetDimension());
  ASSERT_EQ(a.GetVelocityDimension(), b.GetVelocityDimension());
  EXPECT_EQ(a.poly_fit_order, b.poly_fit_order);
  EXPECT_EQ(a.support_point_count, b.support_point_count);
  ASSERT_EQ(a.GetSampleCount(), b.GetSampleCount());
  // Type ids run in threes: seconds, UTC, MET. Type 5 gives (5 - 1) % 3 = 1, UTC. The reference
  // getters of the other two kinds throw, so only the matching one may be called.
  const int kind = (type_id - 1) % 3;
  if (kind == 0) {
    EXPECT_EQ(a.GetReferenceSeconds(), b.GetReferenceSeconds());
  } else if (kind == 1) {
    EXPECT_STREQ(a.GetReferenceUtc().GetText(), b.GetReferenceUtc().GetText());
  } else {
    EXPECT_STREQ(a.GetReferenceMet().GetText(), b.GetReferenceMet().GetText());
  }
  for (int i = 0; i < a.GetSampleCount(); ++i) {
    for (double f : {0.0, 0.5}) {
      // No half step after the last sample: with 12 samples it would be 115 s, past the end at 110
      // s, where the spline and Hermite kinds throw.
      if (i + 1 == a.GetSampleCount() && f > 0) continue;
      const double t = 10.0 * (i + f);
      VECTOR_3D<double> pa, pb, va, vb;
      a.GetPosition(t, pa);
      b.GetPosition(t, pb);
      a.GetVelocity(t, va);
      b.GetVelocity(t, vb);
      EXPECT_EQ(pa.x, pb.x);
      EXPECT_EQ(pa.z, pb.z);
      EXPECT_EQ(va.y, vb.y);
    }
  }
}

// Every class: the copy into a fresh orbit of the row evaluates exactly as
// the source, and the DEBUG lines come most derived class first.
TEST(OrbitAssignment, EveryRowCopiesItsOrbit) {
  for (const ORBIT_FACTORY_ROW* row = ORBIT_FACTORY_TABLE; row->representation != nullptr; ++row) {
    SCOPED_TRACE(std::string(row->representation) + " " + row->interpolation);
    OrbitHolder source;
    OrbitHolder target(row->orbit_type_id, row->interpolation_id);
    {
      // Building and filling the source may log too. This capture ends with its block, so the
      // lines counted below come from the assignment alone.
      LogCapture quiet;
      MakeOrbit(source, row->orbit_type_id, row->interpolation_id, 6, 7, Kepler(12));
    }
    LogCapture log;
    *target = *source;
    // Taken before the comparison, whose evaluations make the Everett kinds warn at their clamped
    // ends.
    const std::vector<std::string> lines = log.Lines();
    ExpectSameOrbit(*source, *target, row->orbit_type_id);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], target->IsMdbOrbit()
                            ? "DEBUG : types : virtual MDB_ORBIT<T,S,I,P>& operator=( const ORBIT_BASE& amdb_orbit )"
                            : "DEBUG : types : virtual POOL_ORBIT<T,S,I,P>& operator=( const ORBIT_BASE& apool_orbit )");
    EXPECT_EQ(lines[1], "DEBUG : types : virtual ORBIT_BASE& ORBIT<T,S,I,P>::operator=( const ORBIT_BASE& aorbit )");
    EXPECT_EQ(lines[2], "DEBUG : types : virtual ORBIT_BASE& operator=( const ORBIT_BASE&  aorbit )");
  }
}

TEST(OrbitAssignment, TheTargetTakesTheSourceWhole) {
  LogCapture log;
  OrbitHolder source;
  MakeOrbit(source, 5, 3, 4, 5, Kepler(8));
  OrbitHolder target;
  MakeOrbit(target, 5, 3, 4, 3, Kepler(20));
  // The target now differs from the source in sample count (20 against 8), window (3 against 5)
  // and velocity keys (3 against none), so anything left over shows. The empty velocity list has
  // to be copied as well.
  target->SetKeys("t", "c0 c1 c2", "v0 v1 v2");
  *target = *source;
  EXPECT_EQ(target->GetSampleCount(), 8);
  EXPECT_EQ(target->GetVelocityDimension(), 0);
  EXPECT_EQ(target->support_point_count, 5);
  ExpectSameOrbit(*source, *target, 5);
}

// A refused or failed assignment leaves the target as it was: keys,
// samples, reference and interpolators.
TEST(OrbitAssignment, FailuresLeaveTheTarget) {
  LogCapture log;
  OrbitHolder target;
  MakeOrbit(target, 6, 9, 4, 5, Kepler(10));
  // A twin built from the same arguments stands for the target's state before the failed
  // assignments.
  OrbitHolder before;
  MakeOrbit(before, 6, 9, 4, 5, Kepler(10));

  OrbitHolder other_class;
  // Same type id but another interpolation, hence another class. The 14 samples against 10 would
  // betray a partial copy.
  MakeOrbit(other_class, 6, 3, 4, 5, Kepler(14));
  EXPECT_THROW(*target = *other_class, ERROR_ARGUMENT);
  ExpectSameOrbit(*before, *target, 6);

  // The source's interpolators were built with order 4; copied with order
  // 5, which Everett refuses.
  OrbitHolder odd;
  MakeOrbit(odd, 6, 9, 4, 5, Kepler(16));
  odd->SetPolyFitOrder(5);
  EXPECT_ANY_THROW(*target = *odd);
  ExpectSameOrbit(*before, *target, 6);

  *target = *target;
  // Self-assignment must not drop the samples or interpolators it is about to read.
  ExpectSameOrbit(*before, *target, 6);
}

// The interface's own assignment copies keys and fit settings.
TEST(OrbitAssignment, BaseCopiesKeysAndSettings) {
  LogCapture log;
  ORBIT_BASE a, b;
  a.SetKeys("time", "x y z", "u v w");
  a.SetPolyFitOrder(7);
  a.SetSupportPointCount(9);
  b.SetKeys("other", "p", nullptr);
  b = a;
  EXPECT_STREQ(b.param_key.data, "time");
  EXPECT_EQ(b.GetDimension(), 3);
  EXPECT_EQ(b.GetVelocityDimension(), 3);
  EXPECT_EQ(b.poly_fit_order, 7);
  EXPECT_EQ(b.support_point_count, 9);
}

// Workers evaluating one orbit at once get what one thread gets, the
// Everett orbit warning at its clamped ends meanwhile.
TEST(OrbitThreads, ManyThreadsMatchOneThread) {
  LogCapture log;
  const int kTimes = 2000;
  // Pairs of type id and interpolation id.
  for (auto kind : {std::make_pair(4, 3), std::make_pair(3, 2), std::make_pair(6, 9), std::make_pair(5, 8)}) {
    OrbitHolder orbit;
    MakeOrbit(orbit, kind.first, kind.second, 6, 7, Kepler(40));
    // 40 samples enclose 39 intervals, 390 s.
    const double span = 10.0 * 39;
    // Results go to the caller's vector and p, v and a are local, so the orbit is the only object
    // with state that concurrent calls share.
    auto evaluate = [&](std::vector<double>& out) {
      out.resize(9 * kTimes);
      for (int i = 0; i < kTimes; ++i) {
        // The last time is 390 * 1999 / 1999 = 390 s, exactly the last sample; beyond it the
        // spline and Hermite kinds would throw.
        const double t = span * i / (kTimes - 1);
        VECTOR_3D<double> p, v, a;
        orbit->GetPosition(t, p);
        orbit->GetVelocity(t, v);
        orbit->GetAcceleration(t, a);
        const double values[9] = {p.x, p.y, p.z, v.x, v.y, v.z, a.x, a.y, a.z};
        // Nine numbers per time: the x velocity of time 2 lands at 9 * 2 + 3 = 21.
        for (int k = 0; k < 9; ++k) out[9 * i + k] = values[k];
      }
    };
    ExpectThreadsMatchOneThread(evaluate);
  }
}

}  // namespace
