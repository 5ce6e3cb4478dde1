// volfrin's stage A run in the test process: a generated scene in a fresh
// directory, the PCF written with absolute paths, the run controller
// started on it (log into the directory), and the state and pools that the
// steps fill.
//
//     STAGE_A_RUN run;
//     run.scene.samples = 400;
//     run.Pcf("RG_COREG", "rg.ras");
//     run.Start();                     // writes the scene, initialises the controller
//     RunStageA(run.state, run.controller, run.pools);
//     EXPECT_TRUE(run.Logged("INFO", " - Set simulation area"));
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "insar/volfrin/volfrin_steps.h"
#include "support/fp_traps.h"
#include "support/test_support.h"
#include "volfrin_scene.h"

// Where the global log goes between the tests of the process: a file of
// its own under $TMPDIR (or /tmp), removed at exit. Never a shared file
// such as /dev/null: the next controller start takes the log's file over
// and removes it.
inline void QuietLog() {
  static const std::string path = [] {
    const char* base = getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/volfrin_test_log_XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd >= 0) close(fd);
    static const std::string kept = name;
    atexit([] { unlink(kept.c_str()); });
    return name;
  }();
  global_log.Open(path.c_str(), "test", NO_MESSAGE, NO_MESSAGE);
}

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "LEVEL : volfrin : text" as the log writes it.
inline std::string LogLine(const std::string& level, const std::string& text) {
  std::string label = level;
  label.resize(5, ' ');
  return label + " : volfrin : " + text;
}

class STAGE_A_RUN {
public:
  STAGE_A_RUN() { global_log.SetScreenLevel(NO_MESSAGE); }
  ~STAGE_A_RUN() { QuietLog(); }

  // Adds or replaces a PCF entry; a value naming a file of the directory
  // ("x.ras", "y.pool") becomes its absolute path.
  void Pcf(const std::string& key, const std::string& value) { SetVolfrinPcf(scene, key, value); }
  void RemovePcf(const std::string& key) {
    scene.pcf.erase(std::remove_if(scene.pcf.begin(), scene.pcf.end(),
                                   [&](const std::pair<std::string, std::string>& e) { return e.first == key; }),
                    scene.pcf.end());
  }

  // Writes the scene (unless written already) and the PCF, and starts the
  // controller.
  void Start() {
    if (!written) Write();
    std::string text;
    for (const auto& entry : scene.pcf) text += entry.first + " " + Absolute(entry.second) + "\n";
    testsupport::writeFile(dir.file("pcf"), text);
    args = {"/opt/bin/volfrin", "-pcf", dir.file("pcf"), "-lfn", dir.file("log"), "-lfl", "TRACE",
            "-lsl", "NO_MESSAGE", "-status", dir.path()};
    argv.clear();
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    controller.init(static_cast<int>(args.size()), argv.data(), 1);
    // The lines carry the program's name as in a run of volfrin.
    global_log.SetProcessName("volfrin");
  }
  void Write() {
    WriteVolfrinScene(scene, dir.path());
    written = true;
  }

  std::string Log() const { return testsupport::readFile(dir.file("log")); }
  bool Logged(const std::string& level, const std::string& text) const {
    const std::vector<std::string> lines = LinesOf(Log());
    return std::find(lines.begin(), lines.end(), LogLine(level, text)) != lines.end();
  }
  std::string File(const std::string& name) const { return dir.file(name); }

  testsupport::TempDir dir;
  VolfrinScene scene;
  SIMULATION_STATE state;
  VOLFRIN_POOLS pools;
  CONTROLLER_IFC controller;
  bool written = false;

private:
  std::string Absolute(const std::string& value) const {
    const bool file = value.size() > 4 && (value.compare(value.size() - 4, 4, ".ras") == 0 ||
                                           value.compare(value.size() - 5, 5, ".pool") == 0);
    return file && value[0] != '/' ? dir.file(value) : value;
  }

