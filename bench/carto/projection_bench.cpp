// Points per second of every projection, forward and inverse, and of a
// two-system transform with a seven-parameter datum shift (both ways),
// beside PROJ's C API on the same points in the same run: proj_create with
// the matching definition and proj_trans_generic on arrays. One thread,
// 10^6 random points per case, best of three runs; the table at the end
// gives both rates, their ratio and the largest distance between the two
// results in millimetres (for inverses, the geographic difference on the
// ellipsoid's semi-major axis).
//
//     build/bench/carto_projection_bench [--benchmark_filter=TransverseMercator]
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "carto/proj/projections.h"
#include "support/bench_support.h"

namespace {

// The case bounds are written in degrees while both libraries are fed radians; randomGeo applies
// this factor to all four bounds.
constexpr double DEG = PI / 180.0;
constexpr size_t kPoints = 1000000;
// Equals the +a of WGS and the semimajor axis in parameterSet, so an angular difference in radians
// becomes metres on the ellipsoid that the single-projection cases use.
constexpr double kWgsA = 6378137.0;

using Pairs = std::vector<std::pair<const char*, const char*>>;

// One system described twice: proj for PROJ and keys for our factory. A parameter changed in one
// must be changed in the other, or max_diff_mm measures two different projections. The bounds are
// degrees, and name must be unique because data() uses it to recognise the case.
struct BenchCase {
  const char* name;
  const char* proj;  // PROJ's definition of the same system
  double lon0, lon1, lat0, lat1;
  // Laid over the defaults of parameterSet, so a case lists just what differs or is missing there.
  Pairs keys;
};

// Starts with a space because it is appended straight to a case's proj string; without it the last
// parameter and +a would run together.
const char* const WGS = " +a=6378137 +b=6356752.314245179";

const std::vector<BenchCase>& cases() {
  // Static, so the addresses that main hands to the registered benchmarks stay valid until they
  // run. Angles in the keys are degrees:minutes:seconds with a hemisphere letter, while PROJ gets
  // decimal degrees: 53:18:56.88 is 53 + 18/60 + 56.88/3600 = 53.3158.
  static const std::vector<BenchCase> c = {
      {"Mercator", "+proj=merc +lon_0=10", -50, 70, -80, 80,
       {{"ProjectionType Name", "Mercator"}, {"Lambda 0", "10:00:00E"}}},
      {"TransverseMercator", "+proj=tmerc +lon_0=9 +k_0=0.9996 +x_0=500000", 6, 12, -80, 84,
       {{"ProjectionType Name", "Transverse Mercator"},
        {"Lambda 0", "9:00:00E"},
        {"Phi 0", "0:00:00N"},
        {"Scale Factor", "0.9996"},
        {"False Easting", "500000"}}},
      {"ObliqueMercator", "+proj=somerc +lat_0=46 +lon_0=7", 5, 10, 45, 48,
       {{"ProjectionType Name", "Oblique Mercator"},
        {"Phi 0", "46:00:00N"},
        {"Lambda 0", "7:00:00E"},
        {"Scale Factor", "1"}}},
      {"HotineObliqueMercator", "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.3158 +k_0=0.99984 +no_uoff", 109, 119, 0.5,
       8,
       {{"ProjectionType Name", "Hotine Oblique Mercator"},
        {"Phi 0", "4:00:00N"},
        {"Scale Factor", "0.99984"},
        {"Alpha C", "53:18:56.88E"},
        {"Lambda C", "115:00:00E"}}},
      {"LambertConformal", "+proj=lcc +lat_1=49 +lat_2=44 +lat_0=46.5 +lon_0=3", -5, 10, 41, 52,
       {{"ProjectionType Name", "Lambert Conformal Conic (Secant)"},
        {"Phi 0", "46:30:00N"},
        {"Lambda 0", "3:00:00E"},
        {"Phi 1", "49:00:00N"},
        {"Phi 2", "44:00:00N"}}},
      {"LambertConformalTangent", "+proj=lcc +lat_1=45 +lat_0=43 +lon_0=10 +k_0=0.9998", 4, 16, 38, 50,
       {{"ProjectionType Name", "Lambert Conformal Conic (Tangent)"},
        {"Phi 0", "43:00:00N"},
        {"Lambda 0", "10:00:00E"},
        {"Phi 1", "45:00:00N"},
        {"Scale Factor", "0.9998"}}},
      {"AlbersEqualArea", "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96", -125, -65, 24, 50,
       {{"ProjectionType Name", "Albers Equal Area Conic"},
        {"Phi 0", "23:00:00N"},
        {"Lambda 0", "96:00:00W"},
        {"Phi 1", "29:30:00N"},
        {"Phi 2", "45:30:00N"}}},
      {"EquidistantConic", "+proj=eqdc +lat_1=55 +lat_2=65 +lat_0=50 +lon_0=100", 60, 140, 45, 75,
       {{"ProjectionType Name", "Equidistant Conic"},
        {"Phi 0", "50:00:00N"},
        {"Lambda 0", "100:00:00E"},
        {"Phi 1", "55:00:00N"},
        {"Phi 2", "65:00:00N"}}},
      {"LambertAzimuthalEqualArea", "+proj=laea +lat_0=52 +lon_0=10", -30, 50, 30, 75,
       {{"ProjectionType Name", "Lambert Azimuthal Equal Area"}, {"Phi 1", "52:00:00N"}, {"Lambda 0", "10:00:00E"}}},
      {"ObliqueStereographic", "+proj=stere +lat_0=52 +lon_0=5 +k_0=0.9999", 3, 7.5, 50.5, 54,
       {{"ProjectionType Name", "Oblique Stereographic"},
        {"Phi 1", "52:00:00N"},
        {"Lambda 0", "5:00:00E"},
        {"Scale Factor", "0.9999"}}},
      {"PolarStereographic", "+proj=stere +lat_0=90 +lon_0=0 +k_0=0.994", -180, 180, 60, 89.9,
       {{"ProjectionType Name", "Polar Stereographic"},
        {"Phi 1", "90:00:00N"},
        {"Lambda 0", "0:00:00E"},
        {"Scale Factor", "0.994"}}},
      {"Polyconic", "+proj=poly +lat_0=30 +lon_0=-96", -111, -81, 1, 50,
       {{"ProjectionType Name", "Polyconic"}, {"Phi 0", "30:00:00N"}, {"Lambda 0", "96:00:00W"}}},
      {"Bonne", "+proj=bonne +lat_1=45 +lon_0=5", -15, 25, 30, 60,
       {{"ProjectionType Name", "Bonne"}, {"Phi 1", "45:00:00N"}, {"Lambda 0", "5:00:00E"}}},
      {"CylindricalEqualArea", "+proj=cea +lat_ts=30 +lon_0=-20", -180, 140, -85, 85,
       {{"ProjectionType Name", "Cylindrical Equal Area"}, {"Lambda 0", "20:00:00W"}, {"Phi S", "30:00:00N"}}},
  };
  return c;
}

EntryList parameterSet(const BenchCase& c) {
  EntryList l;
  l.append(Entry("Semimajor Axis", "6378137"));
  l.append(Entry("Semiminor Axis", "6356752.314245179"));
  l.append(Entry("False Easting", "0"));
  l.append(Entry("False Northing", "0"));
  // Replacing instead of appending keeps a key from occurring twice: TransverseMercator's False
  // Easting of 500000 takes the place of the 0 above. Keys without a default, such as Lambda 0,
  // rely on replaceEntry adding them.
  for (const auto& p : c.keys) l.replaceEntry(Entry(p.first, p.second));
  return l;
}

// Ends the whole process, not just the current benchmark, so the remaining cases do not run
// either. Callers need no return after it.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The factory hands the new object back through t, and the unique_ptr takes over its deletion.
// Every call builds a separate object, so the one that prepares the inputs in data() is not the
// one being timed.
std::unique_ptr<Transformation> make(const BenchCase& c) {
  TransformFactory f;
  Transformation* t = nullptr;
  if (!f.makeProjection(t, parameterSet(c))) fail(std::string("cannot make ") + c.name);
  return std::unique_ptr<Transformation>(t);
}

// Two coordinates per point in separate arrays, as proj_trans_generic takes
// them.
struct Points {
  // Either longitude and latitude in radians or easting and northing in metres; the type does not
  // tell which, so the caller has to keep track.
  std::vector<double> u, v;
  explicit Points(size_t n = 0) : u(n), v(n) {}
};

Points randomGeo(double lon0, double lon1, double lat0, double lat1) {
  // The fixed seed gives the same points in every run, so rates and differences can be compared
  // between runs.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> lon(lon0 * DEG, lon1 * DEG), lat(lat0 * DEG, lat1 * DEG);
  Points p(kPoints);
  for (size_t i = 0; i < kPoints; ++i) {
    // Longitude is drawn before latitude from one shared generator; swapping the two lines would
    // change the whole point set.
    p.u[i] = lon(random);
    p.v[i] = lat(random);
  }
  return p;
}

// Our conversions, one point at a time into arrays sized by the caller.
void oursForward(Transformation& t, const Points& geo, Points& map) {
  GeoCoo g;
  MapCoo m;
  for (size_t i = 0; i < geo.u.size(); ++i) {
    // The third coordinate is zero, matching the PROJ call, which is given no third array.
    g.setValues(geo.u[i], geo.v[i], 0.0);
    // One refused point stops the program, so a reported rate stands for a full array of accepted
    // conversions.
    if (!t.geoToMap(g, m)) fail(std::string("forward refused: ") + t.lastError());
    map.u[i] = m.easting();
    map.v[i] = m.northing();
  }
}

void oursInverse(Transformation& t, const Points& map, Points& geo) {
  MapCoo m;
  GeoCoo g;
  for (size_t i = 0; i < map.u.size(); ++i) {
    m.setValues(map.u[i], map.v[i], 0.0);
    if (!t.mapToGeo(m, g)) fail(std::string("inverse refused: ") + t.lastError());
    // Longitude goes to u and latitude to v, the layout of randomGeo and of PROJ's output, which
    // maxGeoDistanceMm relies on.
    geo.u[i] = g.lambda();
    geo.v[i] = g.phi();
  }
}

// Owns a PROJ context and the transformation created in it, for as long as the object lives.
class Proj {
public:
  explicit Proj(const std::string& definition)
      : ctx_(proj_context_create()), p_(proj_create(ctx_, definition.c_str())) {
    if (!p_) fail("PROJ cannot make " + definition);
  }
  ~Proj() {
    // The transformation goes first because it was created in the context.
    proj_destroy(p_);
    proj_context_destroy(ctx_);
  }
  // A copy would hold the same two handles and destroy them a second time.
  Proj(const Proj&) = delete;
  Proj& operator=(const Proj&) = delete;
  // In place, the arrays' own layout.
  void trans(PJ_DIRECTION dir, Points& p) const {
    const size_t n = p.u.size();
    // Both strides are one double, as u and v are separate dense arrays. The null arrays with
    // count 0 stand for absent height and time.
    if (proj_trans_generic(p_, dir, p.u.data(), sizeof(double), n, p.v.data(), sizeof(double), n, nullptr, 0, 0,
                           nullptr, 0, 0) != n)
      fail("PROJ converted fewer points");
  }

private:
  // Must stay declared before p_: members are initialised in declaration order, and proj_create
  // needs the finished context.
  PJ_CONTEXT* ctx_;
  PJ* p_;
};

// Largest planar distance between points of equal index, so both sets must have the same length
// and order. Offsets of 0.003 m and 0.004 m give 0.005 m, reported as 5 mm.
double maxMapDistanceMm(const Points& a, const Points& b) {
  double m = 0;
  for (size_t i = 0; i < a.u.size(); ++i) m = std::max(m, std::hypot(a.u[i] - b.u[i], a.v[i] - b.v[i]));
  return m * 1000.0;
}

double maxGeoDistanceMm(const Points& a, const Points& b) {
  double m = 0;
  for (size_t i = 0; i < a.u.size(); ++i) {
    double dl = a.u[i] - b.u[i];
    // Takes out whole turns, since the same meridian may come back as -180 or 180 degrees. A
    // difference of 359.9 degrees rounds to one turn and becomes -0.1; without this, cases that
    // reach the 180 degree meridian could show a huge false error.
    dl -= TWO_PI * std::round(dl / TWO_PI);
    // A longitude step shrinks with the cosine of the latitude: at 60 degrees it counts half.
    m = std::max(m, std::hypot(dl * std::cos(a.v[i]), a.v[i] - b.v[i]));
  }
  // Treats the angle as an arc on a sphere of that radius: 1e-9 radians gives about 6.4 mm.
  return m * kWgsA * 1000.0;
}

// The inputs of one case, kept while its four runs follow one another.
struct CaseData {
  std::string name;
  Points geo, map;  // map: our forward of geo, the input of both inverses
};

// Holds the inputs of one case at a time and rebuilds them when another name is asked for. The
// returned reference is to the shared static, so its contents change at the next case; the order
// of registration in main keeps rebuilding rare.
const CaseData& data(const BenchCase& c) {
  static CaseData d;
  if (d.name != c.name) {
    d.name = c.name;
    d.geo = randomGeo(c.lon0, c.lon1, c.lat0, c.lat1);
    auto t = make(c);
    // Sized first because oursForward writes by index and does not grow the arrays.
    d.map = Points(kPoints);
    oursForward(*t, d.geo, d.map);
  }
  return d;
}

// Inputs, transformation and output array are set up before the loop, and the comparison with PROJ
// comes after it, so the measured time is the conversions alone. The difference is taken from the
// output of the last iteration.
void oursRun(benchmark::State& state, const BenchCase* c, PJ_DIRECTION dir) {
  const CaseData& d = data(*c);
  auto t = make(*c);
  const bool forward = dir == PJ_FWD;
  const Points& in = forward ? d.geo : d.map;
  Points out(kPoints);
  for (auto _ : state) {
    if (forward)
      oursForward(*t, in, out);
    else
      oursInverse(*t, in, out);
  }
  // A copy, because trans overwrites its argument and the input is the cached data shared with the
  // other runs. For an inverse, the reference is PROJ's inverse of our map points, not the
  // original random points.
  Points ref = in;
  Proj(std::string(c->proj) + WGS).trans(dir, ref);
  state.counters["max_diff_mm"] = forward ? maxMapDistanceMm(out, ref) : maxGeoDistanceMm(out, ref);
  // Each iteration converts the full array, so the items are points; this yields the
  // items_per_second that the reporter in main compares.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}

void projRun(benchmark::State& state, const BenchCase* c, PJ_DIRECTION dir) {
  const CaseData& d = data(*c);
  const Proj p(std::string(c->proj) + WGS);
  Points work(kPoints);
  for (auto _ : state) {
    // Its conversion is in place: a fresh copy of the input each time.
    state.PauseTiming();
    // Converting the previous result again would feed map metres to a forward projection. The copy
    // sits between pause and resume so that PROJ is not charged for it.
    work = dir == PJ_FWD ? d.geo : d.map;
    state.ResumeTiming();
    p.trans(dir, work);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}

// Gauss-Krueger on Bessel with a seven-parameter shift to WGS84, and UTM 32
// on WGS84.
const BenchCase TWO_SYSTEM = {"TwoSystem", "", 6, 12, 47, 55, {}};
// Runs from Bessel map metres to geographic, to geocentric, through the shift, and back out to
// UTM; PJ_INV walks the steps backwards. It must agree with gk() and utm(). PROJ takes the scale
// in parts per million, so +s=6.7 matches the 0.0000067 in gk().
const char* const GK_TO_UTM =
    "+proj=pipeline +step +inv +proj=tmerc +lon_0=9 +k=1 +x_0=3500000 +a=6377397.155 +b=6356078.962818189 "
    "+step +proj=cart +a=6377397.155 +b=6356078.962818189 "
    "+step +proj=helmert +x=598.1 +y=73.7 +z=418.2 +rx=0.202 +ry=0.045 +rz=-2.455 +s=6.7 "
    "+convention=coordinate_frame +exact "
    "+step +inv +proj=cart +a=6378137 +b=6356752.314245179 "
    "+step +proj=tmerc +lon_0=9 +k=0.9996 +x_0=500000 +a=6378137 +b=6356752.314245179";

EntryList gk() {
  EntryList l;
  const Pairs p = {{"Semimajor Axis", "6377397.155"},
                   {"Semiminor Axis", "6356078.962818189"},
                   {"ProjectionType Name", "Transverse Mercator"},
                   {"Lambda 0", "9:00:00E"},
                   {"Phi 0", "0:00:00N"},
                   {"Scale Factor", "1"},
                   {"False Easting", "3500000"},
                   {"False Northing", "0"},
                   {"Dx", "598.1"},
                   {"Dy", "73.7"},
                   {"Dz", "418.2"},
                   {"Wx", "0.202"},
                   {"Wy", "0.045"},
                   {"Wz", "-2.455"},
                   {"DatumShift Scale Factor", "0.0000067"}};
  for (const auto& e : p) l.append(Entry(e.first, e.second));
  return l;
}

// The target side of the shift: its three translations are zero, and the whole datum difference
// stands in gk().
EntryList utm() {
  EntryList l;
  const Pairs p = {{"Semimajor Axis", "6378137"},
                   {"Semiminor Axis", "6356752.314245179"},
                   {"ProjectionType Name", "Transverse Mercator"},
                   {"Lambda 0", "9:00:00E"},
                   {"Phi 0", "0:00:00N"},
                   {"Scale Factor", "0.9996"},
                   {"False Easting", "500000"},
                   {"False Northing", "0"},
                   {"Dx", "0"},
                   {"Dy", "0"},
                   {"Dz", "0"}};
  for (const auto& e : p) l.append(Entry(e.first, e.second));
  return l;
}

// The grid of the two-system case in GK metres (A) and in UTM metres (B).
struct TwoSystemData {
  // Equal indices are the same point in both systems, so each array serves as input for one
  // direction.
  Points gk, utm;
};

const TwoSystemData& twoSystemData() {
  // Built once, on the first call, then shared by our runs and PROJ's in both directions.
  static const TwoSystemData d = [] {
    TwoSystemTransform ts;
    // Here zero means success, unlike makeProjection, which returns true.
    if (ts.init(gk(), utm()) != 0) fail("cannot make the two systems");
    const Points geo = randomGeo(TWO_SYSTEM.lon0, TWO_SYSTEM.lon1, TWO_SYSTEM.lat0, TWO_SYSTEM.lat1);
    TwoSystemData t{Points(kPoints), Points(kPoints)};
    MapCoo m, u;
    for (size_t i = 0; i < kPoints; ++i) {
      ts.geoToMap(GeoCoo(geo.u[i], geo.v[i], 0.0), m, BRANCH_A);
      // Takes the GK point just computed, so the UTM inputs of the reverse runs come from our own
      // transform, not from PROJ.
      ts.map1ToMap2(m, u, BRANCH_A);
      t.gk.u[i] = m.easting();
      t.gk.v[i] = m.northing();
      t.utm.u[i] = u.easting();
      t.utm.v[i] = u.northing();
    }
    return t;
  }();
  return d;
}

// The branch names the system the input is in: BRANCH_A goes from GK to UTM, BRANCH_B from UTM to
// GK. The caller must pass the matching array.
void oursTwoSystem(TwoSystemTransform& ts, const Points& in, BRANCH br, Points& out) {
  MapCoo m, r;
  for (size_t i = 0; i < in.u.size(); ++i) {
    m.setValues(in.u[i], in.v[i], 0.0);
    if (!ts.map1ToMap2(m, r, br)) fail("two-system transform refused");
    out.u[i] = r.easting();
    out.v[i] = r.northing();
  }
}

void oursTwoSystemRun(benchmark::State& state, BRANCH br) {
  TwoSystemTransform ts;
  if (ts.init(gk(), utm()) != 0) fail("cannot make the two systems");
  // Fetched before the timed loop, as the first call converts a million points to build the grid.
  const TwoSystemData& d = twoSystemData();
  const Points& in = br == BRANCH_A ? d.gk : d.utm;
  Points out(kPoints);
  for (auto _ : state) oursTwoSystem(ts, in, br, out);
  Points ref = in;
  Proj(GK_TO_UTM).trans(br == BRANCH_A ? PJ_FWD : PJ_INV, ref);
  // Both directions end in map metres, so the planar distance fits both, unlike in oursRun, where
  // inverses yield angles.
  state.counters["max_diff_mm"] = maxMapDistanceMm(out, ref);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}

void projTwoSystemRun(benchmark::State& state, BRANCH br) {
  const Proj p(GK_TO_UTM);
  const TwoSystemData& d = twoSystemData();
  Points work(kPoints);
  for (auto _ : state) {
    state.PauseTiming();
    work = br == BRANCH_A ? d.gk : d.utm;
    state.ResumeTiming();
    p.trans(br == BRANCH_A ? PJ_FWD : PJ_INV, work);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPoints));
}

// "ours/X" against "proj/X".
std::string projOfTheSameCase(const std::string& run) {
  // Searching from position 0 tests just the start of the name. "ours/Mercator/forward" loses its
  // first five characters and becomes "proj/Mercator/forward"; whatever follows the prefix is kept
  // unchanged, and a name without the prefix gives an empty string.
  return run.rfind("ours/", 0) == 0 ? "proj/" + run.substr(5) : std::string();
}

// Applied to both sides alike, so that they are measured under the same settings and their names
// differ just in the prefix.
void configure(benchmark::internal::Benchmark* b) { b->Repetitions(3)->MinTime(0.2)->Unit(benchmark::kMillisecond); }

}  // namespace

int main(int argc, char** argv) {
  // Each case's four runs follow one another on the same inputs.
  for (const BenchCase& c : cases()) {
    const std::string n = c.name;
    // The four names must keep the same ending on both sides, since projOfTheSameCase pairs runs
    // by swapping the prefix.
    configure(benchmark::RegisterBenchmark(("ours/" + n + "/forward").c_str(), oursRun, &c, PJ_FWD));
    configure(benchmark::RegisterBenchmark(("proj/" + n + "/forward").c_str(), projRun, &c, PJ_FWD));
    configure(benchmark::RegisterBenchmark(("ours/" + n + "/inverse").c_str(), oursRun, &c, PJ_INV));
    configure(benchmark::RegisterBenchmark(("proj/" + n + "/inverse").c_str(), projRun, &c, PJ_INV));
  }
  // The same branch goes to both functions; projTwoSystemRun turns BRANCH_A into PJ_FWD and
  // BRANCH_B into PJ_INV.
  configure(benchmark::RegisterBenchmark("ours/TwoSystem/GK_to_UTM", oursTwoSystemRun, BRANCH_A));
  configure(benchmark::RegisterBenchmark("proj/TwoSystem/GK_to_UTM", projTwoSystemRun, BRANCH_A));
  configure(benchmark::RegisterBenchmark("ours/TwoSystem/UTM_to_GK", oursTwoSystemRun, BRANCH_B));
  configure(benchmark::RegisterBenchmark("proj/TwoSystem/UTM_to_GK", projTwoSystemRun, BRANCH_B));
  // The counter name must be the one that SetItemsProcessed produces, as the runs report their
  // rates through it.
  benchsupport::RatioReporter reporter("items_per_second", "Mpts/s", projOfTheSameCase);
  return benchsupport::runBenchmarks(argc, argv, reporter, false);
}
