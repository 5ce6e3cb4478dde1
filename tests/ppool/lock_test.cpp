// Record locks between processes, safe rewrite under SIGKILL, and the
// signal handler.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/ending_signals.h"
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ppool/pool.h"
#include "ppool/pooldef.h"
#include "ppool_test_util.h"
#include "support/test_support.h"

using pptest::nocomment;
using pptest::openPool;
using pptest::readInt;
using pptest::writeInt;
using pptest::zero;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct Child {
  int status = 0;
  std::string err;
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killedBy(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

// Runs body in a child process with its error output captured; the child
// ends with body's result.
Child inChild(const std::function<int()>& body) {
  int fds[2];
  Child c;
  if (pipe(fds) != 0) return c;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    _exit(body());
  }
  close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) c.err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &c.status, 0);
  return c;
}




// A test started in a shell's background has SIGINT and SIGQUIT ignored;
// the pools keep an ignored signal ignored, and a rewriter killed by one would
// never end. Set back before the first pool is opened.
const bool signalsNotIgnored = (testsupport::defaultEndingSignals(), true);

// A pool of n keys all holding the value version.
std::string poolText(int n, int version) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "k" + std::to_string(i) + " INT_32 " + std::to_string(version) + "\n";
  return text;
}

// Starts a child that rewrites keys k0 .. k(n - 1) of the pool at path
// with ever newer versions, reporting each finished rewrite; after its first
// one and a random pause below pause_us it is killed by sig, and status is
// what waitpid tells of it.
// With copy, each rewrite writes the pool into that other file instead.
void KillRewriter(const std::string& path, int n, int pause_us, int sig, int round, int& status,
                  const std::string& copy = "") {
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(done[0]);
    // No core file beside the pool from SIGQUIT.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    int id = openPool(path, OMOD_RW);
    if (id < 0) _exit(1);
    int version = readInt(id, "k0");
    for (;;) {
      ++version;
      for (int i = 0; i < n; ++i) writeInt(id, ("k" + std::to_string(i)).c_str(), version);
      PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, copy.empty() ? nullptr : copy.c_str());
      if (write(done[1], "x", 1) != 1) _exit(2);
    }
  }
  close(done[1]);
  char c;
  ASSERT_EQ(read(done[0], &c, 1), 1) << "round " << round;
  usleep(static_cast<useconds_t>(rand() % pause_us));
  kill(pid, sig);
  status = 0;
  waitpid(pid, &status, 0);
  close(done[0]);
}

}  // namespace

TEST(PoolLocks, ASecondWriterIsRefusedAReaderIsNot) {
  TempDir dir;
  std::string path = dir.file("p.pp");
  writeFile(path, poolText(3, 1));
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  Child writer = inChild([&] {
    int other = openPool(path, OMOD_RW);
    if (other >= 0) return 1;
    fprintf(stderr, "%d %s", pperrno, pperrno_to_string());
    return 0;
  });
  EXPECT_TRUE(writer.exitedWith(0));
  EXPECT_EQ(writer.err, "6 file already locked");
  Child reader = inChild([&] { return readInt(openPool(path, OMOD_RO), "k2") == 1 ? 0 : 1; });
  EXPECT_TRUE(reader.exitedWith(0));
  // Creating over a locked file is refused as well.
  Child creator = inChild([&] { return openPool(path, OMOD_CREATE | OMOD_RW) < 0 && pperrno == 5 ? 0 : 1; });
  EXPECT_TRUE(creator.exitedWith(0));
  EXPECT_EQ(PoolClose(id), 0);
  Child later = inChild([&] { return openPool(path, OMOD_RW) >= 0 ? 0 : 1; });
  EXPECT_TRUE(later.exitedWith(0));
}

