// The shell tools as make and the chain's scripts start them, one process
// per call: probinet and mirrovan READ of the last key of a 1 MB pool
// beside grep -m1 of the same key (probinet's goal: within 2x of grep),
// summaven merging two histories of 1000 records beside cp of the two
// pools, and probinet's peak resident size for pools of 1 and 16 MB
// (max_rss_kB stays the same: the pool is read through a fixed buffer).
// Rates are calls per second; the ratios against the reference runs close
// the output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/frame/processing_history.h"
#include "base/pool/parameter_pool_rwc.h"
#include "dem/ratio_reporter.h"

extern char** environ;

namespace {

// The benchmark's files, removed when it ends, also after a failure.
struct WORK_DIR {
  std::string path;
  WORK_DIR() {
    const char* base = getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/shelltools_bench_XXXXXX";
    if (!mkdtemp(&path[0])) abort();
  }
  ~WORK_DIR() {
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};
WORK_DIR* work = nullptr;

std::string Program(const char* name) { return std::string(IQOV_BIN_DIR) + "/" + name; }

// Starts argv without a shell, output to /dev/null, in the work directory;
// the exit status, or -1. max_rss_kb receives the child's peak size.
int Run(const std::vector<std::string>& args, long* max_rss_kb = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, work->path.c_str());
  pid_t pid;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pool of about megabytes MB of INT_32 entries, the flag key last.
std::string MakePool(int megabytes) {
  std::string path = work->file("pool_" + std::to_string(megabytes) + "MB.pool");
  if (FILE* test = fopen(path.c_str(), "r")) {
    fclose(test);
    return path;
  }
  FILE* f = fopen(path.c_str(), "w");
  if (!f) abort();
  long written = 0;
  for (long i = 0; written < megabytes * 1000000L; ++i)
    written += fprintf(f, "entry_%08ld                   INT_32          %ld\n\n", i, i);
  fprintf(f, "last_flag                        BOL             TRUE\n\n");
  fclose(f);
  return path;
}

// A log pool holding a history of count records named prefix and a number.
std::string MakeHistory(const std::string& name, const char* prefix, int count) {
  std::string path = work->file(name);
  PROCESSING_HISTORY history;
  for (int i = 0; i < count; ++i) {
    PROGRAM_INFO info;
    info.name = (std::string(prefix) + std::to_string(i)).c_str();
    info.version = "1.0";
    info.date = "2016-12-09T17:32:18";
    info.start_text = "2016-12-09T17:32:18";
    info.end_text = "2016-12-09T17:33:18";
    info.execution = 60;
    history.AddOrReplace(info, true);
  }
  PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
  history.Write(pool, STRING(""));
  pool.Commit();
  return path;
}

void Calls(benchmark::State& state, const std::vector<std::string>& args, int expected) {
  for (auto _ : state) {
    if (Run(args) != expected) {
      state.SkipWithError("unexpected exit status");
      return;
    }
  }
  state.counters["items_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}

void BM_Probinet(benchmark::State& state) { Calls(state, {Program("probinet"), MakePool(1), "last_flag"}, 0); }

void BM_MirrovanRead(benchmark::State& state) {
  Calls(state, {Program("mirrovan"), work->file("log.mv"), "mv", "ALARM", "ALARM", MakePool(1), "READ",
                "last_flag", "BOL"},
        0);
}

void BM_GrepKey(benchmark::State& state) { Calls(state, {"/usr/bin/grep", "-m1", "^last_flag ", MakePool(1)}, 0); }

void BM_Summaven(benchmark::State& state) {
  static const std::string base = MakeHistory("base.pp", "main_", 1000);
  static const std::string added = MakeHistory("sub.pp", "step_", 1000);
  Calls(state,
        {Program("summaven"), "-BASE_LOG_POOL", base, "-ADD_LOG_POOL", added, "-ADD_PREFIX", "yes", "-PREFIX",
         "SUB/", "-lfn", work->file("log.summaven")},
        0);
}

void BM_CpPools(benchmark::State& state) {
  static const std::string base = MakeHistory("cp_base.pp", "main_", 1000);
  static const std::string added = MakeHistory("cp_sub.pp", "step_", 1000);
  mkdir(work->file("copies").c_str(), 0700);
  Calls(state, {"/bin/cp", base, added, work->file("copies")}, 0);
}

void BM_ProbinetMemory(benchmark::State& state) {
  const std::string pool = MakePool(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) {
    long rss = 0;
    if (Run({Program("probinet"), pool, "last_flag"}, &rss) != 0) {
      state.SkipWithError("unexpected exit status");
      return;
    }
    if (rss > peak) peak = rss;
  }
  state.counters["max_rss_kB"] = static_cast<double>(peak);
  state.counters["pool_MB"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_Probinet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MirrovanRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Summaven)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpPools)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbinetMemory)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  WORK_DIR dir;
  work = &dir;
  // The fixture pools' trace lines stay out of the table.
  global_log.SetScreenLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_Probinet", "BM_GrepKey", "items_per_second"},
                          {"BM_MirrovanRead", "BM_GrepKey", "items_per_second"},
                          {"BM_Summaven", "BM_CpPools", "items_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  work = nullptr;
  return 0;
}
