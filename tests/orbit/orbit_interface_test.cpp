// The orbit interface: keys, time kinds, numeric evaluation and sample
// access with their exact cases, and the refusals of unchecked access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/array.h"
#include "base/types/errors.h"
#include "orbit/orbit.h"
#include "orbit_test_support.h"

namespace {

const char kTimeRefusal[] = "time operation not permitted";
const char kConversionRefusal[] = "not allowed time conversion";

// n components, each y = x (seconds from the first time), over [t0, t0 + span].
SampleTable Identity(int n, double t0, double span) {
  SampleTable table;
  table.seconds = {t0, t0 + span};
  table.values.assign(n, std::vector<double>{0.0, span});
  table.velocities.assign(n, std::vector<double>{1.0, 1.0});
  return table;
}

// Three components sampled at 0 and at the offset (at 1 s for offset 0).
SampleTable OffsetTable(double offset) {
  SampleTable table = Identity(3, 0.0, 1.0);
  table.seconds = {0.0, offset == 0 ? 1.0 : offset};
  return table;
}

// n components of constant value.
SampleTable Constant(int n, double value) {
  SampleTable table;
  table.seconds = {0.0, 10.0};
  table.values.assign(n, std::vector<double>{value, value});
  table.velocities.assign(n, std::vector<double>{0.0, 0.0});
  return table;
}

std::vector<std::string> Keys(const ARRAY<STRING>& keys) {
  std::vector<std::string> out;
  for (int k = 0; k < keys.GetSize(); ++k) out.push_back(keys[k].data);
  return out;
}

TEST(OrbitKeys, SetKeysCutsAtTheSeparators) {
  struct Case {
    const char* text;
    std::vector<std::string> keys;
  } cases[] = {
      {"x y z", {"x", "y", "z"}},
      {"(x, y, z)", {"x", "y", "z"}},
      {"{x}/{y}/{z}", {"x", "y", "z"}},
      {"::x//y  z::", {"x", "y", "z"}},
      {"a, b,c", {"a", "b", "c"}},
      {"a\tb", {"a\tb"}},
      {nullptr, {}},
      {"", {}},
      {": ,/", {}},
  };
  for (const Case& c : cases) {
    ORBIT_BASE orbit;
    orbit.SetKeys("orbit_time:utc", c.text, nullptr);
    EXPECT_EQ(Keys(orbit.value_keys), c.keys) << (c.text ? c.text : "(null)");
    EXPECT_EQ(orbit.GetDimension(), static_cast<int>(c.keys.size()));
    EXPECT_STREQ(orbit.param_key.data, "orbit_time:utc");
    EXPECT_EQ(orbit.GetVelocityDimension(), 0);
  }
}

TEST(OrbitKeys, ASecondSetKeysReplacesBothLists) {
  ORBIT_BASE orbit;
  orbit.SetKeys("t", "x y z", "vx,vy,vz");
  EXPECT_EQ(Keys(orbit.velocity_keys), (std::vector<std::string>{"vx", "vy", "vz"}));
  orbit.SetKeys("t", "x y", "");
  EXPECT_EQ(orbit.GetDimension(), 2);
  EXPECT_EQ(orbit.GetVelocityDimension(), 0);
}

TEST(OrbitInterface, DefaultsDoNothing) {
  LogCapture log;
  ORBIT_BASE orbit;
  EXPECT_EQ(orbit.GetSampleCount(), 0);
  EXPECT_FALSE(orbit.IsPoolOrbit());
  EXPECT_FALSE(orbit.IsMdbOrbit());
  EXPECT_EQ(orbit.GetReferenceSeconds(), 0.0);
  long double offset = 42;
  orbit.GetSampleOffset(0, offset);
  EXPECT_EQ(offset, 42);
  VECTOR_3D<double> v;
  v.x = 7;
  orbit.GetPosition(1.0, v);
  EXPECT_EQ(v.x, 7);
  orbit.LogSampleTable(INFO, "samples");
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "INFO  : types : ORBIT_BASE: samples");
}

