// The general orbit: interpolation texts, reading from pools and MDB files,
// reference times, assignment and the zero-Doppler time; the readers'
// refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/interpolation/interp_test_support.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/pool/pool_errors.h"
#include "base/types/errors.h"
#include "orbit/general_orbit.h"
#include "orbit/mdb_orbit.h"
#include "orbit/orbit.h"
#include "orbit_pool.h"
#include "orbit_test_support.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;
typedef GENERAL_ORBIT<double, VECTOR_3D<double> > GENERAL_3D;
typedef GENERAL_ORBIT<double, VECTOR<double> > GENERAL_VECTOR;

const double kPi = 3.14159265358979323846;

bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  }
  return false;
}

// count zeros from the first index.
ARRAY<double> Zeros(int first, int count) {
  ARRAY<double> v(RANGE<int>(first, count));
  for (int j = 0; j < count; ++j) v.data[j] = 0.0;
  return v;
}

SampleTable Circular(double t0, double step, int count) {
  return TableOf(SampleOrbit(KeplerOrbit::Circular(700e3), t0, step, count));
}

// A pool of the setup and table in dir, read into the general orbit.
template <class G>
void Read(G& orbit, const TempDir& dir, const OrbitPoolSetup& asked, const SampleTable& table) {
  OrbitPoolSetup setup = asked;
  if (setup.place.root.empty()) setup.place.root = dir.file("mdb");
  WriteOrbitPool(dir.file("scene.pool"), setup, table);
  PARAMETER_POOL pool(dir.file("scene.pool").c_str());
  orbit.ReadFromParameterPool(pool);
}

