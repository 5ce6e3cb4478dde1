// Whole runs of the geocode program on a generated pair (1000 x 800
// pixels, the fixture's closed-form geometry) onto a 4000 x 4000 geographic
// grid over its footprint, passive mode at 100 m, the latitude raster
// geocoded:
//   Geocode/<size>/<workers>   cells per second of the run, kernel sizes 1,
//                              2, 4, 6, one worker and every core
//   Gdalwarp/<r>               gdalwarp -geoloc of the same raster through
//                              the fixture's per-pixel longitude and
//                              latitude rasters, -r near and -r bilinear,
//                              onto the same grid (-te, -ts, -t_srs)
//   OutputFaults/<threads>     references beside the runs: the output
//                              raster's bytes written through a fresh shared
//                              mapping of a reserved file in large pages, a
//                              byte a page, blocks of lines from a shared
//                              counter, by one thread and by every core: the
//                              page faults a run takes on its output
//   OutputFaults/<threads>/regions  the same with the blocks dealt from as
//                              many regions of the lines as threads in turn,
//                              as the program deals its lines: the threads
//                              then clear different large pages at once
//   ReplacedClose              the close of a replaced raster of that size
//                              whose written pages are still in memory, as
//                              every run after the first ends
//   ReplacedClose/<state>[/dropped]  the same with the raster's pages dirty
//                              (not yet written back: what a run finds
//                              after another within the kernel's expiry,
//                              the benchmark's runs among them) or
//                              written-back (clean pages, blocks on disk);
//                              dropped: its clean cache pages dropped
//                              before the close (POSIX_FADV_DONTNEED on a
//                              read-only descriptor, untimed, as a side
//                              thread of a run would while the set-up
//                              runs; of dirty pages it starts the
//                              write-back, and it drops only what is
//                              clean): what such a drop leaves to the end
//   Arithmetic/<threads>       references beside the runs: a fixed amount
//                              of arithmetic (about a one-worker run's time)
//                              in units from a shared counter, one per line
//                              of the grid, on one thread and on every core;
//                              with no memory traffic and no kernel work in
//                              it, its every core over one is what the cores
//                              give a process while others load the
//                              machine: the bound of the runs' ratio
//   FmaUnits/<threads>         the same for vector multiply-adds, which keep
//                              a core's arithmetic units busy as the
//                              cells' polynomials and blends do: where
//                              logical processors share cores, what they
//                              give such work (bench support)
// and, after the runs, every core over one worker (goal >= 10 on 15 cores),
// the same for the output's faults alone (in order and dealt from regions)
// and for the arithmetic, the
// replaced raster's close as a share of a run on every core and in each
// state over the plain one, and geocode over gdalwarp with the same
// kernel (goal: above 1); then for each kernel and for the arithmetic the
// CPU time of a run on every core over one worker's (counter "cpu_ms", the
// lowest of the repetitions): each worker's slowdown when all of them run,
// and the core count over it, the most that every core over one can be
// before any serial part of a run. Counter
// "cpus_used" of a run is its CPU time over its time: the cores it had, the
// bound of the ratio on a machine that others share. The peak
// resident memory of each run is its counter "peak_MB": the mapped rasters
// and what the run allocates (kernel tables, coarse grids and worker
// buffers), never a raster of its own in memory:
//   Memory/<factor>            the anonymous memory at the end of a run in a
//                              child, on the scene and on one of four times
//                              its pixels (written when first asked for)
//
//     build/bench/geocode_run_bench [--benchmark_filter=Geocode/2]
//
// The scene is written once into the work directory, which goes with the
// program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "bench/insar/pair_bench.h"
#include "bench/support/bench_support.h"
#include "geocode_scene.h"
#include "insar/geocode/geocode_run.h"

extern char** environ;

namespace {

const int kCells = 4000;
std::string dir;
GeocodeLayout layout;
double lon_min, lon_max, lat_min, lat_max;

std::string Program(const char* name) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
  path = path.substr(0, path.rfind('/'));
  return path + "/../bin/" + name;
}