// Calls the twelve time-text forms of one quantity; returns how many threw
// the refusal, and checks that none touched its output.
template <class EVALUATE>
int RefusedTextForms(EVALUATE evaluate, const UNIVERSAL_TIME& utc, const MISSION_ELAPSED_TIME& met, bool refuse_utc,
                     bool refuse_met) {
  int refused = 0;
  auto run = [&](auto time, auto& out, bool refuse) {
    const auto before = out;
    const std::string thrown = ThrownText([&] { evaluate(time, out); });
    if (refuse) {
      EXPECT_EQ(thrown, kTimeRefusal);
      EXPECT_TRUE(before.x == out.x && before.y == out.y && before.z == out.z);
      ++refused;
    }
  };
  VECTOR_3D<float> f3;
  VECTOR_3D<double> d3;
  VECTOR_3D<long double> l3;
  f3.x = d3.y = l3.z = 5;
  run(utc, f3, refuse_utc);
  run(utc, d3, refuse_utc);
  run(utc, l3, refuse_utc);
  run(met, f3, refuse_met);
  run(met, d3, refuse_met);
  run(met, l3, refuse_met);
  VECTOR<float> fv(RANGE<int>(0, 3));
  VECTOR<double> dv(RANGE<int>(0, 3));
  VECTOR<long double> lv(RANGE<int>(0, 3));
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 3; ++k) fv[k] = dv[k] = lv[k] = 100 + k;
    const bool refuse = pass == 0 ? refuse_utc : refuse_met;
    auto call = [&](auto& v) {
      const std::string thrown =
          ThrownText([&] { pass == 0 ? evaluate(utc, v) : evaluate(met, v); });
      if (refuse) {
        EXPECT_EQ(thrown, kTimeRefusal);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], 100 + k);
        ++refused;
      }
    };
    call(fv);
    call(dv);
    call(lv);
  }
  return refused;
}

// Every representation refuses the time kinds it does not keep, and the
// reference getters of another kind; the setters and sample times of another
// kind do nothing.
TEST(OrbitTimeKinds, GuardsOfEveryRepresentation) {
  LogCapture log;
  const UNIVERSAL_TIME utc("01-JAN-2017/00:00:00.000000");
  const MISSION_ELAPSED_TIME met("+0001/00:00:00.000000");
  for (int type = 1; type <= 9; ++type) {
    SCOPED_TRACE(type);
    const int kind = (type - 1) % 3;  // 0 seconds, 1 UTC, 2 MET
    OrbitHolder orbit;
    MakeOrbit(orbit, type, 0, 4, 5, Identity(3, 100.0, 20.0));
    const bool is_utc = kind == 1;
    const bool is_met = kind == 2;
    EXPECT_EQ(ThrownText([&] { orbit->GetReferenceUtc(); }), is_utc ? "" : kConversionRefusal);
    EXPECT_EQ(ThrownText([&] { orbit->GetReferenceMet(); }), is_met ? "" : kConversionRefusal);
    EXPECT_EQ(ThrownText([&] { orbit->GetReferenceSeconds(); }), kind == 0 ? "" : kConversionRefusal);
    int refused = 0;
    refused += RefusedTextForms([&](const auto& t, auto& out) { orbit->GetPosition(t, out); }, utc, met, !is_utc,
                                !is_met);
    refused += RefusedTextForms([&](const auto& t, auto& out) { orbit->GetVelocity(t, out); }, utc, met, !is_utc,
                                !is_met);
    refused += RefusedTextForms([&](const auto& t, auto& out) { orbit->GetAcceleration(t, out); }, utc, met, !is_utc,
                                !is_met);
    EXPECT_EQ(refused, kind == 0 ? 36 : 18);

    // Setters and sample times of another kind are ignored.
    if (!is_utc) {
      orbit->SetReferenceTime(utc);
      UNIVERSAL_TIME t("05-MAY-2005/05:05:05.000000");
      orbit->GetSampleTime(1, t);
      EXPECT_STREQ(t.GetText(), "05-MAY-2005/05:05:05.000000");
    }
    if (!is_met) {
      orbit->SetReferenceTime(met);
      MISSION_ELAPSED_TIME t("+0005/05:05:05.000000");
      orbit->GetSampleTime(1, t);
      EXPECT_STREQ(t.GetText(), "+0005/05:05:05.000000");
    }
    if (kind != 0) {
      double t = -1;
      orbit->GetSampleTime(1, t);
      EXPECT_EQ(t, -1);
    } else {
      EXPECT_EQ(orbit->GetReferenceSeconds(), 100.0);
    }
    if (is_met) {
      EXPECT_STREQ(orbit->GetReferenceMet().GetText(), "+0000/00:01:40.000000");
    }
    if (is_utc) {
      EXPECT_STREQ(orbit->GetReferenceUtc().GetText(), "31-DEC-2016/23:01:40.000000");
    }
    // Numbers are served by every kind.
    VECTOR_3D<double> p;
    orbit->GetPosition(5.0, p);
    EXPECT_EQ(p.x, 5.0);
  }
}

