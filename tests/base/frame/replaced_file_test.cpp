// The hold of a file that a rename replaces, and its close.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/frame/replaced_file.h"
#include "support/test_support.h"

namespace {

// Above what the closer frees aside.
const std::string kLarge(std::size_t(3) << 20, 'o');

// Tells when a file is gone (no name and no descriptor left): the kernel
// reports the deletion of a watched file at the last close of an unlinked
// one.
class GONE_WATCH {
public:
  explicit GONE_WATCH(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_DELETE_SELF) < 0)
      throw std::runtime_error("no watch on " + path);
  }
  ~GONE_WATCH() { close(fd_); }
  GONE_WATCH(const GONE_WATCH&) = delete;
  GONE_WATCH& operator=(const GONE_WATCH&) = delete;

  bool Gone(int wait_ms = 0) {
    if (!gone_) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) == 1) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
          gone_ = gone_ || (e->mask & IN_DELETE_SELF) != 0;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
    }
    return gone_;
  }

private:
  int fd_;
  bool gone_ = false;
};

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// The new file renamed onto target.
void Replace(const testsupport::TempDir& dir, const std::string& target) {
  testsupport::writeFile(dir.file("new"), "new");
  ASSERT_EQ(rename(dir.file("new").c_str(), target.c_str()), 0);
}

// The hold keeps the older file, readable (through the descriptor's own
// link too), after the rename gave its name to the new one; the file goes
// with the close of the hold, not before. Without a hold it goes with the
// rename (which shows that the watch sees it here).
TEST(ReplacedFile, HeldThroughTheRenameAndFreedByTheClose) {
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  testsupport::writeFile(target, kLarge);
  {
    GONE_WATCH watch(target);
    Replace(dir, target);
    EXPECT_TRUE(watch.Gone(1000));
  }

  testsupport::writeFile(target, kLarge);
  GONE_WATCH watch(target);
  const int held = HoldReplaced(target);
  ASSERT_GE(held, 0);
  Replace(dir, target);
  EXPECT_EQ(testsupport::readFile(target), "new");
  EXPECT_TRUE(testsupport::readFile("/proc/self/fd/" + std::to_string(held)) == kLarge);
  char first[4] = {};
  EXPECT_EQ(pread(held, first, 3, 0), 3);
  EXPECT_STREQ(first, "ooo");
  struct stat st;
  ASSERT_EQ(fstat(held, &st), 0);
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_FALSE(watch.Gone());

  REPLACED_FILE_CLOSER closer;
  closer.Close(held);
  closer.Join();
  EXPECT_FALSE(IsOpen(held));
  EXPECT_TRUE(watch.Gone(1000));
}

// Nothing but a regular file under the name itself is held, and nothing
// else is opened (a pipe opened for reading would wait for a writer).
TEST(ReplacedFile, OnlyARegularFileIsHeld) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("real"), "real");
  ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
  ASSERT_EQ(symlink("none", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0666), 0);
  const int before = OpenDescriptors();
  for (const char* name : {"missing", "link", "dangling", "directory", "pipe"}) {
    EXPECT_EQ(HoldReplaced(dir.file(name)), -1) << name;
  }
  EXPECT_EQ(HoldReplaced(dir.file("missing/below")), -1);
  EXPECT_EQ(OpenDescriptors(), before);

  const int held = HoldReplaced(dir.file("real"));
  ASSERT_GE(held, 0);
  EXPECT_EQ(testsupport::readFile("/proc/self/fd/" + std::to_string(held)), "real");
  close(held);
}

// Which holds the closer keeps for a thread: only a file that the close
// frees, of 1 MB or more, and none when it closes everything at once; the
// others are closed when Close returns. Join closes the rest, and so does
// the closer's end.
TEST(ReplacedFile, WhatTheCloserClosesAtOnce) {
  struct CASE {
    const char* what;
    std::string bytes;
    bool second_name;
    bool at_once;
  };
  const std::vector<CASE> cases = {
      {"small", "small", false, false},
      {"large, with a second name", kLarge, true, false},
      {"large, at once", kLarge, false, true},
  };
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras"), other = dir.file("other.ras");
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(other.c_str());
    testsupport::writeFile(target, c.bytes);
    if (c.second_name) {
      ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
    }
    const int held = HoldReplaced(target);
    ASSERT_GE(held, 0);
    Replace(dir, target);
    REPLACED_FILE_CLOSER closer(c.at_once);
    closer.Close(held);
    EXPECT_FALSE(IsOpen(held));
    if (c.second_name) {
      EXPECT_TRUE(testsupport::readFile(other) == c.bytes);
    }
  }

  // Large ones that the close frees, one by one and as a set (-1 skipped).
  std::vector<int> holds;
  for (int k = 0; k < 4; ++k) {
    testsupport::writeFile(target, kLarge);
    holds.push_back(HoldReplaced(target));
    ASSERT_GE(holds.back(), 0);
    Replace(dir, target);
  }
  {
    REPLACED_FILE_CLOSER closer;
    closer.Close(holds[0]);
    closer.Close(-1);
    closer.Close(std::vector<int>{holds[1], -1, holds[2]});
    closer.Join();
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(IsOpen(holds[k])) << k;
    closer.Close(holds[3]);
  }
  EXPECT_FALSE(IsOpen(holds[3]));
}

