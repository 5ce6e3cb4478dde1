// DEM programs whose screen reader went away (`lissomar big.ras o.tif | head
// -c 10`), or that pass the file size limit (`ulimit -f`) or get a CPU time
// limit's signal: they end by the signal as they do on SIGTERM, with no
// temporary file left and the earlier file under the output's name kept.
// Started with the signal ignored, they keep it ignored: a reader gone is
// then no error (the run ends normally with its whole output), a write past
// the limit is the run's error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tool_test.h"
#include "support/ending_signals.h"
#include "support/stall_rename.h"

extern char** environ;

using namespace testsupport;
using namespace demfix;

namespace {

// How a program is started.
struct Start {
  bool readerGone = false;  // standard output a pipe whose reading end is closed
  bool ignorePipe = false;
  bool ignoreXfsz = false;
  rlim_t fileLimit = RLIM_INFINITY;  // bytes
  std::vector<std::string> env;      // added to the environment
};

// Starts argv in dir, its messages (standard output too, unless its reader
// is gone) into log outside dir; every ending signal at its default action
// unless the setup ignores it, no core files.
pid_t start(const std::vector<std::string>& argv, const std::string& dir, const std::string& log, const Start& s) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText(s.env);
  for (char** e = environ; *e; ++e) envText.push_back(*e);
  std::vector<char*> env;
  for (const std::string& e : envText) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    defaultEndingSignals();
    defaultLimitSignals();
    if (s.ignorePipe) signal(SIGPIPE, SIG_IGN);
    if (s.ignoreXfsz) signal(SIGXFSZ, SIG_IGN);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0) _exit(122);
    dup2(null, STDIN_FILENO);
    dup2(out, STDERR_FILENO);
    if (s.readerGone) {
      int p[2];
      if (pipe(p) != 0) _exit(123);
      close(p[0]);
      dup2(p[1], STDOUT_FILENO);
    } else {
      dup2(out, STDOUT_FILENO);
    }
    const rlimit limit{s.fileLimit, s.fileLimit};
    if (s.fileLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    execve(args[0], args.data(), env.data());
    _exit(121);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

struct Ended {
  int status = 0;
  std::string messages;
  std::string describe() const {
    return "status " + std::to_string(status) + ", its messages: " + messages;
  }
};

Ended runIn(const std::vector<std::string>& argv, const std::string& dir, const Start& s) {
  TempDir logs;
  const std::string log = logs.file("run.log");
  Ended e;
  e.status = waitFor(start(argv, dir, log, s));
  e.messages = readFile(log);
  return e;
}

bool endedBy(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// The bytes with the time of writing a GeoTIFF carries ("YYYY:MM:DD
// HH:MM:SS") blotted out, so that outputs of two runs compare.
std::string undated(std::string bytes) {
  const std::string form = "dddd:dd:dd dd:dd:dd";
  for (size_t at = 0; at + form.size() <= bytes.size(); ++at) {
    size_t k = 0;
    while (k < form.size() && (form[k] == 'd' ? bytes[at + k] >= '0' && bytes[at + k] <= '9' : bytes[at + k] == form[k]))
      ++k;
    if (k == form.size()) bytes.replace(at, k, k, '#');
  }
  return bytes;
}

struct Program {
  std::string what;
  std::string name;
  std::vector<std::string> args;  // of the input "in.ras", the output last
  std::string output;
  // A write cut short at the file size limit is the run's error already,
  // before a write beyond it would raise the limit's signal.
  bool failsAtAShortWrite = false;
};

// Writers of outputs of some 480 KB, at the default screen level (their
// progress goes to the screen while the output is written).
const Program kPrograms[] = {
    {"lissomar raster", "lissomar", {"in.ras", "out.ras"}, "out.ras"},
    {"lissomar GeoTIFF", "lissomar", {"in.ras", "-f", "g", "out.tif"}, "out.tif"},
    {"skolvara", "skolvara", {"in.ras", "-m", "1", "1", "1", "out.ras"}, "out.ras"},
    {"fabrosco", "fabrosco", {"-s", "600", "400", "16", "out.ras"}, "out.ras", true},
    {"corvinda", "corvinda", {"in.ras", "-n", "out.ras"}, "out.ras"},
    {"brunhalt", "brunhalt", {"in.ras", "-s", "out.ras"}, "out.ras"},
};

// A limit well below the outputs' size.
constexpr rlim_t kLimit = 128 * 1024;

class PipeAndLimit : public testing::Test {
protected:
  void SetUp() override { writeRaster(inputs_.file("in.ras"), reliefDem(600, 400, 11.0, 48.0, 3.0, false)); }

  // A fresh directory with the input and an older file under the output's
  // name.
  void prepare(const TempDir& d, const Program& p) const {
    writeFile(d.file("in.ras"), readFile(inputs_.file("in.ras")));
    writeFile(d.file(p.output), "old");
  }

  std::vector<std::string> argv(const Program& p) const {
    std::vector<std::string> a{program(p.name)};
    a.insert(a.end(), p.args.begin(), p.args.end());
    return a;
  }

  // The output of a run left alone, undated.
  std::string complete(const Program& p) const {
    TempDir d;
    prepare(d, p);
    const Ended e = runIn(argv(p), d.path(), Start{});
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << p.what << ": " << e.describe();
    const std::string out = readFile(d.file(p.output));
    EXPECT_GT(out.size(), 2 * kLimit) << p.what;
    return undated(out);
  }

  static std::vector<std::string> only(const Program& p) { return {"in.ras", p.output}; }

  TempDir inputs_;
};

TEST_F(PipeAndLimit, AReaderGoneEndsTheRunByTheSignalAndLeavesNoTemporary) {
  for (const Program& p : kPrograms) {
    const std::string whole = complete(p);
    TempDir d;
    prepare(d, p);
    Start s;
    s.readerGone = true;
    const Ended e = runIn(argv(p), d.path(), s);
    EXPECT_TRUE(endedBy(e.status, SIGPIPE)) << p.what << ": " << e.describe();
    EXPECT_EQ(listDir(d.path()), only(p)) << p.what;
    // The screen written before the output was made, or after it was
    // complete and in place.
    const std::string left = readFile(d.file(p.output));
    EXPECT_TRUE(left == "old" || undated(left) == whole) << p.what << ": " << left.size() << " bytes";
  }
}

TEST_F(PipeAndLimit, AReaderGoneWithThePipeSignalIgnoredIsNoError) {
  for (const Program& p : kPrograms) {
    const std::string whole = complete(p);
    TempDir d;
    prepare(d, p);
    Start s;
    s.readerGone = true;
    s.ignorePipe = true;
    const Ended e = runIn(argv(p), d.path(), s);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << p.what << ": " << e.describe();
    EXPECT_EQ(e.messages, "") << p.what;
    EXPECT_EQ(listDir(d.path()), only(p)) << p.what;
    EXPECT_TRUE(undated(readFile(d.file(p.output))) == whole) << p.what;
  }
}

TEST_F(PipeAndLimit, TheFileSizeLimitEndsTheRunByItsSignalAndLeavesNoTemporary) {
  for (const Program& p : kPrograms) {
    TempDir d;
    prepare(d, p);
    Start s;
    s.fileLimit = kLimit;
    const Ended e = runIn(argv(p), d.path(), s);
    if (p.failsAtAShortWrite) {
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) != 0) << p.what << ": " << e.describe();
      EXPECT_NE(e.messages.find("ailed"), std::string::npos) << p.what << ": " << e.describe();
    } else {
      EXPECT_TRUE(endedBy(e.status, SIGXFSZ)) << p.what << ": " << e.describe();
    }
    EXPECT_EQ(listDir(d.path()), only(p)) << p.what;
    EXPECT_EQ(readFile(d.file(p.output)), "old") << p.what;
  }
}