TEST(OrbitTimeKinds, RefusalComesFirstOnAnEmptyOrbit) {
  OrbitHolder orbit(4, 0);
  VECTOR<double> v;
  EXPECT_EQ(ThrownText([&] { orbit->GetPosition(MISSION_ELAPSED_TIME("+0000/00:00:01"), v); }), kTimeRefusal);
  EXPECT_EQ(ThrownText([&] { orbit->GetAcceleration(UNIVERSAL_TIME("01-JAN-2017/00:00:00"), v); }),
            kTimeRefusal);
}

TEST(OrbitTimeKinds, NewOrbitsHaveEmptyTextReferences) {
  OrbitHolder utc(5, 9);
  OrbitHolder met(3, 1);
  EXPECT_STREQ(utc->GetReferenceUtc().GetText(), "");
  EXPECT_STREQ(met->GetReferenceMet().GetText(), "");
}

// Double precision: times become doubles, results take the output type.
TEST(OrbitNumericTime, DoubleOrbitConversions) {
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 0, 4, 5, Identity(3, 0.0, 2000.0));
  VECTOR_3D<double> p;
  orbit->GetPosition(0.1f, p);
  EXPECT_EQ(p.x, 0.100000001490116119384765625);
  // Two long doubles of one nearest double.
  const long double a = 1.0L + 0x1p-60L;
  const long double b = 1.0L + 0x1p-62L;
  VECTOR_3D<long double> pa, pb;
  orbit->GetPosition(a, pa);
  orbit->GetPosition(b, pb);
  EXPECT_EQ(pa.x, pb.x);
  EXPECT_EQ(pa.x, 1.0L);

  OrbitHolder constant;
  MakeOrbit(constant, 6, 0, 4, 5, Constant(3, 7000000.3));
  VECTOR_3D<float> f;
  VECTOR_3D<long double> l;
  constant->GetPosition(3.0, f);
  constant->GetPosition(3.0, l);
  EXPECT_EQ(f.x, 7000000.5f);
  EXPECT_EQ(l.x, static_cast<long double>(7000000.3));
}

// Single precision: times are rounded to float in one step, results are
// float results widened.
TEST(OrbitNumericTime, FloatOrbitConversions) {
  OrbitHolder orbit;
  MakeOrbit(orbit, 1, 0, 4, 5, Identity(3, 0.0, 2000.0));
  VECTOR<double> v(RANGE<int>(0, 3));
  orbit->GetPosition(1000.00002, v);
  EXPECT_EQ(v[0], 1000.0);
  orbit->GetPosition(1000.00004, v);
  EXPECT_EQ(v[1], 1000.00006103515625);
  VECTOR_3D<long double> l;
  orbit->GetPosition(1.0L + 0x1p-24L + 0x1p-60L, l);
  EXPECT_EQ(l.x, 1.00000011920928955078125L);

  // 512.25 s is a float: the nine forms agree.
  VECTOR_3D<float> f1, f2, f3;
  VECTOR_3D<double> d1;
  orbit->GetVelocity(512.25f, f1);
  orbit->GetVelocity(512.25, f2);
  orbit->GetVelocity(512.25L, f3);
  orbit->GetVelocity(512.25L, d1);
  EXPECT_EQ(f1.x, f2.x);
  EXPECT_EQ(f1.x, f3.x);
  EXPECT_EQ(static_cast<double>(f1.x), d1.x);

  OrbitHolder tenth;
  MakeOrbit(tenth, 2, 0, 4, 5, Constant(3, 0.1));
  VECTOR_3D<double> d;
  tenth->GetPosition(1.0, d);
  EXPECT_EQ(d.y, 0.100000001490116119384765625);
}

