// What the coregistration and resampling benchmarks share: a directory
// holding a generated pair, the memory figures of /proc/self/status, a
// measurement in a child of its own and the set-up of main.
//
//     PAIR_DIRECTORY pair("nuvesta_bench", [](const std::string& dir) { WritePairFiles(p, dir); });
//     pair.Map(master, "master.ras");
//     pair.Remove();   // the mappings stay valid
//     std::vector<double> mb = MeasureInChild(1, [](double* v) { v[0] = StatusKilobytes("VmHWM:") / 1024.0; });
//     if (!Prepared("nuvesta_bench", [] { scene = new SCENE; })) return 1;
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"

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

// kB of a field of /proc/self/status ("VmHWM:", "RssAnon:", ...), 0 when
// it has none.
inline long StatusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return 0;
}

// count values measured by a forked child, whose memory and threads end
// with it; -1 for those it did not give (it failed or threw).
inline std::vector<double> MeasureInChild(int count, const std::function<void(double*)>& measure) {
  std::vector<double> values(static_cast<size_t>(count), -1.0);
  const size_t bytes = sizeof(double) * values.size();
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return values;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    try {
      measure(values.data());
    } catch (...) {
    }
    _exit(write(pipe_fd[1], values.data(), bytes) == static_cast<ssize_t>(bytes) ? 0 : 1);
  }
  close(pipe_fd[1]);
  if (child < 0 || read(pipe_fd[0], values.data(), bytes) != static_cast<ssize_t>(bytes))
    values.assign(values.size(), -1.0);
  close(pipe_fd[0]);
  int status;
  if (child > 0) waitpid(child, &status, 0);
  return values;
}

// Runs the set-up of main; a thrown text or error is printed after the
// program's name and gives false.
inline bool Prepared(const char* program, const std::function<void()>& setup) {
  try {
    setup();
    return true;
  } catch (const char* text) {
    std::fprintf(stderr, "%s: %s\n", program, text);
  } catch (const ERROR_EXCEPTION& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.GetText());
  }
  return false;
}
