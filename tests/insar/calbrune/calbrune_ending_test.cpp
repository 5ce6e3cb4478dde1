// calbrune piped into a reader that goes away: before its first line, or
// inside its commit (after each of its renames). The earlier state or the
// whole result: both images, the record and the eight InSAR pool keys.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "radar_program_test.h"
#include "spectral_pair.h"
#include "support/gone_reader.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using scenegen::Contains;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;

// Only the presence of these names in the pool text is checked, not their values, so a key counts
// as soon as it appears anywhere in the file.
const char* const kRecordKeys[] = {"vantor_first_range_valid_pixel",     "vantor_last_range_valid_pixel",
                                   "vantor_first_azimuth_valid_pixel",   "vantor_last_azimuth_valid_pixel",
                                   "vantor_azimuth_bandwidth_in_center", "vantor_range_bandwidth_in_center",
                                   "vantor_range_hamming_coef",          "vantor_azimuth_hamming_coef"};

// Holds one small synthetic pair and its PCF for both tests. Write() puts the work tree back to
// its state before a run, so it must come before each run whose outputs are checked.
class CalbruneEnding : public scenegen::RadarProgramTest {
protected:
  CalbruneEnding() : RadarProgramTest("calbrune") {
    pair.width = 64;
    pair.height = 64;
    // A fringe of 8 of the 64 range bins, an eighth of the sampling frequency, so it falls on a
    // whole bin.
    pair.fringe_rg = 8 * SPECTRAL_RANGE_SAMPLING_FREQUENCY / 64;
  }
  // The pair, its pools as made, a log pool of its own; no outputs.
  void Write() {
    // Images or a record from an earlier run would satisfy the existence and size checks. On the
    // first call there is nothing to remove, and the result of remove is ignored.
    for (const char* name : {"master_filtered.ras", "slave_filtered.ras", "frequencies.xml"})
      std::remove(File(name).c_str());
    WriteSpectralPair(pair, dir.path());
    for (const auto& line : SpectralPcf(pair)) pcf.Set(line.first, line.second);
    pcf.Set("log_pp", "log.pool");
    // Emptied on each call, so history text found in it later comes from the run under test.
    testsupport::writeFile(File("log.pool"), "");
    Pcf(pcf.Text());
  }
  // A missing file gives -1, which can't equal the size of an image that exists.
  long Bytes(const char* name) const {
    struct stat info;
    return stat(File(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1L;
  }
  void ExpectNoTemporary(const std::string& what) {
    for (const std::string& name : testsupport::commitTemporaries(dir.path()))
      ADD_FAILURE() << what << ": " << name << " left";
  }
  // The run must catch the signal and exit with 1 after writing its error status, not be killed by
  // it; r.signal in the message tells the two apart.
  void ExpectPipeEnd(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.exitCode, 1) << what << ", signal " << r.signal << "\n" << Log();
    EXPECT_EQ(ErrorFile(), "1") << what;
    EXPECT_FALSE(OkFile()) << what;
    EXPECT_TRUE(Contains(Log(), "got fatal signal 13: write on a pipe with no one to read it")) << what << "\n"
                                                                                               << Log();
  }

  SPECTRAL_PAIR pair;
  scenegen::PCF_LINES pcf;
};

TEST_F(CalbruneEnding, AReaderGoneBeforeTheFirstLineLeavesTheEarlierState) {
  Write();
  // Taken after Write() and before the run, to compare the pool byte for byte afterwards.
  const std::string insar = readFile(File("insar.pool"));
  testsupport::GoneReader reader(0);
  RunOptions options;
  options.outputFd = reader.writeEnd();
  // An ignored SIGPIPE is inherited by a started program, so the disposition is set explicitly and
  // doesn't depend on how the tests were launched.
  options.defaultSignals = {SIGPIPE};
  const RunResult r = Run({}, options);
  reader.finish();
  ExpectPipeEnd(r, "reader gone at once");
  for (const char* name : {"master_filtered.ras", "slave_filtered.ras", "frequencies.xml"})
    EXPECT_FALSE(fileExists(File(name))) << name;
  EXPECT_EQ(readFile(File("insar.pool")), insar);
  ExpectNoTemporary("reader gone at once");
}

// Stopped right after each rename of the commit (the master image, the
// slave image, the record, the log pool), the reader gone there: the run
// ends after the whole result, or with SIGPIPE ignored goes on to its
// normal end.
TEST_F(CalbruneEnding, AReaderGoneInsideTheCommitEndsAfterTheWholeResult) {
  Write();
  // An undisturbed run gives the reference sizes. Sizes are compared rather than contents, as
  // FFTW's measured plans may round differently between runs.
  ASSERT_EQ(Run().exitCode, 0) << Log();
  const long master_bytes = Bytes("master_filtered.ras"), slave_bytes = Bytes("slave_filtered.ras");
  ASSERT_GT(master_bytes, 0);
  // Indexed by the rename number less one: rename 3 gives stops[2], the record.
  const char* const stops[] = {"master image", "slave image", "record", "log pool"};
  struct CASE {
    int rename;
    bool ignored;
  };
  // With SIGPIPE ignored only the first stop is tried, the one with the most of the commit still
  // ahead.
  for (const CASE& c : {CASE{1, false}, CASE{2, false}, CASE{3, false}, CASE{4, false}, CASE{1, true}}) {
    const std::string what = std::string("reader gone after the ") + stops[c.rename - 1] +
                             (c.ignored ? ", PIPE ignored" : "");
    Write();
    // The largest possible limit, so that the reader's departure is left to the callback at the
    // rename.
    testsupport::GoneReader reader(SIZE_MAX);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    (c.ignored ? options.ignoredSignals : options.defaultSignals) = {SIGPIPE};
    RunResult r;
    // The first callback starts the program with the environment it is handed, the second makes
    // the reader leave once the run has stopped at rename c.rename; the result of the run comes
    // back in r.
    const bool stalled = testsupport::actedAtRename(
        [&](const std::vector<std::string>& env) {
          // A copy, so the pipe and the signal disposition chosen above are kept and just the
          // environment is replaced.
          RunOptions o = options;
          o.env = env;
          return Run({}, o);
        },
        c.rename, "", File("stalled"),
        [&] { reader.leaveNow(); },
        r, true);
    reader.finish();
    // Without the stop, a run that simply finished would leave the same files, and the checks
    // below would prove nothing about the commit.
    ASSERT_TRUE(stalled) << what << "\n" << r.err << Log();
    if (c.ignored)
      ExpectNormalEnd(r);
    else
      ExpectPipeEnd(r, what);
    // Checked alike for each stop: at rename 1 the slave image, record and log pool are still to
    // be renamed, yet they must be in place at the end.
    EXPECT_EQ(Bytes("master_filtered.ras"), master_bytes) << what;
    EXPECT_EQ(Bytes("slave_filtered.ras"), slave_bytes) << what;
    EXPECT_TRUE(fileExists(File("frequencies.xml"))) << what;
    const std::string insar = readFile(File("insar.pool"));
    for (const char* key : kRecordKeys) EXPECT_TRUE(Contains(insar, key)) << what << ": " << key;
    EXPECT_TRUE(Contains(readFile(File("log.pool")), "software_names")) << what;
    ExpectNoTemporary(what);
  }
}

}  // namespace
