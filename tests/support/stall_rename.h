// The environment of a program run that stops before its n-th rename onto
// a path that begins with prefix (or, with after, right after it), through
// the preloaded library of stall_rename.c: the run creates marker and
// waits until it is removed (two minutes at most), then goes on. For tests
// registered with iqov_stall_rename(test) in CMake:
//
//     options.env = testsupport::stallingRenameEnvironment(3, dir + "/", dir + "/stalled");
//     ... wait for the marker, signal the run, remove the marker ...
//
// or, with the waiting done by signalledAtRename:
//
//     RunResult r;
//     bool stalled = testsupport::signalledAtRename(
//         [&](const std::vector<std::string>& env) { return Run({}, WithEnv(env)); },
//         3, dir + "/", dir + "/stalled", dir + "/current_process.pid", SIGTERM, r);
//
// A sanitizer build's runtime must come first in a process unless told
// otherwise; the ASAN_OPTIONS the environment gives stay.
#pragma once

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

inline std::vector<std::string> stallingRenameEnvironment(int n, const std::string& prefix,
                                                          const std::string& marker, bool after = false) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                   (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                   "verify_asan_link_order=0";
  return {std::string("LD_PRELOAD=") + STALL_RENAME_LIBRARY,
          "IQOV_STALL_RENAME=" + std::string(after ? "a" : "") + std::to_string(n) + ":" + prefix + ":" + marker, asan_options};
}

// Starts go(env) on a thread, env a stalling environment; once the run
// has created marker, calls act (e.g. to signal the run, or to close the
// reader of its output) and lets the run go on. r is the run's result; true
// when it stopped (false: it ended first, or did not stop within a minute).
inline bool actedAtStall(const std::function<RunResult(const std::vector<std::string>& env)>& go,
                         const std::vector<std::string>& env, const std::string& marker,
                         const std::function<void()>& act, RunResult& r) {
  std::remove(marker.c_str());
  std::atomic<bool> ended{false};
  std::thread run([&] {
    r = go(env);
    ended = true;
  });
  bool stalled = false;
  for (int i = 0; i < 30000 && !stalled && !ended; ++i) {
    stalled = fileExists(marker);
    if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (stalled) {
    act();
    std::remove(marker.c_str());
  }
  run.join();
  return stalled;
}

// actedAtStall at the run's n-th rename onto prefix.
inline bool actedAtRename(const std::function<RunResult(const std::vector<std::string>& env)>& go, int n,
                          const std::string& prefix, const std::string& marker, const std::function<void()>& act,
                          RunResult& r, bool after = false) {
  return actedAtStall(go, stallingRenameEnvironment(n, prefix, marker, after), marker, act, r);
}

// actedAtStall at the run's first mkstemp of a template beginning with
// prefix (once the file is made), or with by_open at its first open for
// writing of a file whose name begins with prefix (once it is open).
inline bool actedAtCreation(const std::function<RunResult(const std::vector<std::string>& env)>& go,
                            const std::string& prefix, const std::string& marker, const std::function<void()>& act,
                            RunResult& r, bool by_open = false) {
  std::vector<std::string> env = stallingRenameEnvironment(0, "/none/", marker);
  env.push_back(std::string(by_open ? "IQOV_STALL_OPEN_WRITE=" : "IQOV_STALL_MKSTEMP=") + prefix + ":" + marker);
  return actedAtStall(go, env, marker, act, r);
}

// actedAtRename that sends signal to the process whose id pid_file holds
// (a file the run writes before it).
inline bool signalledAtRename(const std::function<RunResult(const std::vector<std::string>& env)>& go, int n,
                              const std::string& prefix, const std::string& marker,
                              const std::string& pid_file, int signal, RunResult& r, bool after = false) {
  return actedAtRename(
      go, n, prefix, marker,
      [&] {
        const pid_t pid = std::atoi(readFile(pid_file).c_str());
        if (pid > 0) kill(pid, signal);
      },
      r, after);
}

// signalledAtRename for a run started by go(options): the stalling
// environment comes in options.env.
inline bool signalledAtRenameWith(const std::function<RunResult(const RunOptions& options)>& go, int n,
                                  const std::string& prefix, const std::string& marker,
                                  const std::string& pid_file, int signal, RunResult& r, bool after = false) {
  return signalledAtRename(
      [&](const std::vector<std::string>& env) {
        RunOptions options;
        options.env = env;
        return go(options);
      },
      n, prefix, marker, pid_file, signal, r, after);
}

// The files a cut commit leaves in dir: ".<name>.XXXXXX" beside a product,
// "pool_XXXXXX" beside a pool; sorted.
inline std::vector<std::string> commitTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (name[0] == '.' || name.compare(0, 5, "pool_") == 0) found.push_back(name);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace testsupport