TEST(PoolLocks, TwoProcessesUpdatingInTurnLoseNothing) {
  TempDir dir;
  std::string path = dir.file("count.pp");
  writeFile(path, "count INT_32 0\n");
  const int rounds = 40;
  auto worker = [&](const char* name) {
    return [&, name] {
      for (int r = 0; r < rounds; ++r) {
        int id;
        // Wait for the other process to let go of the pool.
        while ((id = openPool(path, OMOD_RW)) < 0) {
          if (pperrno != 6) return 10;
          usleep(200);
        }
        int count = readInt(id, "count");
        if (count < 0) return 11;
        writeInt(id, "count", count + 1);
        writeInt(id, (std::string(name) + std::to_string(r)).c_str(), r);
        if (PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr) != 0) return 12;
        if (PoolClose(id) != 0) return 13;
      }
      return 0;
    };
  };
  pid_t a = fork();
  if (a == 0) _exit(worker("a")());
  pid_t b = fork();
  if (b == 0) _exit(worker("b")());
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
  int id = openPool(path, OMOD_RO);
  ASSERT_GE(id, 0);
  EXPECT_EQ(readInt(id, "count"), 2 * rounds);
  for (int r = 0; r < rounds; ++r) {
    EXPECT_EQ(readInt(id, ("a" + std::to_string(r)).c_str()), r);
    EXPECT_EQ(readInt(id, ("b" + std::to_string(r)).c_str()), r);
  }
  PoolClose(id);
}

TEST(PoolLocks, SigkillDuringRewritesLeavesAWholeFile) {
  TempDir dir;
  std::string path = dir.file("big.pp");
  const int n = 3000;
  writeFile(path, poolText(n, 0));
  srand(static_cast<unsigned>(time(nullptr)));
  int last = 0, progressed = 0;
  for (int round = 0; round < 30; ++round) {
    // The child reports each finished rewrite, so every round kills it at a
    // random moment after at least one rewrite, however slow the build is.
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(KillRewriter(path, n, 40000, SIGKILL, round, status));
    // Whole: every key there, all with one version.
    int id = openPool(path, OMOD_RO);
    ASSERT_GE(id, 0) << "round " << round;
    int version = readInt(id, "k0");
    int bad = 0;
    for (int i = 0; i < n; ++i)
      if (readInt(id, ("k" + std::to_string(i)).c_str()) != version) ++bad;
    EXPECT_EQ(bad, 0) << "round " << round;
    if (version > last) ++progressed;
    last = version;
    PoolClose(id);
  }
  // Each killed process did rewrite the file.
  EXPECT_EQ(progressed, 30);
}

// A signal that arrives while the rewrite's copy is being created (the
// kernel delivers it as the creating call returns) used to find no copy
// recorded, and the copy stayed beside the pool; SIGHUP and SIGQUIT were not
// handled at all. Every kill must leave the pool whole, nothing else in its
// directory, and the process ended by the signal.
TEST(PoolSignals, SignalsDuringRewritesLeaveNothingBeside) {
  srand(static_cast<unsigned>(time(nullptr)));
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    std::string path = dir.file("p.pp");
    writeFile(path, poolText(2, 0));
    const int rounds = sig == SIGTERM ? 300 : 120;
    int left = 0;
    for (int round = 0; round < rounds && left == 0; ++round) {
      int status = 0;
      ASSERT_NO_FATAL_FAILURE(KillRewriter(path, 2, 3000, sig, round, status));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << " round " << round;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "p.pp") {
          ADD_FAILURE() << "signal " << sig << " round " << round << " left " << entry.path().filename();
          ++left;
        }
      int id = openPool(path, OMOD_RO);
      ASSERT_GE(id, 0) << "signal " << sig << " round " << round;
      EXPECT_EQ(readInt(id, "k0"), readInt(id, "k1")) << "signal " << sig << " round " << round;
      PoolClose(id);
    }
  }
}

// A pool written into another file was written there directly: a signal
// on the way left that file cut short. It must be the older copy or a whole
// new one, with nothing beside it.
TEST(PoolSignals, SignalsDuringAWriteIntoAnotherFileLeaveItWhole) {
  srand(static_cast<unsigned>(time(nullptr)));
  const int n = 3000;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    std::string path = dir.file("p.pp"), copy = dir.file("copy.pp");
    writeFile(path, poolText(n, 0));
    for (int round = 0; round < 10; ++round) {
      int status = 0;
      ASSERT_NO_FATAL_FAILURE(KillRewriter(path, n, 20000, sig, round, status, copy));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << " round " << round;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "p.pp" || entry.path().filename() == "copy.pp")
            << "signal " << sig << " round " << round << " left " << entry.path().filename();
      int id = openPool(copy, OMOD_RO);
      ASSERT_GE(id, 0) << "signal " << sig << " round " << round;
      const int version = readInt(id, "k0");
      int bad = 0;
      for (int i = 0; i < n; ++i)
        if (readInt(id, ("k" + std::to_string(i)).c_str()) != version) ++bad;
      EXPECT_EQ(bad, 0) << "signal " << sig << " round " << round;
      PoolClose(id);
    }
  }
}

