// A pool's lock held by the test process, as another run committing to the
// pool holds it, and a run started meanwhile that waits for it:
//
//     testsupport::HeldPoolLock lock(dir + "/log.pool");
//     ... start the run on a thread ...
//     ASSERT_TRUE(testsupport::waitForLockWaiter(dir + "/log.pool", 120));
//     kill(pid, SIGINT);  // or lock.release() and let it go on
//
// or, with the waiting done by runWhileLocked. The lock is the one the
// pools take: an exclusive lock on the whole file through an open file
// description (F_OFD_SETLK). A run waiting for it shows in /proc/locks as a
// blocked lock ("->") on the file's inode.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace testsupport {

class HeldPoolLock {
public:
  explicit HeldPoolLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) != 0) release();
  }
  ~HeldPoolLock() { release(); }
  HeldPoolLock(const HeldPoolLock&) = delete;
  HeldPoolLock& operator=(const HeldPoolLock&) = delete;

  bool held() const { return fd_ >= 0; }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

// True while a process waits for an OFD lock on the file path names.
inline bool lockWaiter(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> OFDLCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// Polls for a waiter on the file, for at most the seconds given.
inline bool waitForLockWaiter(const std::string& path, int seconds, const std::atomic<bool>* ended = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until && (ended == nullptr || !*ended)) {
    if (lockWaiter(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// How a run went that runWhileLocked started.
struct LockedRun {
  RunResult result;
  bool waited = false;          // it waited for the lock
  bool endedLocked = false;     // it ended while the lock was still held
};

// Starts go on a thread while this process holds the lock of lock_path.
// Once the run waits for it: with a signal, sends it to the process whose
// id pid_file holds (a file the run writes first) and gives the run
// locked_seconds to end with the lock still held; without (0), calls
// meanwhile() (which may replace the pool, as a commit of another process
// does) and releases the lock. The lock goes before the thread is joined.
inline LockedRun runWhileLocked(const std::function<RunResult()>& go, const std::string& lock_path,
                                const std::string& pid_file, int signal, int locked_seconds = 60,
                                const std::function<void()>& meanwhile = nullptr) {
  LockedRun run;
  HeldPoolLock lock(lock_path);
  if (!lock.held()) return run;
  std::atomic<bool> ended{false};
  std::thread thread([&] {
    run.result = go();
    ended = true;
  });
  run.waited = waitForLockWaiter(lock_path, 120, &ended);
  if (run.waited && signal != 0) {
    const pid_t pid = std::atoi(readFile(pid_file).c_str());
    if (pid > 0) kill(pid, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(locked_seconds);
    while (!ended && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.endedLocked = ended;
  } else if (run.waited && meanwhile) {
    meanwhile();
  }
  lock.release();
  thread.join();
  return run;
}

// For the meanwhile of runWhileLocked: another program's commit of the
// pool at path, as the history text given (a pool an earlier run of the
// program wrote) with the program's name changed to "other".
inline std::function<void()> otherProgramsHistory(const std::string& path, std::string text,
                                                  const std::string& program) {
  const std::string name = "\"" + program + "\"";
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
    text.replace(at, name.size(), "\"other\"");
  return [path, text] {
    writeFile(path + ".other", text);
    std::rename((path + ".other").c_str(), path.c_str());
  };
}

}  // namespace testsupport
