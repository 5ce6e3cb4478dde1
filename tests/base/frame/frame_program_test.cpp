// Whole-program tests of the frame: frame_probe started like a radar program,
// its status files, log, exit codes and output checked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <pty.h>

#include "log_test_support.h"
#include "support/gone_reader.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::shell;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const std::string kProbe = FRAME_PROBE_PATH;

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FrameProgram : public ::testing::Test {
protected:
  void SetUp() override { mkdir(status.c_str(), 0755); }

  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv = {kProbe};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    options.unsetEnv.insert(options.unsetEnv.end(),
                            {"PROC_NAME", "PARALLEL", "SECONDS_ON_PARAMETER_INPUT", "MODE"});
    return run(argv, options);
  }
  // A PCF under the probe's default name; the output pool is out.pool.
  void Pcf(const std::string& text, const std::string& name = "pcf.frame_probe") {
    writeFile(dir.file(name), text + "OUTPUT_POOL out.pool\n");
  }
  std::string Log(const std::string& name = "log.frame_probe") { return readFile(dir.file(name)); }
  std::string Status(const std::string& name) { return status + "/" + name; }
  // Status files of an earlier run that each test's end must deal with.
  void StaleStatus(const std::string& run_name = "frame_probe") {
    writeFile(Status("OK." + run_name), "0");
    writeFile(Status("ERROR." + run_name), "earlier");
  }
  // Runs the probe on a thread; once it has made the file "ready", act is
  // called with its process id, then the file is removed.
  RunResult ActWhenReady(const std::vector<std::string>& args, const RunOptions& options,
                         const std::function<void(pid_t)>& act) {
    std::remove(dir.file("ready").c_str());
    std::remove(dir.file("current_process.pid").c_str());
    RunResult r;
    std::atomic<bool> ended{false};
    std::thread go([&] {
      r = Run(args, options);
      ended = true;
    });
    bool ready = false;
    for (int i = 0; i < 30000 && !ready && !ended; ++i) {
      ready = fileExists(dir.file("ready"));
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ready) act(std::atoi(readFile(dir.file("current_process.pid")).c_str()));
    std::remove(dir.file("ready").c_str());
    go.join();
    EXPECT_TRUE(ready) << r.out << r.err << Log();
    return r;
  }
  // Sends the probe signal once it is in its processing step (however long
  // a loaded machine takes, unless it ended first).
  RunResult RunAndSignal(const std::vector<std::string>& args, int signal) {
    RunOptions options;
    // The probe keeps a signal the test was started to ignore.
    options.defaultSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    return ActWhenReady(args, options, [signal](pid_t pid) { kill(pid, signal); });
  }

  TempDir dir;
  std::string status = dir.file("status");
};

