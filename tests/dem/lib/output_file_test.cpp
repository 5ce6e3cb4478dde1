// Output files that appear only when complete.
#include "dem/lib/output_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "support/ending_signals.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

int entries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  int n = 0;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
  TempDir d;
  const std::string target = d.file("out.ras");
  writeFile(target, "old");
  const int fd = createOutputFile(target.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entries(d.path()), 2);
  EXPECT_EQ(commitOutputFile(fd), 1);
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entries(d.path()), 1);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(OutputFile, DiscardedOrAbandonedFilesGo) {
  TempDir d;
  const std::string target = d.file("out.ras");
  const int fd = createOutputFile(target.c_str());
  ASSERT_GE(fd, 0);
  discardOutputFile(fd);
  EXPECT_EQ(entries(d.path()), 0);
  EXPECT_EQ(commitOutputFile(fd), 0);

  EXPECT_EXIT(
      {
        const int f = createOutputFile(target.c_str());
        if (f < 0 || write(f, "part", 4) != 4) std::exit(3);
        std::exit(1);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(entries(d.path()), 0);
}

TEST(OutputFile, SymbolicLinkTargetIsReplaced) {
  TempDir d;
  writeFile(d.file("real.ras"), "old");
  ASSERT_EQ(symlink("real.ras", d.file("link.ras").c_str()), 0);
  const int fd = createOutputFile(d.file("link.ras").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(commitOutputFile(fd), 1);
  EXPECT_EQ(readFile(d.file("real.ras")), "new");
  struct stat st;
  ASSERT_EQ(lstat(d.file("link.ras").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(createOutputFile(d.file("missing/x.ras").c_str()), -1);
}

// A test started in a shell's background has SIGINT and SIGQUIT ignored,
// and the outputs keep an ignored signal ignored: set back before the first
// output is made.
const bool signalsNotIgnored = (testsupport::defaultEndingSignals(), true);

// The wait status of body run in a child process that ends with its result
// (no core file: SIGQUIT would leave one in the directory).
int inChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A signal removes the outputs not yet committed, keeps the committed ones
// and the old file under a pending output's name, and ends the process as
// the signal does.
TEST(OutputFileSignals, PendingOutputsGoCommittedOnesStay) {
  for (int sig : kEndingSignals) {
    TempDir d;
    writeFile(d.file("old.ras"), "old");
    const int status = inChild([&] {
      const int done = createOutputFile(d.file("done.ras").c_str());
      if (done < 0 || write(done, "done", 4) != 4 || !commitOutputFile(done)) return 2;
      const int a = createOutputFile(d.file("old.ras").c_str());
      const int b = createOutputFile(d.file("new.ras").c_str());
      if (a < 0 || b < 0 || write(a, "part", 4) != 4) return 3;
      raise(sig);
      return 4;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_EQ(entries(d.path()), 2) << sig;
    EXPECT_EQ(readFile(d.file("old.ras")), "old") << sig;
    EXPECT_EQ(readFile(d.file("done.ras")), "done") << sig;
  }
}

// A handler the program had before its first output still runs after the
// removal (the signal is passed on), and a signal the program was started to
// ignore (nohup) stays ignored. Each case runs in a fresh process of its own
// (the handlers are set up once, at a process's first output).
TEST(OutputFileSignals, EarlierHandlersRunIgnoredSignalsStayIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fresh process runs this test again up to its case: it works in the
  // directory of the first.
  std::unique_ptr<TempDir> own;
  const char* given = std::getenv("OUTPUT_FILE_TEST_DIR");
  if (!given) {
    own = std::make_unique<TempDir>();
    setenv("OUTPUT_FILE_TEST_DIR", own->path().c_str(), 1);
  }
  struct Dir {
    std::string path;
    std::string file(const std::string& n) const { return path + "/" + n; }
  } d{given ? given : own->path()};
  const std::string marker = d.file("marker");
  static std::string* markerPath = nullptr;
  markerPath = new std::string(marker);
  EXPECT_EXIT(
      {
        signal(SIGTERM, [](int sig) {
          // Only async-signal-safe calls: the marker shows the temporary was
          // already gone when this handler ran.
          const int fd = creat(markerPath->c_str(), 0644);
          if (fd >= 0) close(fd);
          signal(sig, SIG_DFL);
          raise(sig);
        });
        if (createOutputFile(d.file("o.ras").c_str()) < 0) std::exit(2);
        raise(SIGTERM);
        std::exit(3);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(fileExists(marker));
  EXPECT_EQ(entries(d.path), 1);

  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        const int fd = createOutputFile(d.file("o.ras").c_str());
        if (fd < 0 || write(fd, "all", 3) != 3) std::exit(2);
        raise(SIGHUP);
        std::exit(commitOutputFile(fd) ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(d.file("o.ras")), "all");
  unsetenv("OUTPUT_FILE_TEST_DIR");
}

}  // namespace

namespace {

// A held temporary (named relative to the working directory of the time)
// goes with a signal or the end through exit, wherever the process has
// changed to; one let go stays.
TEST(OutputFileSignals, HeldTemporariesGoLetGoOnesStay) {
  for (int sig : {SIGTERM, SIGHUP, 0}) {
    TempDir d, elsewhere;
    const int status = inChild([&] {
      if (chdir(d.path().c_str()) != 0) return 2;
      if (!holdTemporaryFile("held.part") || !holdTemporaryFile("kept.part")) return 3;
      writeFile(d.file("held.part"), "half");
      writeFile(d.file("kept.part"), "whole");
      if (rename("kept.part", "kept") != 0) return 4;
      letGoTemporaryFile("kept.part");
      // A new file under the name let go is none of the run's.
      writeFile(d.file("kept.part"), "other");
      if (chdir(elsewhere.path().c_str()) != 0) return 5;
      if (sig) raise(sig);
      std::exit(0);
    });
    if (sig)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(fileExists(d.file("held.part"))) << sig;
    EXPECT_EQ(readFile(d.file("kept")), "whole") << sig;
    EXPECT_EQ(readFile(d.file("kept.part")), "other") << sig;
  }
}

}  // namespace