TEST(OrbitNumericTime, VectorsAreWrittenAtTheComponentIndicesOnly) {
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 0, 4, 5, Identity(2, 0.0, 10.0));
  VECTOR<double> v(RANGE<int>(-1, 5));  // indices -1 .. 3
  for (int k = -1; k <= 3; ++k) v[k] = 50 + k;
  orbit->GetPosition(4.0, v);
  EXPECT_EQ(v[-1], 49);
  EXPECT_EQ(v[0], 4.0);
  EXPECT_EQ(v[1], 4.0);
  EXPECT_EQ(v[2], 52);
  EXPECT_EQ(v[3], 53);

  // Four components: a VECTOR_3D takes the first three.
  SampleTable four = Identity(4, 0.0, 10.0);
  four.values[3] = {100.0, 200.0};
  OrbitHolder wide;
  MakeOrbit(wide, 4, 0, 4, 5, four);
  VECTOR_3D<double> p;
  wide->GetPosition(2.0, p);
  EXPECT_EQ(p.z, 2.0);
}

// A time text becomes its offset in double, then the output's element
// type: a float output of a double orbit evaluates at the float nearest to
// the offset (5400 s for 5400.000001 s), a double output at the offset. The
// line y = 1e9 (x - 5400) shows the difference: 1000 against 0.
TEST(OrbitTextTime, OffsetTakesTheOutputType) {
  SampleTable table;
  table.seconds = {0.0, 10000.0};
  table.values.assign(3, std::vector<double>{-5400e9, 4600e9});
  for (int type : {5, 6}) {
    OrbitHolder orbit;
    MakeOrbit(orbit, type, 0, 4, 5, table);
    VECTOR_3D<float> f;
    VECTOR_3D<double> d;
    VECTOR<float> fv(RANGE<int>(0, 3));
    if (type == 6) {
      const MISSION_ELAPSED_TIME t("+0000/01:30:00.000001");
      orbit->GetPosition(t, f);
      orbit->GetPosition(t, d);
      orbit->GetPosition(t, fv);
    } else {
      orbit->SetReferenceTime(UNIVERSAL_TIME("01-MAR-2010/00:00:00.000000"));
      const UNIVERSAL_TIME t("01-MAR-2010/01:30:00.000001");
      orbit->GetPosition(t, f);
      orbit->GetPosition(t, d);
      orbit->GetPosition(t, fv);
    }
    // The line's rounding at 5.4e12: 1e-3.
    EXPECT_NEAR(f.x, 0.0, 1e-2) << type;
    EXPECT_NEAR(fv[1], 0.0, 1e-2) << type;
    EXPECT_NEAR(d.x, 1000.0, 1e-2) << type;
    // The numeric form converts the time to the orbit's double.
    orbit->GetPosition(5400.000001, f);
    EXPECT_NEAR(f.x, 1000.0, 1e-2) << type;
  }
}

// Outside the samples the interpolators refuse (spline, Hermite) or
// extrapolate; the orbit passes either on.
TEST(OrbitNumericTime, InterpolatorRefusalsPassThrough) {
  LogCapture log;
  const SampleTable table = TableOf(SampleOrbit(KeplerOrbit::Circular(700e3), 0.0, 10.0, 8));
  for (int kind : {2, 7}) {
    OrbitHolder orbit;
    MakeOrbit(orbit, 4, kind, 4, 5, table);
    VECTOR_3D<double> p;
    p.x = 1;
    EXPECT_THROW(orbit->GetPosition(-1.0, p), ERROR_ARGUMENT) << kind;
    EXPECT_THROW(orbit->GetVelocity(70.5, p), ERROR_ARGUMENT) << kind;
    EXPECT_EQ(p.x, 1);
  }
  OrbitHolder polynom;
  MakeOrbit(polynom, 4, 0, 4, 5, table);
  VECTOR_3D<double> p;
  polynom->GetPosition(-1.0, p);
  EXPECT_NEAR(p.x, KeplerOrbit::Circular(700e3).At(-1.0).position[0], 1e-3);
}