TEST(GeneralOrbit, InterpolationTexts) {
  LogCapture log;
  for (const char* text : {"localpolyfit_4_7", "localpolyfit(4,7)", "localpolyfit:4:7"}) {
    GENERAL_3D g;
    EXPECT_EQ(g.ParseInterpolation(text), 4) << text;
    EXPECT_EQ(g.poly_fit_order, 4);
    EXPECT_EQ(g.support_point_count, 7);
  }
  GENERAL_3D g;
  EXPECT_EQ(g.poly_fit_order, 4);
  EXPECT_EQ(g.support_point_count, 5);
  g.ParseInterpolation("polyfit_7");
  EXPECT_EQ(g.ParseInterpolation("polyfit"), 1);
  EXPECT_EQ(g.poly_fit_order, 7);
  EXPECT_EQ(g.ParseInterpolation("polyfit_x"), 1);
  EXPECT_EQ(g.poly_fit_order, 0);
  EXPECT_EQ(g.ParseInterpolation("everett"), 9);
  for (const char* bad : {"Polynom", "polynomial", "", "__"}) {
    EXPECT_THROW(g.ParseInterpolation(bad), ERROR_ARGUMENT) << bad;
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(Logged(lines, "ORBIT: detected poly fit order: 0"));
  EXPECT_TRUE(Logged(lines, "ORBIT: detected support point count: 7"));
  EXPECT_TRUE(Logged(lines, "GENERAL_ORBIT: can not convert Polynom to interpolation_id"));
  EXPECT_TRUE(Logged(lines, "ORBIT: can not determine interpolation type from: __"));
}

TEST(GeneralOrbit, CreateOrbitByExactNames) {
  LogCapture log;
  GENERAL_3D g;
  g.CreateOrbit("orbit_mdb_double_met", "hermite");
  EXPECT_TRUE(g.orbit->IsPoolOrbit());
  EXPECT_EQ(g.orbit_type_id, 9);
  EXPECT_EQ(g.interpolation_id, 7);
  g.CreateOrbit("orbit_pool_float_utc", "localpolynom_3_9");
  EXPECT_EQ(g.orbit->support_point_count, 9);
  EXPECT_EQ(g.orbit->poly_fit_order, 3);
  for (const char* bad : {"orbit_pool_double_met ", "Orbit_pool_double_met", ""}) {
    EXPECT_THROW(g.CreateOrbit(bad, "polynom"), ERROR_ARGUMENT) << bad;
    EXPECT_EQ(g.orbit, nullptr);
  }
  EXPECT_TRUE(Logged(log.Lines(), "GENERAL_ORBIT: can not convert orbit_pool_double_met  to orbit_type_id"));
}

// Reference times of each kind against the orbit's reference (the first
// sample); a kind that is not the orbit's leaves the offset.
TEST(GeneralOrbit, ReferenceTimes) {
  LogCapture log;
  TempDir dir;
  const SampleTable table = Circular(100.0, 10.0, 12);  // times 100 .. 210 s
  struct Case {
    const char* representation;
    const char* reference;
    double offset;
  } cases[] = {
      {"orbit_pool_double_double", "12.5", 12.5 - 100.0},
      {"orbit_pool_double_double", " 150 ", 50.0},
      {"orbit_pool_double_utc", "31-DEC-2016/23:00:00.000000", -100.0},
      // 23:00:00 + 3600 s elapsed is the leap second itself.
      {"orbit_pool_double_utc", "31-DEC-2016/23:59:60.000000", 3500.0},
      {"orbit_pool_double_met", "+0000/00:00:00.000000", -100.0},
      {"orbit_pool_float_met", "+0001/00:01:40.000000", 86400.0},
      {"orbit_mdb_double_utc", "01-JAN-2017/00:00:00.000000", 3501.0},
  };
  for (const Case& c : cases) {
    GENERAL_3D g;
    OrbitPoolSetup setup{c.representation, "localpolynom_4_7", c.reference};
    Read(g, dir, setup, table);
    EXPECT_DOUBLE_EQ(g.reference_offset, c.offset) << c.representation << " " << c.reference;
  }
  GENERAL_3D met;
  Read(met, dir, OrbitPoolSetup{"orbit_pool_double_met", "polynom"}, table);
  met.reference_offset = 7;
  EXPECT_EQ(ThrownText([&] { met.SetReferenceTime("01-JAN-2017/00:00:00.000000"); }), "not allowed time conversion");
  EXPECT_EQ(ThrownText([&] { met.SetReferenceTime("12.5"); }), "not allowed time conversion");
  // A '-' and a ':' make a UTC text, which this one is not.
  EXPECT_THROW(met.SetReferenceTime("-0001/00:00:00.000000"), ERROR_DATA);
  GENERAL_3D seconds;
  Read(seconds, dir, OrbitPoolSetup{"orbit_pool_double_double", "polynom"}, table);
  seconds.reference_offset = 7;
  for (const char* bad : {"12.5x", "", "  ", "1e", "nan"}) {
    EXPECT_THROW(seconds.SetReferenceTime(bad), ERROR_PARAMETER) << bad;
  }
  EXPECT_EQ(ThrownText([&] { seconds.SetReferenceTime("+0000/00:00:00"); }), "not allowed time conversion");
  EXPECT_EQ(met.reference_offset, 7);
  EXPECT_EQ(seconds.reference_offset, 7);
  GENERAL_3D empty;
  EXPECT_THROW(empty.SetReferenceTime("1.0"), ERROR_ARGUMENT);
  EXPECT_THROW(empty.SetKeys("t", "x", nullptr), ERROR_ARGUMENT);
}

// The pool's MET texts are read tolerantly, as stored pools rely on.
TEST(GeneralOrbit, MetTextsOfPools) {
  LogCapture log;
  TempDir dir;
  SampleTable table = Circular(0.0, 1.0, 5);
  // Two texts read as one time: a fit, which takes equal abscissae.
  WriteOrbitPool(dir.file("scene.pool"), OrbitPoolSetup{"orbit_pool_double_met", "polyfit_1"}, table);
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("scene.pool").c_str());
    ARRAY<STRING> texts(RANGE<int>(5, 5));
    const char* texts_in[5] = {"+0001/12:30", "+0001/12:30.5", "0001-12-30-00.1234567", " -0001/00:00:00.000000",
                            "+0001/12:30:02 trailing"};
    for (int j = 0; j < 5; ++j) texts.data[j] = texts_in[j];
    pool.Change_STR_V("orbit_time", texts);
    pool.Change_STR("orbit_reference_time", "+0001/12:30:00.000000");
    pool.Commit();
  }
  GENERAL_3D g;
  PARAMETER_POOL pool(dir.file("scene.pool").c_str());
  g.ReadFromParameterPool(pool);
  EXPECT_STREQ(g.orbit->GetReferenceMet().GetText(), "+0001/12:30:00.000000");
  const double offsets[5] = {0.0, 0.0, 0.1234560000000000, -86400.0 - 131400.0, 2.0};
  for (int j = 0; j < 5; ++j) {
    double x;
    g.orbit->GetSampleOffset(j, x);
    EXPECT_NEAR(x, offsets[j], 1e-9) << j;  // 1e-9 s: the double rounding of 1.3e5 s
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(Logged(lines, "MET_SCANNER: TIME: scanner: unexpected end of string"));
  EXPECT_TRUE(Logged(lines, "found token: token_point"));
  EXPECT_TRUE(Logged(lines, "MET_SCANNER: unexpected token in GetSeparator()"));
}

// UTC texts a day and 1.5 s apart, float offsets to the nearest float, and
// vectors stated from another first index.
TEST(GeneralOrbit, SampleOffsetsOfEachKind) {
  LogCapture log;
  TempDir dir;
  SampleTable table = Circular(0.0, 86401.5, 2);
  table.seconds.push_back(2 * 86401.5);
  for (int k = 0; k < 3; ++k) {
    table.values[k].push_back(table.values[k][1]);
    table.velocities[k].push_back(table.velocities[k][1]);
  }
  GENERAL_3D utc;
  OrbitPoolSetup setup{"orbit_pool_double_utc", "polynom"};
  setup.first_index = 5;
  Read(utc, dir, setup, table);
  double x;
  utc.orbit->GetSampleOffset(1, x);
  EXPECT_EQ(x, 86401.5);

  SampleTable near;
  near.seconds = {0.0, 86400.123456, 2 * 86400.123456};
  near.values.assign(3, std::vector<double>{1.0, 2.0, 3.0});
  near.velocities = near.values;
  GENERAL_3D single;
  Read(single, dir, OrbitPoolSetup{"orbit_pool_float_met", "polynom"}, near);
  float f;
  single.orbit->GetSampleOffset(1, f);
  EXPECT_EQ(f, 86400.125f);
}

