// A map data base save stopped by the preloaded library of
// tests/support/stall_rename.c (at a rename onto the directory, or right
// after the creation of a temporary file) and signalled there, for the
// programs that save: mdbgen and tarnwick. Tests using it are registered
// with iqov_stall_rename(test) in CMake.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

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

namespace cartotest {

// The five files of a map data base.
inline const std::vector<std::string>& mdbFiles() {
  static const std::vector<std::string> names{"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"};
  return names;
}

// Where the save stops: setting is "IQOV_STALL_RENAME" with "<n>:<prefix>"
// (before the n-th rename onto prefix, "a<n>:" after it) or
// "IQOV_STALL_OPEN" with "<prefix>" (after the first file made whose name
// begins with prefix).
struct Stop {
  std::string setting;
  std::string where;
};

// The process of this user whose environment holds text, or 0.
inline pid_t processWithEnvironment(const std::string& text) {
  pid_t found = 0;
  if (DIR* d = opendir("/proc")) {
    while (const dirent* e = readdir(d)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::string env;
      try {
        env = testsupport::readFile("/proc/" + std::string(e->d_name) + "/environ");
      } catch (...) {
        continue;
      }
      if (env.find(text) != std::string::npos) found = pid;
    }
    closedir(d);
  }
  return found;
}

// The environment of a run that stops as told and creates marker there.
inline std::vector<std::string> stoppingEnvironment(const Stop& stop, const std::string& marker) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + STALL_RENAME_LIBRARY, stop.setting + "=" + stop.where + ":" + marker,
          std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

// Starts go with the stopping environment on a thread; once the run stops,
// sends it the signal and lets it go on. r is the run's result; true when
// it stopped (false: it ended first, or did not stop within a minute).
inline bool signalledWhenStopped(const std::function<testsupport::RunResult(const std::vector<std::string>&)>& go,
                                 const Stop& stop, const std::string& marker, int signal, testsupport::RunResult& r) {
  std::remove(marker.c_str());
  std::atomic<bool> ended{false};
  const std::vector<std::string> env = stoppingEnvironment(stop, marker);
  std::thread run([&] {
    r = go(env);
    ended = true;
  });
  bool stopped = false;
  for (int i = 0; i < 30000 && !stopped && !ended; ++i) {
    stopped = testsupport::fileExists(marker);
    if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (stopped) {
    const pid_t pid = processWithEnvironment(stop.setting + "=" + stop.where + ":" + marker);
    if (pid > 0) kill(pid, signal);
    std::remove(marker.c_str());
  }
  run.join();
  return stopped;
}

}  // namespace cartotest