// The detached close: a small file at once, a large one freed by a
// thread that nobody joins.
TEST(ReplacedFile, DetachedCloseFreesTheFile) {
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  testsupport::writeFile(target, "small");
  int held = HoldReplaced(target);
  ASSERT_GE(held, 0);
  Replace(dir, target);
  CloseReplacedDetached(held);
  EXPECT_FALSE(IsOpen(held));

  testsupport::writeFile(target, kLarge);
  GONE_WATCH watch(target);
  held = HoldReplaced(target);
  ASSERT_GE(held, 0);
  Replace(dir, target);
  CloseReplacedDetached(held);
  EXPECT_TRUE(watch.Gone(5000));
  CloseReplacedDetached(-1);
}

// A commit that throws (its rename failed): the older file keeps its name
// and content, the hold is closed, and the throw goes on; a commit that
// renames returns the hold of the file it replaced.
TEST(ReplacedFile, CommitHoldingReplaced) {
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  testsupport::writeFile(target, kLarge);
  const int before = OpenDescriptors();
  EXPECT_THROW(CommitHoldingReplaced(target, [] { throw std::runtime_error("rename failed"); }),
               std::runtime_error);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(testsupport::readFile(target) == kLarge);

  const int held = CommitHoldingReplaced(target, [&] { Replace(dir, target); });
  ASSERT_GE(held, 0);
  EXPECT_EQ(testsupport::readFile(target), "new");
  EXPECT_TRUE(testsupport::readFile("/proc/self/fd/" + std::to_string(held)) == kLarge);
  close(held);
  EXPECT_EQ(CommitHoldingReplaced(dir.file("fresh"), [] {}), -1);
}

// Runs body in a child of its own, which a signal ends after 30 s (a hold
// that waits): "" when body returned 0, "skip" for 77, else what ended it.
// body only calls: what it needs is made before the fork.
std::string InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    alarm(30);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "not waited for";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) == 77) return "skip";
  return WEXITSTATUS(status) == 0 ? "" : "exit " + std::to_string(WEXITSTATUS(status));
}

bool SameFile(int descriptor, const struct stat& file) {
  struct stat st;
  return descriptor >= 0 && fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.st_dev &&
         st.st_ino == file.st_ino;
}

// The hold waits for nothing: a file under a write lease of another open
// (a file server's, say) is held at once, not when its holder gives the
// lease up or the kernel takes it away (lease-break-time, 45 s by default).
TEST(ReplacedFile, HeldWithoutWaitingForALease) {
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  testsupport::writeFile(target, "leased");
  struct stat real;
  ASSERT_EQ(stat(target.c_str(), &real), 0);
  const std::string ended = InChild([&] {
    const int writer = open(target.c_str(), O_RDWR | O_CLOEXEC);
    signal(SIGIO, SIG_IGN);  // the break is signalled to the holder, this child
    if (writer < 0 || fcntl(writer, F_SETLEASE, F_WRLCK) != 0) return 77;
    return SameFile(HoldReplaced(target), real) ? 0 : 1;
  });
  if (ended == "skip") GTEST_SKIP() << "no leases on " << dir.path();
  EXPECT_EQ(ended, "");
}

// Where /proc is not the kernel's (not mounted, or a plain directory), the
// hold stays the path descriptor of the target's file: whatever the name
// /proc/self/fd/N leads to there is not taken, and a pipe there does not
// keep the hold waiting for a writer. In a mount namespace of the child's
// own, which needs the privilege to make one.
TEST(ReplacedFile, HeldWithoutTheKernelsProc) {
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras"), pipe = dir.file("pipe");
  testsupport::writeFile(target, "real");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  struct stat real;
  ASSERT_EQ(stat(target.c_str(), &real), 0);
  std::vector<std::string> links;
  for (int n = 0; n < 256; ++n) links.push_back("/proc/self/fd/" + std::to_string(n));
  for (const bool pipes : {false, true}) {
    SCOPED_TRACE(pipes ? "descriptor links to a pipe" : "empty /proc");
    const std::string ended = InChild([&] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return 77;
      if (pipes) {
        if (mkdir("/proc/self", 0755) != 0 || mkdir("/proc/self/fd", 0755) != 0) return 2;
        for (const std::string& link : links)
          if (symlink(pipe.c_str(), link.c_str()) != 0) return 2;
      }
      return SameFile(HoldReplaced(target), real) ? 0 : 1;
    });
    if (ended == "skip") GTEST_SKIP() << "no mount namespace to be had";
    EXPECT_EQ(ended, "");
  }
}

}  // namespace
