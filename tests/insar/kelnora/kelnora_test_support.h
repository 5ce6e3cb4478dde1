// What the kelnora tests share: a Makefile source directory holding every
// static Makefile a tree may copy, pool texts, and readers of a tree.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "radar_program_test.h"
#include "support/test_support.h"

namespace kelnoratest {

// A pool entry of type STR and one of type STR_V, as the pool writer
// lays them out.
inline std::string StrEntry(const std::string& key, const std::string& value) {
  std::string k = key;
  k.resize(k.size() < 33 ? 33 : k.size() + 1, ' ');
  return k + "STR             " + value + "\n\n";
}
inline std::string StrVEntry(const std::string& key, const std::vector<std::string>& values) {
  std::string k = key;
  k.resize(k.size() < 33 ? 33 : k.size() + 1, ' ');
  std::string text = k + "STR_V           0\t" + std::to_string(values.size()) + "\n";
  text += "                                               {\n";
  for (const std::string& v : values) text += "                                                 \"" + v + "\"\n";
  return text + "                                               }\n\n";
}

// Every Makefile name a tree copies, alone and with "-BM" behind or
// "SCENE-" in front, and the six order Makefiles: "# " and the name.
inline void WriteMakefileSource(const std::string& dir) {
  mkdir(dir.c_str(), 0775);
  const std::vector<std::string> names = {
      "QOV-IMPORT-SLCS", "QOV-INSAR-PROCESSING", "QOV-IMPORT", "QOV-QMA-IMPORT", "QOV-ERS-IMPORT",
      "QOV-PAL-IMPORT", "QOV-ENV-IMPORT", "QOV-SEN-IMPORT", "QOV-RSAT-IMPORT", "QOV-CSK-IMPORT",
      "QOV-OVERSAMPLE", "QOV-MASTER-SELECTION", "QOV-PSEUDO-STACKING", "QOV-MINI-STACKING", "QOV-ATMO-SIMU",
      "QOV-STACKING", "QOV-MASTER-COREGISTER", "QOV-PS-MASTER-COREGISTER", "QOV-SIGNAL-MASTER-COREGISTER",
      "QOV-ESD-MASTER-COREGISTER", "QOV-COREGISTER", "QOV-PS-COREGISTER", "QOV-SIGNAL-COREGISTER",
      "QOV-ESD-COREGISTER", "QOV-GECO", "QOV-MASTER-GECO", "QOV-DELTAK", "QOV-MASTER-DELTAK",
      "QOV-PSI-PROCESSING", "QOV-DETECTION", "QOV-PSI-DETECTION", "QOV-SIMU-DETECTION",
      "QOV-REFERENCE-NETWORK", "QOV-NETWORK-INVERSION", "QOV-NETWORK-INVERSION-SINGLE",
      "QOV-NETWORK-INVERSION-BLOCK", "QOV-NETWORK-INVERSION-SINGLE-FOR-BLOCK-PROC", "QOV-APS-ESTIMATION",
      "QOV-CLUSTER-EXPANSION", "QOV-APS-REESTIMATION", "QOV-FINAL-ESTIMATION", "QOV-FORMAT-AND-VISU",
      "QOV-QC-GLOBAL", "QOV-QC-INSAR", "QOV-QC-PSI", "QOV-OVERVIEW"};
  for (const std::string& n : names)
    for (const std::string& f : {n, n + "-BM", "SCENE-" + n}) testsupport::writeFile(dir + "/" + f, "# " + f + "\n");
  for (const char* order : {"IQOV-IMPORT", "IQOV-INSAR", "IQOV-INSAR-PSI", "IQOV-PSI", "IQOV-SIMU-PSI", "IQOV-MONITOR"})
    testsupport::writeFile(dir + "/" + order, std::string("# ") + order + "\n");
}

// The target of a symbolic link, "" when the path is no link.
inline std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}
inline bool IsDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
inline bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace kelnoratest

namespace kelnoratest {

// The static Makefile stand-ins of standins/makefiles/ over a Makefile
// source directory made by WriteMakefileSource: the task Makefile for the
// tasks' stacking Makefiles, the one-step Makefile for what the master and
// scene chains run as one step, and the import and oversampling Makefiles.
inline void WriteStandInMakefiles(const std::string& dir) {
  const std::string from = testsupport::sourceDir() + "/tests/insar/kelnora/standins/makefiles/";
  const std::vector<std::pair<std::string, std::vector<std::string>>> map = {
      {"task.mk", {"QOV-STACKING", "QOV-STACKING-BM", "QOV-PSEUDO-STACKING", "QOV-PSEUDO-STACKING-BM"}},
      {"step.mk",
       {"QOV-MASTER-COREGISTER", "QOV-MASTER-COREGISTER-BM", "QOV-PS-MASTER-COREGISTER",
        "QOV-PS-MASTER-COREGISTER-BM", "QOV-MASTER-DELTAK", "QOV-MASTER-DELTAK-BM", "QOV-MASTER-GECO", "QOV-GECO",
        "QOV-DELTAK", "QOV-DELTAK-BM", "SCENE-QOV-DELTAK", "QOV-COREGISTER", "QOV-COREGISTER-BM",
        "QOV-PS-COREGISTER", "QOV-PS-COREGISTER-BM"}},
      {"IQOV-IMPORT.mk", {"IQOV-IMPORT"}},
      {"QOV-IMPORT-SLCS.mk", {"QOV-IMPORT-SLCS"}},
      {"QOV-SEN-IMPORT.mk", {"QOV-SEN-IMPORT"}},
      {"QOV-OVERSAMPLE-BM.mk", {"QOV-OVERSAMPLE-BM"}},
  };
  for (const auto& entry : map) {
    const std::string text = testsupport::readFile(from + entry.first);
    for (const std::string& name : entry.second) testsupport::writeFile(dir + "/" + name, text);
  }
}

}  // namespace kelnoratest
