// Support of the fuzz targets: each target is one function taking bytes
// (LLVMFuzzerTestOneInput), run by libFuzzer in the fuzz build and by
// fuzz_main.cpp on seed and crash files in the plain build.
//
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       const std::string path = fuzz::WriteFile("input.pool", data, size);
//       ...  // the reader on path; its normal errors caught, nothing else
//       return 0;
//     }
//
// A reader's normal refusal (the error it throws, the failure it returns)
// is caught by the target; everything else (a crash, a sanitizer report, an
// exception of another kind, a leak, a hang) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/time/mdb.h"
#include "base/types/errors.h"

namespace fuzz {

// This process's work directory, made on first use under $TMPDIR (else
// /tmp) and removed with its contents at exit. Aborts when none can be made.
const std::string& WorkDir();
// WorkDir() + "/" + name
std::string PathOf(const std::string& name);
// Writes (replaces) the file WorkDir()/name, creating the directories on
// its way, and returns its path. Aborts when the file cannot be written.
std::string WriteFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteFile(const std::string& name, const std::string& bytes);

// The line that separates the files of an input made of several files.
extern const char kPartSeparator[];  // "\n--8<--\n"
// The input cut at the first count - 1 separators: count parts, the last
// holding the rest, missing ones empty.
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count);
// The parts joined by separators (the seed writer's form).
std::string JoinParts(const std::vector<std::string>& parts);

// An MDB data base under WorkDir()/mdb at the place the orbit fixtures
// write theirs (mission R2, tape SIMR007, data take 12.3, channel pri): its
// record type definitions ("format.dat") and its data file kMdbFile.
// Returns the place.
extern const char kMdbFile[];  // "orbit.mdb"
MDB_PATH_INFO WriteMdb(const std::string& format, const std::string& records);

// The seed writer's file access: a whole file, and the seed
// <corpus>/<target>/seed-<name> written (replaced); both throw
// std::runtime_error on failure.
std::string ReadWhole(const std::string& path);
void WriteSeed(const std::string& corpus, const std::string& target, const std::string& name,
               const std::string& bytes);

// Runs f, taking the radar readers' refusals (an ERROR_EXCEPTION or a
// thrown text) as normal ends.
template <class F>
void Try(F f) {
  try {
    f();
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
}

// The input as a text: up to its first NUL byte.
std::string Text(const uint8_t* data, size_t size);

// Creates the radar programs' global log with both outputs silenced, so
// that millions of refusals write no log lines; with IQOV_FUZZ_LOG set to a
// level name ("ALARM") the console shows that level and above.
void QuietRadarLog();

}  // namespace fuzz
