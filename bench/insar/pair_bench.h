// What the coregistration benchmarks share: a directory holding a
// generated pair.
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
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"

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
