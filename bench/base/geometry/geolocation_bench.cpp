// Geolocations per second over a grid of satellite states (700 km altitude,
// latitudes -80 to 80 degrees, both pass directions, looking right and
// left, incidences 20 to 50 degrees, zero and non-zero Doppler):
// geolocation_fast on one thread and on all cores, each thread with its own
// work record (goal: 12 times one thread on 15 cores), and its VECTOR twin
// geolocation and geolocation_new on one thread. At the end the ratios:
// all cores / one thread, and the twin and geolocation_new / geolocation_fast.
//
//   build/bench/geolocation_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "base/geometry/geolocation.h"
#include "base/geometry/geolocation_height.h"
#include "bench/support/ratio_reporter.h"

namespace {

// Semi-axes of the ellipsoid in metres, kA for x and y and kB for z, as the weights in Aim use
// them.
const double kA = 6378137.0;
const double kB = 6356752.315;
const double kLight = 299792458.0;

// One satellite state with its viewing geometry. The look value is 1 for right and -1 for left,
// fast_time is the two-way travel time, and doppler is the velocity component along the ray, not a
// frequency.
struct SAMPLE {
  VECTOR_3D<double> P, V;
  double look, fast_time, doppler;
};

VECTOR_3D<double> Scaled(double s, const VECTOR_3D<double>& v) { return {s * v.x, s * v.y, s * v.z}; }
VECTOR_3D<double> Sum(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VECTOR_3D<double> Cross(const VECTOR_3D<double>& a, const VECTOR_3D<double>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
VECTOR_3D<double> Unit(const VECTOR_3D<double>& v) { return Scaled(1 / std::sqrt(Dot(v, v)), v); }

// Range time and Doppler value of the ray's first point on the ellipsoid.
void Aim(SAMPLE& s, const VECTOR_3D<double>& direction) {
  // Putting P + t * direction into the ellipsoid equation gives qa * t^2 + qb * t + qc = 0; qc
  // starts at -1 for the equation's right side.
  const double w[3] = {1 / (kA * kA), 1 / (kA * kA), 1 / (kB * kB)};
  const double p[3] = {s.P.x, s.P.y, s.P.z}, d[3] = {direction.x, direction.y, direction.z};
  double qa = 0, qb = 0, qc = -1;
  for (int k = 0; k < 3; ++k) {
    qa += w[k] * d[k] * d[k];
    qb += 2 * w[k] * p[k] * d[k];
    qc += w[k] * p[k] * p[k];
  }
  // The smaller root is the near side of the ellipsoid. The direction must have unit length for t
  // to be metres. A ray that misses would give NaN; the steepest incidence, 50 degrees, still
  // passes the centre at kA * sin(50), about 4886 km, well inside kB.
  double t = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  // Out and back: a range of 850 km gives about 5.67 ms.
  s.fast_time = 2 * t / kLight;
  s.doppler = Dot(s.V, direction);
}

std::vector<SAMPLE> Grid() {
  // Ends with 5 latitudes x 2 passes x 2 looks x 3 incidences x 2 squints = 120 samples.
  std::vector<SAMPLE> grid;
  const double inclination = 98.2 * M_PI / 180;
  int k = 0;
  for (double lat : {-80.0, -40.0, 0.0, 40.0, 80.0}) {
    for (bool ascending : {true, false}) {
      // Each of the ten states gets its own longitude: 10, 100, 190 and so on to 820 degrees,
      // which may pass 360 because only its sine and cosine are used.
      double p = lat * M_PI / 180, l = (10 + 90 * k++) * M_PI / 180;
      // The radius is constant, so the height above the ellipsoid grows towards the poles, by
      // about 20 km at latitude 80.
      double r = kA + 700000;
      VECTOR_3D<double> up = {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
      VECTOR_3D<double> east = {-std::sin(l), std::cos(l), 0};
      VECTOR_3D<double> north = {-std::sin(p) * std::cos(l), -std::sin(p) * std::sin(l), std::cos(p)};
      // Heading from north towards east of an orbit with this inclination: about -8.2 degrees at
      // the equator and -55.2 at latitude 80. Latitudes beyond 81.8 would push the asin argument
      // out of range. The descending pass keeps the sine and flips the cosine.
      double heading = std::asin(std::cos(inclination) / std::cos(p));
      if (!ascending) heading = M_PI - heading;
      SAMPLE s;
      s.P = Scaled(r, up);
      s.V = Sum(Scaled(7450 * std::sin(heading), east), Scaled(7450 * std::cos(heading), north));
      // Local frame at the satellite: n points down, e_y to the right of the flight direction and
      // e_x forward.
      VECTOR_3D<double> n = Scaled(-1, up);
      VECTOR_3D<double> e_y = Unit(Cross(n, s.V));
      VECTOR_3D<double> e_x = Cross(e_y, n);
      for (double look : {1.0, -1.0}) {
        for (double incidence : {20.0, 35.0, 50.0}) {
          for (double squint : {0.0, 2.0}) {
            // Law of sines on a sphere of radius kA: incidence 35 degrees gives an off-nadir angle
            // of about 31.1. On the ellipsoid the incidence is therefore only nominal.
            double off = std::asin(kA * std::sin(incidence * M_PI / 180) / r);
            double q = squint * M_PI / 180;
            // The squint turns the ray forward about the vertical; 2 degrees at incidence 35 gives
            // a Doppler value of about 134 m/s.
            VECTOR_3D<double> side = Sum(Scaled(look * std::cos(q), e_y), Scaled(std::sin(q), e_x));
            s.look = look;
            Aim(s, Unit(Sum(Scaled(std::cos(off), n), Scaled(std::sin(off), side))));
            // Without squint the dot product leaves only rounding noise, so the value is set to
            // exactly zero.
            if (squint == 0) s.doppler = 0;
            grid.push_back(s);
          }
        }
      }
    }
  }
  return grid;
}

const std::vector<SAMPLE>& Samples() {
  // Built once, even when several threads arrive together, and only read afterwards.
  static const std::vector<SAMPLE> grid = Grid();
  return grid;
}

void BM_GeolocationFast(benchmark::State& state) {
  const std::vector<SAMPLE>& grid = Samples();
  GEOLOCATION_STATE work;  // one per thread, nothing allocated in the loop
  // Threads start at different samples, so they do not walk the grid in step.
  size_t k = static_cast<size_t>(state.thread_index()) * 7;
  for (auto _ : state) {
    const SAMPLE& s = grid[k++ % grid.size()];
    VECTOR_3D<double> point;
    double heading, latitude, longitude, incidence;
    geolocation_fast(work, s.P, s.V, point, heading, latitude, s.look, 0, kB, kA, s.fast_time, s.doppler, longitude,
                     incidence);
    benchmark::DoNotOptimize(point);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Geolocation(benchmark::State& state) {
  const std::vector<SAMPLE>& grid = Samples();
  VECTOR<double> P(RANGE<int>(0, 3)), V(RANGE<int>(0, 3)), point;
  size_t k = 0;
  for (auto _ : state) {
    const SAMPLE& s = grid[k++ % grid.size()];
    // Filling the two vectors is inside the timed loop, so the rate of the twin includes it.
    P[0] = s.P.x, P[1] = s.P.y, P[2] = s.P.z;
    V[0] = s.V.x, V[1] = s.V.y, V[2] = s.V.z;
    double heading, latitude, longitude, incidence;
    geolocation(P, V, point, heading, latitude, longitude, s.look, 0, kB, kA, s.fast_time, s.doppler, incidence);
    benchmark::DoNotOptimize(point.data);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GeolocationNew(benchmark::State& state) {
  const std::vector<SAMPLE>& grid = Samples();
  const EARTH_ELLIPSOID earth = {kA, kB, kA * kA, kB * kB};
  GEOLOCATION_STATE work;
  // The work record keeps a pointer to this local, which must outlive the loop.
  double zero = 0;
  work.height_context = &zero;
  work.tolerance_factor = 2;
  size_t k = 0;
  for (auto _ : state) {
    const SAMPLE& s = grid[k++ % grid.size()];
    VECTOR_3D<double> point;
    double doppler = s.doppler, squint, latitude, longitude, height;
    // Multiplying by half the speed of light undoes the two-way time of Aim and gives back the
    // slant range in metres.
    geolocation_new(work, earth, constant_height, s.P, s.V, true, s.look, s.fast_time * kLight * 0.5, doppler, squint,
                    point, latitude, longitude, height);
    benchmark::DoNotOptimize(point);
  }
  state.SetItemsProcessed(state.iterations());
}

int Cores() {
  // The library may report 0 when the core count is unknown.
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

BENCHMARK(BM_GeolocationFast)->Threads(1)->Threads(Cores())->UseRealTime();
BENCHMARK(BM_Geolocation)->UseRealTime();
BENCHMARK(BM_GeolocationNew)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RATIO_REPORTER reporter;
  // These names must match what the benchmark library builds: the function, then /real_time, then
  // /threads:N only where Threads was set. Renaming a benchmark means changing them here too.
  const std::string one = "BM_GeolocationFast/real_time/threads:1";
  reporter.AddRatio("geolocation_fast, " + std::to_string(Cores()) + " threads / 1 thread (goal 12 on 15 cores)",
                    "BM_GeolocationFast/real_time/threads:" + std::to_string(Cores()), one, RATIO_REPORTER::RATE);
  reporter.AddRatio("geolocation / geolocation_fast", "BM_Geolocation/real_time", one, RATIO_REPORTER::RATE);
  reporter.AddRatio("geolocation_new / geolocation_fast", "BM_GeolocationNew/real_time", one, RATIO_REPORTER::RATE);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
