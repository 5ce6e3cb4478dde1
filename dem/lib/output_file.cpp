#include "dem/lib/output_file.h"

#include "dem/lib/internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// The outputs not yet committed, in a fixed table that a signal handler can
// walk without allocating. A program has a handful at once (the mosaicking
// step the most, eight); a full table refuses a further output.
constexpr int kSlots = 64;

struct Slot {
  bool used;
  int fd;  // -1 for a held temporary the table does not write
  char tmp[PATH_MAX];
  char target[PATH_MAX];
};

Slot slots[kSlots];

// The children whose files are the run's, 0 for a free place; changed with
// the table held, like the slots. A process reaps a held child only with the
// table held, so that a held id always names the child, never a process that
// took the id over.
constexpr int kChildren = 64;
pid_t children[kChildren];

// How long a child may take to end once asked, in milliseconds.
constexpr long kChildGraceMs = 2000;

// Taken by every change of the table and by the signal handler, which never
// gives it back: the process ends in the handler. A thread changing the
// table blocks the signals first, so the handler can only wait for another
// thread, never for its own.
std::atomic<int> tableBusy{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void takeTable() {
  int expected = 0;
  while (!tableBusy.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
}

void giveTable() { tableBusy.store(0, std::memory_order_release); }

// The signals that end a run from outside, a reader of the screen output
// that went away (SIGPIPE) and the file size and CPU time limits; each
// removes the pending outputs before the process ends by it.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// The table held with the ending signals blocked in this thread.
class TableGuard {
public:
  TableGuard() {
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &before_);
    takeTable();
  }
  ~TableGuard() {
    giveTable();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
  // The signal mask of the thread before the guard.
  const sigset_t& before() const { return before_; }

private:
  sigset_t before_;
};

long msSince(const timespec& t0) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (t.tv_sec - t0.tv_sec) * 1000L + (t.tv_nsec - t0.tv_nsec) / 1000000L;
}

// Ends the held children and reaps them, the table held; from the handler,
// so only async-signal-safe calls. TERM, INT, HUP and QUIT are passed on as
// they came; the limits and a gone screen reader are this process's own, so
// a child is asked to end with SIGTERM (which the tools of the family, zip
// and unzip answer by removing their own temporary files).
void endChildren(int sig) {
  const int ask = sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT ? sig : SIGTERM;
  bool any = false;
  for (pid_t p : children)
    if (p > 0) {
      kill(p, ask);
      any = true;
    }
  if (!any) return;
  timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  for (;;) {
    bool left = false;
    for (pid_t& p : children) {
      if (p <= 0) continue;
      int status;
      const pid_t r = waitpid(p, &status, WNOHANG);
      if (r == p || (r < 0 && errno != EINTR))
        p = 0;
      else
        left = true;
    }
    if (!left) return;
    if (msSince(t0) >= kChildGraceMs) break;
    poll(nullptr, 0, 10);
  }
  for (pid_t& p : children) {
    if (p <= 0) continue;
    kill(p, SIGKILL);
    int status;
    while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
    p = 0;
  }
}

// Only async-signal-safe calls: the handler may have interrupted anything.
void onEndingSignal(int sig) {
  takeTable();
  // The children first: a file one of them writes must not appear again
  // after its removal.
  endChildren(sig);
  for (Slot& s : slots)
    if (s.used) unlink(s.tmp);
  // End as the signal would have ended the process without us, through the
  // handler that was there before ours if there was one (the parameter
  // file library's, which settles its pools).
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) sigaction(sig, &previous[i], nullptr);
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Still here: the earlier handler returned.
  _exit(128 + sig);
}

void installHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onEndingSignal;
  // The other ending signals wait while the handler runs: a second one in
  // the same thread would wait for the table forever.
  sa.sa_mask = endingSignals();
  for (int i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
    // A signal the program was started to ignore (nohup) stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &sa, nullptr);
  }
}

void removeAllPending() {
  TableGuard guard;
  for (Slot& s : slots) {
    if (!s.used) continue;
    if (s.fd >= 0) close(s.fd);
    unlink(s.tmp);
    s.used = false;
  }
}

// The slot of fd, or null; the table must be held.
Slot* slotOf(int fd) {
  if (fd < 0) return nullptr;
  for (Slot& s : slots)
    if (s.used && s.fd == fd) return &s;
  return nullptr;
}

}  // namespace

void removePendingOutputFiles() { removeAllPending(); }