TEST_F(FrameProgram, NormalEndLeavesOnlyTheOkFile) {
  Pcf("MODE normal\nOUTPUT out.ras\nLINES 20\nWIDTH 6\n");
  StaleStatus();
  RunResult r = Run({"-status", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readFile(Status("OK.frame_probe")), "0");
  EXPECT_FALSE(fileExists(Status("ERROR.frame_probe")));

  std::string log = Log();
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : Frame probe 0.1.2")) << log;
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : compile date: 2024-03-05T14:07:09  compiled by: gcc_64bit"));
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : using configuration file pcf.frame_probe"));
  EXPECT_TRUE(HasLine(log, "DEBUG : frame_probe : full version: frame_probe.v0.1.2.linux.gcc_64bit.default.20240305140709"));
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : A. READ CONFIGURATION *************************************"));
  EXPECT_TRUE(HasLine(log, "DEBUG : frame_probe : Found parameter MODE=normal"));
  bool timed = false;
  for (const std::string& line : Lines(log)) timed = timed || IsShortRunTimeLine(line, "INFO  : frame_probe : ");
  EXPECT_TRUE(timed) << log;
  // What the controller logged before the switch stands in the final file.
  EXPECT_TRUE(HasLine(log, "DEBUG : frame_probe : Found parameter in argument list status = status"));
  EXPECT_EQ(readFile(dir.file("out.ras")).size(), 32u + 20 * 6 * 4);

  std::string pid = readFile(dir.file("current_process.pid"));
  EXPECT_FALSE(pid.empty());
  EXPECT_EQ(pid.back(), '\n');
  EXPECT_EQ(readFile(dir.file("parent_process.pid")), std::to_string(getpid()) + "\n");
}

struct ErrorCase {
  const char* mode;
  std::vector<std::string> alarm_lines;
};

TEST_F(FrameProgram, EveryKindOfFailureTakesTheErrorEnd) {
  const ErrorCase cases[] = {
      {"error", {"data error"}},
      {"text", {"probe failure text"}},
      {"enum",
       {"enumeration data type - invalid value of class Colour: purple",
        "Valid values are: 'red' 'green' "}},
      {"unknown", {"program aborted due to FATAL ERROR"}},
      {"fail_thread", {"worker 0 gives up", "error in thread execution"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.mode);
    StaleStatus();
    remove(dir.file("log.frame_probe").c_str());
    Pcf(std::string("MODE ") + c.mode + "\n");
    RunOptions options;
    options.env = {"PARALLEL=3"};
    RunResult r = Run({"-status", "status/"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1");
    EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
    std::string log = Log();
    for (const std::string& line : c.alarm_lines)
      EXPECT_TRUE(HasLine(log, "ALARM : frame_probe : " + line)) << line << "\n" << log;
    EXPECT_TRUE(HasLine(log, "ALARM : frame_probe : HVK_MSG|ERROR|Frame probe terminated with error!"));
    EXPECT_FALSE(Contains(log, "execution time:"));
  }
}

TEST_F(FrameProgram, AWorkerFailureIsNotHiddenWhenItRunsInTheCallingThread) {
  Pcf("MODE fail_thread\n");
  RunOptions options;
  options.env = {"PARALLEL=1"};
  RunResult r = Run({"-status", "status"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : error in thread execution"));
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : workers: 1"));
}

TEST_F(FrameProgram, StopFileEndsAtOnceAndLeavesNoStaleOkFile) {
  Pcf("MODE normal\nOUTPUT out.ras\n");
  StaleStatus();
  writeFile(Status("STOP.frame_probe"), "");
  RunResult r = Run({"-status", "status"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "earlier");
  EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
  EXPECT_FALSE(fileExists(dir.file("out.ras")));
  std::string log = Log();
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : " + std::string(52, '=')));
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : Program execution interrupted - STOP file was found!"));
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : found file: status/STOP.frame_probe"));
}

TEST_F(FrameProgram, LogFileThatCannotBeOpenedLeavesNoStaleOkFile) {
  Pcf("MODE normal\nOUTPUT out.ras\n");
  StaleStatus();
  RunResult r = Run({"-status", "status", "-lfn", "missing/dir/log"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(Contains(r.out, "can not open logging file: missing/dir/log"));
  EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
}

TEST_F(FrameProgram, SigtermLogsTheSignalAndTakesTheErrorEnd) {
  Pcf("MODE wait\nREADY_FILE ready\n", "pcf.17");
  StaleStatus("17");
  RunResult r = RunAndSignal({"-pid", "17", "-status", "status"}, SIGTERM);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const std::string signal_line = "got fatal signal 15: software termination signal from kill";
  std::string log = Log("log.17");
  EXPECT_TRUE(HasLine(log, "ALARM : frame_probe : " + signal_line)) << log;
  // The monitor line names the program, not the run.
  EXPECT_TRUE(HasLine(log, "ALARM : frame_probe : HVK_MSG|ERROR|frame_probe " + signal_line));
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : waiting for a signal"));
  EXPECT_TRUE(Contains(r.out, "ALARM : frame_probe : " + signal_line));
  EXPECT_EQ(readFile(Status("ERROR.17")), "1");
  EXPECT_FALSE(fileExists(Status("OK.17")));
}

TEST_F(FrameProgram, SignalRemovesTheOutputsNotYetCommitted) {
  // 140 outputs at once: more than a geocoding run with full product lists
  // has pending.
  struct SIGNAL_CASE {
    int signal;
    int outputs;
  };
  for (const SIGNAL_CASE& s : {SIGNAL_CASE{SIGTERM, 1}, SIGNAL_CASE{SIGHUP, 1}, SIGNAL_CASE{SIGINT, 1},
                               SIGNAL_CASE{SIGQUIT, 1}, SIGNAL_CASE{SIGTERM, 140}}) {
    Pcf("MODE pending\nREADY_FILE ready\nOUTPUT out.ras\nCOUNT " + std::to_string(s.outputs) + "\n");
    writeFile(dir.file("out.ras"), "old");
    std::remove(dir.file("ready").c_str());
    RunResult r = RunAndSignal({"-status", "status"}, s.signal);
    EXPECT_EQ(r.exitCode, 1) << s.signal << r.out << r.err;
    EXPECT_TRUE(Contains(Log(), "got fatal signal")) << Log();
    EXPECT_EQ(readFile(dir.file("out.ras")), "old") << s.signal;
    int left = 0;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).compare(0, 8, ".out.ras") == 0) ++left;
      closedir(d);
    }
    EXPECT_EQ(left, 0) << s.signal << " with " << s.outputs << " outputs";
  }
}

TEST_F(FrameProgram, SignalRemovesAReplacementNotYetCommitted) {
  for (int signal : {SIGTERM, SIGINT}) {
    Pcf("MODE replacement\nREADY_FILE ready\nOUTPUT out.ras\n");
    writeFile(dir.file("out.ras"), "old");
    std::remove(dir.file("ready").c_str());
    RunResult r = RunAndSignal({"-status", "status"}, signal);
    EXPECT_EQ(r.exitCode, 1) << signal << r.out << r.err;
    EXPECT_TRUE(Contains(Log(), "got fatal signal")) << Log();
    EXPECT_EQ(readFile(dir.file("out.ras")), "old") << signal;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* e = readdir(d))
        EXPECT_EQ(std::string(e->d_name).find(".part"), std::string::npos) << signal << ": " << e->d_name << " left";
      closedir(d);
    }
  }
}

TEST_F(FrameProgram, SignalRightAfterAnOutputsCreationRemovesIt) {
  // The run stopped right after mkstemp made the output's temporary file,
  // before the handler's list holds it.
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  Pcf("MODE pending\nREADY_FILE ready\nOUTPUT out.ras\n");
  writeFile(dir.file("out.ras"), "old");
  RunOptions options;
  options.cwd = dir.path();
  options.unsetEnv = {"PROC_NAME", "PARALLEL"};
  // The preload, its stop at a rename set on no path.
  options.env = testsupport::stallingRenameEnvironment(1, "/none/", dir.file("unused"));
  options.env.push_back("IQOV_STALL_MKSTEMP=" + std::string(real) + "/.out.ras.:stalled");
  const std::string script = "\"" + kProbe +
                             "\" -status status & pid=$!; i=0; while [ ! -e stalled ] && [ $i -lt 3000 ] && "
                             "kill -0 $pid 2>/dev/null; do sleep 0.02; i=$((i+1)); done; "
                             "[ -e stalled ] && echo stalled; kill -TERM $pid; rm -f stalled; wait $pid; "
                             "echo \"exit=$?\"";
  RunResult r = shell(script, options);
  ASSERT_TRUE(Contains(r.out, "stalled")) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "exit=1")) << r.out << r.err;
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : got fatal signal 15: software termination signal from kill"))
      << Log();
  EXPECT_EQ(readFile(dir.file("out.ras")), "old");
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d))
      EXPECT_NE(std::string(e->d_name).compare(0, 9, ".out.ras."), 0) << e->d_name << " left";
    closedir(d);
  }
}

