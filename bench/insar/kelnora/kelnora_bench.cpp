// The workflow setup at the size of a stack:
// - a 30-task stacking Makefile whose tasks each burn one second of CPU,
//   made with make -j1 beside make -j<cores> (the goal: at least 10 times
//   faster on 15 cores, the master chain and the log pool merges being the
//   serial part);
// - kelnora generating the tree of 500 tasks of 3 beams each in burst mode,
//   beside cp -a of the tree it made.
// The chain's scripts and programs are the test stand-ins. The ratios close
// the output; the work files go with the run, also when it fails.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "bench/support/bench_support.h"
#include "chain_control_files.h"
#include "insar/kelnora/dynamic_makefile.h"

extern char** environ;

namespace {

const std::string& Work() { return benchsupport::workDir("kelnora_bench"); }
std::string Path(const std::string& name) { return Work() + "/" + name; }

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) std::abort();
}

// argv without a shell, output discarded, in the directory, with the
// chain's variables; the exit status, or -1.
int Run(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.push_back(*e);
  const char* const variables[][2] = {{"IQOV_BIN", "chain/bin"}, {"IQOV_SCRIPTS", "chain/scripts"},
                                      {"IQOV_PCF", "chain/pcf"}, {"IQOV_ETC", "chain/etc"},
                                      {"IQOV_MAKEFILES", "chain/makefiles"}};
  for (const auto& v : variables) env_text.push_back(std::string(v[0]) + "=" + Path(v[1]));
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(&e[0]);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Shell(const std::string& command) { return Run({"/bin/sh", "-c", command}, Work()); }

// The stand-in chain, its control files and a Makefile source directory.
void Chain() {
  static bool made = false;
  if (made) return;
  made = true;
  const std::string standin = std::string(IQOV_SOURCE_DIR) + "/tests/insar/kelnora/standins/standin.sh";
  std::string script = "mkdir -p chain/bin chain/scripts chain/etc chain/makefiles && cd chain && ";
  for (const char* p : {"kelnora", "summaven", "probinet"})
    script += std::string("ln -s ") + IQOV_BIN_DIR + "/" + p + " bin/" + p + " && ";
  for (const char* p : {"altavent", "quostra", "marlocet", "elvastro", "nomabrel", "geocode", "lumbrast", "volfrin"})
    script += "ln -s " + standin + " bin/" + p + " && ";
  for (const char* s : {"hasmerod", "pellidor", "sarvenot", "penvarro", "task"})
    script += "ln -s " + standin + " scripts/" + s + ".csh && ";
  script += "true";
  if (Shell(script) != 0) std::abort();
  scenegen::WriteChainControlFiles(Path("chain/pcf"));
}

const int kTasks = 30;

// STACKING: the generated Makefile over 30 tasks, each task's static
// Makefile a one-second CPU loop and the stand-in that leaves its log pool.
void StackingTree() {
  static bool made = false;
  if (made) return;
  made = true;
  Chain();
  if (Shell("mkdir -p STACKING/MAKEFILES STACKING/PCF STACKING/LOG STACKING/DATA") != 0) std::abort();
  Write(Path("STACKING/insar_pool.pp"), "");
  Write(Path("STACKING/MAKEFILES/QOV-MASTER-COREGISTER"), "all:\n\t@:\n");
  ARRAY<STRING> tasks(RANGE<int>(0, kTasks));
  const std::string burn =
      "all:\n\t-timeout 1 sh -c 'while :; do :; done'\n\t$(IQOV_SCRIPTS)/task.csh -pid task -log_pp software.pp\n";
  for (int i = 0; i < kTasks; ++i) {
    const std::string t = "STACKING_s" + std::to_string(i + 1);
    tasks[i] = t.c_str();
    if (Shell("mkdir -p STACKING/" + t + "/MAKEFILES") != 0) std::abort();
    Write(Path("STACKING/" + t + "/MAKEFILES/QOV-STACKING"), burn);
  }
  char* start = getcwd(nullptr, 0);
  if (chdir(Path("STACKING/MAKEFILES").c_str()) != 0) std::abort();
  DYNAMIC_MAKEFILE(tasks, WorkflowType(4), STRING("DYNAMIC-"), STRING("")).Generate();
  if (chdir(start) != 0) std::abort();
  std::free(start);
}

void BM_Make(benchmark::State& state) {
  StackingTree();
  const std::string jobs = "-j" + std::to_string(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Shell("cd STACKING && rm -f OK.* ERROR.* software.pp */OK.* */software.pp DATA/insar_pool.pp");
    state.ResumeTiming();
    if (Run({"make", "-s", jobs, "-f", "MAKEFILES/DYNAMIC-QOV-STACKING", "all"}, Path("STACKING")) != 0) {
      state.SkipWithError("make failed");
      return;
    }
  }
  state.counters["tasks"] = kTasks;
}

const int kSceneTasks = 500;

// The step of 500 scenes of 3 beams, laid out afresh in every iteration.
void BM_Generate(benchmark::State& state) {
  Chain();
  std::string scenes, beams;
  for (int i = 1; i <= kSceneTasks; ++i) scenes += "\"s" + std::to_string(i) + "\"\n";
  beams = "\"IW1\"\n\"IW2\"\n\"IW3\"\n";
  Write(Path("big.pp"), "imaging_mode STR TS\n\nbeam_ids STR_V 0 3\n{\n" + beams + "}\n\ntasks STR_V 0 " +
                            std::to_string(kSceneTasks) + "\n{\n" + scenes + "}\n\n");
  Write(Path("chain/makefiles/empty"), "");
  for (const char* m : {"QOV-STACKING-BM", "QOV-COREGISTER-BM", "QOV-DELTAK-BM", "SCENE-QOV-DELTAK", "QOV-GECO"})
    Write(Path(std::string("chain/makefiles/") + m), std::string("# ") + m + "\n");
  for (auto _ : state) {
    state.PauseTiming();
    Shell("rm -rf BIG BIG_copy && mkdir -p BIG/INPUT DATA/s1 && cp -r chain/makefiles BIG/MAKEFILES");
    state.ResumeTiming();
    if (Run({Path("chain/bin/kelnora"), "-lsl", "ALARM", "-lfl", "ALARM", "-log_pp", "log.pp", "-PPOOL", "big.pp",
             "-WORKFLOW_TYPE", "QOV-STACKING", "-PPOOL_PARAMETER", "tasks", "-BASE_DIRECTORY", "BIG"},
            Work()) != 0) {
      state.SkipWithError("kelnora failed");
      return;
    }
  }
  state.counters["directories"] = kSceneTasks * (3 + 3 * 7 + 7 * 4);
}

void BM_CpTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Shell("rm -rf BIG_copy");
    state.ResumeTiming();
    if (Shell("cp -a BIG BIG_copy") != 0) {
      state.SkipWithError("cp -a failed (BM_Generate runs first)");
      return;
    }
  }
}

const long kCores = static_cast<long>(std::thread::hardware_concurrency());

BENCHMARK(BM_Make)->Arg(1)->Arg(kCores)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Generate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpTree)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.Open("/dev/null", "kelnora_bench", NO_MESSAGE, NO_MESSAGE);
  benchsupport::RatioReporter reporter;
  const std::string cores = std::to_string(kCores);
  reporter.AddRatio("make -j1 / make -j" + cores + " (goal >= 10 on 15 cores)",
                    "BM_Make/1/iterations:1/real_time", "BM_Make/" + cores + "/iterations:1/real_time",
                    benchsupport::RatioReporter::TIME);
  reporter.AddRatio("kelnora / cp -a of its tree", "BM_Generate/iterations:3/real_time",
                    "BM_CpTree/iterations:3/real_time", benchsupport::RatioReporter::TIME);
  return benchsupport::runBenchmarks(argc, argv, reporter, false);
}
