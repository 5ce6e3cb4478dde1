// Running ortelan with its sibling tools from the build on the tile data
// bases of the fixture, which is generated once for all test processes of a
// build (under a lock) and only read afterwards.
#pragma once

#include "support/test_support.h"
#include "tiledb_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ortelantest {

// The home of the tile data bases "k7m_SRTM_EUAF" and "k7m_BESTOF_EU",
// with "1" archives for the tiles E007N45 and E008N45 and "30" archives for
// all, in the build tree (the number in its name changes with the fixture).
inline const std::string& tileHome() {
  static const std::string home = [] {
    const std::string dir = testsupport::binDir() + "/../fixtures/ortelan-tiledb-2";
    std::filesystem::create_directories(testsupport::binDir() + "/../fixtures");
    const int lock = ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + dir);
    if (!testsupport::fileExists(dir + "/complete")) {
      const std::string tmp = dir + ".tmp";
      std::filesystem::remove_all(tmp);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(tmp);
      demfix::TileDbOptions o;
      o.fine[0] = 7;
      o.fine[1] = 45;
      o.fine[2] = 8;
      o.fine[3] = 45;
      o.coarse = true;
      demfix::writeTileDataBases(tmp, o);
      testsupport::writeFile(tmp + "/complete", "");
      if (rename(tmp.c_str(), dir.c_str()) != 0) throw std::runtime_error("cannot rename " + tmp);
    }
    close(lock);
    return dir;
  }();
  return home;
}

inline std::string mdbPath() { return testsupport::sourceDir() + "/carto/mdb/"; }

struct Env {
  std::vector<std::string> set;    // "NAME=value"
  std::vector<std::string> unset;  // names
  std::string pathFirst;           // a directory put before the programs of the build on PATH
  std::vector<int> ignored;        // signals ortelan starts with ignored, as a shell's trap '' sets them
};

// Starts ortelan in dir with the siblings of the build on PATH, K7MHOME on
// the fixture and MDBPATH on the default map data base.
inline testsupport::RunResult ortelan(const std::string& dir, const std::vector<std::string>& args,
                                      const Env& env = {}) {
  std::vector<std::string> argv{testsupport::program("ortelan")};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::RunOptions o;
  o.cwd = dir;
  const char* path = getenv("PATH");
  o.env = env.set;
  const std::vector<std::string> defaults = {
      "PATH=" + (env.pathFirst.empty() ? "" : env.pathFirst + ":") + testsupport::binDir() + ":" +
          (path ? path : "/usr/bin:/bin"),
      "K7MHOME=" + tileHome(), "MDBPATH=" + mdbPath()};
  for (const std::string& v : defaults) {
    const std::string name = v.substr(0, v.find('=') + 1);
    bool given = false;
    for (const std::string& s : env.set) given = given || s.rfind(name, 0) == 0;
    for (const std::string& u : env.unset) given = given || u + "=" == name;
    if (!given) o.env.push_back(v);
  }
  o.unsetEnv = env.unset;
  o.ignoredSignals = env.ignored;
  return testsupport::run(argv, o);
}

// What perr writes for ortelan, which names no process.
inline std::string perrText(const std::string& msg) { return "\a\n : " + msg + "\n"; }

// A number for a command line, to the picometre or 1e-12 degree.
inline std::string num(double v) {
  char b[64];
  snprintf(b, sizeof b, "%.12f", v);
  return b;
}

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A directory for stand-in tools that ortelan finds first on its PATH.
class StandInDir {
public:
  Env env() const {
    Env e;
    e.pathFirst = dir_.path();
    return e;
  }

protected:
  testsupport::TempDir dir_;
};

}  // namespace ortelantest
