// ortelan on the fixture's tile data base "k7m_SRTM_EUAF" beside gdalwarp
// on the same data and grid, in the same run:
// - a UTM zone 32 frame at 25 m (92 x 132 km, 3680 x 5280 pixels) whose area
//   touches all 3 x 3 tiles of 1 arc second: the wall time of the whole
//   extraction (unzip, pasting, two resamplings by gravumo on all cores) and
//   the share of it spent outside the started programs, measured by shims
//   on PATH that time each start (their own start-up counts as the
//   programs');
// - gdalwarp -r average -et 0 (gravumo averages at 25 m from 1 arc second)
//   of the unpacked tiles onto the same grid, one thread;
// - an availability run (-x) at the spacing code "01" over 2 x 2 degrees:
//   archive probes per second (every missing sub-tile walks the ladder from
//   "01" to "30").
// Counters: output pixels or probes per second, the outside share; at the end
// ortelan's rate as a fraction of gdalwarp's.
//
//     build/bench/ortelan_bench        (programs from build/bin, or $IQOV_BIN_DIR)
//
// The data bases, shims and outputs live in a fresh directory under $TMPDIR
// (or /tmp), removed at the end, also when a run fails.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../child_run.h"
#include "../ratio_reporter.h"
#include "srf_fixture.h"
#include "tiledb_fixture.h"