// Runs argv in the scene directory with the extra environment; returns the
// child's peak resident memory in MB, or -1 when it failed. cpu_seconds,
// when given, receives the child's user and system time.
double Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
             double* cpu_seconds = nullptr) {
  std::vector<std::string> env = extra_env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr), e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (chdir(dir.c_str()) != 0) return -1;
  pid_t pid;
  const int started = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 1;
  struct rusage usage = {};
  const bool ok = started == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (cpu_seconds)
    *cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return ok ? usage.ru_maxrss / 1024.0 : -1;
}

void WritePcf(int size) {
  FILE* pcf = std::fopen((dir + "/pcf.geocode").c_str(), "w");
  std::fprintf(pcf,
               "MasterPar master.pool\nSlavePar slave.pool\nInsarPool insar.pool\nrange_time_shift 0\n"
               "CalcCoordinatesFor master\nObservationMode dual\nDEM_Pool bench_grid.pool\nRegions regions.ras\n"
               "PassiveOnly true\nUseEllipsoid true\nLocalHeight 100\nGeoPhase phase.ras\nFloatingPointHeight true\n"
               "TakeCoordinatesFromPpool true\nDoPhaseOffsetCorrection false\nCoarseGrid 32\nUseRegionMaskFlag false\n"
               "InterpolatorSize %d\nInvalidValue -9999\nBoundaryFillValue -10000\nNonConvergenceValue -9998\n"
               "MinimumHeight -100\nMaximumHeight 800\nNumberOfSixteenBitFiles 0\nNumberOfEightBitFiles 0\n"
               "NumberOfFloat32Files 1\nGTC_Float32_Input_File_0 latitude.ras\nGTC_Float32_Output_File_0 lat_geo.ras\n",
               size);
  std::fclose(pcf);
}

void Geocode(benchmark::State& state, int size, int workers) {
  WritePcf(size);
  double peak = 0, cpu = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peak = Spawn({Program("geocode"), "-lsl", "NO_MESSAGE"}, {"PARALLEL=" + std::to_string(workers)}, &cpu);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (peak < 0) state.SkipWithError("geocode failed");
  }
  state.counters["peak_MB"] = peak;
  state.counters["cpus_used"] = wall > 0 ? cpu / wall : 0;
  state.counters["cpu_ms"] = 1e3 * cpu;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells * kCells);
}

const size_t kRasterBytes = 32 + static_cast<size_t>(kCells) * kCells * 4;

