// The DEM documents on a 3601 x 3601 tile of 1-second posts: interpolations
// per second in mapping mode against file mode (with the anonymous memory
// each adds: the mapping must not copy the DEM), and geolocations over the
// mapped tile per second on one thread against all cores, beside the
// ellipsoid geolocation whose n + 2 calls a DEM search costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "bench/support/bench_support.h"
#include "dem_documents.h"
#include "earth_fixed_orbit.h"
#include "insar/common/dem_geolocation.h"

namespace {

const char* kName = "dem_document_bench";

// A 3601 x 3601 int16 tile over 46..47 N, 11..12 E, heights a smooth relief.
const std::string& Tile() {
  static std::string path;
  if (path.empty()) {
    DemDocumentSpec s;
    s.tiles = {{11 * 3600, 47 * 3600, 12 * 3600, 46 * 3600}};
    s.lon_res = s.lat_res = 1;
    s.height = [](int i, int j) { return 800.0 + 300.0 * std::sin(i * 1e-3) * std::cos(j * 1.3e-3); };
    path = benchsupport::workDir(kName) + "/dem.pool";
    WriteDemDocument(s, path);
  }
  return path;
}

long AnonymousKilobytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0) kb = std::atol(line + 8);
  std::fclose(f);
  return kb;
}

void BM_Interpolate(benchmark::State& state) {
  DEM_DESCRIPTOR d;
  d.Read(Tile().c_str());
  const long before = AnonymousKilobytes();
  SRF_DOCUMENT dem(d, state.range(0) == 1);
  double lon = 11.0001, lat = 46.0001, sum = 0;
  for (auto _ : state) {
    sum += dem.GetElevationInterpolated(lon, lat);
    lon += 0.000731;
    lat += 0.000517;
    if (lon > 11.999) lon -= 0.998;
    if (lat > 46.999) lat -= 0.998;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["anon_kB"] = static_cast<double>(AnonymousKilobytes() - before);
}

struct Satellite {
  VECTOR_3D<double> position, velocity;
};

Satellite Over(double t) {
  static const EarthFixedOrbit orbit = EarthFixedOrbit::Over(700e3, 45.3, 16.7, 0.0, false);
  const KeplerState k = orbit.At(t);
  return {{k.position[0], k.position[1], k.position[2]}, {k.velocity[0], k.velocity[1], k.velocity[2]}};
}

// Geolocations over the mapped tile on threads of their own work records;
// the orbit passes 5 degrees east and 1.2 degrees south of the tile, so its right-looking points
// at 830 km fall on it.
void BM_DemGeolocation(benchmark::State& state) {
  DEM_DESCRIPTOR d;
  d.Read(Tile().c_str());
  SRF_DOCUMENT dem(d, true);
  const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
  const int per_thread = 200;
  auto work = [&](int w) {
    GEOMETRY_ARRAYS g;
    g.thread_number = w;
    for (int k = 0; k < per_thread; ++k) {
      const Satellite s = Over(-4.0 + 0.02 * k);
      VECTOR_3D<double> point;
      double angle, lat, lon, inc, h;
      geolocation_fast(g, dem, s.position, s.velocity, point, angle, +1.0, 2 * (830e3 + 200.0 * w) / 299792458.0,
                       0.0, lat, lon, inc, h, 3);
    }
  };
  for (auto _ : state) {
    if (!benchsupport::runOnThreads(threads, work)) {
      state.SkipWithError("a geolocation failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

void BM_EllipsoidGeolocation(benchmark::State& state) {
  GEOLOCATION_STATE work;
  int k = 0;
  for (auto _ : state) {
    const Satellite s = Over(-4.0 + 0.02 * (k++ % 200));
    VECTOR_3D<double> point;
    double heading, lat, lon, inc;
    geolocation_fast(work, s.position, s.velocity, point, heading, lat, +1.0, 800.0, 6356752.315, 6378137.0,
                     2 * 830e3 / 299792458.0, 0.0, lon, inc);
    benchmark::DoNotOptimize(point);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Interpolate)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_DemGeolocation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EllipsoidGeolocation)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", kName, NO_MESSAGE, NO_MESSAGE);
  benchsupport::RatioReporter reporter;
  reporter.AddRatio("mapping against file mode, interpolations/s", "BM_Interpolate/1/real_time",
                    "BM_Interpolate/0/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio("all cores against one thread, DEM geolocations/s (goal >= 12 on 15 cores)",
                    "BM_DemGeolocation/0/real_time", "BM_DemGeolocation/1/real_time",
                    benchsupport::RatioReporter::RATE);
  reporter.AddRatio("DEM against ellipsoid geolocations/s, one thread (n + 2 = 5 calls: about 0.2)",
                    "BM_DemGeolocation/1/real_time", "BM_EllipsoidGeolocation/real_time",
                    benchsupport::RatioReporter::RATE);
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
