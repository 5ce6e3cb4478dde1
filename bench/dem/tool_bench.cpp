/*
 * Runs programs as child processes inside the benchmark loop and writes the rasters they read. A
 * benchmark body first makes its input through the prepare function, then timeRuns starts each
 * command line with runChild and turns exit status and peak memory into an error or a counter.
 * Inputs go through writeRaster, which streams one row at a time into a file under the shared work
 * directory. Nothing is kept between calls here, so caching an input is left to the caller's
 * prepare.
 */
#include "tool_bench.h"

#include "raw_vrt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace toolbench {

std::string workFile(const std::string& name) { return benchsupport::workDir("dem_tool_bench") + "/" + name; }

// Drops two path components from the running executable: /x/build/bench/foo_bench gives
// /x/build/bin/name. If the link can't be read, the bare name is returned, which runChild then
// looks up on PATH.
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
  // Inherited values of the two variables are left out, so the child sees only the settings above.
  // The lengths 17 and 16 include the equals sign.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GDAL_NUM_THREADS=", 17) != 0 && std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0) env.push_back(*e);
  // Pointers are taken only once env is complete, since growing it could move the strings.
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
    // wait4 reports the usage of this one child, where getrusage would give the maximum over all
    // children so far.
    if (wait4(pid, &status, 0, &ru) == pid) {
      out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      out.maxRssKb = ru.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

bool timeRuns(benchmark::State& state, const std::vector<std::vector<std::string>>& commands, int64_t bytes) {
  for (auto _ : state) {
    long rss = 0;
    for (const std::vector<std::string>& argv : commands) {
      const ChildResult r = runChild(argv);
      if (r.status != 0) {
        state.SkipWithError((argv[0] + " failed").c_str());
        return false;
      }
      rss = std::max(rss, r.maxRssKb);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  return true;
}

void registerCommands(const std::vector<Command>& commands, const std::function<std::string()>& prepare) {
  // Each lambda copies its command lines and prepare, because the benchmarks run after this
  // function has returned.
  for (const Command& c : commands)
    benchmark::RegisterBenchmark(c.name, [runs = c.commands, prepare](benchmark::State& s) {
      // Comes before the timed loop, so making the input isn't measured.
      const std::string input = prepare();
      timeRuns(s, runs, fileBytes(input));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

int64_t fileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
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
  // One row is held whatever the height: 80 kB at 20000 columns, against 1.6 GB for a square float
  // matrix. A child's peak memory can include this process's own.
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
  // The sums are complete only after the last row, and s must be filled before info2footer puts it
  // into the footer that closeSrfOutput receives.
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
  // Origin and spacing repeat those set in writeRaster, so the two must change together.
  demfix::writeRawVrt(workFile(name + ".vrt"), path, shape, {11.0, 48.0, 1 / 3600.0, 1 / 3600.0}, -32767);
  return path;
}

benchsupport::RatioReporter reporter(std::function<std::string(const std::string&)> reference) {
  return benchsupport::RatioReporter("bytes_per_second", "MB/s", std::move(reference));
}

}  // namespace toolbench