// A leap second inside the samples: elapsed time, no jump of a second.
TEST(GeneralOrbit, UtcOrbitAcrossTheLeapSecond) {
  LogCapture log;
  TempDir dir;
  const KeplerOrbit kepler = KeplerOrbit::Circular(700e3);
  // kSampleEpoch is 31-DEC-2016/23:00:00: the samples run from 23:50:00 to
  // 00:10:00 of the next day, 23:59:60 among them.
  const SampleTable table = TableOf(SampleOrbit(kepler, 3000.0, 10.0, 121));
  GENERAL_3D g;
  Read(g, dir, OrbitPoolSetup{"orbit_pool_double_utc", "localpolynom_4_7"}, table);
  UNIVERSAL_TIME t;
  g.orbit->GetSampleTime(60, t);
  EXPECT_STREQ(t.GetText(), "31-DEC-2016/23:59:60.000000");
  for (double s = 3000.0; s <= 4200.0; s += 2.5) {
    VECTOR_3D<double> p;
    g.orbit->GetPosition(UNIVERSAL_TIME(UtcText(kSampleEpoch, s).c_str()), p);
    const KeplerState k = kepler.At(s);
    // 7-point local polynomials of 10 s samples: 2.6e-10 m.
    EXPECT_NEAR(p.x, k.position[0], 1e-6) << s;
    EXPECT_NEAR(p.z, k.position[2], 1e-6) << s;
  }
}

// Each refused input leaves the general orbit as it was.
TEST(GeneralOrbit, RefusedInputLeavesTheOrbit) {
  LogCapture log;
  TempDir dir;
  const SampleTable table = Circular(0.0, 10.0, 12);
  GENERAL_3D g;
  Read(g, dir, OrbitPoolSetup{"orbit_pool_double_utc", "localpolynom_4_7"}, table);
  VECTOR_3D<double> before;
  g.orbit->GetPosition(33.0, before);
  const std::string path = dir.file("bad.pool");

  struct Case {
    const char* what;
    const char* representation;
    const char* interpolation;
    void (*spoil)(PARAMETER_POOL_READ_WRITE_CHANGE&);
    int expect;  // 0 ERROR_DATA, 1 pool key error, 2 wrong type, 3 text, 4 ERROR_ARGUMENT
  } cases[] = {
      {"missing time key", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR("orbit_param_key", "orbit_epochs"); }, 1},
      {"seconds for a UTC orbit", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_FLT_15_V("orbit_time", Zeros(0, 12)); }, 2},
      {"doubles for a float orbit", "orbit_pool_float_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_FLT_15_V("orbit_y", Zeros(0, 12)); }, 2},
      {"two velocity keys", "orbit_pool_double_utc", "hermite",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR("orbit_velocity_key", "orbit_vx orbit_vy"); }, 3},
      {"short values", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_FLT_15_V("orbit_z", Zeros(0, 11)); }, 0},
      {"short velocities", "orbit_pool_double_utc", "localhermite",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_FLT_15_V("orbit_vz", Zeros(3, 2)); }, 0},
      {"no times", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR_V("orbit_time", ARRAY<STRING>()); }, 0},
      {"bad UTC text", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) {
         ARRAY<STRING> t(RANGE<int>(0, 1));
         t[0] = "32-JAN-2010/00:00:00.000000";
         p.Change_STR_V("orbit_time", t);
       }, 0},
      {"empty MET text", "orbit_pool_double_met", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) {
         ARRAY<STRING> t(RANGE<int>(0, 12));
         for (int j = 0; j < 12; ++j) t[j] = MetText(10.0 * j).c_str();
         t[4] = "";
         p.Change_STR_V("orbit_time", t);
       }, 0},
      {"month-like MET text", "orbit_pool_float_met", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) {
         ARRAY<STRING> t(RANGE<int>(0, 1));
         t[0] = "+0001/AB:00:00";
         p.Change_STR_V("orbit_time", t);
       }, 4},
      {"reference not a number", "orbit_pool_double_double", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR("orbit_reference_time", "12.5 s"); }, 5},
      {"unknown representation", "orbit_pool_double_utc", "polynom",
       [](PARAMETER_POOL_READ_WRITE_CHANGE& p) { p.Change_STR("orbit_representation", "orbit_pool_double_tai"); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(path.c_str());
    WriteOrbitPool(path, OrbitPoolSetup{c.representation, c.interpolation}, table);
    {
      PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
      c.spoil(pool);
      pool.Commit();
    }
    PARAMETER_POOL pool(path.c_str());
    switch (c.expect) {
      case 0: EXPECT_THROW(g.ReadFromParameterPool(pool), ERROR_DATA); break;
      case 1: EXPECT_THROW(g.ReadFromParameterPool(pool), PARAMETER_KEY_NOT_FOUND); break;
      case 2: EXPECT_THROW(g.ReadFromParameterPool(pool), WRONG_PARAMETER_TYPE); break;
      case 3:
        EXPECT_EQ(ThrownText([&] { g.ReadFromParameterPool(pool); }),
                  "POOL_ORBIT::ReadFromParameterPool::Number of coordinates in position and velocity disagree.");
        break;
      case 4: EXPECT_THROW(g.ReadFromParameterPool(pool), ERROR_ARGUMENT); break;
      default: EXPECT_THROW(g.ReadFromParameterPool(pool), ERROR_PARAMETER); break;
    }
    VECTOR_3D<double> after;
    g.orbit->GetPosition(33.0, after);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(g.orbit_type_id, 5);
  }
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(Logged(lines, "POOL_ORBIT: 12 values needed under key >> orbit_z <<, found 11"));
  EXPECT_TRUE(Logged(lines, "POOL_ORBIT: no sample time under key >> orbit_time <<"));
  EXPECT_TRUE(Logged(lines, "POOL_ORBIT: no MET time in >>  << under key >> orbit_time <<"));
  EXPECT_TRUE(Logged(lines, "GENERAL_ORBIT: the reference time 12.5 s is not a number"));
}

