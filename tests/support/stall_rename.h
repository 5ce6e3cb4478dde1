// The environment of a program run that stops before its n-th rename onto
// a path that begins with prefix, through the preloaded library of
// stall_rename.c: the run creates marker and waits until it is removed
// (two minutes at most), then renames. For tests registered with
// iqov_stall_rename(test) in CMake:
//
//     options.env = testsupport::stallingRenameEnvironment(3, dir + "/", dir + "/stalled");
//     ... wait for the marker, signal the run, remove the marker ...
//
// A sanitizer build's runtime must come first in a process unless told
// otherwise; the ASAN_OPTIONS the environment gives stay.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> stallingRenameEnvironment(int n, const std::string& prefix,
                                                          const std::string& marker) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                   (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                   "verify_asan_link_order=0";
  return {std::string("LD_PRELOAD=") + STALL_RENAME_LIBRARY,
          "IQOV_STALL_RENAME=" + std::to_string(n) + ":" + prefix + ":" + marker, asan_options};
}

}  // namespace testsupport