TEST_F(PipeAndLimit, TheFileSizeLimitWithItsSignalIgnoredIsTheRunsError) {
  for (const Program& p : kPrograms) {
    TempDir d;
    prepare(d, p);
    Start s;
    s.fileLimit = kLimit;
    s.ignoreXfsz = true;
    const Ended e = runIn(argv(p), d.path(), s);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) != 0) << p.what << ": " << e.describe();
    EXPECT_NE(e.messages.find("ailed"), std::string::npos) << p.what << ": " << e.describe();
    EXPECT_EQ(listDir(d.path()), only(p)) << p.what;
    EXPECT_EQ(readFile(d.file(p.output)), "old") << p.what;
  }
}

// The output's creation and its rename onto the target are spans that no
// signal cuts: one that comes while the temporary file is made waits until
// it is recorded (and then removes it), one that comes during the rename
// waits until the output is in place. The run stops in each (a preloaded
// mkstemp or rename that waits), gets the signal there and is let go.
TEST_F(PipeAndLimit, SignalsWaitWhileTheOutputIsCreatedOrRenamed) {
  const Program& p = kPrograms[0];
  const std::string whole = complete(p);
  for (const bool atRename : {false, true})
    for (int sig : {SIGPIPE, SIGXFSZ, SIGXCPU, SIGTERM}) {
      TempDir d, markers;
      prepare(d, p);
      char real[PATH_MAX];
      ASSERT_NE(realpath(d.path().c_str(), real), nullptr);
      const std::string marker = markers.file("stalled");
      Start s;
      if (atRename) {
        s.env = stallingRenameEnvironment(1, std::string(real) + "/" + p.output, marker);
      } else {
        s.env = stallingRenameEnvironment(1, "/nowhere/", markers.file("never"));
        s.env.push_back("IQOV_STALL_MKSTEMP=" + std::string(real) + "/." + p.output + ".:" + marker);
      }
      TempDir logs;
      const std::string log = logs.file("run.log");
      const pid_t pid = start(argv(p), d.path(), log, s);
      // Bounded: the stall ends by itself after two minutes.
      bool stalled = false;
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 60000 && !stalled; ++i) {
        stalled = fileExists(marker);
        if (!stalled && waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
        if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      const std::string what = p.what + (atRename ? " at the rename" : " at the creation") + ", signal " +
                               std::to_string(sig);
      if (!stalled && !ended) {
        kill(pid, SIGKILL);
        waitFor(pid);
      }
      ASSERT_TRUE(stalled) << what << ": the run did not stop, " << (ended ? "status " + std::to_string(status) : "");
      ASSERT_EQ(kill(pid, sig), 0);
      // Given time to act, were the signal not held back.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::remove(marker.c_str());
      status = waitFor(pid);
      EXPECT_TRUE(endedBy(status, sig)) << what << ": status " << status << ", its messages: " << readFile(log);
      EXPECT_EQ(listDir(d.path()), only(p)) << what;
      const std::string left = readFile(d.file(p.output));
      EXPECT_TRUE(atRename ? undated(left) == whole : left == "old") << what;
    }
}

}  // namespace