TEST(OrbitNumericTime, NoComponentsWriteNothing) {
  OrbitHolder orbit(4, 0);
  orbit->SetKeys("t", "", nullptr);
  FillOrbit(*orbit, 4, 0, SampleTable{{0.0, 1.0}, {}, {}});
  VECTOR<double> v(RANGE<int>(0, 1));
  v[0] = 3;
  orbit->GetPosition(0.5, v);
  EXPECT_EQ(v[0], 3);
}

// Every unchecked access of the interface is refused before any output
// changes.
TEST(OrbitRefusals, UncheckedAccessIsAnArgumentError) {
  LogCapture log;
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 3, 4, 3, Identity(3, 0.0, 10.0));
  VECTOR<double> shifted(RANGE<int>(1, 3));
  VECTOR<double> short_vector(RANGE<int>(0, 2));
  VECTOR<double> empty;
  for (VECTOR<double>* v : {&shifted, &short_vector}) {
    for (int k = 0; k < v->GetSize(); ++k) v->GetPointer(0)[k] = 9;
  }
  EXPECT_THROW(orbit->GetPosition(1.0, shifted), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetVelocity(1.0f, short_vector), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetAcceleration(1.0L, empty), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleValues(0, short_vector), ERROR_ARGUMENT);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(shifted[k], 9);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(short_vector[k], 9);

  // Sample indices outside 0 .. 1.
  double offset = -5;
  VECTOR_3D<double> s;
  s.x = 8;
  EXPECT_THROW(orbit->GetSampleOffset(2, offset), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleOffset(-1, offset), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleValues(2, s), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleVelocity(5, s), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleTime(2, offset), ERROR_ARGUMENT);
  EXPECT_EQ(offset, -5);
  EXPECT_EQ(s.x, 8);

  // A fourth key after the read: three interpolators for four components.
  orbit->SetKeys("t", "c0 c1 c2 c3", nullptr);
  VECTOR<double> four(RANGE<int>(0, 4));
  EXPECT_THROW(orbit->GetPosition(1.0, four), ERROR_ARGUMENT);
  // Two components cannot fill a VECTOR_3D.
  orbit->SetKeys("t", "c0 c1", nullptr);
  EXPECT_THROW(orbit->GetPosition(1.0, s), ERROR_ARGUMENT);
  EXPECT_THROW(orbit->GetSampleAcceleration(0, s), ERROR_ARGUMENT);
  EXPECT_EQ(s.x, 8);

  // Never read: no interpolators.
  OrbitHolder unread(1, 2);
  unread->SetKeys("t", "x y z", nullptr);
  VECTOR_3D<float> f;
  EXPECT_THROW(unread->GetPosition(1.0f, f), ERROR_ARGUMENT);
  EXPECT_THROW(unread->CreateInterpolators(), ERROR_ARGUMENT);
  EXPECT_EQ(unread->GetSampleCount(), 0);
  EXPECT_NE(log.Lines().size(), 0u);
}

