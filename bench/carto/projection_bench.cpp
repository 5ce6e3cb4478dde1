// Points per second of every projection, forward and inverse, and of a
// two-system transform with a seven-parameter datum shift. compare_cs2cs.sh
// runs PROJ on the same points: "--points NAME" prints them (longitude and
// latitude in degrees), "--proj NAME" the matching PROJ definition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "carto/proj/projections.h"

namespace {

constexpr double DEG = PI / 180.0;
constexpr int SIDE = 100;  // SIDE x SIDE points per case

using Pairs = std::vector<std::pair<const char*, const char*>>;

struct BenchCase {
  const char* name;
  const char* proj;  // PROJ's definition of the same system
  double lon0, lon1, lat0, lat1;
  Pairs keys;
};

const char* const WGS = "+a=6378137 +b=6356752.314245179";

const std::vector<BenchCase>& cases() {
  static const std::vector<BenchCase> c = {
      {"Mercator",
       "+proj=merc +lon_0=10",
       -50,
       70,
       -80,
       80,
       {{"ProjectionType Name", "Mercator"}, {"Lambda 0", "10:00:00E"}}},
      {"TransverseMercator",
       "+proj=tmerc +lon_0=9 +k_0=0.9996 +x_0=500000",
       6,
       12,
       -80,
       84,
       {{"ProjectionType Name", "Transverse Mercator"},
        {"Lambda 0", "9:00:00E"},
        {"Phi 0", "0:00:00N"},
        {"Scale Factor", "0.9996"},
        {"False Easting", "500000"}}},
      {"ObliqueMercator",
       "+proj=somerc +lat_0=46 +lon_0=7",
       5,
       10,
       45,
       48,
       {{"ProjectionType Name", "Oblique Mercator"},
        {"Phi 0", "46:00:00N"},
        {"Lambda 0", "7:00:00E"},
        {"Scale Factor", "1"}}},
      {"HotineObliqueMercator",
       "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.3158 +k_0=0.99984 +no_uoff",
       109,
       119,
       0.5,
       8,
       {{"ProjectionType Name", "Hotine Oblique Mercator"},
        {"Phi 0", "4:00:00N"},
        {"Scale Factor", "0.99984"},
        {"Alpha C", "53:18:56.88E"},
        {"Lambda C", "115:00:00E"}}},
      {"LambertConformal",
       "+proj=lcc +lat_1=49 +lat_2=44 +lat_0=46.5 +lon_0=3",
       -5,
       10,
       41,
       52,
       {{"ProjectionType Name", "Lambert Conformal Conic (Secant)"},
        {"Phi 0", "46:30:00N"},
        {"Lambda 0", "3:00:00E"},
        {"Phi 1", "49:00:00N"},
        {"Phi 2", "44:00:00N"}}},
      {"LambertConformalTangent",
       "+proj=lcc +lat_1=45 +lat_0=43 +lon_0=10 +k_0=0.9998",
       4,
       16,
       38,
       50,
       {{"ProjectionType Name", "Lambert Conformal Conic (Tangent)"},
        {"Phi 0", "43:00:00N"},
        {"Lambda 0", "10:00:00E"},
        {"Phi 1", "45:00:00N"},
        {"Scale Factor", "0.9998"}}},
      {"AlbersEqualArea",
       "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96",
       -125,
       -65,
       24,
       50,
       {{"ProjectionType Name", "Albers Equal Area Conic"},
        {"Phi 0", "23:00:00N"},
        {"Lambda 0", "96:00:00W"},
        {"Phi 1", "29:30:00N"},
        {"Phi 2", "45:30:00N"}}},
      {"EquidistantConic",
       "+proj=eqdc +lat_1=55 +lat_2=65 +lat_0=50 +lon_0=100",
       60,
       140,
       45,
       75,
       {{"ProjectionType Name", "Equidistant Conic"},
        {"Phi 0", "50:00:00N"},
        {"Lambda 0", "100:00:00E"},
        {"Phi 1", "55:00:00N"},
        {"Phi 2", "65:00:00N"}}},
      {"LambertAzimuthalEqualArea",
       "+proj=laea +lat_0=52 +lon_0=10",
       -30,
       50,
       30,
       75,
       {{"ProjectionType Name", "Lambert Azimuthal Equal Area"}, {"Phi 1", "52:00:00N"}, {"Lambda 0", "10:00:00E"}}},
      {"ObliqueStereographic",
       "+proj=stere +lat_0=52 +lon_0=5 +k_0=0.9999",
       3,
       7.5,
       50.5,
       54,
       {{"ProjectionType Name", "Oblique Stereographic"},
        {"Phi 1", "52:00:00N"},
        {"Lambda 0", "5:00:00E"},
        {"Scale Factor", "0.9999"}}},
      {"PolarStereographic",
       "+proj=stere +lat_0=90 +lon_0=0 +k_0=0.994",
       -180,
       180,
       60,
       89.9,
       {{"ProjectionType Name", "Polar Stereographic"},
        {"Phi 1", "90:00:00N"},
        {"Lambda 0", "0:00:00E"},
        {"Scale Factor", "0.994"}}},
      {"Polyconic",
       "+proj=poly +lat_0=30 +lon_0=-96",
       -111,
       -81,
       1,
       50,
       {{"ProjectionType Name", "Polyconic"}, {"Phi 0", "30:00:00N"}, {"Lambda 0", "96:00:00W"}}},
      {"Bonne",
       "+proj=bonne +lat_1=45 +lon_0=5",
       -15,
       25,
       30,
       60,
       {{"ProjectionType Name", "Bonne"}, {"Phi 1", "45:00:00N"}, {"Lambda 0", "5:00:00E"}}},
      {"CylindricalEqualArea",
       "+proj=cea +lat_ts=30 +lon_0=-20",
       -180,
       140,
       -85,
       85,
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
  for (const auto& p : c.keys) l.replaceEntry(Entry(p.first, p.second));
  return l;
}

std::vector<GeoCoo> points(const BenchCase& c) {
  std::vector<GeoCoo> p;
  p.reserve(SIDE * SIDE);
  for (int i = 0; i < SIDE; ++i)
    for (int j = 0; j < SIDE; ++j)
      p.emplace_back((c.lon0 + (c.lon1 - c.lon0) * j / (SIDE - 1)) * DEG,
                     (c.lat0 + (c.lat1 - c.lat0) * i / (SIDE - 1)) * DEG, 0.0);
  return p;
}

std::unique_ptr<Transformation> make(const BenchCase& c) {
  TransformFactory f;
  Transformation* t = nullptr;
  if (!f.makeProjection(t, parameterSet(c))) {
    std::fprintf(stderr, "cannot make %s\n", c.name);
    std::abort();
  }
  return std::unique_ptr<Transformation>(t);
}

void forward(benchmark::State& state, const BenchCase* c) {
  auto t = make(*c);
  const std::vector<GeoCoo> in = points(*c);
  MapCoo out;
  for (auto _ : state) {
    for (const GeoCoo& g : in) {
      t->geoToMap(g, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void inverse(benchmark::State& state, const BenchCase* c) {
  auto t = make(*c);
  std::vector<MapCoo> in;
  for (const GeoCoo& g : points(*c)) {
    MapCoo m;
    t->geoToMap(g, m);
    in.push_back(m);
  }
  GeoCoo out;
  for (auto _ : state) {
    for (const MapCoo& m : in) {
      t->mapToGeo(m, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// Gauss-Krueger on Bessel with a seven-parameter shift, into UTM 32 on WGS84.
const BenchCase TWO_SYSTEM = {"TwoSystem", "", 6, 12, 47, 55, {}};
const char* const TWO_SYSTEM_PROJ =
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

// The source grid points of the two-system case, in GK metres.
std::vector<MapCoo> twoSystemPoints(TwoSystemTransform& ts) {
  std::vector<MapCoo> in;
  for (const GeoCoo& g : points(TWO_SYSTEM)) {
    MapCoo m;
    ts.geoToMap(g, m, BRANCH_A);
    in.push_back(m);
  }
  return in;
}

void twoSystem(benchmark::State& state) {
  TwoSystemTransform ts;
  if (ts.init(gk(), utm()) != 0) std::abort();
  const std::vector<MapCoo> in = twoSystemPoints(ts);
  MapCoo out;
  for (auto _ : state) {
    for (const MapCoo& m : in) {
      ts.map1ToMap2(m, out, BRANCH_A);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

int printFor(const char* what, const char* name) {
  if (std::strcmp(name, TWO_SYSTEM.name) == 0) {
    TwoSystemTransform ts;
    ts.init(gk(), utm());
    if (std::strcmp(what, "--proj") == 0) {
      std::printf("%s\n", TWO_SYSTEM_PROJ);
    } else {
      for (const MapCoo& m : twoSystemPoints(ts)) std::printf("%.6f %.6f 0\n", m.easting(), m.northing());
    }
    return 0;
  }
  for (const BenchCase& c : cases()) {
    if (std::strcmp(c.name, name) != 0) continue;
    if (std::strcmp(what, "--proj") == 0) {
      std::printf("%s %s\n", c.proj, WGS);
    } else {
      for (const GeoCoo& g : points(c)) std::printf("%.12f %.12f\n", g.lambda() / DEG, g.phi() / DEG);
    }
    return 0;
  }
  std::fprintf(stderr, "unknown case %s\n", name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--points") == 0 || std::strcmp(argv[1], "--proj") == 0))
    return printFor(argv[1], argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--cases") == 0) {
    for (const BenchCase& c : cases()) std::printf("%s\n", c.name);
    return 0;
  }
  for (const BenchCase& c : cases()) {
    benchmark::RegisterBenchmark((std::string(c.name) + "/forward").c_str(), forward, &c);
    benchmark::RegisterBenchmark((std::string(c.name) + "/inverse").c_str(), inverse, &c);
  }
  benchmark::RegisterBenchmark("TwoSystem/GK_to_UTM_with_datum_shift", twoSystem);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
