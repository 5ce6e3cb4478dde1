// DEM programs stopped by a signal in the middle of writing their output:
// no temporary file is left, the old file under the output's name stays, and
// the process ends by the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool_test.h"
#include "support/ending_signals.h"

using namespace testsupport;
using namespace demfix;

namespace {

// Starts the program in dir, its output into log (outside dir) and without
// core files (SIGQUIT would leave one beside the output). The ending signals
// take their default action and are not blocked, whatever this process was
// given: a test started in the background of a shell ignores SIGINT and
// SIGQUIT, and the program would keep that (as it keeps nohup's SIGHUP).
pid_t start(const std::vector<std::string>& argv, const std::string& dir, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    testsupport::defaultEndingSignals();
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0) _exit(122);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(121);
  }
  return pid;
}

// Whether a hidden file in dir has data; the program is writing then.
bool temporaryHasData(const std::string& dir) {
  for (const std::string& n : listDir(dir)) {
    struct stat st;
    if (n[0] == '.' && stat((dir + "/" + n).c_str(), &st) == 0 && st.st_size > 0) return true;
  }
  return false;
}

struct Program {
  std::string name;
  std::vector<std::string> args;  // the output "out.ras" last
};

// What one stopped run left: its wait status and whether the signal came
// while the temporary file was being written.
struct Stopped {
  int status = 0;
  bool midWrite = false;
};

// Runs p in dir, and once its temporary file has data and after a pause of
// pause, sends sig; what the program wrote goes into log.
Stopped stopWhileWriting(const Program& p, const std::string& dir, const std::string& log, int sig,
                         std::chrono::microseconds pause) {
  std::vector<std::string> argv{program(p.name)};
  argv.insert(argv.end(), p.args.begin(), p.args.end());
  Stopped s;
  const pid_t pid = start(argv, dir, log);
  // Bounded, however slow the machine: the program ends by itself at worst.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool ended = false;
  while (!temporaryHasData(dir) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &s.status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (ended) return s;
  std::this_thread::sleep_for(pause);
  s.midWrite = temporaryHasData(dir);
  kill(pid, sig);
  while (waitpid(pid, &s.status, 0) < 0 && errno == EINTR) {
  }
  return s;
}

// Every outcome a signal may have is taken: the old file (the signal came
// before the rename) or the whole result (after it, or the run was done
// first); never a temporary file or a part of the result. A run that failed
// by itself (a full disk on a busy machine) must have kept the old file too.
// Rounds go on until a signal has come during a write, so that a loaded
// machine, on which the program may end before the signal, still tests it.
TEST(SignalCleanup, StoppedWritersLeaveTheOldOutputAndNoTemporary) {
  TempDir inputs, logs;
  ASSERT_EQ(tool("fabrosco", {"-lsl", "0", "-s", "8000", "6000", "16", "big.ras"}, inputs.path()).exitCode, 0);
  ASSERT_EQ(tool("fabrosco", {"-lsl", "0", "-s", "3000", "3000", "16", "mid.ras"}, inputs.path()).exitCode, 0);
  const Program programs[] = {
      {"fabrosco", {"-lsl", "0", "-s", "6000", "6000", "16", "out.ras"}},
      {"lissomar", {inputs.file("big.ras"), "-lsl", "0", "out.ras"}},
      {"skolvara", {inputs.file("mid.ras"), "-lsl", "0", "-m", "2", "2", "2", "out.ras"}},
  };
  std::mt19937 random(std::random_device{}());
  for (const Program& p : programs) {
    // A whole run gives the span over which the signals are spread.
    TempDir whole;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(tool(p.name, p.args, whole.path()).exitCode, 0) << p.name;
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    const std::string complete = readFile(whole.file("out.ras"));
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      int stoppedMidWrite = 0;
      for (int round = 0; round < 4 || (stoppedMidWrite == 0 && round < 16); ++round) {
        TempDir d;
        writeFile(d.file("out.ras"), "old");
        const std::chrono::microseconds pause(std::uniform_int_distribution<long>(0, span.count() * 3 / 4)(random));
        const std::string log = logs.file("run.log");
        const Stopped s = stopWhileWriting(p, d.path(), log, sig, pause);
        const std::string what = p.name + " signal " + std::to_string(sig) + " after " +
                                 std::to_string(pause.count()) + " us, status " + std::to_string(s.status) +
                                 ", its messages: " + readFile(log);
        EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"out.ras"}) << what;
        const std::string left = readFile(d.file("out.ras"));
        if (WIFSIGNALED(s.status)) {
          EXPECT_EQ(WTERMSIG(s.status), sig) << what;
          // A signal just after the rename finds the result in place.
          EXPECT_TRUE(left == "old" || left == complete) << what << ": " << left.size() << " bytes";
          if (s.midWrite && left == "old") ++stoppedMidWrite;
        } else if (WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) {
          // Done before the signal came: the whole result.
          EXPECT_TRUE(left == complete) << what << ": " << left.size() << " bytes";
        } else {
          EXPECT_TRUE(WIFEXITED(s.status)) << what;
          EXPECT_EQ(left, "old") << what;
          std::printf("[   NOTE   ] ended by itself: %s\n", what.c_str());
        }
      }
      EXPECT_GT(stoppedMidWrite, 0) << p.name << " signal " << sig << ": no signal came during the write";
    }
  }
}

}  // namespace
