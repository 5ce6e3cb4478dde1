// lissomar and corvinda on full tiles: a 3601 x 3601 16-bit tile copied,
// cut, widened to 32 bits and exported as GeoTIFF, beside memory-copy
// bandwidth and gdal_translate of the same file; 3 x 3 such tiles mosaicked
// fast and line by line beside memory copy and gdalwarp -r near, DTED cells
// line by line apart; the peak memory of a 20000 x 20000 line-by-line
// mosaic. Rates are output bytes per second; after the runs each line of
// ours is printed with its ratio to its reference.
#include "dem/lib/demtools.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kTile = 3601;
constexpr double kArcSecond = 1.0 / 3600;

// Never destroyed, so that the removal at exit still finds it.
const std::string& workDir() {
  static const std::string* dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/dem_tools_bench_XXXXXX";
    if (!mkdtemp(&t[0])) abort();
    return new std::string(t);
  }();
  return *dir;
}

std::string work(const std::string& name) { return workDir() + "/" + name; }

// The programs beside this benchmark's build: $IQOV_BIN_DIR or ../bin.
std::string program(const char* name) {
  const char* env = getenv("IQOV_BIN_DIR");
  if (env && *env) return std::string(env) + "/" + name;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/bin/" + name;
}

struct Ran {
  bool ok = false;
  long maxRssKb = 0;
};

// Runs argv with its output discarded; ok on exit status 0. The child is
// forked, not spawned with the parent's memory, so that its peak memory
// starts from the parent's present pages rather than the parent's peak.
Ran runQuiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Ran r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) return r;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.maxRssKb = ru.ru_maxrss;
  return r;
}

bool haveGdal() { return runQuiet({"gdal_translate", "--version"}).ok && runQuiet({"gdalwarp", "--version"}).ok; }

int64_t fileBytes(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_size : 0;
}

// A 16-bit tile with footer of 1 arc second from (west, north).
void writeTile(const std::string& path, double west, double north, int cols, int rows, int seed) {
  float** m = matrix(static_cast<long>(cols), static_cast<long>(rows), 4);
  for (long i = 0; i < static_cast<long>(cols) * rows; ++i) m[0][i] = static_cast<float>((i * 7 + seed) % 4000 - 300);
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, cols, rows, 16, 0, 100, 0, 0);
  FINFO f;
  f.swap_on_write = 1;
  f.footerlength = SRF_FOOTER_LENGTH;
  COORD c;
  initCoord(&c);
  std::memcpy(c.geocode, "VIZ GEO     WG84", 17);
  std::memcpy(c.unit, "SE", 3);
  c.ulea = west;
  c.ulno = north;
  c.lrea = west + cols * kArcSecond;
  c.lrno = north - rows * kArcSecond;
  c.rea = c.rno = 1;
  STAT s;
  initStat(&s);
  s.inval = -32767;
  RFFOOTER foot;
  std::memset(&foot, ' ', sizeof foot);
  info2footer(&c, &s, &foot);
  writeSrf(path.c_str(), &h, m, &foot, &f);
  freeMatrix(m);
}

// A raw VRT over a tile written by writeTile (big-endian 16-bit rows).
void writeVrt(const std::string& vrt, const std::string& tile, double west, double north, int cols, int rows) {
  FILE* fp = fopen(vrt.c_str(), "w");
  if (!fp) return;
  fprintf(fp,
          "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n <SRS>EPSG:4326</SRS>\n"
          " <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n"
          " <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
          "  <NoDataValue>-32767</NoDataValue>\n"
          "  <SourceFilename relativetoVRT=\"0\">%s</SourceFilename>\n"
          "  <ImageOffset>32</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>%d</LineOffset>\n"
          "  <ByteOrder>MSB</ByteOrder>\n </VRTRasterBand>\n</VRTDataset>\n",
          cols, rows, west, kArcSecond, north, -kArcSecond, tile.c_str(), 2 * cols);
  fclose(fp);
}

const std::string& tile() {
  static const std::string t = [] {
    const std::string p = work("tile.ras");
    writeTile(p, 11, 48, kTile, kTile, 0);
    writeVrt(work("tile.vrt"), p, 11, 48, kTile, kTile);
    return p;
  }();
  return t;
}