TEST(PoolSignals, InterruptReleasesTheLockAndEndsByTheSignal) {
  TempDir dir;
  std::string path = dir.file("p.pp");
  writeFile(path, poolText(2, 1));
  Child c = inChild([&] {
    if (openPool(path, OMOD_RW) < 0) return 1;
    raise(SIGINT);
    return 0;
  });
  EXPECT_EQ(c.err, "Caught signal 2\n");
  EXPECT_TRUE(c.killedBy(SIGINT)) << c.status;
  Child next = inChild([&] { return openPool(path, OMOD_RW) >= 0 ? 0 : 1; });
  EXPECT_TRUE(next.exitedWith(0));
  EXPECT_EQ(readFile(path), poolText(2, 1));
}

TEST(PoolSignals, ACrashIsNotTurnedIntoSuccess) {
  TempDir dir;
  std::string path = dir.file("p.pp");
  writeFile(path, poolText(2, 1));
  for (int sig : {SIGSEGV, SIGTERM, SIGABRT}) {
    Child c = inChild([&] {
      if (openPool(path, OMOD_RW) < 0) return 1;
      raise(sig);
      return 0;
    });
    EXPECT_NE(c.err.find("Caught signal " + std::to_string(sig) + "\n"), std::string::npos) << c.err;
    EXPECT_FALSE(c.exitedWith(0)) << sig;
  }
}

TEST(PoolSignals, AnIgnoredInterruptStaysIgnored) {
  TempDir dir;
  std::string path = dir.file("p.pp");
  writeFile(path, poolText(2, 1));
  Child c = inChild([&] {
    // As a program started with interrupts ignored, the library not yet
    // initialised.
    signal(SIGINT, SIG_IGN);
    initialized = pp_false;
    if (openPool(path, OMOD_RO) < 0) return 1;
    raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(c.exitedWith(0)) << c.status;
}

TEST(PoolSignals, ARewriteUnderWayIsSettled) {
  TempDir dir;
  for (bool complete : {true, false}) {
    std::string path = dir.file("p.pp");
    std::string copy = dir.file("cpTEST01");
    writeFile(path, poolText(2, 1));
    writeFile(copy, poolText(2, 2));
    Child c = inChild([&] {
      int id = openPool(path, OMOD_RW);
      if (id < 0) return 1;
      // The state a rewrite is in once its copy is written, or while it is.
      pool_table[id].tmptarget = strdup(path.c_str());
      pool_table[id].tmppath = strdup(copy.c_str());
      pool_table[id].tmpconsistent = complete ? pp_true : pp_false;
      raise(SIGTERM);
      return 0;
    });
    EXPECT_TRUE(c.killedBy(SIGTERM));
    EXPECT_EQ(readFile(path), poolText(2, complete ? 2 : 1)) << complete;
    EXPECT_FALSE(testsupport::fileExists(copy));
  }
}

// Written beside the other file and renamed onto it, the file a symbolic
// link names is replaced: the link stays a link and the file keeps its
// permissions, as when the pool was written into it directly.
TEST(PoolSignals, AnotherFileKeepsItsLinkAndPermissions) {
  TempDir dir;
  std::string path = dir.file("p.pp"), real = dir.file("real.pp"), link = dir.file("link.pp");
  writeFile(path, poolText(2, 0));
  writeFile(real, "older");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.pp", link.c_str()), 0);
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  writeInt(id, "k0", 7);
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, link.c_str()), 0);
  EXPECT_EQ(PoolClose(id), 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  id = openPool(real, OMOD_RO);
  ASSERT_GE(id, 0);
  EXPECT_EQ(readInt(id, "k0"), 7);
  PoolClose(id);
  EXPECT_EQ(readFile(path), poolText(2, 0));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.pp", "p.pp", "real.pp"}));
}