// A reserved file of the output raster's size, mapped shared in large
// pages as the program maps its outputs; nullptr when it cannot be made.
char* MapReserved(const std::string& path, int& fd) {
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  void* p = MAP_FAILED;
  if (fallocate(fd, 0, 0, static_cast<off_t>(kRasterBytes)) == 0)
    p = mmap(nullptr, kRasterBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  madvise(p, kRasterBytes, MADV_HUGEPAGE);
  return static_cast<char*>(p);
}

// The first line of the k-th block of `block` lines dealt from `regions`
// regions of the lines in turn, the regions at the end one block longer
// when the blocks do not divide (the program's order).
int DealtBlock(int k, int block, int regions) {
  const int blocks = (kCells + block - 1) / block, per = blocks / regions, longer = blocks % regions;
  int r, i;
  if (k < per * regions) {
    r = k % regions, i = k / regions;
  } else {
    r = regions - longer + (k - per * regions), i = per;
  }
  return (r * per + std::max(0, r - (regions - longer)) + i) * block;
}

void OutputFaults(benchmark::State& state, int threads, bool regions) {
  const std::string path = dir + "/faults.ras";
  for (auto _ : state) {
    int fd;
    char* p = MapReserved(path, fd);
    if (!p) {
      state.SkipWithError("cannot map a reserved file");
      break;
    }
    const int line_bytes = kCells * 4, block = std::max(1, kCells / (threads * 16));
    std::atomic<int> next(0);
    auto write = [&] {
      for (int k; (k = next.fetch_add(1)) * block < kCells;) {
        const int b = regions ? DealtBlock(k, block, threads) : k * block;
        for (int l = b; l < std::min(b + block, kCells); ++l)
          for (int x = 0; x < line_bytes; x += 4096) p[32 + static_cast<size_t>(l) * line_bytes + x] = 1;
      }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(write);
    write();
    for (std::thread& t : workers) t.join();
    munmap(p, kRasterBytes);
    state.PauseTiming();
    close(fd);
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells * kCells);
}

// A chain of dependent multiply-adds per unit: about 0.1 ms of one core,
// what a one-worker run spends on a line of the grid.
double ArithmeticUnit(int unit) {
  double x = unit;
  for (int k = 0; k < 60000; ++k) x = x * 0.9999999 + 1e-7 * k;
  return x;
}

void Arithmetic(benchmark::State& state, int threads) {
  benchsupport::countedUnits(state, threads, kCells, ArithmeticUnit);
}

// A raster of that size written through its mapping, as a run leaves its
// outputs, with fd open on it; false (the run skipped) when it cannot be.
bool WriteReplaced(benchmark::State& state, const std::string& path, int& fd) {
  char* p = MapReserved(path, fd);
  if (!p) {
    state.SkipWithError("cannot map a reserved file");
    return false;
  }
  for (size_t x = 0; x < kRasterBytes; x += 4096) p[x] = 1;
  munmap(p, kRasterBytes);
  return true;
}

void ReplacedClose(benchmark::State& state) {
  const std::string path = dir + "/replaced.ras";
  for (auto _ : state) {
    state.PauseTiming();
    int fd;
    if (!WriteReplaced(state, path, fd)) break;
    unlink(path.c_str());
    state.ResumeTiming();
    close(fd);
  }
}

// ReplacedClose with the raster's pages written back first (fsync) and/or
// dropped before the timed close.
void ReplacedCloseIn(benchmark::State& state, bool written_back, bool dropped) {
  const std::string path = dir + "/replaced.ras";
  for (auto _ : state) {
    state.PauseTiming();
    int fd;
    if (!WriteReplaced(state, path, fd)) break;
    if (written_back && fsync(fd) != 0) {
      state.SkipWithError("cannot write the raster back");
      close(fd);
      break;
    }
    close(fd);
    // A run's hold: read-only, under the target's name.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the raster again");
      break;
    }
    if (dropped) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    unlink(path.c_str());
    state.ResumeTiming();
    close(fd);
  }
}

std::string Degrees(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

void Gdalwarp(benchmark::State& state, const char* resampling) {
  for (auto _ : state) {
    const double peak = Spawn({"gdalwarp", "-q", "-overwrite", "-geoloc", "-r", resampling, "-t_srs", "EPSG:4326",
                               "-te", Degrees(lon_min), Degrees(lat_min), Degrees(lon_max), Degrees(lat_max), "-ts", std::to_string(kCells), std::to_string(kCells),
                               "lat_geoloc.vrt", "warped.tif"},
                              {});
    if (peak < 0) state.SkipWithError("gdalwarp failed (gdal-bin installed?)");
    state.counters["peak_MB"] = peak;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCells * kCells);
}

// A raw VRT band of a float Sun raster of the scene's size.
std::string Band(const char* file) {
  char text[512];
  std::snprintf(text, sizeof text,
                "<VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\"><SourceFilename "
                "relativeToVRT=\"1\">%s</SourceFilename><ImageOffset>32</ImageOffset><PixelOffset>4</PixelOffset>"
                "<LineOffset>%d</LineOffset><ByteOrder>LSB</ByteOrder></VRTRasterBand>",
                file, 4 * layout.scene.pair.samples);
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

void Prepare() {
  GeocodeScene scene;
  scene.pair.samples = 1000, scene.pair.lines = 800;
  dir = benchsupport::workDir("geocode_run_bench");
  layout = WriteGeocodeScene(scene, dir);
  lon_min = lat_min = 1e9, lon_max = lat_max = -1e9;
  for (int k = 0; k < 4; ++k) {
    lon_min = std::min(lon_min, static_cast<double>(layout.corner_lon[k]));
    lon_max = std::max(lon_max, static_cast<double>(layout.corner_lon[k]));
    lat_min = std::min(lat_min, static_cast<double>(layout.corner_lat[k]));
    lat_max = std::max(lat_max, static_cast<double>(layout.corner_lat[k]));
  }
  GridPoolSpec grid;
  grid.zone = layout.zone, grid.left = lon_min, grid.upper = lat_max;
  grid.step_lon = (lon_max - lon_min) / kCells, grid.step_lat = (lat_max - lat_min) / kCells;
  grid.n_east = grid.n_north = kCells;
  WriteGridPool(dir + "/bench_grid.pool", grid);
  const int w = scene.pair.samples, h = scene.pair.lines;
  char head[128];
  std::snprintf(head, sizeof head, "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">", w, h);
  WriteText(dir + "/lon.vrt", head + Band("longitude.ras") + "</VRTDataset>\n");
  WriteText(dir + "/lat.vrt", head + Band("latitude.ras") + "</VRTDataset>\n");
  WriteText(dir + "/lat_geoloc.vrt",
            head + std::string("<Metadata domain=\"GEOLOCATION\"><MDI key=\"SRS\">EPSG:4326</MDI>"
                               "<MDI key=\"X_DATASET\">lon.vrt</MDI><MDI key=\"X_BAND\">1</MDI>"
                               "<MDI key=\"Y_DATASET\">lat.vrt</MDI><MDI key=\"Y_BAND\">1</MDI>"
                               "<MDI key=\"PIXEL_OFFSET\">0</MDI><MDI key=\"LINE_OFFSET\">0</MDI>"
                               "<MDI key=\"PIXEL_STEP\">1</MDI><MDI key=\"LINE_STEP\">1</MDI></Metadata>") +
                Band("latitude.ras") + "</VRTDataset>\n");
}

// The anonymous memory of a run of the library in a child, at its end
// (kernel tables, coarse grids and what the process holds anyway; the
// worker buffers are gone by then), on the scene and on one of four times
// its pixels onto the same grid: the two agree when nothing in memory grows
// with the rasters. Counter "anon_MB", with "peak_MB" of the whole run.
void Memory(benchmark::State& state, int factor) {
  std::string scene_dir = dir;
  if (factor > 1) {
    scene_dir = dir + "/big";
    static bool written = false;
    if (!written) {
      mkdir(scene_dir.c_str(), 0777);
      GeocodeScene scene;
      scene.pair.samples = 2000, scene.pair.lines = 1600;
      WriteGeocodeScene(scene, scene_dir);
      std::ifstream in(dir + "/bench_grid.pool", std::ios::binary);
      std::ofstream(scene_dir + "/bench_grid.pool", std::ios::binary) << in.rdbuf();
      written = true;
    }
  }
  std::string saved = dir;
  dir = scene_dir;
  WritePcf(4);
  dir = saved;
  std::vector<double> mb;
  for (auto _ : state) {
    mb = MeasureInChild(2, [&](double* v) {
      if (chdir(scene_dir.c_str()) != 0) return;
      static char name[] = "geocode", lsl[] = "-lsl", level[] = "NO_MESSAGE";
      char* argv[] = {name, lsl, level, nullptr};
      CONTROLLER_IFC controller;
      controller.init(3, argv, 1);
      std::unique_ptr<GEOCODER> g(new GEOCODER);
      RunGeocode(*g, controller);
      v[0] = StatusKilobytes("RssAnon:") / 1024.0;
      v[1] = StatusKilobytes("VmHWM:") / 1024.0;
    });
    if (mb[0] < 0) state.SkipWithError("the run failed");
  }
  state.counters["anon_MB"] = mb[0];
  state.counters["peak_MB"] = mb[1];
}

std::string Name(int size, int workers) { return "Geocode/" + std::to_string(size) + "/" + std::to_string(workers); }

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", "geocode_run_bench", NO_MESSAGE, NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  Prepare();
  const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  benchsupport::CpuRatioReporter reporter(cores);
  for (int size : {1, 2, 4, 6}) {
    for (int workers : {1, cores})
      benchmark::RegisterBenchmark(Name(size, workers).c_str(), Geocode, size, workers)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
    reporter.AddRatio(Name(size, cores) + " / one worker (goal >= 10 on 15 cores)", Name(size, cores) + "/iterations:1/real_time",
                      Name(size, 1) + "/iterations:1/real_time", benchsupport::RatioReporter::RATE);
    reporter.AddCpuRatio(Name(size, cores) + " / one worker", Name(size, cores) + "/iterations:1/real_time",
                         Name(size, 1) + "/iterations:1/real_time");
  }
  for (int threads : {1, cores})
    benchmark::RegisterBenchmark(("Arithmetic/" + std::to_string(threads)).c_str(), Arithmetic, threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  reporter.AddRatio("Arithmetic/" + std::to_string(cores) + " / one thread (what the cores give here)",
                    "Arithmetic/" + std::to_string(cores) + "/iterations:1/real_time", "Arithmetic/1/iterations:1/real_time",
                    benchsupport::RatioReporter::RATE);
  reporter.AddCpuRatio("Arithmetic/" + std::to_string(cores) + " / one thread",
                       "Arithmetic/" + std::to_string(cores) + "/iterations:1/real_time", "Arithmetic/1/iterations:1/real_time");
  benchsupport::registerFmaUnits(reporter, cores);
  for (int threads : {1, cores})
    benchmark::RegisterBenchmark(("OutputFaults/" + std::to_string(threads)).c_str(), OutputFaults, threads, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  reporter.AddRatio("OutputFaults/" + std::to_string(cores) + " / one thread (the faults alone)",
                    "OutputFaults/" + std::to_string(cores) + "/iterations:1/real_time", "OutputFaults/1/iterations:1/real_time",
                    benchsupport::RatioReporter::RATE);
  benchmark::RegisterBenchmark(("OutputFaults/" + std::to_string(cores) + "/regions").c_str(), OutputFaults, cores, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  reporter.AddRatio("OutputFaults/" + std::to_string(cores) + "/regions / one thread (dealt as the program deals)",
                    "OutputFaults/" + std::to_string(cores) + "/regions/iterations:1/real_time",
                    "OutputFaults/1/iterations:1/real_time", benchsupport::RatioReporter::RATE);
  benchmark::RegisterBenchmark("ReplacedClose", ReplacedClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  reporter.AddRatio("ReplacedClose / " + Name(1, cores) + " (its share of the run)", "ReplacedClose/iterations:1/real_time",
                    Name(1, cores) + "/iterations:1/real_time", benchsupport::RatioReporter::TIME);
  for (const char* state : {"dirty", "written-back"})
    for (bool dropped : {false, true}) {
      const std::string name = std::string("ReplacedClose/") + state + (dropped ? "/dropped" : "");
      benchmark::RegisterBenchmark(name.c_str(), ReplacedCloseIn, state[0] == 'w', dropped)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
      reporter.AddRatio(name + " / ReplacedClose", name + "/iterations:1/real_time", "ReplacedClose/iterations:1/real_time",
                        benchsupport::RatioReporter::TIME);
    }
  for (const char* r : {"near", "bilinear"})
    benchmark::RegisterBenchmark((std::string("Gdalwarp/") + r).c_str(), Gdalwarp, r)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  reporter.AddRatio(Name(1, cores) + " / gdalwarp -r near (goal > 1)", Name(1, cores) + "/iterations:1/real_time",
                    "Gdalwarp/near/iterations:1/real_time", benchsupport::RatioReporter::RATE);
  reporter.AddRatio(Name(2, cores) + " / gdalwarp -r bilinear (goal > 1)", Name(2, cores) + "/iterations:1/real_time",
                    "Gdalwarp/bilinear/iterations:1/real_time", benchsupport::RatioReporter::RATE);
  for (int factor : {1, 4})
    benchmark::RegisterBenchmark(("Memory/" + std::to_string(factor)).c_str(), Memory, factor)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