  std::vector<std::string> args;
  std::vector<char*> argv;
};

// A Sun raster file as written by the simulator: header words and pixels.
struct RASTER {
  std::uint32_t width = 0, height = 0, depth = 0, type = 0, map_type = 0, map_length = 0;
  std::string header;  // the 32 bytes
  std::string pixels;

  float At(int column, int line) const {
    float f;
    std::memcpy(&f, pixels.data() + 4 * (static_cast<size_t>(line) * width + column), 4);
    return f;
  }
  // Bilinear between the four samples around (column, line).
  double Bilinear(double column, double line) const {
    const int c = static_cast<int>(std::floor(column)), l = static_cast<int>(std::floor(line));
    const double u = column - c, v = line - l;
    return (1 - v) * ((1 - u) * At(c, l) + u * At(c + 1, l)) + v * ((1 - u) * At(c, l + 1) + u * At(c + 1, l + 1));
  }
};

inline RASTER ReadRaster(const std::string& path) {
  const std::string bytes = testsupport::readFile(path);
  RASTER r;
  if (bytes.size() < 32) return r;
  std::uint32_t h[8];
  std::memcpy(h, bytes.data(), 32);
  for (std::uint32_t& word : h) word = __builtin_bswap32(word);
  r.width = h[1], r.height = h[2], r.depth = h[3], r.type = h[5], r.map_type = h[6], r.map_length = h[7];
  r.header = bytes.substr(0, 32);
  r.pixels = bytes.substr(32);
  return r;
}

// volfrin started as a program on a generated scene in a fresh directory
// (status files in status/), and readers of what it leaves.
class VOLFRIN_RUN {
public:
  VOLFRIN_RUN() {
    global_log.Open(dir.file("test.log").c_str(), "test", NO_MESSAGE, NO_MESSAGE);
    scene.samples = 300;
    scene.lines = 200;
  }
  ~VOLFRIN_RUN() { QuietLog(); }

  void Pcf(const std::string& key, const std::string& value) { SetVolfrinPcf(scene, key, value); }

  void Write() {
    WriteVolfrinScene(scene, dir.path());
    mkdir(dir.file("status").c_str(), 0755);
    written = true;
  }

  testsupport::RunResult Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    if (!written) Write();
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.env = env;
    options.input = "";
    options.unsetEnv = {"PARALLEL", "PROC_NAME", "SECONDS_ON_PARAMETER_INPUT"};
    std::vector<std::string> argv = {testsupport::program("volfrin"), "-status", "status", "-lsl", "NO_MESSAGE"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, options);
  }

  std::string Log() const {
    const std::string path = dir.file("log.volfrin");
    return testsupport::fileExists(path) ? testsupport::readFile(path) : "";
  }
  bool Logged(const std::string& level, const std::string& text) const {
    std::string label = level;
    label.resize(5, ' ');
    const std::vector<std::string> lines = LinesOf(Log());
    return std::find(lines.begin(), lines.end(), label + " : volfrin : " + text) != lines.end();
  }

  void ExpectErrorEnd(const testsupport::RunResult& r) const {
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::readFile(dir.file("status/ERROR.volfrin")), "1");
    EXPECT_FALSE(testsupport::fileExists(dir.file("status/OK.volfrin")));
    EXPECT_TRUE(Logged("ALARM", "HVK_MSG|ERROR|DEM to InSAR terminated with error!")) << Log();
  }
  void ExpectNormalEnd(const testsupport::RunResult& r) const {
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << Log();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::readFile(dir.file("status/OK.volfrin")), "0");
    EXPECT_FALSE(testsupport::fileExists(dir.file("status/ERROR.volfrin")));
  }

  int PoolInt(const std::string& pool, const char* key) const {
    PARAMETER_POOL p(dir.file(pool).c_str());
    int value = 0;
    p.Read_INT_32(key, value);
    return value;
  }

  testsupport::TempDir dir;
  VolfrinScene scene;
  bool written = false;
};