// The counts of "orbit_interpolation" as the import checks them, also in a
// pool that did not come through it: a fit of order 0 is a constant orbit
// without velocity (the programs after the import stopped on it), a window
// of one point too, Everett takes even orders. Refused naming the key and
// the pool, the orbit left as it was; order 1 reads, and moves at the
// orbit's speed.
TEST(GeneralOrbit, InterpolationCountsOfAPoolAreChecked) {
  LogCapture log;
  TempDir dir;
  const KeplerOrbit kepler = KeplerOrbit::Circular(700e3);
  const SampleTable table = TableOf(SampleOrbit(kepler, 0.0, 10.0, 12));
  GENERAL_3D g;
  Read(g, dir, OrbitPoolSetup{"orbit_pool_double_utc", "localpolynom_4_7"}, table);
  VECTOR_3D<double> before;
  g.orbit->GetPosition(33.0, before);
  const std::string path = dir.file("counts.pool");
  struct Case {
    const char* interpolation;
    const char* reason;  // null: read
  } cases[] = {
      {"polyfit_0", "fit order 0, polyfit needs one of at least 1"},
      {"chebyshev_0", "fit order 0, chebyshev needs one of at least 1"},
      {"localpolyfit_0_5", "fit order 0, localpolyfit needs one of at least 1"},
      {"localchebyshev_0_5", "fit order 0, localchebyshev needs one of at least 1"},
      {"polyfit_3000000000", "fit order -1294967296, polyfit needs one of at least 1"},
      {"localpolynom_4_1", "support point count 1, localpolynom needs at least 2"},
      {"localhermite_0_1", "support point count 1, localhermite needs at least 2"},
      {"everett_3", "fit order 3, everett needs an even one"},
      {"polyfit_1", nullptr},
      {"chebyshev_1", nullptr},
      {"localpolyfit_1_5", nullptr},
      {"localchebyshev_1_5", nullptr},
      {"everett_0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interpolation);
    unlink(path.c_str());
    WriteOrbitPool(path, OrbitPoolSetup{"orbit_pool_double_utc", c.interpolation}, table);
    PARAMETER_POOL pool(path.c_str());
    if (c.reason != nullptr) {
      LogCapture refused;
      EXPECT_THROW(g.ReadFromParameterPool(pool), ERROR_PARAMETER);
      EXPECT_TRUE(Logged(refused.Lines(), "GENERAL_ORBIT: bad value for key orbit_interpolation in pool " + path +
                                              ": " + c.interpolation + " (" + c.reason + ")"))
          << refused.Lines().back();
      VECTOR_3D<double> after;
      g.orbit->GetPosition(33.0, after);
      EXPECT_EQ(before.x, after.x);
      EXPECT_EQ(g.interpolation_id, 3);
      continue;
    }
    GENERAL_3D read;
    read.ReadFromParameterPool(pool);
    // Mid-way: a line through 110 s of the circle, or through a window of
    // five samples, moves at the circle's speed to within its chord's
    // shortening (under 0.1 %).
    const KeplerState state = kepler.At(55.0);
    const double speed = std::sqrt(state.velocity[0] * state.velocity[0] + state.velocity[1] * state.velocity[1] +
                                   state.velocity[2] * state.velocity[2]);
    VECTOR_3D<double> v;
    read.orbit->GetVelocity(55.0 + read.reference_offset, v);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), speed, 1e-3 * speed);
  }
}