// 3 x 3 tiles side by side, 3601 pixels apart.
const std::vector<std::string>& grid() {
  static const std::vector<std::string> g = [] {
    std::vector<std::string> names;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const std::string p = work("g" + std::to_string(r) + std::to_string(c) + ".ras");
        const double west = 11 + c * kTile * kArcSecond, north = 48 - r * kTile * kArcSecond;
        writeTile(p, west, north, kTile, kTile, 3 * r + c);
        writeVrt(p + ".vrt", p, west, north, kTile, kTile);
        names.push_back(p);
      }
    return names;
  }();
  return g;
}

void run(benchmark::State& state, const std::vector<std::string>& args, const std::string& out) {
  for (auto _ : state) {
    if (!runQuiet(args).ok) {
      state.SkipWithError("the program failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(out));
}

void BM_MemoryCopy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(kTile) * kTile * 2;
  std::vector<char> a(n, 1), b(n);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// lissomar: 0 copy, 1 window of the middle 2000 x 2000, 2 16 to 32 bits,
// 3 GeoTIFF.
const char* const kCases[] = {"copy", "window", "32 bits", "GeoTIFF"};

void BM_Lissomar(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const std::string out = work(k == 3 ? "l.tif" : "l.ras");
  std::vector<std::string> args{program("lissomar"), tile(), "-lsl", "0"};
  if (k == 1) args.insert(args.end(), {"-s", "800", "800", "2000", "2000"});
  if (k == 2) args.insert(args.end(), {"-c", "32"});
  if (k == 3) args.insert(args.end(), {"-f", "g"});
  args.push_back(out);
  state.SetLabel(kCases[k]);
  run(state, args, out);
}

void BM_GdalTranslate(benchmark::State& state) {
  if (!haveGdal()) {
    state.SkipWithError("GDAL not installed");
    return;
  }
  const int k = static_cast<int>(state.range(0));
  const std::string out = work(k == 3 ? "g.tif" : "g.bil");
  std::vector<std::string> args{"gdal_translate", "-q", "-of", k == 3 ? "GTiff" : "EHdr"};
  if (k == 1) args.insert(args.end(), {"-srcwin", "800", "800", "2000", "2000"});
  if (k == 2) args.insert(args.end(), {"-ot", "Float32"});
  args.insert(args.end(), {work("tile.vrt"), out});
  tile();
  state.SetLabel(kCases[k]);
  run(state, args, out);
}

// corvinda on the 3 x 3 tiles: 0 line by line, 1 fast.
void BM_Corvinda(benchmark::State& state) {
  std::vector<std::string> args{program("corvinda")};
  for (const std::string& t : grid()) args.push_back(t);
  args.insert(args.end(), {"-lsl", "0", "-n"});
  if (state.range(0) == 1) args.push_back("-x");
  args.push_back(work("mosaic.ras"));
  state.SetLabel(state.range(0) == 1 ? "fast" : "line by line");
  run(state, args, work("mosaic.ras"));
}

void BM_Gdalwarp(benchmark::State& state) {
  if (!haveGdal()) {
    state.SkipWithError("GDAL not installed");
    return;
  }
  std::vector<std::string> args{"gdalwarp", "-q", "-overwrite", "-r", "near", "-of", "EHdr", "-te"};
  char buf[64];
  for (double v : {11.0, 48 - 3 * kTile * kArcSecond, 11 + 3 * kTile * kArcSecond, 48.0}) {
    snprintf(buf, sizeof buf, "%.12f", v);
    args.push_back(buf);
  }
  args.insert(args.end(), {"-ts", std::to_string(3 * kTile), std::to_string(3 * kTile)});
  for (const std::string& t : grid()) args.push_back(t + ".vrt");
  args.push_back(work("warp.bil"));
  run(state, args, work("warp.bil"));
}

// Line by line over 3 x 3 DTED cells, which read a band of rows from every
// column record.
void BM_CorvindaDted(benchmark::State& state) {
  static const std::vector<std::string> cells = [] {
    std::vector<std::string> names;
    for (size_t i = 0; i < grid().size(); ++i) {
      const std::string cell = grid()[i] + ".dt2";
      runQuiet({program("lissomar"), grid()[i], "-lsl", "0", "-f", "d", cell});
      names.push_back(cell);
    }
    return names;
  }();
  std::vector<std::string> args{program("corvinda")};
  args.insert(args.end(), cells.begin(), cells.end());
  args.insert(args.end(), {"-lsl", "0", "-n", work("dted.ras")});
  run(state, args, work("dted.ras"));
}

// A 20000 x 20000 16-bit mosaic (800 MB) line by line from four tiles at
// its corners: its peak memory against its size.
void BM_LineMosaicMemory(benchmark::State& state) {
  const double span = 20000 * kArcSecond;
  std::vector<std::string> args{program("corvinda")};
  for (int k = 0; k < 4; ++k) {
    const double west = 11 + (k % 2) * (span - kTile * kArcSecond), north = 48 - (k / 2) * (span - kTile * kArcSecond);
    const std::string p = work("corner" + std::to_string(k) + ".ras");
    if (fileBytes(p) == 0) writeTile(p, west, north, kTile, kTile, k);
    args.push_back(p);
  }
  char area[4][64];
  const double w[4] = {11, 48, 11 + span, 48 - span};
  for (int k = 0; k < 4; ++k) snprintf(area[k], sizeof area[k], "%.12f", w[k]);
  args.insert(args.end(), {"-lsl", "0", "-w", area[0], area[1], area[2], area[3], work("big.ras")});
  long rss = 0;
  for (auto _ : state) {
    const Ran r = runQuiet(args);
    if (!r.ok) {
      state.SkipWithError("corvinda failed");
      return;
    }
    rss = r.maxRssKb;
  }
  const double size = static_cast<double>(fileBytes(work("big.ras")));
  state.counters["peak_RSS_MB"] = rss / 1024.0;
  state.counters["output_MB"] = size / 1048576.0;
  state.counters["RSS_per_output"] = size > 0 ? rss * 1024.0 / size : 0;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  unlink(work("big.ras").c_str());
}

BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lissomar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalTranslate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Corvinda)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gdalwarp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CorvindaDted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LineMosaicMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Prints, after the usual table, each run of ours as a ratio to its
// reference: memory copy and the GDAL tool doing the same work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto it = r.counters.find("bytes_per_second");
      if (!r.error_occurred && it != r.counters.end()) rates_[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double mem = rate("BM_MemoryCopy/real_time");
    printf("\nRatios (ours / reference, output bytes per second):\n");
    for (int k = 0; k < 4; ++k) {
      const std::string arg = "/" + std::to_string(k) + "/real_time";
      line(std::string("lissomar ") + kCases[k], rate("BM_Lissomar" + arg), mem, "memory copy (goal 0.50)");
      line(std::string("lissomar ") + kCases[k], rate("BM_Lissomar" + arg), rate("BM_GdalTranslate" + arg),
           "gdal_translate");
    }
    for (int k = 0; k < 2; ++k) {
      const std::string name = std::string("corvinda ") + (k ? "fast" : "line by line");
      const double ours = rate("BM_Corvinda/" + std::to_string(k) + "/iterations:3/real_time");
      line(name, ours, mem, "memory copy");
      line(name, ours, rate("BM_Gdalwarp/iterations:3/real_time"), "gdalwarp -r near (goal above 1)");
    }
    line("corvinda DTED line by line", rate("BM_CorvindaDted/iterations:2/real_time"),
         rate("BM_Corvinda/0/iterations:3/real_time"), "raster line by line");
  }

private:
  double rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }
  static void line(const std::string& what, double ours, double ref, const char* refName) {
    if (ours > 0 && ref > 0)
      printf("  %-28s %8.1f MB/s  %6.2f x %s\n", what.c_str(), ours / 1048576.0, ours / ref, refName);
    else
      printf("  %-28s (no ratio: a run is missing)  against %s\n", what.c_str(), refName);
  }
  std::map<std::string, double> rates_;
};

// Removes the work files, also when a run failed.
struct Cleanup {
  ~Cleanup() {
    if (DIR* d = opendir(workDir().c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") unlink(work(n).c_str());
      }
      closedir(d);
    }
    rmdir(workDir().c_str());
  }
} cleanup;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
