// Programs timed by the DEM benchmarks: a work directory of the process
// under $TMPDIR (or /tmp), removed at exit, and runs of a program with its
// standard output kept, its wall time and its peak resident memory.
//
//     benchWorkDir("gravumo_bench");          // first call names it
//     std::atexit(removeBenchWorkDir);
//     ChildRun r = runChild({benchProgram("gravumo"), ...}, {"MDBPATH=..."});
//     if (!r.ok) state.SkipWithError("gravumo failed");
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The work directory, made by the first call (stem names it then).
inline const std::string& benchWorkDir(const char* stem = "bench") {
  static const std::string dir = [stem] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/" + stem + "_XXXXXX";
    if (!mkdtemp(&t[0])) abort();
    return t;
  }();
  return dir;
}

inline void removeBenchWorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(benchWorkDir(), ec);
}

// A program of the build: $IQOV_BIN_DIR, else build/bin, made absolute.
inline std::string benchProgram(const std::string& name) {
  const char* d = getenv("IQOV_BIN_DIR");
  return std::filesystem::absolute(d && *d ? d : "build/bin").string() + "/" + name;
}

struct ChildRun {
  bool ok = false;       // started and ended with exit status 0
  double seconds = 0;    // wall time
  long peakKb = 0;       // peak resident memory of the program
  std::string out;       // standard output (standard error is dropped)
};

// Runs argv[0] (looked up on PATH) with the extra environment entries, in
// cwd when given.
inline ChildRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd = "") {
  extern char** environ;
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e) all.push_back(*e);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : all) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const std::string log = benchWorkDir() + "/stdout.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  ChildRun o;
  pid_t pid;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return o;
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.peakKb = ru.ru_maxrss;
  o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  o.out = ss.str();
  return o;
}
