// What the coregistration benchmarks share: a console reporter that keeps
// every run's seconds per iteration for the comparisons printed after the
// table, and a directory holding a generated pair.
//
//     PAIR_DIRECTORY pair("nuvesta_bench", [](const std::string& dir) { WritePairFiles(p, dir); });
//     pair.Map(master, "master.ras");
//     pair.Remove();   // the mappings stay valid
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"

class SECONDS_REPORTER : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports)
      if (run.iterations > 0)
        seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }

protected:
  // Seconds per iteration of the run of that name, 0 when it did not run.
  double Get(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> seconds_;
};

// A fresh directory under $TMPDIR (or /tmp) into which a child process
// writes a pair: the child's memory does not count in this process's peak.
// Remove deletes the directory with every file in it; the destructor does
// so too, so nothing is left behind whatever happens later.
class PAIR_DIRECTORY {
public:
  // Throws a text when the directory or the pair cannot be made.
  PAIR_DIRECTORY(const char* name, const std::function<void(const std::string&)>& write) {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + name + "_XXXXXX";
    if (!mkdtemp(&templ[0])) throw "can not create the directory of the pair";
    path_ = templ;
    pid_t child = fork();
    if (child == 0) {
      int code = 0;
      try {
        write(path_);
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
      Remove();
      throw "can not write the pair";
    }
  }
  ~PAIR_DIRECTORY() { Remove(); }
  PAIR_DIRECTORY(const PAIR_DIRECTORY&) = delete;
  PAIR_DIRECTORY& operator=(const PAIR_DIRECTORY&) = delete;

  std::string File(const char* name) const { return path_ + "/" + name; }
  void Map(MEM_MGR& image, const char* name) const {
    image.MapSunRasterFile(File(name).c_str(), 0);
    image.GetNumRecMatrix(0, 0);
  }
  void Remove() {
    if (path_.empty()) return;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* entry = readdir(d))
        if (entry->d_name[0] != '.') unlink(File(entry->d_name).c_str());
      closedir(d);
    }
    rmdir(path_.c_str());
    path_.clear();
  }

private:
  std::string path_;
};
