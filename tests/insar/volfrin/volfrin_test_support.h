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

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"
#include "insar/volfrin/volfrin_steps.h"
#include "support/fp_traps.h"
#include "support/test_support.h"
#include "volfrin_scene.h"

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
  ~STAGE_A_RUN() { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }

  // Adds or replaces a PCF entry; a value naming a file of the directory
  // ("x.ras", "y.pool") becomes its absolute path.
  void Pcf(const std::string& key, const std::string& value) {
    for (auto& entry : scene.pcf)
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    scene.pcf.push_back({key, value});
  }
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