TEST_F(FrameProgram, AWriterOnAnotherThreadDoesNotMakeARemovedOutputAgain) {
  // The handler stopped right after it removed the first output's temporary
  // file; meanwhile another thread writes every output again by its
  // temporary path. The removed one is not made again, so none is left.
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  Pcf("MODE rewrite\nREADY_FILE ready\nOUTPUT out.ras\nCOUNT 3\nMARKER stalled\nATTEMPTED attempted\n");
  writeFile(dir.file("out.ras"), "old");
  RunOptions options;
  options.env = testsupport::stallingRenameEnvironment(0, "/none/", dir.file("unused"));
  options.env.push_back("IQOV_STALL_UNLINK=" + std::string(real) + "/.out.ras:" + dir.file("stalled"));
  bool attempted = false;
  RunResult r = ActWhenReady({"-status", "status"}, options, [&](pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 30000 && !attempted; ++i) {
      attempted = fileExists(dir.file("attempted"));
      if (!attempted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::remove(dir.file("stalled").c_str());
  });
  ASSERT_TRUE(attempted) << r.out << r.err << Log();
  EXPECT_EQ(r.exitCode, 1) << "signal " << r.signal << "\n" << Log();
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : got fatal signal 15: software termination signal from kill"));
  EXPECT_EQ(readFile(dir.file("out.ras")), "old");
  for (const std::string& left : testsupport::commitTemporaries(dir.path())) ADD_FAILURE() << left << " left";
}

TEST_F(FrameProgram, SignalDuringThePoolCommitWaitsForIt) {
  // The run stopped before the rename of its new pool file onto out.pool:
  // the signal takes effect once the pool is whole and nothing is left
  // beside it.
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const std::string marker = dir.file("stalled");
  struct SIGNAL_CASE {
    int number;
    const char* text;
  };
  for (const SIGNAL_CASE& s : {SIGNAL_CASE{SIGHUP, "hangup"}, SIGNAL_CASE{SIGINT, "interrupt (rubout)"},
                               SIGNAL_CASE{SIGQUIT, "quit (ASCII FS)"},
                               SIGNAL_CASE{SIGTERM, "software termination signal from kill"}}) {
    Pcf("MODE normal\nOUTPUT out.ras\nLINES 20\nWIDTH 6\n");
    writeFile(dir.file("out.pool"), "");
    RunResult r;
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({"-status", "status"}, options); },
        1, std::string(real) + "/out.pool", marker, dir.file("current_process.pid"), s.number, r);
    ASSERT_TRUE(stalled) << s.text << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << s.text << r.out << r.err;
    EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : got fatal signal " + std::to_string(s.number) + ": " + s.text))
        << Log();
    EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1");
    EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
    EXPECT_TRUE(Contains(readFile(dir.file("out.pool")), "software_names")) << s.text;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* e = readdir(d))
        EXPECT_NE(std::string(e->d_name).compare(0, 5, "pool_"), 0) << s.text << ": " << e->d_name << " left";
      closedir(d);
    }
  }
}

