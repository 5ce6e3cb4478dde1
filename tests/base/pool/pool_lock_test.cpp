// The locks of an update: taken ahead of a commit for a set of pools and
// held until the set ends, shared by objects of one file, taken in one
// order by every process; and pools that are no regular file, refused
// before anything waits for them.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "pool_test_support.h"
#include "support/pool_lock.h"

namespace {

typedef PARAMETER_POOL_READ_WRITE_CHANGE RWC;

// Runs body in a child process that ends without the test program's exit
// handlers, its log lines going nowhere; the child is killed when it has
// not ended within the seconds given. Its exit status, or -1 when killed.
template <class F>
int InChild(int seconds, F body) {
  const pid_t pid = Child(body);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when another open file description could lock the file at path now.
bool Lockable(const std::string& path) {
  testsupport::HeldPoolLock probe(path);
  return probe.held();
}

class PoolLock : public PoolTest {};

// A FIFO (through a link too) or a device is refused at once for update,
// with its own message, and stays what it was; none is read or replaced.
// In a child, so that a run that waits fails instead of hanging.
TEST_F(PoolLock, SpecialFilesAreRefusedForUpdateWithoutWaiting) {
  const std::string fifo = File("fifo.pool"), link = File("link.pool");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo.pool", link.c_str()), 0);
  std::vector<std::string> paths = {fifo, link};
  // The null device of the system's own, where the test may make one: an
  // update that went ahead would replace it.
  const std::string device = File("null.pool");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) paths.push_back(device);
  for (const std::string& path : paths) {
    const std::string log = File("child.log");
    const int code = InChild(30, [&] {
      global_log.Open(log.c_str(), "pooltest", NO_MESSAGE, TRACE);
      const std::string text = ErrorText([&] {
        RWC out(path.c_str());
        out.Change_INT_32("k", 1);
        out.Commit();
      });
      global_log.Open(File("end.log").c_str(), "pooltest", NO_MESSAGE, NO_MESSAGE);
      _exit(text == "pool error - can not open parameter pool" ? 0 : 2);
    });
    EXPECT_EQ(code, 0) << path;
    EXPECT_NE(testsupport::readFile(log).find("ALARM : pooltest : parameter pool " + path + " is not a regular file\n"),
              std::string::npos)
        << path << ": " << testsupport::readFile(log);
  }
  struct stat info;
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// The locks of a set hold from its start until it ends, across the
// commits: on the files the pools were, then on the new files the commits
// renamed onto them. A commit outside a set leaves no lock.
TEST_F(PoolLock, ASetHoldsItsLocksUntilItEnds) {
  const std::string a = Pool("k INT_32 1\n", "a.pool"), b = Pool("", "b.pool");
  {
    RWC first(a.c_str()), second(b.c_str());
    first.Change_INT_32("k", 2);
    second.Change_INT_32("l", 3);
    PARAMETER_POOL_LOCKS locks({&second, nullptr, &first, &second});
    EXPECT_FALSE(Lockable(a));
    EXPECT_FALSE(Lockable(b));
    first.Commit();
    second.Commit();
    EXPECT_FALSE(Lockable(a));
    EXPECT_FALSE(Lockable(b));
    // A commit with nothing pending in the set keeps the locks too.
    first.Commit();
    EXPECT_FALSE(Lockable(a));
  }
  EXPECT_TRUE(Lockable(a));
  EXPECT_TRUE(Lockable(b));
  EXPECT_EQ(Read("a.pool"), "k                                INT_32          2\n\n");
  EXPECT_EQ(Read("b.pool"), "l                                INT_32          3\n\n");
  RWC later(a.c_str());
  later.Change_INT_32("k", 4);
  later.Commit();
  EXPECT_TRUE(Lockable(a));
}

// Two objects of one file, under two names of it, in one set: they share
// its lock (a second lock of the process would wait for the first without
// end) and the second commit merges into the file the first renamed into
// place. Its reads see that file from then on.
TEST_F(PoolLock, ObjectsOfOneFileShareItsLock) {
  const std::string path = Pool("");
  mkdir(File("sub").c_str(), 0755);
  const int code = InChild(60, [&] {
    RWC first(path.c_str());
    RWC second(File("sub/../p.pool").c_str());
    first.Change_INT_32("a", 1);
    second.Change_INT_32("b", 2);
    PARAMETER_POOL_LOCKS locks({&first, &second});
    first.Commit();
    second.Commit();
    int a = 0;
    second.Read_INT_32("a", a);
    _exit(a == 1 ? 0 : 2);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(), "a                                INT_32          1\n\n"
                    "b                                INT_32          2\n\n");
  EXPECT_TRUE(Lockable(path));
}

// Two processes that commit to the same two pools, naming them in the
// opposite order: the locks go in the order of the paths in both, so that
// neither holds one while it waits for the other's, and every change of
// both is kept.
TEST_F(PoolLock, SetsOfTheSamePoolsInEitherOrderDoNotDeadlock) {
  const std::string p = Pool("", "p.pool"), q = Pool("", "q.pool");
  const int updates = 100;
  auto updater = [&](const char* name, bool reversed) {
    return [&p, &q, name, reversed, updates] {
      for (int i = 0; i < updates; ++i) {
        RWC x(p.c_str()), y(q.c_str());
        x.Write_INT_32((std::string(name) + "_" + std::to_string(i)).c_str(), i);
        y.Write_INT_32((std::string(name) + "_" + std::to_string(i)).c_str(), i);
        if (reversed) {
          PARAMETER_POOL_LOCKS locks({&y, &x});
          y.Commit();
          x.Commit();
        } else {
          PARAMETER_POOL_LOCKS locks({&x, &y});
          x.Commit();
          y.Commit();
        }
      }
    };
  };
  int first = -2, second = -2;
  std::thread a([&] { first = InChild(120, updater("a", false)); });
  std::thread b([&] { second = InChild(120, updater("b", true)); });
  a.join();
  b.join();
  ASSERT_EQ(first, 0);
  ASSERT_EQ(second, 0);
  for (const std::string& path : {p, q}) {
    PARAMETER_POOL in(path.c_str());
    for (const char* name : {"a", "b"})
      for (int i = 0; i < updates; ++i) {
        int value = -1;
        in.Read_INT_32((std::string(name) + "_" + std::to_string(i)).c_str(), value);
        EXPECT_EQ(value, i) << path << " " << name << " " << i;
      }
  }
}

// Waiting for the lock of a pool that another process replaced meanwhile
// (its commit renamed a new file onto it): the set locks the new file, and
// the commit keeps what that one holds.
TEST_F(PoolLock, APoolReplacedWhileWaitingIsLockedAnew) {
  const std::string path = Pool("k INT_32 1\n");
  testsupport::HeldPoolLock other(path);
  ASSERT_TRUE(other.held());
  RWC out(path.c_str());
  out.Change_INT_32("m", 5);
  std::thread commit([&] {
    PARAMETER_POOL_LOCKS locks({&out});
    out.Commit();
  });
  ASSERT_TRUE(testsupport::waitForLockWaiter(path, 60));
  testsupport::writeFile(File("new.pool"), "k INT_32 1\nl INT_32 2\n");
  ASSERT_EQ(std::rename(File("new.pool").c_str(), path.c_str()), 0);
  other.release();
  commit.join();
  EXPECT_EQ(Read(), "k INT_32 1\nl INT_32 2\nm                                INT_32          5\n\n");
}

// A pool replaced while the set holds its lock, by a program that does not
// lock pools: the commit takes the file there now, keeping what it holds,
// when it can lock it without a wait; when another process holds that
// file's lock, the commit is refused (it may run inside a hold, where
// nothing waits) and the pool stays as that program left it.
TEST_F(PoolLock, APoolReplacedWithoutTheLockIsTakenOnlyWhenFree) {
  const std::string replaced = "k INT_32 1\nl INT_32 2\n";
  for (const bool locked_by_another : {false, true}) {
    const std::string path = Pool("k INT_32 1\n");
    RWC out(path.c_str());
    out.Change_INT_32("m", 5);
    PARAMETER_POOL_LOCKS locks({&out});
    testsupport::writeFile(File("new.pool"), replaced);
    ASSERT_EQ(std::rename(File("new.pool").c_str(), path.c_str()), 0);
    if (locked_by_another) {
      testsupport::HeldPoolLock other(path);
      ASSERT_TRUE(other.held());
      LogLines();
      EXPECT_EQ(ErrorText([&] { out.Commit(); }), "pool error - can not open parameter pool");
      EXPECT_EQ(LogTexts("ALARM"),
                std::vector<std::string>{"parameter pool " + path + " was replaced and is locked by another process"});
      EXPECT_EQ(Read(), replaced);
      EXPECT_EQ(out.pending.GetCount(), 1);
    } else {
      out.Commit();
      EXPECT_EQ(Read(), replaced + "m                                INT_32          5\n\n");
      EXPECT_FALSE(Lockable(path));
    }
  }
}

}  // namespace
