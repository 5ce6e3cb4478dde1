// The environment of a program run whose mkstemp fails (ENOSPC) for the
// templates that begin with prefix, through the preloaded library of
// fail_mkstemp.c; every other template goes to the C library. For tests
// registered with iqov_fail_mkstemp(test) in CMake:
//
//     testsupport::RunOptions options;
//     options.env = testsupport::failingMkstempEnvironment(real_dir + "/pool_");
//
// A sanitizer build's runtime must come first in a process unless told
// otherwise; the ASAN_OPTIONS the environment gives stay.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> failingMkstempEnvironment(const std::string& prefix) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                   (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
                                   "verify_asan_link_order=0";
  return {std::string("LD_PRELOAD=") + FAIL_MKSTEMP_LIBRARY, "IQOV_FAIL_MKSTEMP=" + prefix, asan_options};
}

}  // namespace testsupport
