#include "tool_bench.h"

#include "raw_vrt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace toolbench {

namespace {

void removeWorkDir() {
  const std::string& dir = workDir();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

const std::string& workDir() {
  static const std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/dem_tool_bench_XXXXXX";
    if (!mkdtemp(&t[0])) abort();
    return t;
  }();
  static const bool registered = atexit(removeWorkDir) == 0;
  (void)registered;
  return dir;
}

std::string workFile(const std::string& name) { return workDir() + "/" + name; }

std::string builtProgram(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  self[n] = '\0';
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/bin/" + name;
}

ChildResult runChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env{"GDAL_NUM_THREADS=1", "OMP_NUM_THREADS=1"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GDAL_NUM_THREADS=", 17) != 0 && std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ChildResult out;
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) == pid) {
      out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      out.maxRssKb = ru.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

bool timeRuns(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    const ChildResult r = runChild(argv);
    if (r.status != 0) {
      state.SkipWithError((argv[0] + " failed").c_str());
      return false;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(r.maxRssKb) / 1024;
  }
  return true;
}

void registerCommands(const std::vector<Command>& commands, const std::function<void()>& prepare) {
  for (const Command& c : commands)
    benchmark::RegisterBenchmark(c.name, [argv = c.argv, prepare](benchmark::State& s) {
      prepare();
      timeRuns(s, argv);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void pinToOneCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

void writeRaster(const std::string& path, int width, int height, int bpp,
                 const std::function<void(long, float*)>& row) {
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, width, height, bpp, 0, bpp == 32 ? 200 : 100, 0, 0);
  FINFO f;
  f.swap_on_write = 1;
  f.footerlength = SRF_FOOTER_LENGTH;
  COORD c;
  std::memset(&c, 0, sizeof c);
  std::memcpy(c.geocode, "VIZ GEO     WG84", 17);
  std::memcpy(c.unit, "DE", 3);
  c.ulea = 11;
  c.ulno = 48;
  c.rea = c.rno = 1 / 3600.0;
  c.lrea = 11 + width * c.rea;
  c.lrno = 48 - height * c.rno;
  STAT s;
  initStat(&s);
  s.bits = bpp;
  RFFOOTER foot;
  std::memset(&foot, ' ', sizeof foot);
  int pad = 0;
  int fd = openSrfOutput(path.c_str(), &h, &f, &pad);
  std::vector<float> buf(static_cast<size_t>(width));
  float* p = buf.data();
  // The footer carries the statistics of the rows written.
  STATSUM sum;
  initStatSum(&sum);
  for (long r = 0; r < height; ++r) {
    row(r, p);
    addStatRow(&sum, p, width, s.inval);
    writeSrfRows(&fd, h, &p, 1, &f, pad);
  }
  finishStatSum(&sum, &s, 0);
  info2footer(&c, &s, &foot);
  closeSrfOutput(fd, path.c_str(), &h, &foot, &f);
}

std::string tileWithVrt(const std::string& name, int size, const std::function<float(long, long)>& height) {
  const std::string path = workFile(name + ".ras");
  writeRaster(path, size, size, 16, [&](long r, float* v) {
    for (long c = 0; c < size; ++c) v[c] = height(c, r);
  });
  demfix::Raster shape;
  shape.width = shape.height = size;
  shape.depth = 16;
  demfix::writeRawVrt(workFile(name + ".vrt"), name + ".ras", shape, {11.0, 48.0, 1 / 3600.0, 1 / 3600.0}, -32767);
  return path;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs)
    if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  for (const Ratio& q : ratios_) {
    const auto a = times_.find(q.run);
    double sum = 0;
    std::string names;
    bool all = a != times_.end();
    for (const std::string& r : q.references) {
      const auto b = times_.find(r);
      if (b == times_.end()) all = false;
      else sum += b->second;
      names += (names.empty() ? "" : " + ") + r;
    }
    if (!all || sum <= 0) continue;
    printf("%-44s / %-36s %6.3f\n", q.run.c_str(), names.c_str(), a->second / sum);
  }
  fflush(stdout);
}

}  // namespace toolbench
