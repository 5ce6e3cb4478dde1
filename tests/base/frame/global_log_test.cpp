/*
 * Runs the log probe as a child process and checks what it leaves behind: exit code, console text
 * and log files. A child is needed because the checks cover static initialisation and exit, which
 * a test cannot watch from within its own process. RunProbe starts it in the test's temporary
 * directory and picks the temporary log's path and mode out of its standard error; the tests then
 * read the final file from that directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "log_test_support.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Both strings stay empty when the probe ended before it reported them.
struct Probe {
  RunResult result;
  std::string temporary;  // path of the temporary log file
  std::string mode;       // its permission bits, octal
};

// PROC_NAME is removed because the header would otherwise gain a "started by" line, which would
// move the configuration line and all after it down by one index.
Probe RunProbe(const std::vector<std::string>& args, const TempDir& dir,
               std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {LOG_PROBE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = dir.path();
  options.unsetEnv = {"PROC_NAME"};
  options.env = std::move(env);
  Probe probe;
  probe.result = run(argv, options);
  std::vector<std::string> err = Lines(probe.result.err);
  // The probe prints path and mode before it looks at its mode argument, so they are the first two
  // lines even in runs that fail later.
  if (err.size() >= 2) {
    probe.temporary = err[0];
    probe.mode = err[1];
  }
  return probe;
}

TEST(GlobalLog, StartsOnAPrivateTemporaryFileAndSwitchesToTheFinalOne) {
  TempDir dir;
  std::string final_path = dir.file("log.probe");
  Probe probe = RunProbe({"switch", final_path}, dir, {"LOG_PROBE_EARLY=1"});
  ASSERT_EQ(probe.result.exitCode, 0) << probe.result.err;
  EXPECT_EQ(probe.temporary.rfind("/tmp/log.", 0), 0u) << probe.temporary;
  EXPECT_EQ(probe.mode, "600");
  EXPECT_FALSE(fileExists(probe.temporary));

  // What was logged before the switch, under the initial name "global" and
  // then the program's, stands first in the final file.
  std::vector<std::string> lines = Lines(readFile(final_path));
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "DEBUG : global : static initialisation");
  EXPECT_EQ(lines[1], "INFO  : probe : before the switch");
  EXPECT_EQ(lines[2], "INFO  : probe : ");
  EXPECT_EQ(lines[4], "INFO  : probe : Probe 0.0.1");
  EXPECT_EQ(lines[8], "INFO  : probe : using configuration file pcf.probe");
  EXPECT_EQ(lines[9], "INFO  : probe : work");
  EXPECT_TRUE(IsShortRunTimeLine(lines[10], "INFO  : probe : ")) << lines[10];
  EXPECT_EQ(lines.back(), "INFO  : probe : " + std::string(59, '*'));

  // The console had the early DEBUG line (both thresholds start at DEBUG)
  // and then INFO and above.
  std::vector<std::string> shown = Lines(probe.result.out);
  // The counts agree although the screen is at INFO: the early line is the only DEBUG one, since
  // the probe passes an empty full version and the header then writes no DEBUG line.
  ASSERT_EQ(shown.size(), lines.size());
  EXPECT_EQ(shown[0], "DEBUG : global : static initialisation");
}

TEST(GlobalLog, LinesAtExitAreWritten) {
  TempDir dir;
  std::string final_path = dir.file("log.probe");
  Probe probe = RunProbe({"switch", final_path}, dir, {"LOG_PROBE_LATE=1"});
  ASSERT_EQ(probe.result.exitCode, 0) << probe.result.err;
  std::vector<std::string> lines = Lines(readFile(final_path));
  ASSERT_FALSE(lines.empty());
  // The unfinished line of main, then the line of a static destructor.
  EXPECT_EQ(lines.back(), "INFO  : probe : unfinishedINFO  : probe : static destruction");
  EXPECT_EQ(Lines(probe.result.out).back(), lines.back());
}

TEST(GlobalLog, RunsWithTheSameLogFileAccumulate) {
  TempDir dir;
  std::string final_path = dir.file("log.probe");
  ASSERT_EQ(RunProbe({"switch", final_path}, dir).result.exitCode, 0);
  std::string first = readFile(final_path);
  ASSERT_EQ(RunProbe({"switch", final_path}, dir).result.exitCode, 0);
  std::string both = readFile(final_path);
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);
  // LOG_PROBE_EARLY is not set here, so the part added by the second run begins with the line
  // logged in main.
  EXPECT_EQ(both.substr(first.size()).rfind("INFO  : probe : before the switch\n", 0), 0u);
}

TEST(GlobalLog, FinalFileThatCannotBeOpenedEndsTheRun) {
  TempDir dir;
  // Nothing creates the directory "missing" in the fresh temporary directory, so the open fails.
  std::string bad = dir.file("missing/log.probe");
  Probe probe = RunProbe({"fail", bad}, dir);
  // The probe's main returns only 0 or 3, so 255 shows that the failed switch ended the process.
  EXPECT_EQ(probe.result.exitCode, 255);
  EXPECT_EQ(probe.result.out, "ALARM : probe :  :   can not open logging file: " + bad + "\n");
  // The temporary log lies in /tmp, outside dir, so the test has to remove it itself.
  unlink(probe.temporary.c_str());
}

TEST(GlobalLog, TemporaryFileStaysOnlyWhenItHoldsLines) {
  TempDir dir;
  Probe quiet = RunProbe({"quiet"}, dir);
  ASSERT_EQ(quiet.result.exitCode, 0);
  // With an empty path the next check would pass without having looked at a file.
  ASSERT_FALSE(quiet.temporary.empty());
  EXPECT_FALSE(fileExists(quiet.temporary));

  Probe keep = RunProbe({"keep"}, dir);
  ASSERT_EQ(keep.result.exitCode, 0);
  ASSERT_TRUE(fileExists(keep.temporary));
  EXPECT_EQ(readFile(keep.temporary), "INFO  : probe : kept\n");
  unlink(keep.temporary.c_str());
}

}  // namespace
