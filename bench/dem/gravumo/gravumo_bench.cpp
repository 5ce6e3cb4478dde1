// gravumo on DEM tiles beside gdalwarp on the same data and grid, in the
// same run: a 3601 x 3601 tile of 1 arc second to UTM zone 32 at 25 m
// (aggregating: 1 arc second of longitude is 21 m there) and to 3 arc
// seconds, and a 1201 x 1201 tile of 3 arc seconds to 25 m (bilinear).
// Each case runs gravumo on one thread and on all cores, and gdalwarp
// (one thread) with the matching -r, exact (-et 0) and with its default
// approximation. Counters: output pixels per second and the peak resident
// memory of the program; at the end the ratio of gravumo on one thread to
// gdalwarp -et 0 (below 1: faster) and gravumo's all-core speed-up.
//
//     build/bench/gravumo_bench        (programs from build/bin, or $IQOV_BIN_DIR)
//
// The tiles and outputs live in a fresh directory under $TMPDIR (or /tmp),
// removed at the end, also when a run fails.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../child_run.h"
#include "srf_fixture.h"

namespace {

struct Case {
  const char* name;
  const char* tile;           // "t1" or "t3"
  std::vector<std::string> dest;  // gravumo's -d words and method
  std::string srs;            // gdalwarp's -t_srs
  const char* resampling;     // gdalwarp's -r
  double spacing;             // of the output, in its unit
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"1s_to_utm32_25m", "t1", {"-d", "VIZ_TM__UT32", "ME", "25", "25"}, "EPSG:32632", "average", 25.0},
      {"1s_to_3s", "t1", {"-d", "VIZ_GEO_____WG84", "SE", "3", "3"}, "+proj=longlat +datum=WGS84 +no_defs",
       "average", 3.0 / 3600.0},
      {"3s_to_utm32_25m_bi", "t3", {"-m", "BI", "-d", "VIZ_TM__UT32", "ME", "25", "25"}, "EPSG:32632", "bilinear", 25.0},
  };
  return c;
}

// The tiles of smooth relief and their raw VRTs for GDAL, made once.
void makeTiles() {
  static bool made = false;
  if (made) return;
  made = true;
  for (const auto& t : {std::make_pair("t1", 1.0), std::make_pair("t3", 3.0)}) {
    const int n = t.second == 1.0 ? 3601 : 1201;
    const double s = t.second / 3600.0;
    // Made by the fixture program: this process stays small, and the peak
    // memory a child reports is its own.
    runChild({benchProgram("demfixture"), "relief", benchWorkDir() + "/" + t.first + ".ras", std::to_string(n), std::to_string(n),
           "9.0", "49.0", std::to_string(t.second)},
          {});
    char vrt[1024];
    std::snprintf(vrt, sizeof vrt,
                  "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n"
                  "  <SRS>+proj=longlat +datum=WGS84 +no_defs</SRS>\n"
                  "  <GeoTransform>%.15f, %.15f, 0, %.15f, 0, %.15f</GeoTransform>\n"
                  "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                  "    <NoDataValue>-32767</NoDataValue>\n"
                  "    <SourceFilename relativetoVRT=\"1\">%s.ras</SourceFilename>\n"
                  "    <ImageOffset>32</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>%zu</LineOffset>\n"
                  "    <ByteOrder>MSB</ByteOrder>\n"
                  "  </VRTRasterBand>\n"
                  "</VRTDataset>\n",
                  n, n, 9.0 - s / 2, s, 49.0 + s / 2, -s, t.first, demfix::rowBytes(n, 16));
    std::ofstream(benchWorkDir() + "/" + t.first + ".vrt") << vrt;
  }
}

std::string mdbPath() {
  const char* m = getenv("MDBPATH");
  return m && *m ? m : std::string(IQOV_SOURCE_TREE) + "/carto/mdb/";
}

std::vector<std::string> gravumoArgs(const Case& c) {
  std::vector<std::string> a{benchProgram("gravumo"), benchWorkDir() + "/" + c.tile + ".ras", "-lsl", "1"};
  a.insert(a.end(), c.dest.begin(), c.dest.end());
  a.push_back(benchWorkDir() + "/out.ras");
  return a;
}

// gravumo's output grid: size and first pixel centre from its report, as
// gdalwarp's -te and -tr.
struct Grid {
  long cols = 0, lines = 0;
  double ulea = 0, ulno = 0, w = 0, u = 0;
};

