#include "base/frame/pending_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"

PENDING_OUTPUT::PENDING_OUTPUT(const std::string& target, mode_t mode, const std::nothrow_t&) : target_(target) {
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  const size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string pattern = directory + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return;
  temporary_ = buffer.data();
  // mkstemp's private mode would stay with the renamed file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, mode & ~mask & 0777);
  close(fd);
}

PENDING_OUTPUT::PENDING_OUTPUT(const std::string& target, mode_t mode) : PENDING_OUTPUT(target, mode, std::nothrow) {
  if (Created()) return;
  const int error = errno;
  global_log.Message(ALARM, "unable to open file: %s", target.c_str());
  global_log.Message(ALARM, "reason: %s", std::strerror(error));
  throw ERROR_CAN_NOT_CREATE_FILE();
}

PENDING_OUTPUT::~PENDING_OUTPUT() {
  if (Created() && !committed_) unlink(temporary_.c_str());
}

void PENDING_OUTPUT::Commit() {
  if (committed_) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    global_log.Message(ALARM, "can not rename %s to %s: %s", temporary_.c_str(), target_.c_str(),
                       std::strerror(error));
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  committed_ = true;
}

int PENDING_OUTPUT::CommitKeepingReplaced() {
  if (committed_) return -1;
  int old = open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (old >= 0 && (fstat(old, &status) != 0 || !S_ISREG(status.st_mode))) {
    close(old);
    old = -1;
  }
  try {
    Commit();
  } catch (...) {
    if (old >= 0) close(old);
    throw;
  }
  return old;
}

bool PENDING_OUTPUT::CloseReplacedDetached(const std::vector<int>& descriptors) {
  if (descriptors.empty()) return true;
  // The closing process waits for the end of this pipe, so that its close
  // is the last one and the caller's own closes free nothing.
  int caller_done[2];
  if (pipe(caller_done) != 0) return false;
  // The child starts with every signal blocked: a signal meant for the run
  // (its handlers write status files) never reaches it.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t closer = fork();
  if (closer == 0) {
    // Only calls that are safe after a fork of a threaded process. Every
    // other descriptor goes first: a pipe the caller's own caller reads
    // (its output) sees its end when the caller ends, not when this does.
    std::vector<int>::size_type kept = 0;
    int keep[1024];  // more replaced files than this are closed early, still correctly
    keep[kept++] = caller_done[0];
    for (int fd : descriptors)
      if (kept < sizeof keep / sizeof keep[0]) keep[kept++] = fd;
    std::sort(keep, keep + kept);
    unsigned int from = 0;
    for (std::vector<int>::size_type k = 0; k < kept; ++k) {
      if (static_cast<unsigned int>(keep[k]) > from) close_range(from, static_cast<unsigned int>(keep[k]) - 1, 0);
      from = static_cast<unsigned int>(keep[k]) + 1;
    }
    close_range(from, ~0u, 0);
    char byte;
    while (read(caller_done[0], &byte, 1) < 0 && errno == EINTR) {
    }
    for (int fd : descriptors) close(fd);
    _exit(0);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(caller_done[0]);
  if (closer > 0)
    for (int fd : descriptors) close(fd);
  close(caller_done[1]);
  return closer > 0;
}