TEST_F(FrameProgram, FloatingPointTrapEndsThroughTheSignalPath) {
  Pcf("MODE fpe\n");
  StaleStatus();
  RunResult r = Run({"-status", "status"});
  EXPECT_EQ(r.exitCode, 1);
  std::string log = Log();
  EXPECT_TRUE(HasLine(log, "ALARM : frame_probe : got fatal signal 8: floating point exception")) << log;
  EXPECT_FALSE(Contains(log, "not reached"));
  EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1");
  EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
}

TEST_F(FrameProgram, PidNamesPcfLogAndStatusFiles) {
  Pcf("MODE error\n");  // the default PCF must not be read
  Pcf("MODE normal\nOUTPUT out.ras\nLINES 4\n", "pcf.17");
  RunResult r = Run({"-pid", "17", "-status", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(Status("OK.17")), "0");
  EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
  EXPECT_FALSE(fileExists(dir.file("log.frame_probe")));
  std::string log = Log("log.17");
  EXPECT_TRUE(HasLine(log, "INFO  : frame_probe : using configuration file pcf.17"));
  EXPECT_TRUE(HasLine(log, "DEBUG : frame_probe : Found parameter in argument list pid = 17"));

  // -lfn names the log also with -pid.
  r = Run({"-pid", "17", "-lfn", "own.log", "-status", "status"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fileExists(dir.file("own.log")));
}

TEST_F(FrameProgram, OptionsLastOccurrenceWinsAndOptionsBeatThePcf) {
  Pcf("MODE error\nOUTPUT out.ras\n");
  RunResult r = Run({"-MODE", "text", "-status", "status", "-MODE", "normal"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(HasLine(Log(), "DEBUG : frame_probe : Found parameter in argument list MODE = normal"));

  // A name in the last position has no value: the PCF gives it.
  r = Run({"-status", "status", "-MODE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : data error"));
}

TEST_F(FrameProgram, EnvironmentIsTheLastSourceBeforeTheKeyboard) {
  Pcf("OUTPUT out.ras\n");
  RunOptions options;
  options.env = {"MODE=normal"};
  std::vector<std::string> argv = {kProbe, "-status", "status"};
  options.cwd = dir.path();
  options.unsetEnv = {"PROC_NAME", "PARALLEL"};
  RunResult r = run(argv, options);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(HasLine(Log(), "DEBUG : frame_probe : Found parameter in UNIX environment MODE=normal"));
}

TEST_F(FrameProgram, KeyboardGivesTheValueOrEndsTheRun) {
  Pcf("MODE ask\n");
  RunOptions options;
  options.input = "typed\n";
  RunResult r = Run({"-status", "status"}, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.out, "ASKED := "));
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : asked: typed")) << Log();

  // End of input is an error end, not a value.
  options.input = "";
  r = Run({"-status", "status"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : no value for parameter ASKED from the keyboard: end of input"));
  EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1");

  // A word longer than a value may be is refused, not cut.
  options.input = std::string(300, 'v') + "\n";
  r = Run({"-status", "status"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : value of parameter ASKED is longer than 255 characters"));
}

TEST_F(FrameProgram, KeyboardTimeOutEndsTheProcessByTheAlarm) {
  Pcf("MODE ask\n");
  StaleStatus();
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"SECONDS_ON_PARAMETER_INPUT=1"};
  // Standard input stays open without a word: a pipe whose writer sleeps.
  RunResult r = shell("mkfifo input && { sleep 30 > input & sleeper=$!; \"" + kProbe +
                          "\" -status status < input; echo \"exit=$?\"; kill $sleeper; }",
                      options);
  EXPECT_TRUE(Contains(r.out, "exit=142")) << r.out;  // 128 + SIGALRM
  EXPECT_TRUE(HasLine(Log(), "DEBUG : frame_probe : waiting 1 seconds for input"));
  EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1");
  EXPECT_FALSE(fileExists(Status("OK.frame_probe")));
}

TEST_F(FrameProgram, KeyboardTimeOutLeavesAnAlarmTheCallerIgnoredIgnored) {
  // The prompt's time-out takes the alarm's default action for its span
  // only: an alarm signal after the answer finds it ignored again.
  Pcf("MODE ask\nREADY_FILE ready\n");
  RunOptions options;
  options.input = "typed\n";
  options.ignoredSignals = {SIGALRM};
  RunResult r = ActWhenReady({"-status", "status"}, options, [](pid_t pid) { kill(pid, SIGALRM); });
  EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal;
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : asked: typed")) << Log();
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : going on")) << Log();
}

TEST_F(FrameProgram, TooLongValuesAreRefused) {
  Pcf("MODE normal\nOUTPUT " + std::string(256, 'o') + "\n");
  RunResult r = Run({"-status", "status"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : value of parameter OUTPUT is longer than 255 characters"));
}

TEST_F(FrameProgram, UnwritableStatusDirectoryIsOnlyWarnedAbout) {
  Pcf("MODE normal\nOUTPUT out.ras\nLINES 3\n");
  RunResult r = Run({"-status", "no/such/dir"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(HasLine(Log(), "WARN  : frame_probe : Can not create file no/such/dir/ERROR.frame_probe!"));
  EXPECT_TRUE(HasLine(Log(), "WARN  : frame_probe : Can not create file no/such/dir/OK.frame_probe!"));
}

// The value lines of a vector entry of the pool file.
std::vector<std::string> PoolVector(const std::string& pool, const std::string& key) {
  std::vector<std::string> lines = Lines(pool), values;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(key + " ", 0) == 0) {
      for (size_t j = i + 2; j < lines.size() && lines[j].find('}') == std::string::npos; ++j)
        values.push_back(lines[j].substr(lines[j].find_first_not_of(' ')));
      break;
    }
  return values;
}

TEST_F(FrameProgram, NormalEndRecordsTheRunInTheOutputPool) {
  writeFile(dir.file("in.pool"), "scale                            FLT_15          2.50000000000000000E+02\n\n");
  writeFile(dir.file("out.pool"), "");
  Pcf("MODE normal\nOUTPUT out.ras\nLINES 3\nINPUT_POOL in.pool\n");
  ASSERT_EQ(Run({"-status", "status"}).exitCode, 0);
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : scale: 250"));
  ASSERT_EQ(Run({"-status", "status", "-pid", "17", "-pcf", "pcf.frame_probe"}).exitCode, 0);
  ASSERT_EQ(Run({"-status", "status", "-SCALE", "3"}).exitCode, 0);
  EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : scale: 3"));

  std::string pool = readFile(dir.file("out.pool"));
  EXPECT_EQ(PoolVector(pool, "software_names"),
            (std::vector<std::string>{"\"frame_probe\"", "\"17\""}))
      << pool;
  EXPECT_EQ(PoolVector(pool, "software_versions"),
            (std::vector<std::string>{"\"0.1.2\"", "\"0.1.2\""}));
  EXPECT_EQ(PoolVector(pool, "software_dates"),
            (std::vector<std::string>{"\"2024-03-05T14:07:09\"", "\"2024-03-05T14:07:09\""}));
  // Whole seconds of a run that takes milliseconds: 0, or more when second
  // boundaries fall inside it on a loaded machine.
  std::vector<std::string> times = PoolVector(pool, "software_execution_times");
  ASSERT_EQ(times.size(), 2u);
  for (const std::string& t : times)
    EXPECT_TRUE(!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) << t;
  EXPECT_EQ(PoolVector(pool, "software_start_times").size(), 2u);
  EXPECT_EQ(PoolVector(pool, "software_end_times").size(), 2u);
  EXPECT_TRUE(Contains(pool, "QA_WARNING_FLAG"));
  EXPECT_FALSE(Contains(pool, "scale"));

  // A run that fails records nothing.
  Pcf("MODE error\n");
  ASSERT_EQ(Run({"-status", "status"}).exitCode, 1);
  EXPECT_EQ(readFile(dir.file("out.pool")), pool);
}

TEST_F(FrameProgram, ImageIsTheSameForEveryWorkerCount) {
  Pcf("MODE normal\nOUTPUT out.ras\nLINES 61\nWIDTH 13\n");
  unsigned cores = std::thread::hardware_concurrency();
  std::string first;
  for (unsigned workers : {1u, 2u, 7u, cores}) {
    SCOPED_TRACE(workers);
    RunOptions options;
    options.env = {"PARALLEL=" + std::to_string(workers)};
    remove(dir.file("log.frame_probe").c_str());
    RunResult r = Run({"-status", "status"}, options);
    ASSERT_EQ(r.exitCode, 0);
    unsigned used = workers < 61 ? workers : 61;
    EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : workers: " + std::to_string(used)));
    std::string image = readFile(dir.file("out.ras"));
    ASSERT_EQ(image.size(), 32u + 61 * 13 * 4);
    if (first.empty())
      first = image;
    else
      EXPECT_TRUE(image == first);
  }
}

// ---------------------------------------------------------------------------
// A reader that goes away, signals the caller ignored.

const char* const kPipeLine = "ALARM : frame_probe : got fatal signal 13: write on a pipe with no one to read it";

class FrameEnding : public FrameProgram {
protected:
  // No trace of an earlier run: its log and status files.
  void Fresh() {
    for (const std::string& path :
         {dir.file("log.frame_probe"), Status("OK.frame_probe"), Status("ERROR.frame_probe")})
      std::remove(path.c_str());
  }
  // Three outputs of the commit mode with an earlier content each, and an
  // empty output pool; no trace of an earlier run.
  void Earlier() {
    Fresh();
    for (const char* name : {"out.ras", "out.ras1", "out.ras2"}) writeFile(dir.file(name), "old");
    writeFile(dir.file("out.pool"), "");
  }
  void ExpectEarlier(const std::string& what) {
    for (const char* name : {"out.ras", "out.ras1", "out.ras2"})
      EXPECT_EQ(readFile(dir.file(name)), "old") << what << ": " << name;
    EXPECT_EQ(readFile(dir.file("out.pool")), "") << what;
  }
  void ExpectWhole(const std::string& what) {
    int k = 0;
    for (const char* name : {"out.ras", "out.ras1", "out.ras2"})
      EXPECT_EQ(readFile(dir.file(name)), "whole " + std::to_string(k++) + "\n") << what << ": " << name;
    EXPECT_TRUE(Contains(readFile(dir.file("out.pool")), "software_names")) << what;
  }
  void ExpectNoTemporary(const std::string& what) {
    for (const std::string& left : testsupport::commitTemporaries(dir.path()))
      ADD_FAILURE() << what << ": " << left << " left";
  }
  // The frame's signal end.
  void ExpectSignalEnd(const RunResult& r, const std::string& line, const std::string& what) {
    EXPECT_EQ(r.exitCode, 1) << what << " signal " << r.signal << "\n" << Log();
    EXPECT_TRUE(HasLine(Log(), line)) << what << "\n" << Log();
    EXPECT_EQ(readFile(Status("ERROR.frame_probe")), "1") << what;
    EXPECT_FALSE(fileExists(Status("OK.frame_probe"))) << what;
  }
  void ExpectNormalEnd(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.exitCode, 0) << what << " signal " << r.signal << "\n" << Log();
    EXPECT_FALSE(Contains(Log(), "got fatal signal")) << what << "\n" << Log();
    EXPECT_TRUE(Contains(Log(), "INFO  : frame_probe : end time: ")) << what;
    EXPECT_TRUE(fileExists(Status("OK.frame_probe"))) << what;
    EXPECT_FALSE(fileExists(Status("ERROR.frame_probe"))) << what;
  }
};

// Standard output into a pipe whose reader goes away: at once, while the
// outputs are pending, or (stopped at a rename of the commit) inside the
// commit, with the line after the rename written by the committing thread,
// which holds the signal back, or by another. With SIGPIPE at its default
// the run ends as on the other ending signals: the earlier outputs, or
// the whole result once the commit is done; never a temporary.
TEST_F(FrameEnding, AReaderGoneEndsTheRunAsTheOtherEndingSignals) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  Pcf("MODE commit\nOUTPUT out.ras\nCOUNT 3\nCHATTER 400\n");
  // Where the pending outputs' chatter begins on the screen.
  Earlier();
  RunResult whole = Run({"-status", "status"});
  ASSERT_EQ(whole.exitCode, 0) << whole.out << Log();
  const size_t chatter = whole.out.find("chatter line 1 of 400");
  ASSERT_NE(chatter, std::string::npos) << whole.out;
  struct CASE {
    const char* what;
    size_t keep;          // bytes read before the reader goes
    int rename;           // or: the rename of the commit it goes at
    const char* logger;
  };
  for (const CASE& c : {CASE{"gone at once", 0, 0, "main"}, CASE{"gone while pending", chatter + 200, 0, "main"},
                        CASE{"gone at the second rename", SIZE_MAX, 2, "main"},
                        CASE{"gone at the third rename", SIZE_MAX, 3, "main"},
                        CASE{"gone at the second rename, a worker's line", SIZE_MAX, 2, "worker"},
                        CASE{"gone at the pool's rename", SIZE_MAX, 4, "main"}}) {
    Pcf(std::string("MODE commit\nOUTPUT out.ras\nCOUNT 3\nCHATTER 400\nLOGGER ") + c.logger + "\n");
    Earlier();
    testsupport::GoneReader reader(c.keep);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    options.defaultSignals = {SIGPIPE};
    RunResult r;
    if (c.rename == 0) {
      r = Run({"-status", "status"}, options);
    } else {
      const bool stalled = testsupport::actedAtRename(
          [&](const std::vector<std::string>& env) {
            RunOptions o = options;
            o.env = env;
            return Run({"-status", "status"}, o);
          },
          c.rename, std::string(real) + "/out.", dir.file("stalled"),
          [&] { reader.leaveNow(); },
          r);
      ASSERT_TRUE(stalled) << c.what << Log();
    }
    reader.finish();
    ExpectSignalEnd(r, kPipeLine, c.what);
    EXPECT_TRUE(HasLine(Log(), "ALARM : frame_probe : HVK_MSG|ERROR|frame_probe got fatal signal 13: write on a "
                               "pipe with no one to read it"))
        << c.what;
    if (c.rename == 0) {
      ExpectEarlier(c.what);
    } else {
      ExpectWhole(c.what);
      // The end came after the commit, at its first line or the hold's end.
      EXPECT_TRUE(Contains(Log(), "committed " + std::string(real) + "/out.ras2")) << c.what;
    }
    ExpectNoTemporary(c.what);
  }
}

// Standard output into a pipe that stops taking lines (a pager scrolled
// back, a terminal held by XOFF) at a rename of the commit, with the
// commit's lines to the screen still to come: a termination then ends the
// run once the commit is whole, without waiting for the reader, whichever
// thread logs those lines; they are in the log file. Outside a commit, the
// handler's own lines do not wait for it either.
TEST_F(FrameEnding, AReaderThatStopsReadingDoesNotHoldTheEndBack) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  // The reader stalled and the probe terminated; the reader reads again
  // after 30 s at the latest, so that a run waiting for it ends too.
  std::atomic<bool> ended{false}, resumed{false};
  std::thread later;
  auto stallAndTerminate = [&](testsupport::GoneReader& reader, pid_t pid) {
    reader.stall();
    if (pid > 0) kill(pid, SIGTERM);
    later = std::thread([&] {
      for (int i = 0; i < 30000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      resumed = !ended;
      reader.resume();
    });
  };
  const char* const term = "ALARM : frame_probe : got fatal signal 15: software termination signal from kill";
  for (const char* logger : {"main", "worker", ""}) {
    const bool commit = *logger != '\0';
    const std::string what = commit ? std::string("the commit's lines by ") + logger : "outputs pending";
    if (commit)
      Pcf(std::string("MODE commit\nOUTPUT out.ras\nCOUNT 3\nCHATTER 40\nLOGGER ") + logger + "\n");
    else
      Pcf("MODE pending\nREADY_FILE ready\nOUTPUT out.ras\nCOUNT 3\n");
    Earlier();
    ended = resumed = false;
    testsupport::GoneReader reader(SIZE_MAX);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    RunResult r;
    bool stalled = true;
    if (commit) {
      stalled = testsupport::actedAtRename(
          [&](const std::vector<std::string>& env) {
            RunOptions o = options;
            o.env = env;
            return Run({"-status", "status"}, o);
          },
          2, std::string(real) + "/out.", dir.file("stalled"),
          [&] { stallAndTerminate(reader, std::atoi(readFile(dir.file("current_process.pid")).c_str())); }, r);
    } else {
      r = ActWhenReady({"-status", "status"}, options, [&](pid_t pid) { stallAndTerminate(reader, pid); });
    }
    ended = true;
    if (later.joinable()) later.join();
    reader.finish();
    ASSERT_TRUE(stalled) << what << Log();
    EXPECT_FALSE(resumed) << what << ": the run's end waited for the reader";
    ExpectSignalEnd(r, term, what);
    if (commit) {
      ExpectWhole(what);
      EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : committed " + std::string(real) + "/out.ras2")) << what;
    } else {
      ExpectEarlier(what);
    }
    ExpectNoTemporary(what);
  }
}

// With SIGPIPE ignored by the caller, and on a terminal that is gone (EIO,
// no signal), the screen output is dropped and the run goes on to its
// normal end; the log file has every line. A signal then still ends it,
// its own lines to the gone reader dropped as well.
TEST_F(FrameEnding, AReaderGoneWithThePipeSignalIgnoredIsNoError) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  Pcf("MODE commit\nOUTPUT out.ras\nCOUNT 3\nCHATTER 400\n");
  for (int rename : {0, 2}) {
    const std::string what = rename == 0 ? "gone at once" : "gone at the second rename";
    Earlier();
    testsupport::GoneReader reader(rename == 0 ? 0 : SIZE_MAX);
    RunOptions options;
    options.outputFd = reader.writeEnd();
    options.ignoredSignals = {SIGPIPE};
    RunResult r;
    if (rename == 0) {
      r = Run({"-status", "status"}, options);
    } else {
      ASSERT_TRUE(testsupport::actedAtRename(
          [&](const std::vector<std::string>& env) {
            RunOptions o = options;
            o.env = env;
            return Run({"-status", "status"}, o);
          },
          rename, std::string(real) + "/out.", dir.file("stalled"),
          [&] { reader.leaveNow(); },
          r))
          << what;
    }
    reader.finish();
    ExpectNormalEnd(r, what);
    EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : chatter line 400 of 400")) << what;
    ExpectWhole(what);
    ExpectNoTemporary(what);
  }

  {
    // A terminal whose other side has closed: writes fail with EIO.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    close(master);
    Earlier();
    RunOptions options;
    options.outputFd = slave;
    RunResult r = Run({"-status", "status"}, options);
    close(slave);
    ExpectNormalEnd(r, "a gone terminal");
    ExpectWhole("a gone terminal");
    ExpectNoTemporary("a gone terminal");
  }

  // The handler's lines to the gone reader.
  Pcf("MODE pending\nREADY_FILE ready\nOUTPUT out.ras\nCOUNT 3\n");
  Earlier();
  testsupport::GoneReader reader(0);
  RunOptions options;
  options.outputFd = reader.writeEnd();
  options.ignoredSignals = {SIGPIPE};
  RunResult r = ActWhenReady({"-status", "status"}, options, [](pid_t pid) { kill(pid, SIGTERM); });
  reader.finish();
  ExpectSignalEnd(r, "ALARM : frame_probe : got fatal signal 15: software termination signal from kill",
                  "terminated, the reader gone");
  ExpectEarlier("terminated, the reader gone");
  ExpectNoTemporary("terminated, the reader gone");
}

// A signal ignored when the program starts (nohup, trap '' in the calling
// shell) stays ignored: sent while the probe pauses, the run goes on to
// its normal end. One not ignored still ends the run; a fault signal
// ends it whatever the caller set.
TEST_F(FrameEnding, SignalsIgnoredAtStartStayIgnored) {
  Pcf("MODE pause\nREADY_FILE ready\nOUTPUT out.ras\nLINES 5\nWIDTH 3\n");
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGURG}) {
    const std::string what = "signal " + std::to_string(s) + " ignored";
    std::remove(dir.file("out.ras").c_str());
    Fresh();
    RunOptions options;
    options.ignoredSignals = {s};
    RunResult r = ActWhenReady({"-status", "status"}, options, [s](pid_t pid) { kill(pid, s); });
    ExpectNormalEnd(r, what);
    EXPECT_TRUE(HasLine(Log(), "INFO  : frame_probe : going on")) << what;
    EXPECT_TRUE(fileExists(dir.file("out.ras")) && readFile(dir.file("out.ras")).size() == 32u + 5 * 3 * 4) << what;
  }

  Fresh();
  RunOptions options;
  options.ignoredSignals = {SIGHUP, SIGINT, SIGPIPE};
  options.defaultSignals = {SIGTERM};
  RunResult r = ActWhenReady({"-status", "status"}, options, [](pid_t pid) { kill(pid, SIGTERM); });
  ExpectSignalEnd(r, "ALARM : frame_probe : got fatal signal 15: software termination signal from kill",
                  "TERM, HUP and INT ignored");
  EXPECT_FALSE(HasLine(Log(), "INFO  : frame_probe : going on"));

  Pcf("MODE fpe\n");
  options.ignoredSignals = {SIGFPE};
  Fresh();
  ExpectSignalEnd(Run({"-status", "status"}, options),
                  "ALARM : frame_probe : got fatal signal 8: floating point exception", "FPE ignored");
}

}  // namespace