// At a sample, velocity and acceleration are the interpolant's derivatives,
// not a stored velocity.
TEST(OrbitSamples, DerivativesAtSamplesAreTheInterpolants) {
  SampleTable table = TableOf(SampleOrbit(KeplerOrbit::Circular(700e3), 0.0, 10.0, 6));
  for (double& v : table.velocities[1]) v += 3.0;  // not what the values say
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 7, 4, 5, table);
  for (int i = 0; i < 6; ++i) {
    double t;
    orbit->GetSampleOffset(i, t);
    VECTOR_3D<double> at_sample, at_time, a_sample, a_time, values;
    orbit->GetSampleVelocity(i, at_sample);
    orbit->GetVelocity(t, at_time);
    orbit->GetSampleAcceleration(i, a_sample);
    orbit->GetAcceleration(t, a_time);
    orbit->GetSampleValues(i, values);
    EXPECT_EQ(at_sample.y, at_time.y);
    EXPECT_EQ(a_sample.z, a_time.z);
    EXPECT_EQ(values.x, table.values[0][i]);
    EXPECT_EQ(t, 10.0 * i);
  }
  // The forms of another element type do nothing on a double orbit.
  VECTOR_3D<float> f;
  f.x = 5;
  orbit->GetSampleVelocity(0, f);
  EXPECT_EQ(f.x, 5);
}

// Float seconds orbit of the times 1000.0 and 1000.1: offsets in float, sample
// times widened before the one addition.
TEST(OrbitSamples, FloatOffsetsAndSampleTimes) {
  OrbitHolder orbit;
  SampleTable table = Identity(3, 1000.0, 0.1);
  MakeOrbit(orbit, 1, 0, 4, 5, table);
  float offset = -1;
  orbit->GetSampleOffset(1, offset);
  EXPECT_EQ(static_cast<double>(offset), 0.10000000149011612);
  double t = 0;
  orbit->GetSampleTime(0, t);
  EXPECT_EQ(t, 1000.0);
  orbit->GetSampleTime(1, t);
  EXPECT_EQ(t, 1000.1000000014901);
  VECTOR<float> v(RANGE<int>(0, 5));
  for (int k = 0; k < 5; ++k) v[k] = -1;
  orbit->GetSampleValues(1, v);
  EXPECT_EQ(v[2], 0.1f);
  EXPECT_EQ(v[3], -1);
  EXPECT_EQ(v[4], -1);
}

// A numeric reference: moving it moves the sample times, not the offsets or
// the evaluation.
TEST(OrbitSamples, NumericReferenceTime) {
  SampleTable table;
  table.seconds = {100.0, 110.0, 120.0};
  table.values.assign(3, std::vector<double>{1.0, 4.0, 9.0});
  OrbitHolder holder;
  MakeOrbit(holder, 4, 0, 4, 5, table);
  auto& orbit = dynamic_cast<ORBIT<double, double, POLYNOM<double>, POINT<double> >&>(*holder);
  EXPECT_EQ(orbit.GetReferenceSeconds(), 100.0);
  VECTOR_3D<double> before, after;
  orbit.GetPosition(5.0, before);
  orbit.SetReferenceTime(500.0);
  EXPECT_EQ(orbit.GetReferenceSeconds(), 500.0);
  for (int i = 0; i < 3; ++i) {
    double t, offset;
    orbit.GetSampleTime(i, t);
    orbit.GetSampleOffset(i, offset);
    EXPECT_EQ(t, 500.0 + 10 * i);
    EXPECT_EQ(offset, 10.0 * i);
  }
  orbit.GetPosition(5.0, after);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(ThrownText([&] { orbit.GetReferenceUtc(); }), kConversionRefusal);
  EXPECT_EQ(orbit.GetReferenceSeconds(), 500.0);
}