// A float sample near the type's limit overflows the fits, which under the
// programs' traps ended the reader with SIGFPE (found by fuzzing); such
// samples are refused as data. An interpolation that stays finite on them
// still reads them.
TEST(PoolOrbit, SamplesOverflowingTheFitAreRefused) {
  LogCapture log;
  TempDir dir;
  FpTraps traps;
  SampleTable table = Circular(0.0, 10.0, 12);
  table.values[0][3] = 6.5e36;
  const std::string path = dir.file("huge.pool");
  const struct {
    const char* interpolation;
    bool refused;
  } cases[] = {{"localchebyshev_3_5", true}, {"polyfit_3", true}, {"localpolynom_3_5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interpolation);
    unlink(path.c_str());
    WriteOrbitPool(path, OrbitPoolSetup{"orbit_pool_float_utc", c.interpolation}, table);
    PARAMETER_POOL pool(path.c_str());
    GENERAL_3D g;
    if (c.refused) {
      EXPECT_THROW(g.ReadFromParameterPool(pool), ERROR_DATA);
    } else {
      g.ReadFromParameterPool(pool);
      EXPECT_EQ(g.orbit->GetSampleCount(), 12);
    }
  }
  EXPECT_TRUE(Logged(log.Lines(), "ORBIT: the interpolation of component 0 overflows on its samples (values beyond "
                                  "the range of the orbit's type?)"));
}

// The older entry points on a pool file.
TEST(PoolOrbit, ReadPoolFile) {
  TempDir dir;
  const SampleTable table = Circular(0.0, 10.0, 8);
  WriteOrbitPool(dir.file("scene.pool"), OrbitPoolSetup{"orbit_pool_double_double", "polynom"}, table);
  OrbitHolder a(4, 0), b(4, 0);
  for (OrbitHolder* h : {&a, &b}) (*h)->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  {
    LogCapture log;
    a->ReadPoolFile(dir.file("scene.pool").c_str());
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines()) {
      if (line.rfind("DEBUG", 0) == 0) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DEBUG : types : Deprecated function! Please use read() instead!");
    EXPECT_NE(lines[1].find("open pool: "), std::string::npos);
    EXPECT_EQ(lines[2], "DEBUG : types : Deprecated function! Please use read() instead!");
  }
  PARAMETER_POOL pool(dir.file("scene.pool").c_str());
  b->read(pool);
  VECTOR_3D<double> pa, pb;
  a->GetPosition(25.0, pa);
  b->GetPosition(25.0, pb);
  EXPECT_EQ(pa.y, pb.y);
  LogCapture log;
  // A refused read leaves the orbit as it was.
  {
    PARAMETER_POOL_READ_WRITE_CHANGE spoil(dir.file("scene.pool").c_str());
    spoil.Change_FLT_15_V("orbit_y", Zeros(0, 3));
    spoil.Commit();
  }
  PARAMETER_POOL short_pool(dir.file("scene.pool").c_str());
  EXPECT_THROW(b->read(short_pool), ERROR_DATA);
  b->GetPosition(25.0, pb);
  EXPECT_EQ(pa.y, pb.y);
  const std::string missing = dir.file("missing.pool");
  EXPECT_THROW(a->ReadPoolFile(missing.c_str()), CAN_NOT_OPEN_POOL);
  EXPECT_FALSE(testsupport::fileExists(missing));
  EXPECT_THROW(a->ReadPoolFile(nullptr), CAN_NOT_OPEN_POOL);
  a->GetPosition(25.0, pa);
  EXPECT_EQ(pa.y, pb.y);
}

// Given the fit order -1, an Everett orbit read again or assigned into keeps
// the orders its interpolators were built with; one never built has none
// and is refused.
TEST(PoolOrbit, EverettOrderMinusOneKeepsTheBuiltOrder) {
  LogCapture log;
  TempDir dir;
  const SampleTable table = Circular(0.0, 10.0, 12);
  WriteOrbitPool(dir.file("scene.pool"), OrbitPoolSetup{"orbit_pool_double_double", "everett"}, table);
  PARAMETER_POOL pool(dir.file("scene.pool").c_str());
  OrbitHolder six(4, 9), two(4, 9), unbuilt(4, 9);
  for (OrbitHolder* h : {&six, &two, &unbuilt}) (*h)->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  six->SetPolyFitOrder(6);
  six->read(pool);
  two->SetPolyFitOrder(2);
  two->read(pool);
  VECTOR_3D<double> order6, order2, p;
  six->GetPosition(33.0, order6);
  two->GetPosition(33.0, order2);
  ASSERT_NE(order6.x, order2.x);

  six->SetPolyFitOrder(-1);
  six->read(pool);
  six->GetPosition(33.0, p);
  EXPECT_EQ(p.x, order6.x);
  // The source's fit order -1 comes with the copy; the target's orders stay.
  two->SetPolyFitOrder(-1);
  OrbitHolder target(4, 9);
  target->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  target->SetPolyFitOrder(6);
  target->read(pool);
  *target = *two;
  target->GetPosition(33.0, p);
  EXPECT_EQ(p.x, order6.x);

  unbuilt->SetPolyFitOrder(-1);
  EXPECT_THROW(unbuilt->read(pool), INVALID_PARAMETER_VALUE);
  OrbitHolder empty(4, 9);
  EXPECT_THROW(*empty = *two, INVALID_PARAMETER_VALUE);
  EXPECT_EQ(empty->GetSampleCount(), 0);
}

// MDB orbits: a read-only tree reads; refused files leave the orbit and are
// closed.
class MdbOrbitRead : public ::testing::Test {
protected:
  void SetUp() override {
    place_.root = dir_.file("mdb");
    table_ = Circular(0.0, 10.0, 10);
  }

  void Read(ORBIT_BASE& orbit) {
    orbit.ReadFromMdb(place_.root.c_str(), place_.mission, place_.tape_id_number, place_.tape_source,
                      place_.major_data_take_id, place_.minor_data_take_id, place_.channel, place_.file.c_str());
  }

  std::string DataFile() const { return place_.root + "/R2/qrmx_SIMR007/dt_012.003/pri/" + place_.file; }

  TempDir dir_;
  MdbOrbitPlace place_;
  SampleTable table_;
};

TEST_F(MdbOrbitRead, ReadOnlyTreeAndRefusals) {
  LogCapture log;
  WriteMdbOrbit(place_, kSampleMet, table_);
  ASSERT_EQ(system(("chmod -R a-w " + place_.root).c_str()), 0);
  OrbitHolder orbit(9, 3);
  orbit->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  Read(*orbit);
  EXPECT_EQ(orbit->GetSampleCount(), 10);
  EXPECT_STREQ(orbit->GetReferenceMet().GetText(), "+0000/00:00:00.000000");
  EXPECT_EQ(dynamic_cast<MDB*>(orbit.orbit)->flags & MDB::kOpen, 0u);
  ASSERT_EQ(system(("chmod -R u+w " + place_.root).c_str()), 0);
  VECTOR_3D<double> before;
  orbit->GetPosition(45.0, before);

  // A UTC data base for the MET orbit: its time items are no MET times.
  WriteMdbOrbit(place_, kSampleUtc, table_);
  EXPECT_THROW(Read(*orbit), ERROR_DATA);
  // Seconds items; a record-less file.
  WriteMdbOrbit(place_, kSampleSeconds, table_);
  EXPECT_THROW(Read(*orbit), ERROR_DATA);
  testsupport::writeFile(DataFile(), "");
  EXPECT_THROW(Read(*orbit), ERROR_DATA);
  // A missing value item.
  WriteMdbOrbit(place_, kSampleMet, table_);
  orbit->SetKeys("orbit_time", "orbit_x orbit_y orbit_w", nullptr);
  EXPECT_ANY_THROW(Read(*orbit));
  orbit->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  VECTOR_3D<double> after;
  orbit->GetPosition(45.0, after);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(dynamic_cast<MDB*>(orbit.orbit)->flags & MDB::kOpen, 0u);

  // A seconds orbit takes double items, and refuses MET items with the text.
  OrbitHolder seconds(7, 0);
  seconds->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  EXPECT_EQ(ThrownText([&] { Read(*seconds); }), "can not cast from MET to double");
  WriteMdbOrbit(place_, kSampleUtc, table_);
  EXPECT_EQ(ThrownText([&] { Read(*seconds); }), "can not cast from UTC to double");
  WriteMdbOrbit(place_, kSampleSeconds, table_);
  Read(*seconds);
  EXPECT_EQ(seconds->GetReferenceSeconds(), 0.0);

  // An Everett orbit read again with the fit order -1 keeps its order.
  OrbitHolder everett(7, 9);
  everett->SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  everett->SetPolyFitOrder(4);
  Read(*everett);
  VECTOR_3D<double> order4, again;
  everett->GetPosition(45.0, order4);
  everett->SetPolyFitOrder(-1);
  Read(*everett);
  everett->GetPosition(45.0, again);
  EXPECT_EQ(again.x, order4.x);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(Logged(lines, "MDB_ORBIT: time item >> orbit_time << holds no MET time"));
  EXPECT_TRUE(Logged(lines, "mdb_orbit compiled without: TYPE_IS_STRING_VECTOR"));
}

// A file that loses records between the counting and the reading pass.
template <class BASE>
class SHRINKING : public BASE {
public:
  std::string path;
  void Rewind() override {
    testsupport::writeFile(path, testsupport::readFile(path).substr(0, 10));
    BASE::Rewind();
  }
};

TEST_F(MdbOrbitRead, FileShrinkingBetweenPasses) {
  LogCapture log;
  WriteMdbOrbit(place_, kSampleMet, table_);
  SHRINKING<MDB_ORBIT<double, MISSION_ELAPSED_TIME, POLYNOM<double>, POINT<double> > > orbit;
  orbit.path = DataFile();
  orbit.SetKeys("orbit_time", "orbit_x orbit_y orbit_z", nullptr);
  EXPECT_THROW(Read(orbit), ERROR_DATA);
  EXPECT_EQ(orbit.flags & MDB::kOpen, 0u);
  EXPECT_EQ(orbit.GetSampleCount(), 0);
  EXPECT_TRUE(Logged(log.Lines(), "ORBIT: mdb file was changed between open() and read()"));
}

TEST(GeneralOrbit, MdbNameTables) {
  EXPECT_EQ(mdb_mission_id("R2"), 2);
  EXPECT_EQ(mdb_mission_id("RALT1"), 4);
  EXPECT_EQ(mdb_mission_id("R9"), 0);
  EXPECT_EQ(mdb_tape_source_id(""), 0);
  EXPECT_EQ(mdb_tape_source_id("FLIR"), 6);
  EXPECT_EQ(mdb_channel_id("sec"), 2);
  EXPECT_EQ(mdb_channel_id("third"), 0);
}

TEST(GeneralOrbit, Assignment) {
  LogCapture log;
  TempDir dir;
  GENERAL_3D source;
  Read(source, dir, OrbitPoolSetup{"orbit_mdb_double_met", "localpolyfit_3_7", "+0000/00:00:10.000000"},
       Circular(0.0, 10.0, 20));
  GENERAL_3D target;
  target = source;
  EXPECT_EQ(target.reference_offset, 10.0);
  EXPECT_EQ(target.support_point_count, 7);
  EXPECT_TRUE(target.orbit->IsMdbOrbit());
  EXPECT_NE(target.orbit, source.orbit);
  VECTOR_3D<double> a, b;
  source.orbit->GetVelocity(55.0, a);
  target.orbit->GetVelocity(55.0, b);
  EXPECT_EQ(a.y, b.y);
  ORBIT_BASE* held = target.orbit;
  target = target;
  EXPECT_EQ(target.orbit, held);
  GENERAL_3D without;
  without.poly_fit_order = 2;
  target = without;
  EXPECT_EQ(target.orbit, held);
  EXPECT_EQ(target.poly_fit_order, 2);
  EXPECT_EQ(target.reference_offset, 0.0);
  EXPECT_TRUE(Logged(log.Lines(), "virtual GENERAL_ORBIT<T>& operator=( const GENERAL_ORBIT<T>& agen_orbit )"));
}

// A circular orbit in an inertial frame: the satellite is at angle w t of
// its plane, and a point at angle theta of the plane (at any height above it)
// sees it at zero Doppler at t = theta / w, at the range sqrt((a - R)^2 + h^2).
TEST(CalcSlaveTime, CircularOrbitClosedForm) {
  LogCapture log;
  TempDir dir;
  const KeplerOrbit kepler = KeplerOrbit::Circular(700e3);
  const double w = kepler.MeanMotion();
  GENERAL_3D three;
  GENERAL_VECTOR vector;
  const SampleTable table = TableOf(SampleOrbit(kepler, -50.0, 10.0, 61));
  Read(three, dir, OrbitPoolSetup{"orbit_pool_double_double", "localpolynom_4_7", "0.0"}, table);
  Read(vector, dir, OrbitPoolSetup{"orbit_pool_double_double", "localpolynom_4_7", "0.0"}, table);
  double p[3], q[3];
  kepler.PlaneAxes(p, q);
  const double n[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
  for (double theta : {0.0, 0.1, 0.25, 0.4}) {
    const double radius = 6378137.0, height = 30e3;
    VECTOR_3D<double> point;
    VECTOR<double> point_v(RANGE<int>(0, 3));
    double* c[3] = {&point.x, &point.y, &point.z};
    for (int k = 0; k < 3; ++k) {
      *c[k] = radius * (std::cos(theta) * p[k] + std::sin(theta) * q[k]) + height * n[k];
      point_v[k] = *c[k];
    }
    const double expected_t = theta / w;
    const double expected_r = std::hypot(kepler.SemiMajorAxis() - radius, height);
    double range = 0;
    // The orbit's velocity errs by 1e-9 m/s, its position by 2e-9 m: the
    // time by their ratio to 7.5 km/s, far below 1e-8 s.
    EXPECT_NEAR(three.CalcSlaveTime(point, range, 100.0), expected_t, 1e-8) << theta;
    EXPECT_NEAR(range, expected_r, 1e-6);
    VECTOR<double> s(RANGE<int>(2, 5));
    double range_v = 0;
    EXPECT_NEAR(vector.CalcSlaveTime(point_v, &range_v, &s, nullptr, nullptr, 100.0), expected_t, 1e-8);
    EXPECT_NEAR(range_v, expected_r, 1e-6);
    EXPECT_EQ(s.GetFirst(), 0);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_NEAR(std::hypot(std::hypot(s[0], s[1]), s[2]), kepler.SemiMajorAxis(), 1e-6);
    EXPECT_NEAR(vector.CalcSlaveTime(point_v, nullptr, nullptr, nullptr, nullptr, 0.0), expected_t, 1e-8);
  }
  // A start at the answer returns it; the offset shifts the scale.
  VECTOR_3D<double> point;
  double range = 0;
  VECTOR_3D<double> s0;
  three.orbit->GetPosition(200.0 + three.reference_offset, s0);
  point.x = s0.x * 0.9;
  point.y = s0.y * 0.9;
  point.z = s0.z * 0.9;
  EXPECT_NEAR(three.CalcSlaveTime(point, range, 200.0), 200.0, 1e-8);
  three.reference_offset += 10;
  EXPECT_NEAR(three.CalcSlaveTime(point, range, 190.0), 190.0, 1e-8);
  EXPECT_FALSE(Logged(log.Lines(), "exceeded in CalcSlaveTime"));
}

// Newton on f = t^3/2 - t + 1 from 0 cycles 0, 1, 0, ...: the orbit
// (t^2/2 - 2, t + 1, 0) seen from the origin has exactly that f. One WARNING
// with the count 100 from the VECTOR_3D form, none from the VECTOR form; a
// zero denominator is an algorithm error, with the traps on.
TEST(CalcSlaveTime, NonConvergenceAndZeroSteps) {
  TempDir dir;
  SampleTable cycle;
  for (int j = -3; j <= 3; ++j) cycle.seconds.push_back(j);
  cycle.values.assign(3, std::vector<double>());
  for (double t : cycle.seconds) {
    cycle.values[0].push_back(t * t / 2 - 2);
    cycle.values[1].push_back(t + 1);
    cycle.values[2].push_back(0.0);
  }
  cycle.velocities = cycle.values;
  GENERAL_3D three;
  GENERAL_VECTOR vector;
  Read(three, dir, OrbitPoolSetup{"orbit_pool_double_double", "polynom", "0"}, cycle);
  Read(vector, dir, OrbitPoolSetup{"orbit_pool_double_double", "polynom", "0"}, cycle);
  {
    LogCapture log;
    VECTOR_3D<double> origin;
    double range = 0;
    const double t = three.CalcSlaveTime(origin, range, 0.0);
    EXPECT_NEAR(t, 0.0, 1e-12);
    VECTOR<double> origin_v(RANGE<int>(0, 3));
    origin_v[0] = origin_v[1] = origin_v[2] = 0;
    EXPECT_NEAR(vector.CalcSlaveTime(origin_v, &range, nullptr, nullptr, nullptr, 0.0), 0.0, 1e-12);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARN  : types : iterations count 100 exceeded in CalcSlaveTime( t=0, Resi", 0), 0u)
        << lines[0];
  }
  // x = t^2 / 2 against the point 1.5 on the x axis: at t = 1 the derivative
  // of f, V.V + (S - P).A = 1 - 1, is zero while f = -1.
  SampleTable flat;
  for (int j = -2; j <= 2; ++j) flat.seconds.push_back(j);
  flat.values.assign(3, std::vector<double>());
  for (double t : flat.seconds) {
    flat.values[0].push_back(t * t / 2);
    flat.values[1].push_back(0.0);
    flat.values[2].push_back(0.0);
  }
  flat.velocities = flat.values;
  GENERAL_3D zero;
  Read(zero, dir, OrbitPoolSetup{"orbit_pool_double_double", "polynom", "0"}, flat);
  LogCapture log;
  FpTraps traps;
  VECTOR_3D<double> point;
  point.x = 1.5;
  double range = 0;
  EXPECT_THROW(zero.CalcSlaveTime(point, range, 1.0), ERROR_ALGORITHM);
  GENERAL_3D none;
  EXPECT_THROW(none.CalcSlaveTime(point, range, 1.0), ERROR_ARGUMENT);
  VECTOR<double> two(RANGE<int>(0, 2));
  EXPECT_THROW(vector.CalcSlaveTime(two, &range, nullptr, nullptr, nullptr, 0.0), ERROR_ARGUMENT);
}

TEST(CalcSlaveTime, ThreadsMatchOneThread) {
  LogCapture log;
  TempDir dir;
  const KeplerOrbit kepler = KeplerOrbit::Eccentric(700e3, 0.05);
  GENERAL_3D g;
  Read(g, dir, OrbitPoolSetup{"orbit_pool_double_met", "localhermite_0_4"},
       TableOf(SampleOrbit(kepler, 0.0, 10.0, 60)));
  auto run = [&](std::vector<double>& out) {
    for (int i = 0; i < 400; ++i) {
      const KeplerState s = kepler.At(100.0 + i);
      VECTOR_3D<double> point;
      point.x = 0.9 * s.position[0] + 3e4;
      point.y = 0.9 * s.position[1];
      point.z = 0.9 * s.position[2];
      double range = 0;
      out.push_back(g.CalcSlaveTime(point, range, 250.0));
      out.push_back(range);
    }
  };
  ExpectThreadsMatchOneThread(run);
}

}  // namespace