namespace {

std::string mdbPath() {
  const char* m = getenv("MDBPATH");
  return m && *m ? m : std::string(IQOV_SOURCE_TREE) + "/carto/mdb/";
}

// The first executable of that name on PATH.
std::string onPath(const std::string& name) {
  const char* p = getenv("PATH");
  std::istringstream in(p ? p : "/usr/bin:/bin");
  for (std::string dir; std::getline(in, dir, ':');)
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return name;
}

const std::string& home() {
  static const std::string h = [] {
    const std::string dir = benchWorkDir() + "/home";
    std::filesystem::create_directories(dir);
    demfix::TileDbOptions o;
    o.bestof = false;
    demfix::writeTileDataBases(dir, o);
    return dir;
  }();
  return h;
}

// Shims that time every start of the programs ortelan runs.
const std::string& shims() {
  static const std::string dir = [] {
    const std::string d = benchWorkDir() + "/shims";
    std::filesystem::create_directories(d);
    for (const char* tool : {"corvinda", "gravumo", "tolkavar", "lissomar", "nivorel", "hebrisk", "plitvane"})
      std::ofstream(d + "/" + tool) << "#!/bin/sh\ns=$(date +%s%N)\n'" << benchProgram(tool)
                                    << "' \"$@\"\nrc=$?\necho \"$s $(date +%s%N)\" >> '" << benchWorkDir()
                                    << "/starts'\nexit $rc\n";
    for (const char* tool : {"unzip", "mv", "rm"})
      std::ofstream(d + "/" + tool) << "#!/bin/sh\ns=$(date +%s%N)\n'" << onPath(tool) << "' \"$@\"\nrc=$?\necho \"$s $(date +%s%N)\" >> '"
                                    << benchWorkDir() << "/starts'\nexit $rc\n";
    for (const auto& f : std::filesystem::directory_iterator(d)) chmod(f.path().c_str(), 0755);
    return d;
  }();
  return dir;
}

// Seconds spent in the started programs since the log was emptied.
double startedSeconds() {
  std::ifstream in(benchWorkDir() + "/starts");
  double sum = 0;
  for (long long s, e; in >> s >> e;) sum += static_cast<double>(e - s) * 1e-9;
  return sum;
}

const std::vector<std::string> kFrame = {"-d", "VIZ_TM__UT32", "ME", "25", "25", "-a", "415000", "5105000", "507000",
                                         "4973000"};

std::vector<std::string> env() {
  const char* p = getenv("PATH");
  return {"PATH=" + shims() + ":" + (p ? p : "/usr/bin:/bin"), "K7MHOME=" + home(), "MDBPATH=" + mdbPath()};
}

void BM_Ortelan(benchmark::State& state) {
  const std::string dir = benchWorkDir() + "/ortelan";
  std::filesystem::create_directories(dir);
  std::vector<std::string> a = {benchProgram("ortelan"), "k7m_SRTM_EUAF", "-h", "hem.ras", "-lsl", "0"};
  a.insert(a.end(), kFrame.begin(), kFrame.end());
  a.push_back("out.ras");
  for (auto _ : state) {
    std::filesystem::remove(benchWorkDir() + "/starts");
    const ChildRun o = runChild(a, env(), dir);
    if (!o.ok) {
      state.SkipWithError("ortelan failed");
      break;
    }
    state.SetIterationTime(o.seconds);
    state.counters["pixels_per_s"] = benchmark::Counter(3680.0 * 5280.0 / o.seconds);
    state.counters["outside_share"] = 1.0 - startedSeconds() / o.seconds;
  }
}

void BM_Gdalwarp(benchmark::State& state) {
  const std::string dir = benchWorkDir() + "/gdal";
  std::filesystem::create_directories(dir);
  std::vector<std::string> vrts;
  for (int lat = 44; lat <= 46; ++lat)
    for (int lon = 7; lon <= 9; ++lon) {
      const std::string key = "E00" + std::to_string(lon) + "N" + std::to_string(lat) + "_SRTM";
      const ChildRun u = runChild({onPath("unzip"), "-o", "-q", home() + "/k7m_SRTM_EUAF/N" + std::to_string(lat) + "/E00" +
                                                     std::to_string(lon) + "/" + key + "_DEM_1.z",
                               key + "_DEM_1.sras", "-d", dir},
                              {}, dir);
      if (!u.ok) {
        state.SkipWithError("unzip failed");
        return;
      }
      demfix::Raster shape;
      shape.width = shape.height = demfix::tilePixels(1, false);
      shape.depth = 16;
      char gt[256];
      std::snprintf(gt, sizeof gt, "%d, %.17g, 0, %d, 0, %.17g", lon, 1.0 / 3600, lat + 1, -1.0 / 3600);
      std::ofstream(dir + "/" + key + ".vrt")
          << "<VRTDataset rasterXSize=\"" << shape.width << "\" rasterYSize=\"" << shape.height << "\">\n"
          << "  <SRS>EPSG:4326</SRS>\n  <GeoTransform>" << gt << "</GeoTransform>\n"
          << "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
          << "    <NoDataValue>-32767</NoDataValue>\n"
          << "    <SourceFilename relativetoVRT=\"1\">" << key << "_DEM_1.sras</SourceFilename>\n"
          << "    <ImageOffset>32</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>"
          << demfix::rowBytes(shape.width, 16) << "</LineOffset>\n    <ByteOrder>MSB</ByteOrder>\n"
          << "  </VRTRasterBand>\n</VRTDataset>\n";
      vrts.push_back(dir + "/" + key + ".vrt");
    }
  // ortelan's grid: the first pixel's centre at the frame's upper-left corner.
  std::vector<std::string> a = {onPath("gdalwarp"), "-q", "-overwrite", "-t_srs", "EPSG:32632", "-et", "0", "-r",
                                "average", "-te", "414987.5", "4973012.5", "506987.5", "5105012.5", "-tr", "25", "25",
                                "-ot", "Int16", "-dstnodata", "-32767", "-wo", "NUM_THREADS=1", "-of", "ENVI"};
  a.insert(a.end(), vrts.begin(), vrts.end());
  a.push_back(dir + "/out.raw");
  for (auto _ : state) {
    const ChildRun o = runChild(a, {}, dir);
    if (!o.ok) {
      state.SkipWithError("gdalwarp failed or is not installed");
      break;
    }
    state.SetIterationTime(o.seconds);
    state.counters["pixels_per_s"] = benchmark::Counter(3680.0 * 5280.0 / o.seconds);
  }
}

// Probes of one archive search: from "01" up the ladder to the code found,
// or to "30" for a missing one.
int probes(const std::string& code) {
  static const char* const ladder[] = {"01", "03", "1", "3", "10", "30"};
  for (int i = 0; i < 6; ++i)
    if (code == ladder[i]) return i + 1;
  return 6;
}

void BM_Availability(benchmark::State& state) {
  const std::string dir = benchWorkDir() + "/probes";
  std::filesystem::create_directories(dir);
  const std::vector<std::string> a = {benchProgram("ortelan"), "k7m_SRTM_EUAF", "-h", "h", "-x", "-l", "01", "-d", "VIZ_GEO",
                                      "SE", "1", "1", "-a", "7.5", "46.5", "9.5", "44.5", "out"};
  for (auto _ : state) {
    const ChildRun o = runChild(a, env(), dir);
    if (!o.ok) {
      state.SkipWithError("ortelan -x failed");
      break;
    }
    // At -x every search is reported: "DBTile   n) <key>_DEM_<code>.z" when
    // found, with "  not available" after the coarsest name when not.
    long count = 0;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("_DEM_");
      if (line.find("DBTile") == std::string::npos || at == std::string::npos) continue;
      count += line.find("not available") != std::string::npos ? 6 : probes(line.substr(at + 5, line.find(".z") - at - 5));
    }
    state.SetIterationTime(o.seconds);
    state.counters["probes_per_s"] = benchmark::Counter(static_cast<double>(count) / o.seconds);
    state.counters["probes"] = static_cast<double>(count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The directory's name first: the removal at exit must find it intact.
  benchWorkDir("ortelan_bench");
  std::atexit(removeBenchWorkDir);
  benchmark::RegisterBenchmark("ortelan/utm32_25m_3x3_tiles", BM_Ortelan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("gdalwarp_average/utm32_25m_3x3_tiles", BM_Gdalwarp)
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ortelan_x/probes_01_2x2_degrees", BM_Availability)
      ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"ortelan/", "gdalwarp_average/", "pixels_per_s"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