// UTC sample times: the reference advanced with calendar carry and leap
// seconds (expected texts from date -u and TZ=right/UTC date).
TEST(OrbitSamples, UtcSampleTimes) {
  struct Case {
    const char* reference;
    double offset;
    const char* time;
  } cases[] = {
      {"31-DEC-2009/23:00:00.000000", 7200.0, "01-JAN-2010/01:00:00.000000"},
      {"01-MAR-2010/00:00:00.000000", 90061.5, "02-MAR-2010/01:01:01.500000"},
      {"31-DEC-2016/23:00:00.000000", 3599.0, "31-DEC-2016/23:59:59.000000"},
      {"31-DEC-2016/23:00:00.000000", 3600.0, "31-DEC-2016/23:59:60.000000"},
      {"31-DEC-2016/23:00:00.000000", 3609.0, "01-JAN-2017/00:00:08.000000"},
      {"01-MAR-2010/00:00:00.000000", -0.25, "28-FEB-2010/23:59:59.750000"},
      {"01-MAR-2010/00:00:00.000000", 0.0, "01-MAR-2010/00:00:00.000000"},
  };
  for (const Case& c : cases) {
    for (int type : {2, 5, 8}) {
      OrbitHolder orbit;
      MakeOrbit(orbit, type, 0, 4, 5, OffsetTable(c.offset));
      orbit->SetReferenceTime(UNIVERSAL_TIME(c.reference));
      UNIVERSAL_TIME t;
      orbit->GetSampleTime(c.offset == 0 ? 0 : 1, t);
      EXPECT_STREQ(t.GetText(), c.time) << c.reference << " + " << c.offset << " type " << type;
    }
  }
  // A float offset of 0.1 s is the float 0.100000001490116: 100 ms after.
  OrbitHolder orbit;
  MakeOrbit(orbit, 2, 0, 4, 5, Identity(3, 0.0, 0.1));
  orbit->SetReferenceTime(UNIVERSAL_TIME("01-MAR-2010/00:00:00.000000"));
  UNIVERSAL_TIME t;
  orbit->GetSampleTime(1, t);
  EXPECT_STREQ(t.GetText(), "01-MAR-2010/00:00:00.100000");
}

// MET sample times: the offset in whole milliseconds and the microseconds
// of the rest, added with the MET arithmetic.
TEST(OrbitSamples, MetSampleTimes) {
  LogCapture log;
  struct Case {
    const char* reference;
    double offset;
    const char* time;
  } cases[] = {
      {"+0001/23:59:59.999999", 0.000001, "+0002/00:00:00.000000"},
      {"+0000/00:00:10.000000", -1.5, "+0000/00:00:08.500000"},
      {"+0000/00:00:01.000000", -0.0015, "+0000/00:00:00.998500"},
      {"-0001/01:00:00.000000", 7200.0, "-0000/23:00:00.000000"},
      {"+0000/00:00:01.000000", -2.0, "-0000/00:00:01.000000"},
      {" 0003/00:00:00.000000", 0.0, "+0003/00:00:00.000000"},
  };
  for (const Case& c : cases) {
    // The float orbit only where the offset is a float.
    for (int type : {3, 6, 9}) {
      if (type == 3 && static_cast<float>(c.offset) != c.offset) continue;
      OrbitHolder orbit;
      MakeOrbit(orbit, type, 0, 4, 5, OffsetTable(c.offset));
      MISSION_ELAPSED_TIME reference;
      std::strcpy(reference.text, c.reference);
      orbit->SetReferenceTime(reference);
      MISSION_ELAPSED_TIME t;
      orbit->GetSampleTime(c.offset == 0 ? 0 : 1, t);
      EXPECT_STREQ(t.GetText(), c.time) << c.reference << " + " << c.offset << " type " << type;
    }
  }
}

TEST(OrbitSamples, MetSampleTimeRefusals) {
  LogCapture log;
  for (double offset : {1e17, -1e17}) {
    OrbitHolder orbit;
    MakeOrbit(orbit, 6, 0, 4, 5, OffsetTable(offset));
    MISSION_ELAPSED_TIME t("+0000/00:00:07");
    EXPECT_THROW(orbit->GetSampleTime(1, t), ERROR_PARAMETER) << offset;
    EXPECT_STREQ(t.GetText(), "+0000/00:00:00.000000");
  }
  OrbitHolder orbit;
  MakeOrbit(orbit, 9, 0, 4, 5, OffsetTable(1e-6));
  orbit->SetReferenceTime(MISSION_ELAPSED_TIME("+9999/23:59:59.999999"));
  MISSION_ELAPSED_TIME t;
  EXPECT_EQ(ThrownText([&] { orbit->GetSampleTime(1, t); }), "can not represent MET value");
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    logged |= line == "ALARM : types : MET_VALUES: exceeding representable range (days=10000)";
  }
  EXPECT_TRUE(logged);
}

}  // namespace