namespace {

void prepareRemoval() {
  static const bool registered = (atexit(removeAllPending) == 0);
  (void)registered;
  static const bool handled = (installHandlers(), true);
  (void)handled;
}

// path made absolute: the handler must find it whatever the working
// directory is then. Empty when that fails or the name is too long.
std::string absolutePath(const char* path) {
  std::string abs;
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return "";
    abs = std::string(cwd) + "/";
    free(cwd);
  }
  abs += path;
  if (abs.size() >= static_cast<size_t>(PATH_MAX)) {
    errno = ENAMETOOLONG;
    return "";
  }
  return abs;
}

}  // namespace

int holdTemporaryFile(const char* path) {
  prepareRemoval();
  const std::string abs = absolutePath(path);
  if (abs.empty()) return 0;
  TableGuard guard;
  for (Slot& s : slots)
    if (!s.used) {
      std::snprintf(s.tmp, sizeof s.tmp, "%s", abs.c_str());
      s.target[0] = '\0';
      s.fd = -1;
      s.used = true;
      return 1;
    }
  errno = EMFILE;
  return 0;
}

void letGoTemporaryFile(const char* path) {
  const std::string abs = absolutePath(path);
  TableGuard guard;
  for (Slot& s : slots)
    if (s.used && s.fd < 0 && abs == s.tmp) {
      s.used = false;
      return;
    }
}

pid_t startHeldChild(const std::function<pid_t(const sigset_t& childMask)>& start) {
  prepareRemoval();
  // Started and recorded at one stroke: a signal (on any thread) finds the
  // child recorded, or finds no child.
  TableGuard guard;
  const pid_t pid = start(guard.before());
  if (pid > 0)
    for (pid_t& p : children)
      if (p == 0) {
        p = pid;
        break;
      }
  return pid;
}

pid_t waitHeldChild(pid_t pid, int* status) {
  // Waited for without reaping it, so that its id stays its own until it is
  // forgotten.
  siginfo_t info;
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  const int waitError = errno;
  TableGuard guard;
  for (pid_t& p : children)
    if (p == pid) p = 0;
  if (r < 0) {
    errno = waitError;
    return -1;
  }
  pid_t got;
  do {
    got = waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

int createOutputFile(const char* path) {
  prepareRemoval();
  const std::string target = resolvedPath(path);
  if (target.size() + 16 >= static_cast<size_t>(PATH_MAX)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Room for the temporary name before the file exists, so that recording it
  // cannot fail.
  std::string tmp;
  tmp.reserve(target.size() + 16);
  // Created and recorded with the signals held back, so that no signal finds
  // a temporary file it does not know of.
  TableGuard guard;
  Slot* slot = nullptr;
  for (Slot& s : slots)
    if (!s.used) {
      slot = &s;
      break;
    }
  if (!slot) {
    errno = EMFILE;
    return -1;
  }
  int fd = -1;
  try {
    fd = createBeside(target, &tmp);
  } catch (const std::bad_alloc&) {
    // Returned, not passed on: an exception nothing catches would leave the
    // table taken, and the removal at the end would wait for it forever.
    errno = ENOMEM;
    return -1;
  }
  if (fd < 0) return -1;
  std::snprintf(slot->tmp, sizeof slot->tmp, "%s", tmp.c_str());
  std::snprintf(slot->target, sizeof slot->target, "%s", target.c_str());
  slot->fd = fd;
  slot->used = true;
  return fd;
}

int commitOutputFile(int fd) {
  // Renamed and taken out of the table at one stroke: a signal never removes
  // a file that has just become its target.
  TableGuard guard;
  Slot* s = slotOf(fd);
  if (!s) return 0;
  s->used = false;
  const bool closed = close(fd) == 0;
  if (closed && rename(s->tmp, s->target) == 0) return 1;
  unlink(s->tmp);
  return 0;
}

void discardOutputFile(int fd) {
  TableGuard guard;
  Slot* s = slotOf(fd);
  if (!s) return;
  close(fd);
  unlink(s->tmp);
  s->used = false;
}

namespace {

uint64_t mulSaturated(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

}  // namespace

uint64_t freeBytesForOutput(const char* path) {
  // The output is written beside the file that a symbolic link names.
  const std::string p = resolvedPath(path);
  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  struct statvfs v;
  if (statvfs(dir.c_str(), &v) != 0 || v.f_blocks == 0) return UINT64_MAX;
  return mulSaturated(geteuid() == 0 ? v.f_bfree : v.f_bavail, v.f_frsize);
}

uint64_t memoryLimitBytes() {
  uint64_t limit = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) limit = mulSaturated(static_cast<uint64_t>(pages), static_cast<uint64_t>(page));
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit r;
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      limit = std::min<uint64_t>(limit, static_cast<uint64_t>(r.rlim_cur));
  }
  return limit;
}