Grid gridOf(const Case& c) {
  std::vector<std::string> a = gravumoArgs(c);
  a.insert(a.end() - 1, "-x");
  const ChildRun o = runChild(a, {"MDBPATH=" + mdbPath()});
  Grid g;
  const size_t size = o.out.find("Output file size will be:");
  const size_t nw = o.out.find("Covered area  NW lat,lon:");
  if (!o.ok || size == std::string::npos || nw == std::string::npos) return g;
  int bits;
  std::sscanf(o.out.c_str() + size, "Output file size will be: %ld * %ld * %d", &g.cols, &g.lines, &bits);
  std::sscanf(o.out.c_str() + nw, "Covered area  NW lat,lon: %lf %lf", &g.ulno, &g.ulea);
  g.w = g.u = c.spacing;
  return g;
}

std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.12f", v);
  return b;
}

void report(benchmark::State& state, const ChildRun& o, long pixels) {
  state.SetIterationTime(o.seconds);
  state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(pixels) / o.seconds);
  state.counters["peak_RSS_MB"] = static_cast<double>(o.peakKb) / 1024.0;
}

void BM_Gravumo(benchmark::State& state, const Case* c, bool allCores) {
  makeTiles();
  const Grid g = gridOf(*c);
  if (g.cols == 0) {
    state.SkipWithError("gravumo could not frame the output");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> env{"MDBPATH=" + mdbPath()};
    if (!allCores) env.push_back("PARALLEL=1");
    const ChildRun o = runChild(gravumoArgs(*c), env);
    if (!o.ok) {
      state.SkipWithError("gravumo failed");
      break;
    }
    report(state, o, g.cols * g.lines);
  }
}

void BM_Gdalwarp(benchmark::State& state, const Case* c, bool exact) {
  makeTiles();
  const Grid g = gridOf(*c);
  if (g.cols == 0) {
    state.SkipWithError("gravumo could not frame the output");
    return;
  }
  const double xmin = g.ulea - g.w / 2, ymax = g.ulno + g.u / 2;
  std::vector<std::string> a{"gdalwarp", "-q", "-overwrite", "-t_srs", c->srs, "-r", c->resampling, "-te", num(xmin),
                             num(ymax - g.lines * g.u), num(xmin + g.cols * g.w), num(ymax), "-tr", num(g.w),
                             num(g.u), "-ot", "Int16", "-dstnodata", "-32767", "-wo", "NUM_THREADS=1", "-of", "ENVI"};
  if (exact) a.insert(a.end(), {"-et", "0"});
  a.insert(a.end(), {benchWorkDir() + "/" + c->tile + ".vrt", benchWorkDir() + "/gdal.raw"});
  for (auto _ : state) {
    const ChildRun o = runChild(a, {});
    if (!o.ok) {
      state.SkipWithError("gdalwarp failed or is not installed");
      break;
    }
    report(state, o, g.cols * g.lines);
  }
}

// Keeps the times and prints, per case, gravumo on one thread against
// gdalwarp -et 0 and the all-core speed-up.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto find = [&](const std::string& prefix) {
      for (const auto& s : seconds)
        if (s.first.rfind(prefix, 0) == 0) return s.second;
      return 0.0;
    };
    for (const Case& c : cases()) {
      const std::string n = c.name;
      const double one = find("gravumo_1_thread/" + n), all = find("gravumo_all_cores/" + n);
      const double exact = find("gdalwarp_et0/" + n);
      if (one > 0 && exact > 0)
        std::printf("%-22s gravumo 1 thread / gdalwarp -et 0: %.2f\n", c.name, one / exact);
      if (one > 0 && all > 0)
        std::printf("%-22s gravumo all cores speed-up:         %.2f (%ld cores)\n", c.name, one / all,
                    sysconf(_SC_NPROCESSORS_ONLN));
    }
  }

 private:
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  // The directory's name first: the removal at exit must find it intact.
  benchWorkDir("gravumo_bench");
  std::atexit(removeBenchWorkDir);
  for (const Case& c : cases()) {
    const std::string n = c.name;
    for (auto* b : {benchmark::RegisterBenchmark(("gravumo_1_thread/" + n).c_str(), BM_Gravumo, &c, false),
                    benchmark::RegisterBenchmark(("gravumo_all_cores/" + n).c_str(), BM_Gravumo, &c, true),
                    benchmark::RegisterBenchmark(("gdalwarp_et0/" + n).c_str(), BM_Gdalwarp, &c, true),
                    benchmark::RegisterBenchmark(("gdalwarp_default/" + n).c_str(), BM_Gdalwarp, &c, false)})
      b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
